#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the program need, then configures
# and builds. Quick when everything is already present.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libqt6test6 libgl-dev
  qcoro-qt6-dev
  libsqlite3-dev nlohmann-json3-dev libicu-dev
  libminizip-dev libfreexl-dev libxlsxwriter-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  poppler-utils clang-format python3-xlrd
  fonts-noto-cjk qt6-translations-l10n xvfb xauth
  desktop-file-utils appstream
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "[setup] installing: ${missing[*]}"
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${QUORVANE_BUILD_DIR:-$root/build}"
if [ ! -f "$build/build.ninja" ]; then
  # Optimised without debug information: the build on two cores stays short. Benchmarks
  # are configured separately (see the README).
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" -DQUORVANE_BUILD_BENCH=OFF
fi
cmake --build "$build" -j2
