#!/usr/bin/env bash
# Runs every benchmark against its baseline on an optimised build (make bench calls it with
# build/release). Each prints its medians and ratios; nothing here asserts on speed.
#   scripts/bench.sh [build folder]
set -euo pipefail
build="${1:-build/release}"
here="$(cd "$(dirname "$0")/.." && pwd)"

for exe in frameloop/bench_frameloop scheduler/bench_scheduler logging/logging_bench strings/strings_bench \
  assets/bench_assets net/bench_net tasks/bench_tasks animator_events/bench_animator_events datatables/datatables_bench \
  touch_gestures/bench_touch_gestures httpfile/bench_httpfile content_update/bench_content_update \
  console/bench_console \
  pool/bench_pool scene_utils/bench_scene_utils tweens/bench_tweens hit_detect/bench_hit_detect \
  act_timeline/bench_act_timeline playable_layers/bench_playable_layers \
  audio_mix/bench_audio_mix screen_glow/bench_screen_glow; do
  if [[ -x "$build/bench/$exe" ]]; then
    echo "== $exe"
    "$build/bench/$exe"
  fi
done
for script in md5 patch unzip; do
  echo "== bench/$script/run.sh"
  "$here/bench/$script/run.sh" "$build"
done
# The update benchmark also drives the update manager from a test-rig executable, which only a
# build with tests has: give it with UPDATE_BENCH=<path to update_bench> (see bench/update/run.sh),
# made optimised for example by
#   cmake -S . -B build/bench-rig -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORROW_BUILD_TESTS=ON
#   cmake --build build/bench-rig --target update_bench
# It needs some 6 GiB of free disk for its 8,000-file round; LARGE=0 runs only the 2,000 files.
if [[ -n "${UPDATE_BENCH:-}" || -x "$build/bench/update/update_bench" ]]; then
  echo "== bench/update/run.sh"
  "$here/bench/update/run.sh" "$build"
else
  echo "== bench/update/run.sh skipped: set UPDATE_BENCH to an update_bench built with tests on"
fi
