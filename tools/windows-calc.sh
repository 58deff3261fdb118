#!/usr/bin/env bash
# Cross-builds the window-free core, the platform layer and the calculator for 64-bit Windows
# (Debian's MinGW-w64), then runs them under wine: the platform checks and the calculator on
# a copy of examples/sample-salary.csv in a folder named "工资 表", compared with the Linux
# calculator's output when build/ has one. Not part of ./test.sh (see the README).
#   tools/windows-calc.sh            build dir: build-windows/ (QUORVANE_WINDOWS_BUILD_DIR)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${QUORVANE_WINDOWS_BUILD_DIR:-$root/build-windows}"
native="${QUORVANE_BUILD_DIR:-$root/build}"
started=$SECONDS

packages=(g++-mingw-w64-x86-64 wine wine64 nlohmann-json3-dev cmake ninja-build)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "[windows] installing: ${missing[*]}"
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

if [ ! -f "$build/build.ninja" ]; then
  launcher=()
  if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
  cmake -S "$root" -B "$build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
    -DQUORVANE_CORE_ONLY=ON -DQUORVANE_BUILD_TESTS=OFF "${launcher[@]}" >/dev/null
fi
cmake --build "$build" -j2 --target quorvane-calc quorvane-platform-check
echo "[windows] built in $((SECONDS - started)) s"

# A prefix of our own, so that nobody's wine set-up is touched; the first run creates it.
export WINEPREFIX="$build/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
folder="$work/工资 表"
mkdir -p "$folder"
cp "$root/examples/sample-salary.csv" "$folder/样本 工资.csv"
# Windows' own spelling of the path: drive Z: is the Linux root under wine.
winpath() { printf 'Z:%s' "${1//\//\\}"; }

status=0
echo "[windows] platform checks in $(winpath "$folder/检查")"
wine "$build/tools/quorvane-platform-check.exe" "$(winpath "$folder/检查")" | tr -d '\r' || status=1

echo "[windows] quorvane-calc.exe $(winpath "$folder/样本 工资.csv") --year 2025"
wine "$build/tools/quorvane-calc.exe" "$(winpath "$folder/样本 工资.csv")" --year 2025 \
  | tr -d '\r' >"$work/windows.txt" || status=1
wine "$build/tools/quorvane-calc.exe" "$(winpath "$folder/样本 工资.csv")" --year 2025 --json \
  | tr -d '\r' >"$work/windows.json" || status=1
head -n 12 "$work/windows.txt"
echo "…"

if [ -x "$native/tools/quorvane-calc" ]; then
  for format in txt json; do
    flag=()
    if [ "$format" = json ]; then flag=(--json); fi
    "$native/tools/quorvane-calc" "$root/examples/sample-salary.csv" --year 2025 "${flag[@]}" \
      >"$work/linux.$format"
    if cmp -s "$work/linux.$format" "$work/windows.$format"; then
      echo "[windows] $format output identical to the Linux calculator's"
    else
      echo "[windows] $format output differs from the Linux calculator's:"
      diff "$work/linux.$format" "$work/windows.$format" | head -n 20 || true
      status=1
    fi
  done
fi
echo "[windows] done in $((SECONDS - started)) s"
exit $status
