#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need, only those missing.
# Prints nothing and installs nothing when everything is already there.
#   scripts/bootstrap.sh        the packages of every build
#   scripts/bootstrap.sh fuzz   those plus the clang toolchain of the libFuzzer build (make fuzz)
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config ccache git
  libcurl4-openssl-dev libssl-dev libzip-dev zlib1g-dev libbz2-dev libdivsufsort-dev libzstd-dev
  libjpeg62-turbo-dev libpng-dev
  nlohmann-json3-dev libpugixml-dev libpcre2-dev libicu-dev libfmt-dev libasio-dev libcpp-httplib-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  nginx curl unzip zip bsdiff zstd time ca-certificates
)

# Only the fuzzing build needs these: clang, its sanitizer and libFuzzer runtimes, and
# llvm-symbolizer for readable crash reports.
FUZZ_PACKAGES=(clang libclang-rt-14-dev llvm)

case "${1:-}" in
  "") ;;
  fuzz) PACKAGES+=("${FUZZ_PACKAGES[@]}") ;;
  *) echo "usage: $0 [fuzz]" >&2; exit 2 ;;
esac

missing=()
for pkg in "${PACKAGES[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$pkg" 2>/dev/null || true)
  [ "$status" = "installed" ] || missing+=("$pkg")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "bootstrap: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null 2>&1 || { echo "bootstrap: need root or sudo to install: ${missing[*]}" >&2; exit 1; }
  SUDO="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
