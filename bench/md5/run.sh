#!/usr/bin/env bash
# Streamed MD5 against md5sum on a 256 MiB file in a temporary folder, then over 2,000 files of
# 40-160 KiB (about 200 MiB) on one thread and on every core against xargs -P $(nproc) md5sum.
#   bench/md5/run.sh [build-folder] [repetitions]     (default: build/release, 7)
# The build folder must hold a Release (or RelWithDebInfo) build of the md5_bench target.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="${1:-$here/../../build/release}"
repetitions="${2:-7}"
bench="$build/bench/md5/md5_bench"
if [[ ! -x "$bench" ]]; then
  echo "md5_bench not found in $build; build it first: cmake --build $build --target md5_bench" >&2
  exit 2
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
head -c $((256 * 1024 * 1024)) /dev/urandom > "$work/data.bin"
mkdir "$work/files"
for i in $(seq 2000); do
  dd if="$work/data.bin" of="$work/files/f$i.bin" bs=1K skip="$i" count=$(( 40 + (i * 37) % 120 )) status=none
done
"$bench" "$work/data.bin" "$repetitions" "$work/files"
