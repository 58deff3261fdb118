#!/usr/bin/env bash
# Builds the Debian package (cpack -G DEB), checks its files and its dependencies from
# dpkg-shlibdeps, then installs it with apt, starts the installed quorvane offscreen until
# it reaches its window, runs the installed quorvane-calc on the sample, and removes the
# package again. Needs root for apt (sudo otherwise). Not part of ./test.sh, which runs only
# the first half (--no-install): installing changes the machine.
#   tools/package-check.sh [--no-install]
#   QUORVANE_BUILD_DIR: the build folder (default build/); the package goes to its package/.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${QUORVANE_BUILD_DIR:-$root/build}"
install=1
if [ "${1:-}" = "--no-install" ]; then install=0; fi
started=$SECONDS

for tool in dpkg-deb dpkg-shlibdeps; do
  if ! command -v "$tool" >/dev/null; then
    echo "[package] $tool not installed (apt-get install dpkg-dev)"
    exit 77
  fi
done

if [ $install -eq 1 ]; then
  cmake --build "$build" -j2 --target quorvane quorvane-calc
fi
out="$build/package"
rm -f "$out"/quorvane_*.deb
cpack -G DEB -B "$out" --config "$build/CPackConfig.cmake" >"$out.log" 2>&1 \
  || { cat "$out.log"; exit 1; }
deb="$(ls "$out"/quorvane_*.deb)"
echo "[package] $deb ($(du -k "$deb" | cut -f1) KiB)"

contents="$(dpkg-deb -c "$deb" | awk '{print $6}')"
for file in ./usr/bin/quorvane ./usr/bin/quorvane-calc \
    ./usr/share/applications/app.quorvane.desktop.desktop \
    ./usr/share/metainfo/app.quorvane.desktop.metainfo.xml \
    ./usr/share/icons/hicolor/scalable/apps/app.quorvane.desktop.svg \
    ./usr/share/icons/hicolor/48x48/apps/app.quorvane.desktop.png \
    ./usr/share/quorvane/translations/qtbase_zh_CN.qm; do
  grep -qx "$file" <<<"$contents" || { echo "[package] FAIL: $file missing"; exit 1; }
done
depends="$(dpkg-deb -f "$deb" Depends)"
echo "[package] Depends: $depends"
# What the binaries link, as dpkg-shlibdeps found it; the fonts are named by hand.
for dep in libqt6widgets6 libqt6core6 libsqlite3-0 libicu fonts-noto-cjk; do
  grep -q "$dep" <<<"$depends" || { echo "[package] FAIL: no dependency on $dep"; exit 1; }
done
if [ $install -eq 0 ]; then
  echo "[package] built and inspected in $((SECONDS - started)) s"
  exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
remove() { "${sudo_cmd[@]}" apt-get remove -y -qq -o DPkg::Lock::Timeout=600 quorvane >/dev/null 2>&1 || true; }
trap remove EXIT
# apt resolves the dependencies from the archive, as on a machine that has never built it.
"${sudo_cmd[@]}" apt install -y -q -o DPkg::Lock::Timeout=600 "$deb" >"$out/apt.log" 2>&1 \
  || { cat "$out/apt.log"; exit 1; }
grep -v "does not have a stable CLI" "$out/apt.log" | tail -n 3
dpkg-query -W -f='[package] installed ${Package} ${Version}\n' quorvane
command -v quorvane | grep -qx /usr/bin/quorvane || { echo "[package] FAIL: quorvane not on PATH"; exit 1; }
"$root/tools/check-installed.sh" /usr "$root/examples/sample-salary.csv"
remove
trap - EXIT
if dpkg-query -W -f='${Status}' quorvane 2>/dev/null | grep -q 'install ok installed'; then
  echo "[package] FAIL: still installed after removal"; exit 1
fi
echo "[package] removed; done in $((SECONDS - started)) s"
