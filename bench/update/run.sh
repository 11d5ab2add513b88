#!/usr/bin/env bash
# The launcher's resource update against a shell doing the same work, on one machine and one set
# of files, for the incremental package (2/1.zip: 1,800 new files, 4 of them 5 MiB, and 200
# patches of files of 200-400 KiB; about 200 MiB) and the full one (2.zip: every file whole):
#   ours  update_bench launcher: the update manager on an engine, headless: the version check,
#         then the package from nginx on loopback, unpacked, patched, checked against MD5.json,
#         installed; "fast" runs frames back to back on a simulated 60 fps clock (as morrow
#         --fast does), "paced" at a real 60 fps (as on a phone);
#   sequential shell  curl the package, unzip it, bspatch every patch onto the shipped file,
#         md5sum -c the results against MD5.json, move the plain files into place, sync them to
#         the disk (as the launcher does before it records the new version);
#   parallel shell  the same with xargs -P $(nproc) for unpacking (each unzip given its share of
#         the entries), patching and hashing.
# Prints the median of several runs of each and, one per line for scripts:
#   ratio paced-vs-fast-incremental|paced-vs-fast-full <paced ÷ fast>        (target <= 1.5)
#   ratio fast-vs-parallel-shell-incremental|-full <fast ÷ parallel shell>   (target <= 0.8)
#   ratio fast-vs-sequential-shell-incremental|-full <fast ÷ sequential shell>
#   longest-frame-ms <files> <ms>        the longest frame of any run at that size (target < 16.7)
#   longest-frame-cpu-ms <files> <ms>    the most CPU time the main thread spent in one frame (on a
#                                        busy machine a frame also waits for the processor)
#   peak-anon-mib <files> <MiB>          the largest peak anonymous memory (target < 64)
#   frames-per-entry <files> <n>, frames-per-patched-file <files> <n>   (median runs)
# All ratios are ours ÷ baseline: below 1, ours is faster. Then the same content at 8,000 files
# (about 800 MiB; LARGE=0 skips it), once per package, for the longest frame and the memory.
#   bench/update/run.sh <release-build-dir> [repetitions]     (default repetitions: 3)
# update_bench is built with the tests (MORROW_BUILD_TESTS); when the release build has none,
# UPDATE_BENCH=<path of an update_bench> names one built elsewhere, in an optimised build.
set -euo pipefail
build="$(cd "${1:?usage: run.sh <release-build-dir> [repetitions]}" && pwd)"
repetitions="${2:-3}"
bench="${UPDATE_BENCH:-$build/bench/update/update_bench}"
nginx=/usr/sbin/nginx
[[ -x "$bench" ]] || { echo "update_bench not found in $build; build it: cmake --build $build --target update_bench" >&2; exit 2; }
[[ -x "$nginx" ]] || { echo "$nginx is needed (scripts/bootstrap.sh installs it)" >&2; exit 2; }
for tool in curl unzip bspatch md5sum xargs; do
  command -v "$tool" >/dev/null || { echo "$tool is needed" >&2; exit 2; }
done
cores=$(nproc)

work="$(mktemp -d)"
nginx_pid=""
cleanup() {
  if [[ -n "$nginx_pid" ]]; then kill "$nginx_pid" 2>/dev/null || true; wait "$nginx_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

port="$("$bench" port)"
mkdir -p "$work/nginx/temp" "$work/content"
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
    root $work/content/www;
  }
}
EOF
"$nginx" -e "$work/nginx/error.log" -p "$work/nginx" -c "$work/nginx/nginx.conf" -g "daemon off; pid $work/nginx/nginx.pid;" &
nginx_pid=$!
url="http://127.0.0.1:$port"
for _ in $(seq 100); do
  curl -s -o /dev/null "$url/" && break
  sleep 0.05
done

now() { date +%s.%N; }
seconds() { awk -v s="$1" -v e="$2" 'BEGIN { printf "%.4f\n", e - s }'; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
# The value of key=value in a line of update_bench.
field() { tr ' ' '\n' | sed -n "s/^$1=//p"; }

# The shell pipeline: $1 incremental|full, $2 sequential|parallel.
shell_update() {
  local kind="$1" mode="$2" b="$work/baseline" c="$work/content" package
  rm -rf "$b"
  mkdir -p "$b/tmp" "$b/cache/Android"
  if [[ "$kind" == incremental ]]; then package="$url/2/1.zip"; else package="$url/2.zip"; fi
  curl -sS -o "$b/package.zip" "$package"
  if [[ "$mode" == sequential ]]; then
    unzip -q "$b/package.zip" -d "$b/tmp"
  else
    unzip -Z1 "$b/package.zip" > "$b/names.txt"
    local share=$(( ($(wc -l < "$b/names.txt") + cores - 1) / cores ))
    xargs -d '\n' -P "$cores" -n "$share" sh -c 'z="$1"; d="$2"; shift 2; unzip -q -o "$z" "$@" -d "$d"' _ "$b/package.zip" "$b/tmp" \
      < "$b/names.txt"
  fi
  rm "$b/package.zip"
  if compgen -G "$b/tmp/*.patch" > /dev/null; then
    if [[ "$mode" == sequential ]]; then
      for patch in "$b"/tmp/*.patch; do
        local name
        name="$(basename "$patch" .patch)"
        bspatch "$c/shipped/$name" "$b/cache/Android/$name" "$patch"
      done
    else
      find "$b/tmp" -maxdepth 1 -name '*.patch' -print0 |
        xargs -0 -P "$cores" -n 8 sh -c 'for p; do n=$(basename "$p" .patch); bspatch "'"$c"'/shipped/$n" "'"$b"'/cache/Android/$n" "$p"; done' _
    fi
  fi
  # Plain files first, then every listed file is checked where it was installed.
  mv "$b/tmp/bundle.json" "$b/cache/"
  find "$b/tmp" -maxdepth 1 -type f ! -name '*.patch' ! -name MD5.json -exec mv -t "$b/cache/Android" {} +
  # MD5.json is pretty-printed by the packaging tool, one member per line.
  awk -F'"' '/"file"/ { f = $4 } /"MD5"/ { m = $4 } f != "" && m != "" { print m "  " f; f = ""; m = "" }' "$b/tmp/MD5.json" |
    grep -v '  bundle.json$' > "$b/sums.txt"
  if [[ "$mode" == sequential ]]; then
    (cd "$b/cache/Android" && md5sum -c --quiet "$b/sums.txt")
  else
    (cd "$b/cache/Android" && split -n "r/$cores" "$b/sums.txt" "$b/sums." &&
      find "$b" -maxdepth 1 -name 'sums.??' -print0 | xargs -0 -P "$cores" -n 1 md5sum -c --quiet)
  fi
  # The launcher writes the installed files to the disk before it records the new version.
  sync -f "$b/cache"
}

# One size: $1 files, $2 repetitions.
run_size() {
  local files="$1" reps="$2" c="$work/content"
  rm -rf "$c"
  echo "update bench: making $files files of content in $c"
  "$bench" gen "$c" "$files"
  printf 'packages: 2/1.zip %d bytes, 2.zip %d bytes\n' "$(stat -c %s "$c/www/2/1.zip")" "$(stat -c %s "$c/www/2.zip")"
  local kind mode i
  for kind in incremental full; do
    local flag=""
    [[ "$kind" == full ]] && flag="--full"
    for mode in sequential parallel; do : > "$work/$files-$kind-$mode.txt"; done
    : > "$work/$files-$kind-fast.txt"; : > "$work/$files-$kind-paced.txt"
    for ((i = 0; i < reps; ++i)); do
      for mode in sequential parallel; do
        sync
        local start end
        start=$(now); shell_update "$kind" "$mode"; end=$(now)
        seconds "$start" "$end" >> "$work/$files-$kind-$mode.txt"
      done
      for mode in fast paced; do
        sync
        local line
        line="$("$bench" launcher "$c" "$url" $flag $([[ "$mode" == paced ]] && echo --paced))"
        echo "$line"
        echo "$line" >> "$work/$files-$kind-$mode.lines"
        echo "$line" | field seconds >> "$work/$files-$kind-$mode.txt"
      done
    done
    local seq par fast paced
    seq=$(median < "$work/$files-$kind-sequential.txt"); par=$(median < "$work/$files-$kind-parallel.txt")
    fast=$(median < "$work/$files-$kind-fast.txt"); paced=$(median < "$work/$files-$kind-paced.txt")
    printf '%d files, %s package, medians of %d runs:\n' "$files" "$kind" "$reps"
    printf '  sequential shell %8.3f s   parallel shell (xargs -P %d) %8.3f s\n' "$seq" "$cores" "$par"
    printf '  ours --fast      %8.3f s   ours paced at 60 fps       %8.3f s\n' "$fast" "$paced"
    if [[ "$files" == 2000 ]]; then
      awk -v p="$paced" -v f="$fast" -v k="$kind" 'BEGIN { printf "ratio paced-vs-fast-%s %.3f\n", k, p / f }'
      awk -v f="$fast" -v s="$par" -v k="$kind" 'BEGIN { printf "ratio fast-vs-parallel-shell-%s %.3f\n", k, f / s }'
      awk -v f="$fast" -v s="$seq" -v k="$kind" 'BEGIN { printf "ratio fast-vs-sequential-shell-%s %.3f\n", k, f / s }'
    fi
    # Frames per entry and per patched file, from the paced runs (a phone's frames).
    local mid
    mid=$(sort -t= -k4,4g "$work/$files-$kind-paced.lines" | awk '{ l[NR] = $0 } END { print l[int((NR + 1) / 2)] }')
    echo "$mid" | awk -v n="$files" -v k="$kind" '{
      for (i = 1; i <= NF; ++i) { split($i, kv, "="); v[kv[1]] = kv[2] }
      printf "frames-per-entry %d %s %.4f\n", n, k, v["unzip_frames"] / v["entries"]
      if (v["patched"] > 0) printf "frames-per-patched-file %d %s %.4f\n", n, k, v["install_frames"] / v["patched"]
      printf "frames-per-installed-file %d %s %.4f\n", n, k, v["install_frames"] / v["files"] }'
  done
  cat "$work/$files"-*.lines | field longest_ms | sort -g | tail -1 | awk -v n="$files" '{ printf "longest-frame-ms %d %s\n", n, $1 }'
  cat "$work/$files"-*.lines | field longest_cpu_ms | sort -g | tail -1 | awk -v n="$files" '{ printf "longest-frame-cpu-ms %d %s\n", n, $1 }'
  cat "$work/$files"-*.lines | field peak_anon_mib | sort -g | tail -1 | awk -v n="$files" '{ printf "peak-anon-mib %d %s\n", n, $1 }'
}

run_size 2000 "$repetitions"
if [[ "${LARGE:-1}" != 0 ]]; then
  run_size 8000 1
fi
