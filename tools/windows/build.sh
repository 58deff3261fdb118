#!/usr/bin/env bash
# The Windows program in one command: the dependency prefix (built once, see prefix.sh), the
# cross build of the whole program and its tests, the folder that runs as it is, the setup
# program and the portable zip.
#   tools/windows/build.sh     → build-windows/dist/Quorvane-<version>-setup.exe
#                                build-windows/dist/Quorvane-<version>-portable.zip
# Build folder: QUORVANE_WINDOWS_BUILD_DIR (default build-windows/); jobs:
# QUORVANE_WINDOWS_JOBS (default: all cores); prefix cache: QUORVANE_WINDOWS_CACHE.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="${QUORVANE_WINDOWS_BUILD_DIR:-$root/build-windows}"
jobs="${QUORVANE_WINDOWS_JOBS:-$(nproc)}"
export QUORVANE_WINDOWS_JOBS="$jobs"
started=$SECONDS
log() { echo "[windows] $*"; }

packages=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  wine wine64 nsis zip dpkg-dev tcl cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-translations-l10n fonts-noto-cjk qcoro-qt6-dev
  googletest nlohmann-json3-dev fonts-dejavu-core)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  log "installing: ${missing[*]}"
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

prefix="$("$here/prefix.sh")"
log "dependency prefix: $prefix ($((SECONDS - started)) s)"
export QUORVANE_WINDOWS_PREFIX="$prefix"
mkdir -p "$build"
export QUORVANE_WINEPREFIX="${QUORVANE_WINEPREFIX:-$build/wineprefix}"

program_started=$SECONDS
if [ ! -f "$build/build.ninja" ] || ! grep -q "QUORVANE_WINDOWS_PREFIX:[A-Z]*=$prefix\$" "$build/CMakeCache.txt"; then
  rm -f "$build/CMakeCache.txt"
  cmake -S "$root" -B "$build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$here/toolchain.cmake" -DQUORVANE_WINDOWS_PREFIX="$prefix" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
    -DQUORVANE_BUILD_BENCH=OFF -DQUORVANE_BUILD_TESTS=ON \
    -DCMAKE_CROSSCOMPILING_EMULATOR="$here/wine-run.sh" >"$build/configure.log" ||
    { cat "$build/configure.log"; exit 1; }
fi
cmake --build "$build" -j "$jobs"
log "program and tests built in $((SECONDS - program_started)) s"

# The folder that runs as it is: the programs, Qt's DLLs and plugins, the MinGW runtime,
# Qt's Chinese texts, the fonts and the icon.
app="$build/Quorvane"
rm -rf "$app"
mkdir -p "$app/platforms" "$app/styles" "$app/translations" "$app/fonts"
cp "$build/src/app/quorvane.exe" "$build/tools/quorvane-calc.exe" "$app/"
for dll in Qt6Core Qt6Gui Qt6Widgets Qt6PrintSupport; do cp "$prefix/bin/$dll.dll" "$app/"; done
cp "$prefix"/bin/{libstdc++-6,libgcc_s_seh-1,libwinpthread-1}.dll "$app/"
cp "$prefix/plugins/platforms/qwindows.dll" "$prefix/plugins/platforms/qoffscreen.dll" \
  "$app/platforms/"
cp "$prefix/plugins/styles/qwindowsvistastyle.dll" "$app/styles/"
cp /usr/share/qt6/translations/qtbase_zh_CN.qm "$app/translations/"
cp /usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc \
  /usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc "$app/fonts/"
cp "$root/packaging/windows/quorvane.ico" "$app/"
# Every DLL a program or plugin imports is either beside it or part of Windows.
x86_64-w64-mingw32-strip --strip-unneeded "$app"/*.exe "$app"/*.dll "$app"/*/*.dll

version="$(sed -n 's/^project(Quorvane VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")"
dist="$build/dist"
rm -rf "$dist"
mkdir -p "$dist"
makensis -V2 -INPUTCHARSET UTF8 -DVERSION="$version" -DSOURCE="$app" \
  -DICON="$root/packaging/windows/quorvane.ico" \
  -DOUTFILE="$dist/Quorvane-$version-setup.exe" "$root/packaging/windows/quorvane.nsi"
(cd "$build" && zip -q -r -9 "$dist/Quorvane-$version-portable.zip" Quorvane)
ls -l "$dist"
log "done in $((SECONDS - started)) s"
