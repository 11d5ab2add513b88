#!/usr/bin/env bash
# bspath against the packaged bspatch: a 64 MiB file with about 10% changes, patched several
# times by each; prints median wall time, the ratios ours ÷ bspatch (below 1: ours is faster) and
# peak resident memory. Same thread counts on both sides: bspath decoding on one thread against
# one bspatch (and, for reference, bspath's own three decoder threads against it), then an 8 MiB
# file patched 2 x $(nproc) times on every core against xargs -P $(nproc) bspatch.
#   bench/patch/run.sh [build-folder] [repetitions]     (default: build/release, 5)
# The build folder must hold a Release build of the bench_patch target.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="$(cd "${1:-$here/../../build/release}" && pwd)"
repetitions="${2:-5}"
bench="$build/bench/patch/bench_patch"
if [[ ! -x "$bench" ]]; then
  echo "bench_patch not found in $build; build it first: cmake --build $build --target bench_patch" >&2
  exit 2
fi
for tool in bspatch /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "$tool is needed" >&2; exit 2; }
done
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"

"$bench" gen "$work"
start=$(date +%s.%N)
"$bench" diff old.bin new.bin bench.patch
end=$(date +%s.%N)
printf 'data: old %d bytes, new %d bytes, patch %d bytes (our bsdiff took %s s)\n' \
  "$(stat -c %s old.bin)" "$(stat -c %s new.bin)" "$(stat -c %s bench.patch)" \
  "$(awk -v s="$start" -v e="$end" 'BEGIN { printf "%.1f", e - s }')"

# One timed run: wall seconds and peak RSS (KiB) appended to the named file.
measure() {
  local log="$1"; shift
  /usr/bin/time -f '%e %M' -o "$work/one.txt" "$@"
  cat "$work/one.txt" >> "$log"
}

: > debian.txt; : > ours.txt; : > sequential.txt
for ((i = 0; i < repetitions; ++i)); do
  rm -f out.*
  measure debian.txt bspatch old.bin out.debian bench.patch
  measure ours.txt "$bench" apply old.bin out.ours bench.patch
  measure sequential.txt "$bench" apply old.bin out.sequential bench.patch sequential
  cmp -s out.debian new.bin && cmp -s out.ours new.bin && cmp -s out.sequential new.bin \
    || { echo "outputs differ from new.bin" >&2; exit 1; }
done

# Many patches at once, as a package's install applies them.
mkdir many
"$bench" gen "$work/many" 8
"$bench" diff many/old.bin many/new.bin many/bench.patch
cores=$(nproc)
count=$((2 * cores))
: > many-ours.txt; : > many-debian.txt
for ((i = 0; i < repetitions; ++i)); do
  rm -f many/out.*
  measure many-debian.txt sh -c "seq 0 $((count - 1)) | xargs -P $cores -I{} bspatch many/old.bin many/out.d{} many/bench.patch"
  measure many-ours.txt "$bench" apply-many many/old.bin many/out.o many/bench.patch "$count" "$cores"
  for ((k = 0; k < count; ++k)); do
    cmp -s many/out.d$k many/new.bin && cmp -s many/out.o$k many/new.bin || { echo "outputs differ from new.bin" >&2; exit 1; }
  done
done

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
report() {
  local name="$1" log="$2"
  local t m
  t=$(cut -d' ' -f1 "$log" | median)
  m=$(cut -d' ' -f2 "$log" | median)
  printf '%-28s median %6.3f s   peak RSS %7.1f MiB\n' "$name" "$t" "$(awk -v m="$m" 'BEGIN { print m / 1024 }')"
}
report "bspatch (Debian)" debian.txt
report "bspath (three decoders)" ours.txt
report "bspath (sequential decode)" sequential.txt
td=$(cut -d' ' -f1 debian.txt | median); to=$(cut -d' ' -f1 ours.txt | median); ts=$(cut -d' ' -f1 sequential.txt | median)
md=$(cut -d' ' -f2 debian.txt | median); mo=$(cut -d' ' -f2 ours.txt | median)
awk -v d="$td" -v o="$to" -v s="$ts" -v md="$md" -v mo="$mo" 'BEGIN {
  printf "time ratio ours/bspatch, one thread each (sequential decode): %.2f (lower: ours faster)\n", s / d
  printf "time ratio ours/bspatch, three decoder threads against one: %.2f\n", o / d
  printf "memory ratio ours/bspatch: %.2f (lower: ours smaller)\n", mo / md
}'
tmd=$(cut -d' ' -f1 many-debian.txt | median); tmo=$(cut -d' ' -f1 many-ours.txt | median)
printf '%-28s median %6.3f s\n' "xargs -P $cores bspatch x$count" "$tmd" "bspath on $cores threads x$count" "$tmo"
awk -v d="$tmd" -v o="$tmo" -v c="$cores" 'BEGIN { printf "time ratio ours/bspatch, %d threads each: %.2f (lower: ours faster)\n", c, o / d }'
