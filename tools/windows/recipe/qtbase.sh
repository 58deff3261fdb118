#!/usr/bin/env bash
# Qt base for 64-bit Windows from Debian's source package: Core, Gui, Widgets, PrintSupport
# and Test, the windows and offscreen platform plugins and the Windows Vista style; all else
# that can be is switched off, for a short build.
#   recipe/qtbase.sh SRC_DIR BUILD_DIR INSTALL_DIR JOBS
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
src="$1" build="$2" out="$3" jobs="$4"

cd "$src"
apt-get source -qq qt6-base >/dev/null
qt="$(find "$src" -maxdepth 1 -type d -name 'qt6-base-*' | head -n 1)"

# Debian's source has no wintab.h, hence no tablet events; without OpenGL the windows
# platform plugin does not compile, so it stays, chosen at run time (dynamic).
cmake -S "$qt" -B "$build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$here/recipe/mingw.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$out" -DBUILD_SHARED_LIBS=ON \
  -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
  -DQT_BUILD_MANUAL_TESTS=OFF -DQT_BUILD_TOOLS_WHEN_CROSSCOMPILING=OFF \
  -DFEATURE_tabletevent=OFF -DFEATURE_opengl=ON -DFEATURE_opengl_dynamic=ON \
  -DFEATURE_sql=OFF -DFEATURE_dbus=OFF -DFEATURE_network=OFF -DFEATURE_xml=OFF \
  -DFEATURE_concurrent=OFF -DFEATURE_vulkan=OFF \
  -DFEATURE_icu=OFF -DFEATURE_zstd=OFF -DFEATURE_jpeg=OFF -DFEATURE_gif=OFF \
  -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_harfbuzz=OFF \
  -DFEATURE_system_freetype=OFF -DFEATURE_system_png=OFF \
  -DFEATURE_sessionmanager=OFF -DFEATURE_sql_sqlite=OFF \
  -DFEATURE_androiddeployqt=OFF -DFEATURE_qmake=OFF
cmake --build "$build" -j "$jobs"
cmake --install "$build" >/dev/null
