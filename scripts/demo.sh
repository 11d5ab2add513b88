#!/usr/bin/env bash
# The launcher demo, end to end:
#   1. makes resource versions 1, 2 and 3 of a small content set with the tools (bundles built by
#      bundletool, packages by packtool: full and incremental packages, bsdiff patches, MD5.json);
#      version 1 is what the application ships;
#   2. starts the development server on a loopback port with version 3 current, told to cut the
#      first transfer of the incremental package part-way;
#   3. runs morrow: version check, the incremental package from 1 to 3 (cut, the retry dialog
#      answered, resumed with a byte range), unpacking, patching, MD5 verification, the hand-over
#      to the signed sample game module and a few seconds of its frames, in which
#      samples/input/demo.input plays a tap, a double tap, a long tap, a swipe, a pinch, a twist
#      and a joystick drag that walks the character (the game logs each gesture and stick event);
#   4. runs morrow again: nothing to download, straight to the game;
#   5. prints a summary.
#
#   scripts/demo.sh [build folder]        (make demo calls it with build/release)
set -euo pipefail

build="$(cd "${1:-build/release}" && pwd)"
morrow="$build/apps/morrow/morrow"
packtool="$build/tools/packtool/packtool"
bundletool="$build/tools/bundletool/bundletool"
devserver="$build/tools/devserver/morrow-devserver"
data="$build/demo/Data"
demo_input="$(cd "$(dirname "$0")/.." && pwd)/samples/input/demo.input"
stage="$build/samples/game/stage"
# Bundles lie in the platform folder, named as FileUtils::PlatformName() answers on a desktop build.
platform_folder="Windows"

for tool in "$morrow" "$packtool" "$bundletool" "$devserver"; do
  if [[ ! -x "$tool" ]]; then
    echo "demo: $tool is missing; build first (make demo, or cmake --build --preset release)" >&2
    exit 2
  fi
done
for file in FirstScene.json "$platform_folder/assembly.bundle" "$platform_folder/$platform_folder.bundle" module_public_key.pem; do
  if [[ ! -f "$data/$file" ]]; then
    echo "demo: $data/$file is missing; the build makes the demo content (target morrow_demo_content)" >&2
    exit 2
  fi
done

work="$(mktemp -d "${TMPDIR:-/tmp}/morrow-demo.XXXXXX")"
server_pid=""
cleanup() {
  if [[ -n "$server_pid" ]]; then kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
now() { date +%s.%N; }
elapsed() { # "n.nn s", or "-" when either time is missing
  if [[ -z "$1" || -z "$2" ]]; then printf -- "-"; else awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f s", b - a }'; fi
}

# ---------------------------------------------------------------- 1. content versions
t_content=$(now)
echo "demo: making resource versions 1, 2 and 3"
cp -r "$stage" "$work/stage"
mkdir -p "$work/stage/world"
# World data: a table of regions; version 3 edits some rows and adds a music bundle.
make_world() { # $1 = version
  awk -v v="$1" 'BEGIN {
    for (f = 1; f <= 4; f++) {
      file = sprintf("'"$work"'/stage/world/region%d.txt", f)
      printf "" > file
      for (i = 1; i <= 12000; i++) {
        hp = (i * 37 + f * 11) % 997
        if (v >= 3 && i % 50 == 0) hp = hp + 1000
        printf "%d\tregion-%d-row-%d\t%d\t%d\tspawn=%d,%d\n", i, f, i, hp, (i * f) % 61, i % 128, (i * 7) % 128 >> file
      }
      close(file)
    }
  }'
}
world_desc='{ "name": "world.bundle", "assets": [
  { "file": "world/region1.txt", "name": "region1", "type": "TextAsset" },
  { "file": "world/region2.txt", "name": "region2", "type": "TextAsset" },
  { "file": "world/region3.txt", "name": "region3", "type": "TextAsset" },
  { "file": "world/region4.txt", "name": "region4", "type": "TextAsset" } ] }'
music_desc='{ "name": "music.bundle", "assets": [ { "file": "world/music.txt", "name": "theme", "type": "TextAsset" } ] }'
base_bundles=$(sed -n '/"bundles": \[/,$p' "$stage/demo_bundles.json" | sed '1d' | sed '$d' | sed '$d')
describe() { # $1 = extra bundle descriptions
  printf '{ "version": 1, "platform": "%s", "bundles": [\n%s,\n%s ] }\n' "$platform_folder" "$base_bundles" "$1"
}
mkdir -p "$work/versions/1" "$work/versions/2" "$work/versions/3"
cp "$data/$platform_folder"/* "$work/versions/1/"
make_world 2
describe "$world_desc" > "$work/desc2.json"
"$bundletool" build "$work/desc2.json" "$work/stage" "$work/out2" > /dev/null
make_world 3
awk 'BEGIN { for (i = 0; i < 4000; i++) printf "bar %d: C E G %d\n", i, i % 12 }' > "$work/stage/world/music.txt"
describe "$world_desc, $music_desc" > "$work/desc3.json"
"$bundletool" build "$work/desc3.json" "$work/stage" "$work/out3" > /dev/null
for v in 2 3; do
  cp "$work/out$v"/* "$work/versions/$v/"
  # The code bundle stays the one that shipped: same module, same signature.
  cp "$data/$platform_folder/assembly.bundle" "$work/versions/$v/assembly.bundle"
done
mkdir -p "$work/www"
"$packtool" build --versions "$work/versions/1" "$work/versions/2" "$work/versions/3" --out "$work/www/res" \
  --res-url "{self}/res" --reply "$work/reply.json" | sed 's/^/  packtool: /'
t_content_done=$(now)

# ---------------------------------------------------------------- 2. the development server
package="res/3/1.zip"
package_size=$(stat -c %s "$work/www/$package")
cut_at=$((package_size / 3))
cat > "$work/devserver.json" <<JSON
{
  "content": "www",
  "checkVersion": { "answer": "reply", "reply": $(cat "$work/reply.json") },
  "files": [ { "path": "$package", "cutAfter": $cut_at, "cutRequests": 1 } ]
}
JSON
"$devserver" --config "$work/devserver.json" --reports "$work/reports" --port 0 > "$work/server.out" 2> "$work/server.log" &
server_pid=$!
url=""
for _ in $(seq 1 100); do
  url=$(sed -n 's/^listening on \(http:\/\/127\.0\.0\.1:[0-9]*\).*/\1/p' "$work/server.out" | head -n 1)
  [[ -n "$url" ]] && break
  sleep 0.05
done
if [[ -z "$url" ]]; then
  echo "demo: the development server did not start" >&2
  cat "$work/server.log" >&2
  exit 1
fi
# The demo's settings, with issue reports going to the development server's /submit/ (a plain
# client.config in the folder morrow runs in comes before the shipped one).
cat > "$work/client.config" <<CFG
; Settings of the demo run.
[Application]
Mode = Public
ReportAddress = $url/submit/

[Localization]
Locale = enUS
CFG
echo "demo: development server at $url, resource version 3 current; the first transfer of $package is cut after $cut_at of $package_size bytes"

# ---------------------------------------------------------------- 3. and 4. the launcher, twice
run_morrow() { # $1 = log file, $2 = game frames, then more options of morrow
  local log="$1" game_frames="$2"
  shift 2
  set +e
  # A desktop build keeps downloaded content in "Updates" below the current folder.
  cd "$work"
  MORROW_GAME_QUIT_AFTER_FRAMES="${MORROW_GAME_QUIT_AFTER_FRAMES:-$game_frames}" \
    "$morrow" --streaming-assets "$data" --persistent "$work/persistent" --server "$url/" \
      --auto-answer --plain --log --frames 20000 "$@" 2>&1 |
    while IFS= read -r line; do printf '%s %s\n' "$(date +%s.%N)" "$line"; done > "$log"
  local status=${PIPESTATUS[0]}
  cd - > /dev/null
  set -e
  return "$status"
}
show() { cut -d' ' -f2- "$1" | grep -E '^(morrow|dialog|tips|progress|answered|\[Log\] \[(Launcher|Simulation)\])' | grep -v 'frames played, spinner' | sed 's/^/  /'; }
# The time of the first line holding $2, or empty when there is none.
first_line_time() { grep -m1 -F -- "$2" "$1" | cut -d' ' -f1 || true; }

echo "demo: first start (an update is due)"
t_run1=$(now)
# The scripted input lasts 7.5 s after the hand-over: the first run plays 9 s of the game.
if ! run_morrow "$work/run1.log" 540 --input "$demo_input"; then
  show "$work/run1.log"
  echo "demo: morrow ended with an error" >&2
  exit 1
fi
t_run1_done=$(now)
show "$work/run1.log"

echo "demo: second start (nothing to download)"
t_run2=$(now)
# The second run keeps what a person can look at and listen to, beside the build.
frame_image="$build/demo/frame.ppm"
run_sound="$build/demo/run.wav"
if ! run_morrow "$work/run2.log" 240 --dump-frame 240 "$frame_image" --audio-out "$run_sound"; then
  show "$work/run2.log"
  echo "demo: the second run ended with an error" >&2
  exit 1
fi
t_run2_done=$(now)
show "$work/run2.log"

# ---------------------------------------------------------------- checks and summary
missing=0
require() { # $1 = log, $2 = text
  if ! grep -qF -- "$2" "$1"; then echo "demo: never saw \"$2\" in $(basename "$1")" >&2; missing=1; fi
}
for phase in "first scene loaded" "signature verified" "Game manager found; Init, GotoNextPhase." \
  "GameManager.Tick() - first frame." "quit: the application asked to quit" "GameManager.DeInit()"; do
  require "$work/run1.log" "$phase"
  require "$work/run2.log" "$phase"
done
require "$work/run1.log" "IncrementalUpdate Success"
for line in "System Info:" "SystemInfo - Graphics API:" "GPU Limits:" "GPU - Vertex Max Attribs:" "MediaDemo - first click sound."; do
  require "$work/run2.log" "$line"
done
require "$work/run2.log" "frame image: $frame_image"
require "$work/run2.log" "sound: $run_sound"
# The sample's sparks come from the pool: from the second on, the one given back is spawned again.
require "$work/run1.log" "spawned from the pool (reused)"
for event in "input: playing" "input: OnSimpleTap" "input: OnDoubleTap" "input: OnLongTapStart" "input: OnLongTapEnd" \
  "input: OnSwipeEnd" "input: OnTouchStart2Fingers" "input: OnPinch" "input: OnTwist" "input: OnMoveStart" "input: OnMove " \
  "input: OnMoveEnd" "GameManager - character at" "Hero - AudioEvent in Attack" "Hero - the swing sounds (Swing"; do
  require "$work/run1.log" "$event"
done
if grep -qF "IncrementalUpdate Success" "$work/run2.log"; then
  echo "demo: the second run installed something again" >&2; missing=1
fi
installed="$work/Updates/$platform_folder"
verified=0
for f in "$work/versions/3"/*; do
  name=$(basename "$f")
  # In place: the installed copy, or — for a file version 3 did not change — the shipped one,
  # which the launcher reads when the update folder has none.
  if cmp -s "$f" "$installed/$name" 2>/dev/null || { [[ ! -e "$installed/$name" ]] && cmp -s "$f" "$data/$platform_folder/$name"; }; then
    verified=$((verified + 1))
  else
    echo "demo: $name is not version 3's" >&2; missing=1
  fi
done
[[ $missing -eq 0 ]] || exit 1

patches=$(grep -c "IncrementalUpdate Success" "$work/run1.log" || true)
t_handover=$(first_line_time "$work/run1.log" "Game manager found")
t_download=$(first_line_time "$work/run1.log" "DownloadFile()")
t_resume=$(grep -F "DownloadFile()" "$work/run1.log" | tail -n 1 | cut -d' ' -f1)
t_unpack=$(first_line_time "$work/run1.log" "tips: Unpacking")
t_install=$(first_line_time "$work/run1.log" "tips: Installing")
# Unpacking a small package can start and end within one frame, so the terminal view never shows
# its line: the phase then counts from the first installing line.
[[ -n "$t_unpack" ]] || t_unpack=$t_install
new_files=$(unzip -Z1 "$work/www/$package" | grep -vc -e '\.patch$' -e '^MD5\.json$' || true)
echo
echo "demo summary"
echo "  content: versions 1, 2, 3 built in $(elapsed "$t_content" "$t_content_done"); served packages:"
(cd "$work/www/res" && find . -name '*.zip' -printf '    %P  %s bytes\n' | sort)
echo "  first start: incremental package 3/1.zip ($package_size bytes), cut after $cut_at bytes, resumed;"
echo "    $patches patches applied and verified against MD5.json, $new_files new files installed; all $verified files of version 3 in place"
echo "    phases: start to first download $(elapsed "$t_run1" "$t_download"), cut transfer and retry dialog $(elapsed "$t_download" "$t_resume"),"
echo "            resumed download $(elapsed "$t_resume" "$t_unpack"), unpacking $(elapsed "$t_unpack" "$t_install"), install and verification $(elapsed "$t_install" "$t_handover")"
echo "    whole run with the game's frames: $(elapsed "$t_run1" "$t_run1_done")"
echo "  second start: nothing downloaded; whole run: $(elapsed "$t_run2" "$t_run2_done")"
echo "  frame image: $frame_image"
echo "  sound: $run_sound"
reports=$(grep -c '^report ' "$work/server.out" || true)
echo "  issue reports received on /submit/: $reports (stored below the server's report folder)"
echo "  server requests:"
grep -E 'GET|POST|HEAD' "$work/server.log" | sed 's/^/    /' | head -n 20 || true
echo "demo: done"
