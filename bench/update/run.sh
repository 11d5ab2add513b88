#!/usr/bin/env bash
# The launcher's resource update against a shell doing the same work, on one machine and one set
# of files:
#   (a) the launcher (update_bench: the update manager on an engine, frames back to back on the
#       real clock, headless): the version check, then the incremental package 2/1.zip from nginx
#       on loopback, unpacked, 200 patches applied, results checked against MD5.json, installed;
#   (b) curl the package, unzip it, bspatch every patch onto the shipped file, md5sum -c the
#       results against MD5.json, move the plain files into place, sync them to the disk (as
#       the launcher does before it records the new version).
# The package: about 200 MiB, 2,000 files (1,800 new, 4 of them 5 MiB), 200 patches of files of
# 200-400 KiB. Prints the median of several runs of each, the ratio (a)/(b) (target: at most
# 1.0) and, for (a), the frames each phase took and the longest frame (target: none over 50 ms).
#   bench/update/run.sh <release-build-dir> [repetitions]     (default repetitions: 3)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="$(cd "${1:?usage: run.sh <release-build-dir> [repetitions]}" && pwd)"
repetitions="${2:-3}"
bench="$build/bench/update/update_bench"
nginx=/usr/sbin/nginx
[[ -x "$bench" ]] || { echo "update_bench not found in $build; build it: cmake --build $build --target update_bench" >&2; exit 2; }
[[ -x "$nginx" ]] || { echo "$nginx is needed (scripts/bootstrap.sh installs it)" >&2; exit 2; }
for tool in curl unzip bspatch md5sum; do
  command -v "$tool" >/dev/null || { echo "$tool is needed" >&2; exit 2; }
done

work="$(mktemp -d)"
nginx_pid=""
cleanup() {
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
printf 'package: %d bytes\n' "$(stat -c %s "$work/www/2/1.zip")"

now() { date +%s.%N; }
seconds() { awk -v s="$1" -v e="$2" 'BEGIN { printf "%.4f\n", e - s }'; }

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

: > "$work/ours.txt"; : > "$work/base.txt"; : > "$work/frames.txt"
for ((i = 0; i < repetitions; ++i)); do
  sync
  start=$(now); baseline; end=$(now)
  seconds "$start" "$end" >> "$work/base.txt"
  sync
  line="$("$bench" launcher "$work" "$url")"
  echo "$line" | tee -a "$work/frames.txt"
  echo "$line" | awk '{ print $2 }' >> "$work/ours.txt"
done

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
tb=$(median < "$work/base.txt"); to=$(median < "$work/ours.txt")
printf '(a) launcher, first frame to hand-over     median %6.3f s\n' "$to"
printf '(b) curl + unzip + bspatch + md5sum         median %6.3f s\n' "$tb"
awk -v a="$to" -v b="$tb" 'BEGIN { printf "ratio (a)/(b): %.2f (target <= 1.0)\n", a / b }'
longest=$(grep -oE 'longest frame [0-9.]+' "$work/frames.txt" | awk '{ print $3 }' | sort -g | tail -1)
echo "longest frame over all runs: $longest ms (target: none over 50 ms)"
