#!/usr/bin/env bash
# The launcher demo: the first scene, the splash, the hand-over to the signed sample game module
# and a few seconds of its play, on the demo content the build made.
#
#   scripts/demo.sh [build folder]        (make demo calls it with build/release)
#
# The run uses a fresh temporary persistent-data folder and removes it afterwards. The sample game
# ends the run itself after MORROW_GAME_QUIT_AFTER_FRAMES frames of play (420 here, about seven
# seconds at 60 fps, long enough to see the splash go after its six seconds). The script fails
# unless every phase of the start-up was seen.
set -euo pipefail

build="${1:-build/release}"
morrow="$build/apps/morrow/morrow"
data="$build/demo/Data"

if [[ ! -x "$morrow" ]]; then
  echo "demo: $morrow is missing; build first (make demo, or cmake --build --preset release)" >&2
  exit 2
fi
# Bundles lie in the platform folder, named as FileUtils::PlatformName() answers on a desktop build.
platform_folder="Windows"
for file in FirstScene.json "$platform_folder/assembly.bundle" "$platform_folder/panel_f94f2fa017ea25f489ef4611a61120ce.bundle" \
  "$platform_folder/$platform_folder.bundle" module_public_key.pem; do
  if [[ ! -f "$data/$file" ]]; then
    echo "demo: $data/$file is missing; the build makes the demo content (target morrow_demo_content)" >&2
    exit 2
  fi
done

work="$(mktemp -d "${TMPDIR:-/tmp}/morrow-demo.XXXXXX")"
trap 'rm -rf "$work"' EXIT

echo "demo: running $morrow on $data (persistent data in $work/persistent)"
set +e
MORROW_GAME_QUIT_AFTER_FRAMES="${MORROW_GAME_QUIT_AFTER_FRAMES:-420}" \
  "$morrow" --streaming-assets "$data" --persistent "$work/persistent" --frames 1200 --log 2>&1 | tee "$work/run.log"
status=${PIPESTATUS[0]}
set -e
if [[ $status -ne 0 ]]; then
  echo "demo: morrow ended with status $status" >&2
  exit "$status"
fi

missing=0
for phase in \
  "engine splash: stopped before it showed" \
  "first scene loaded" \
  "splash: PelicanSplashBG shown" \
  "LoadMetadataForAOTAssembly1:Morrow.Launcher. mode:SuperSet ret:OK" \
  "signature verified" \
  "hand-over: game module loaded, its game manager runs" \
  "GameManager.Tick() - first frame." \
  "splash: removed after" \
  "quit: the application asked to quit" \
  "GameManager.DeInit()"; do
  if ! grep -qF -- "$phase" "$work/run.log"; then
    echo "demo: never saw \"$phase\"" >&2
    missing=1
  fi
done
if [[ $missing -ne 0 ]]; then
  exit 1
fi
echo "demo: done; every start-up phase ran, the game module was verified, loaded, driven and stopped"
