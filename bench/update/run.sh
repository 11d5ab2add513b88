#!/usr/bin/env bash
# The launcher's resource update against a shell doing the same work, on one machine and one set
# of files:
#   (a) the launcher (update_bench: the update manager on an engine, frames back to back on the
#       real clock, headless): the version check, then the incremental package 2/1.zip from nginx
#       on loopback, unpacked, 200 patches applied, results checked against MD5.json, installed;
#   (a') the host: morrow --fast --plain --auto-answer --frame-stats, the same package applied on a
#       device holding the shipped version (the demo content of the build with version 1 beside
#       it), the version check answered by morrow-devserver, whose reply points resURL at nginx;
#       the whole process is timed, from start to the quit after a few frames of the game module;
#   (b) curl the package, unzip it, bspatch every patch onto the shipped file, md5sum -c the
#       results against MD5.json, move the plain files into place, sync them to the disk (as
#       the launcher does before it records the new version).
# The package: about 200 MiB, 2,000 files (1,800 new, 4 of them 5 MiB), 200 patches of files of
# 200-400 KiB. Prints the median of several runs of each, the ratio (a)/(b) (target: at most
# 1.0) and, for (a), the frames each phase took and the longest frame (target: none over 50 ms);
# for (a') its median, its ratio to (b) and the frame stats line of its median run.
#   bench/update/run.sh <release-build-dir> [repetitions]     (default repetitions: 3)
# update_bench is built with the tests (MORROW_BUILD_TESTS); when the release build has none,
# UPDATE_BENCH=<path of an update_bench> names one built elsewhere. morrow, morrow-devserver and
# the demo content come from <release-build-dir>.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="$(cd "${1:?usage: run.sh <release-build-dir> [repetitions]}" && pwd)"
repetitions="${2:-3}"
bench="${UPDATE_BENCH:-$build/bench/update/update_bench}"
morrow="$build/apps/morrow/morrow"
devserver="$build/tools/devserver/morrow-devserver"
data="$build/demo/Data"
# Bundles lie in the platform folder, named as FileUtils::PlatformName() answers on a desktop build.
platform_folder="Windows"
# The game module quits after this many frames of play.
game_frames=30
nginx=/usr/sbin/nginx
[[ -x "$bench" ]] || { echo "update_bench not found in $build; build it: cmake --build $build --target update_bench" >&2; exit 2; }
for tool in "$morrow" "$devserver"; do
  [[ -x "$tool" ]] || { echo "$tool is missing; build it: cmake --build $build" >&2; exit 2; }
done
[[ -f "$data/FirstScene.json" && -d "$data/$platform_folder" ]] ||
  { echo "$data holds no demo content; the build makes it (target morrow_demo_content)" >&2; exit 2; }
[[ -x "$nginx" ]] || { echo "$nginx is needed (scripts/bootstrap.sh installs it)" >&2; exit 2; }
for tool in curl unzip bspatch md5sum; do
  command -v "$tool" >/dev/null || { echo "$tool is needed" >&2; exit 2; }
done

work="$(mktemp -d)"
nginx_pid=""
devserver_pid=""
cleanup() {
  if [[ -n "$devserver_pid" ]]; then kill "$devserver_pid" 2>/dev/null || true; wait "$devserver_pid" 2>/dev/null || true; fi
  if [[ -n "$nginx_pid" ]]; then kill "$nginx_pid" 2>/dev/null || true; wait "$nginx_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

echo "update bench: making the content in $work"
"$bench" gen "$work"

port="$("$bench" port)"
mkdir -p "$work/nginx/temp"
cat > "$work/nginx/nginx.conf" <<EOF
master_process off;
error_log $work/nginx/error.log warn;
events { worker_connections 64; }
http {
  access_log off;
  client_body_temp_path $work/nginx/temp/body;
  proxy_temp_path $work/nginx/temp/proxy;
  fastcgi_temp_path $work/nginx/temp/fastcgi;
  uwsgi_temp_path $work/nginx/temp/uwsgi;
  scgi_temp_path $work/nginx/temp/scgi;
  default_type application/octet-stream;
  sendfile on;
  server {
    listen 127.0.0.1:$port;
    root $work/www;
  }
}
EOF
"$nginx" -e "$work/nginx/error.log" -p "$work/nginx" -c "$work/nginx/nginx.conf" -g "daemon off; pid $work/nginx/nginx.pid;" &
nginx_pid=$!
for _ in $(seq 100); do
  curl -s -o /dev/null "http://127.0.0.1:$port/" && break
  sleep 0.05
done
url="http://127.0.0.1:$port"
package_bytes=$(stat -c %s "$work/www/2/1.zip")
printf 'package: %d bytes\n' "$package_bytes"

# (a'): morrow's shipped content is the demo's with version 1 of the bench content beside it in the
# platform folder; the version check is the development server's, its resURL nginx.
streaming="$work/morrow/streaming"
mkdir -p "$work/morrow"
cp -r "$data" "$streaming"
cp -r "$work/shipped/." "$streaming/$platform_folder/"
package_mib=$(( (package_bytes + (1 << 20) - 1) >> 20 ))
"$devserver" --answer reply --res-ver 2 --res-url "$url" --res-desc "${package_mib}M|${package_mib}M" \
  --content "$work/morrow" --port 0 --quiet > "$work/morrow/devserver.out" 2> "$work/morrow/devserver.log" &
devserver_pid=$!
version_url=""
for _ in $(seq 100); do
  version_url=$(sed -n 's/^listening on \(http:\/\/127\.0\.0\.1:[0-9]*\).*/\1/p' "$work/morrow/devserver.out" | head -n 1)
  [[ -n "$version_url" ]] && break
  sleep 0.05
done
[[ -n "$version_url" ]] || { echo "morrow-devserver did not start:" >&2; cat "$work/morrow/devserver.log" >&2; exit 1; }

now() { date +%s.%N; }
seconds() { awk -v s="$1" -v e="$2" 'BEGIN { printf "%.4f\n", e - s }'; }

# (a'): one start of morrow on a fresh device (persistent folder and current folder, below which a
# desktop build keeps "Updates"); its output goes to $1, the seconds the process took to
# $work/host.seconds. Checks, untimed, that the device then loads exactly version 2 of the bench
# content.
host_run() {
  local run="$work/morrow/run" status=0 start end
  rm -rf "$run"
  mkdir -p "$run/persistent"
  sync
  start=$(now)
  (cd "$run" && MORROW_GAME_QUIT_AFTER_FRAMES=$game_frames timeout 600 "$morrow" --fast --plain --auto-answer --frame-stats \
    --streaming-assets "$streaming" --persistent "$run/persistent" --server "$version_url/") > "$1" 2>&1 || status=$?
  end=$(now)
  seconds "$start" "$end" > "$work/host.seconds"
  if [[ $status -ne 0 ]] || ! grep -q 'quit: the application asked to quit' "$1"; then
    echo "morrow did not complete the update (status $status):" >&2; tail -n 20 "$1" >&2; return 1
  fi
  local wrong=0 f name cached
  for f in "$work/versions/2"/*; do
    name=$(basename "$f")
    if [[ "$name" == bundle.json ]]; then cached="$run/Updates/$name"; else cached="$run/Updates/$platform_folder/$name"; fi
    [[ -f "$cached" ]] || cached="$streaming/$platform_folder/$name"
    cmp -s "$f" "$cached" || wrong=$((wrong + 1))
  done
  rm -rf "$run"
  [[ $wrong -eq 0 ]] || { echo "morrow: $wrong files of version 2 are not what the device loads" >&2; return 1; }
}

# (b): the same work by the usual tools. Plain files move in one mv; patches one bspatch each.
baseline() {
  local b="$work/baseline"
  rm -rf "$b"
  mkdir -p "$b/tmp" "$b/cache/Android"
  curl -sS -o "$b/package.zip" "$url/2/1.zip"
  unzip -q "$b/package.zip" -d "$b/tmp"
  rm "$b/package.zip"
  for patch in "$b"/tmp/*.patch; do
    local name
    name="$(basename "$patch" .patch)"
    bspatch "$work/shipped/$name" "$b/cache/Android/$name" "$patch"
  done
  # MD5.json is pretty-printed by the packaging tool, one member per line.
  awk -F'"' '/"file"/ { f = $4 } /"MD5"/ { m = $4 } f != "" && m != "" { print m "  " f; f = ""; m = "" }' "$b/tmp/MD5.json" |
    (cd "$b/cache/Android" && md5sum -c --quiet -)
  mv "$b/tmp/bundle.json" "$b/cache/"
  find "$b/tmp" -maxdepth 1 -type f ! -name '*.patch' ! -name MD5.json -exec mv -t "$b/cache/Android" {} +
  # The launcher writes the installed files to the disk before it records the new version.
  sync -f "$b/cache"
}

: > "$work/ours.txt"; : > "$work/base.txt"; : > "$work/frames.txt"; : > "$work/host.txt"
for ((i = 0; i < repetitions; ++i)); do
  sync
  start=$(now); baseline; end=$(now)
  seconds "$start" "$end" >> "$work/base.txt"
  sync
  line="$("$bench" launcher "$work" "$url")"
  echo "$line" | tee -a "$work/frames.txt"
  echo "$line" | awk '{ print $2 }' >> "$work/ours.txt"
  host_run "$work/host.log"
  t=$(cat "$work/host.seconds")
  stats="$(grep -o 'frame stats:.*' "$work/host.log" || echo 'frame stats: none printed')"
  echo "morrow $t s; $stats"
  printf '%s|%s\n' "$t" "$stats" >> "$work/host.txt"
done

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
tb=$(median < "$work/base.txt"); to=$(median < "$work/ours.txt"); th=$(cut -d'|' -f1 "$work/host.txt" | median)
printf '(a) launcher, first frame to hand-over     median %6.3f s\n' "$to"
printf "(a') morrow --fast, whole process           median %6.3f s\n" "$th"
printf '(b) curl + unzip + bspatch + md5sum         median %6.3f s\n' "$tb"
awk -v a="$to" -v b="$tb" 'BEGIN { printf "ratio (a)/(b): %.2f (target <= 1.0)\n", a / b }'
awk -v a="$th" -v b="$tb" "BEGIN { printf \"ratio (a')/(b): %.2f\\n\", a / b }"
echo "(a') median run: $(sort -t'|' -k1,1g "$work/host.txt" | awk -F'|' '{ l[NR] = $2 } END { print l[int((NR + 1) / 2)] }')"
longest=$(grep -oE 'longest frame [0-9.]+' "$work/frames.txt" | awk '{ print $3 }' | sort -g | tail -1)
echo "longest frame over all runs: $longest ms (target: none over 50 ms)"
