#!/usr/bin/env bash
# ZipReader::ExtractAll against unzip -q: a package of 2,000 files, 200 MiB of mixed
# compressible data, extracted several times by each into a fresh folder; prints median wall
# times and the ratios (ours / unzip) for the automatic thread choice and for one thread.
#   bench/unzip/run.sh [build-folder] [repetitions]     (default: build/release, 5)
# The build folder must hold a Release build of the bench_unzip target.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="$(cd "${1:-$here/../../build/release}" && pwd)"
repetitions="${2:-5}"
bench="$build/bench/unzip/bench_unzip"
if [[ ! -x "$bench" ]]; then
  echo "bench_unzip not found in $build; build it first: cmake --build $build --target bench_unzip" >&2
  exit 2
fi
command -v unzip >/dev/null || { echo "unzip is needed" >&2; exit 2; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"

"$bench" gen "$work"
printf 'package: %d bytes compressed, %d files, %d bytes of content\n' \
  "$(stat -c %s package.zip)" "$(find src -type f | wc -l)" "$(du -sb src | cut -f1)"

now() { date +%s.%N; }
# One timed run of a command into a fresh folder; seconds appended to the named file.
measure() {
  local log="$1" target="$2"; shift 2
  rm -rf "$target"
  sync
  local start end
  start=$(now)
  "$@"
  end=$(now)
  awk -v s="$start" -v e="$end" 'BEGIN { printf "%.4f\n", e - s }' >> "$log"
}

: > unzip.txt; : > ours.txt; : > single.txt
for ((i = 0; i < repetitions; ++i)); do
  measure unzip.txt out.unzip unzip -q -o package.zip -d out.unzip
  measure ours.txt out.ours "$bench" extract package.zip out.ours
  measure single.txt out.single "$bench" extract package.zip out.single 1
done
diff -r src out.unzip >/dev/null && diff -r src out.ours >/dev/null && diff -r src out.single >/dev/null \
  || { echo "extracted trees differ from the source" >&2; exit 1; }

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
tu=$(median < unzip.txt); to=$(median < ours.txt); ts=$(median < single.txt)
printf '%-32s median %6.3f s\n' "unzip -q" "$tu" "ExtractAll (automatic threads)" "$to" "ExtractAll (one thread)" "$ts"
awk -v u="$tu" -v o="$to" -v s="$ts" 'BEGIN { printf "ratio ours/unzip: %.2f (one thread: %.2f)\n", o / u, s / u }'
