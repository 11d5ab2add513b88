#!/usr/bin/env bash
# Runs every libFuzzer target of a fuzz build for a bounded time: scripts/fuzz.sh build/fuzz
#
#   FUZZ_SECONDS   seconds per target (default 60)
#   FUZZ_JOBS      targets fuzzed at once (default 1: one after another)
#   FUZZ_TARGETS   space-separated names to run only those (default: every target)
#   FUZZ_ARGS      extra libFuzzer options for every target, e.g. "-max_len=65536"
#
# Each target starts from its checked-in seeds (fuzz/<name>/corpus), the seeds its generator
# wrote into the build folder, and the corpus earlier runs kept in <build>/fuzz-corpus/<target>;
# the inputs it finds new coverage with are added to that kept corpus. A crash, leak, timeout or
# out-of-memory stops the target and leaves the input beside the target's executable
# (crash-<sha1>, leak-..., timeout-..., oom-...) and its log in <build>/fuzz-logs/<target>.log;
# the command then fails. Replay an input with: <target executable> <input file>.
#
# One line per target:
#   fuzz_patch        ok      812345 execs  cov 398 -> 455  ft 1290  +37 inputs  corpus 120  0 crashes
set -uo pipefail

BUILD=${1:-build/fuzz}
SECONDS_PER_TARGET=${FUZZ_SECONDS:-60}
JOBS=${FUZZ_JOBS:-1}
MANIFEST="$BUILD/fuzz-targets.tsv"

if [ ! -f "$MANIFEST" ]; then
  echo "fuzz: no $MANIFEST; configure and build the fuzz preset first (make fuzz does)" >&2
  exit 2
fi
[[ "$SECONDS_PER_TARGET" =~ ^[0-9]+$ ]] && [ "$SECONDS_PER_TARGET" -gt 0 ] || {
  echo "fuzz: FUZZ_SECONDS must be a positive number of seconds" >&2; exit 2; }
[[ "$JOBS" =~ ^[0-9]+$ ]] && [ "$JOBS" -gt 0 ] || { echo "fuzz: FUZZ_JOBS must be a positive number" >&2; exit 2; }

CORPORA="$BUILD/fuzz-corpus"
LOGS="$BUILD/fuzz-logs"
mkdir -p "$CORPORA" "$LOGS"
# Readable stack traces, and a failure on the first report of any sanitizer.
SYMBOLIZER=$(command -v llvm-symbolizer || command -v llvm-symbolizer-14 || true)
export ASAN_OPTIONS="${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}${SYMBOLIZER:+:external_symbolizer_path=$SYMBOLIZER}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}${SYMBOLIZER:+:external_symbolizer_path=$SYMBOLIZER}"

# The inputs libFuzzer left in a folder, sorted.
findings() {
  find "$1" -maxdepth 1 -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) | sort
}

# Runs one target; writes its summary line to $LOGS/<name>.summary and returns non-zero on a finding.
run_target() {
  local name=$1 binary=$2
  shift 2
  local kept="$CORPORA/$name" log="$LOGS/$name.log" dir
  dir=$(dirname "$binary")
  mkdir -p "$kept"
  local seeds=()
  for seed in "$@"; do
    [ -d "$seed" ] && seeds+=("$seed")
  done
  local before
  before=$(findings "$dir")
  # The kept corpus comes first: libFuzzer writes new inputs into the first folder only.
  # shellcheck disable=SC2086
  "$binary" -max_total_time="$SECONDS_PER_TARGET" -print_final_stats=1 -timeout=25 -rss_limit_mb=2560 \
    -artifact_prefix="$dir/" ${FUZZ_ARGS:-} "$kept" "${seeds[@]}" >"$log" 2>&1
  local status=$?
  local new
  new=$(comm -13 <(echo "$before") <(findings "$dir") | sed '/^$/d')
  local crashes
  crashes=$(printf '%s' "$new" | grep -c . || true)
  [ "$status" -ne 0 ] && [ "$crashes" -eq 0 ] && crashes=1 # a finding libFuzzer could not save
  local execs cov0 cov ft added corpus verdict
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  added=$(sed -n 's/^stat::new_units_added: *//p' "$log" | tail -1)
  cov0=$(grep -E '^#[0-9]+[[:space:]]+INITED' "$log" | sed -n 's/.* cov: \([0-9]*\).*/\1/p' | tail -1)
  cov=$(grep -E '^#[0-9]+' "$log" | grep ' cov: ' | tail -1 | sed -n 's/.* cov: \([0-9]*\).*/\1/p')
  ft=$(grep -E '^#[0-9]+' "$log" | grep ' ft: ' | tail -1 | sed -n 's/.* ft: \([0-9]*\).*/\1/p')
  corpus=$(find "$kept" -type f | wc -l)
  verdict=ok
  [ "$crashes" -gt 0 ] && verdict=FAILED
  printf '%-24s %-6s %10s execs  cov %s -> %s  ft %s  +%s inputs  corpus %s  %s crashes\n' \
    "$name" "$verdict" "${execs:-?}" "${cov0:-?}" "${cov:-?}" "${ft:-?}" "${added:-0}" "$corpus" "$crashes" \
    >"$LOGS/$name.summary"
  if [ "$crashes" -gt 0 ]; then
    [ -n "$new" ] && printf '    input: %s\n' $new >>"$LOGS/$name.summary"
    echo "    log:   $log" >>"$LOGS/$name.summary"
    return 1
  fi
  return 0
}

declare -a names=()
declare -A lines=()
while IFS= read -r line; do
  [ -n "$line" ] || continue
  name=${line%%$'\t'*}
  if [ -n "${FUZZ_TARGETS:-}" ] && [[ " $FUZZ_TARGETS " != *" $name "* ]]; then
    continue
  fi
  names+=("$name")
  lines[$name]=$line
done <"$MANIFEST"
if [ ${#names[@]} -eq 0 ]; then
  echo "fuzz: no target to run (FUZZ_TARGETS='${FUZZ_TARGETS:-}')" >&2
  exit 2
fi

echo "fuzz: ${#names[@]} targets, ${SECONDS_PER_TARGET}s each, $JOBS at a time"
failed=0
running=0
for name in "${names[@]}"; do
  IFS=$'\t' read -r -a fields <<<"${lines[$name]}"
  rm -f "$LOGS/$name.summary"
  run_target "${fields[@]}" &
  running=$((running + 1))
  if [ "$running" -ge "$JOBS" ]; then
    wait -n || failed=1
    running=$((running - 1))
  fi
done
while [ "$running" -gt 0 ]; do
  wait -n || failed=1
  running=$((running - 1))
done
for name in "${names[@]}"; do
  cat "$LOGS/$name.summary" 2>/dev/null || echo "$name: no summary (see $LOGS/$name.log)"
done
exit $failed
