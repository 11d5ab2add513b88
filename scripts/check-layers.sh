#!/usr/bin/env bash
# Builds each framework library with its tests alone: MORROW_ONLY names the engine layer, the
# library's folder, every folder below it, and their test folders. A library whose tests need
# something above it fails here. Usage: scripts/check-layers.sh [build-root] (default build/layers).
set -euo pipefail
cd "$(dirname "$0")/.."
root=${1:-build/layers}
jobs=${JOBS:-$(nproc)}
layers=(core diagnostics app files config data assets net input media animation)
# The whole engine layer, every sub-library included.
only="platform"
for sub in platform/*/; do only="$only;${sub%/}"; done
mkdir -p "$root"
extra=""
for layer in "${layers[@]}"; do
  only="$only;framework/$layer;$layer"
  [ -d "framework/$layer" ] || continue
  # From the file layer up, the transfer tests run the development server and the content
  # publisher (tools built on that layer); from the asset layer up the bundle tests build their
  # bundles with bundletool; from the network layer up, the network tests speak
  # the sample game's packet with its loopback server; the animation tests run animevents.
  [ "$layer" = files ] && extra="$extra;tools;devserver;contentpub" || true
  [ "$layer" = assets ] && extra="$extra;bundletool" || true
  [ "$layer" = net ] && extra="$extra;samples;packet" || true
  [ "$layer" = animation ] && extra="$extra;animevents" || true
  dir="$root/$layer"
  echo "layers: $layer"
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMORROW_BUILD_BENCH=OFF -DMORROW_BUILD_FUZZ=OFF \
    "-DMORROW_ONLY=$only$extra" >"$dir.configure.log" 2>&1 || { cat "$dir.configure.log"; exit 1; }
  cmake --build "$dir" -j "$jobs" >"$dir.build.log" 2>&1 || { tail -40 "$dir.build.log"; exit 1; }
done
echo "layers: every library's tests build with only the layers below it"
