#!/usr/bin/env bash
# ZipReader::ExtractAll against unzip -q: a package of 2,000 files, 200 MiB of mixed
# compressible data, extracted several times by each into a fresh folder. Same thread counts on
# both sides: ExtractAll on one thread against one unzip process, and ExtractAll on every core
# against as many unzip processes (xargs -P $(nproc), each given its share of the entries).
# Prints median wall times and the ratios ours ÷ baseline (below 1: ours is faster).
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

cores=$(nproc)
unzip -Z1 package.zip | grep -v '/$' > names.txt
share=$(( ($(wc -l < names.txt) + cores - 1) / cores ))
parallel_unzip() {
  # Separate unzip processes would race to create the same folders.
  mkdir -p out.punzip && sed -n 's|/[^/]*$||p' names.txt | sort -u | (cd out.punzip && xargs -r mkdir -p)
  xargs -d '\n' -P "$cores" -n "$share" sh -c 'unzip -q -o package.zip "$@" -d out.punzip' _ < names.txt
}
: > unzip.txt; : > punzip.txt; : > ours.txt; : > single.txt
for ((i = 0; i < repetitions; ++i)); do
  measure unzip.txt out.unzip unzip -q -o package.zip -d out.unzip
  measure single.txt out.single "$bench" extract package.zip out.single 1
  measure punzip.txt out.punzip parallel_unzip
  measure ours.txt out.ours "$bench" extract package.zip out.ours "$cores"
done
for out in out.unzip out.punzip out.ours out.single; do
  diff -r src "$out" >/dev/null || { echo "$out differs from the source" >&2; exit 1; }
done

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
tu=$(median < unzip.txt); tp=$(median < punzip.txt); to=$(median < ours.txt); ts=$(median < single.txt)
printf '%-40s median %6.3f s\n' "unzip -q (one process)" "$tu" "ExtractAll (one thread)" "$ts" \
  "xargs -P $cores unzip -q" "$tp" "ExtractAll ($cores threads)" "$to"
awk -v u="$tu" -v s="$ts" 'BEGIN { printf "ratio ours/unzip, one thread each: %.2f (lower: ours faster)\n", s / u }'
awk -v p="$tp" -v o="$to" -v c="$cores" 'BEGIN { printf "ratio ours/unzip, %d threads each: %.2f (lower: ours faster)\n", c, o / p }'
