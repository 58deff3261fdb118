#!/usr/bin/env bash
# A walk through the Windows program as a user takes it, under Xvfb and wine with the real
# windows platform: the setup program installs silently; the installed quorvane.exe creates a
# unit, adds an employee and takes an amount; 退出 quits; a second start finds the amount (in
# the window and in the database file); a second copy shows its message box and ends with 1;
# the uninstaller removes the program, says that the data stays, and leaves the data folder.
# A screenshot of each step goes to the folder given (default build-windows/walk/).
#   tools/windows/walk.sh [SHOTS_DIR]        after tools/windows/build.sh
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="${QUORVANE_WINDOWS_BUILD_DIR:-$root/build-windows}"
shots="${1:-$build/walk}"
version="$(sed -n 's/^project(Quorvane VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")"
setup="$build/dist/Quorvane-$version-setup.exe"
[ -f "$setup" ] || { echo "[walk] $setup missing: run tools/windows/build.sh first" >&2; exit 1; }

packages=(xvfb openbox xdotool imagemagick xclip sqlite3 wine64)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq && apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

mkdir -p "$shots"
work="$build/walk-run"
rm -rf "$work"
mkdir -p "$work"
pids=()
cleanup() {
  /usr/lib/wine/wineserver -k 2>/dev/null || true
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
}
trap cleanup EXIT
fail() { echo "[walk] FAIL: $*" >&2; exit 1; }
step() { echo "[walk] $*"; }

# A display of our own, with a small window manager for focus.
for n in $(seq 70 99); do [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || break; done
Xvfb ":$n" -screen 0 1280x800x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
export DISPLAY=":$n"
openbox >"$work/openbox.log" 2>&1 &
pids+=($!)
shot() { import -window root "$shots/$1.png"; step "screenshot $shots/$1.png"; }
# Chinese text goes in through the clipboard: xdotool's typing of Han characters does not
# reach wine reliably.
paste() {
  printf '%s' "$1" | timeout 10 xclip -quiet -selection clipboard -loops 2 >/dev/null 2>&1 &
  sleep 0.3
  xdotool key ctrl+v
  sleep 0.5
}
click() { xdotool mousemove "$1" "$2" click 1; sleep "${3:-0.5}"; }

# A fresh Windows of our own. Wine's dialog font has no Han characters; a Chinese Windows has
# them, so its dialogs get the CJK face (the program brings its own fonts anyway).
export WINEPREFIX="$work/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset QT_QPA_PLATFORM
wine=/usr/lib/wine/wine64
step "creating the wine prefix"
"$wine" wineboot --init >"$work/wineboot.log" 2>&1
/usr/lib/wine/wineserver -w
for face in "MS Shell Dlg" "MS Shell Dlg 2" "Tahoma" "SimSun" "宋体"; do
  LC_ALL=C.UTF-8 "$wine" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes' \
    /v "$face" /t REG_SZ /d "Noto Sans CJK SC" /f >/dev/null 2>&1
done
/usr/lib/wine/wineserver -w

users="$WINEPREFIX/drive_c/users/$(id -un)"
installed="$users/AppData/Local/Programs/Quorvane"
data="$users/AppData/Roaming/app.quorvane.desktop"
key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Quorvane'

step "installing silently: $(basename "$setup") /S"
"$wine" "$setup" /S
/usr/lib/wine/wineserver -w
[ -f "$installed/quorvane.exe" ] || fail "no quorvane.exe in $installed"
[ -f "$users/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Quorvane.lnk" ] ||
  fail "no Start-menu entry"
[ -f "$users/Desktop/Quorvane.lnk" ] || fail "no desktop shortcut"
"$wine" reg query "$key" 2>/dev/null | tr -d '\r' >"$work/uninstall-key.txt"
grep -q "DisplayVersion *REG_SZ *$version" "$work/uninstall-key.txt" || fail "no installed-apps entry"
step "installed into $installed; installed-apps entry:"
sed 's/^/    /' "$work/uninstall-key.txt"

start_program() { # LOG: starts the installed program, leaves its pid in $program
  "$wine" "$installed/quorvane.exe" >"$work/$1" 2>&1 &
  program=$!
}
wait_window() { # NAME SECONDS
  for _ in $(seq "$2"); do
    xdotool search --onlyvisible --name "$1" >/dev/null 2>&1 && return 0
    sleep 1
  done
  fail "no window named $1"
}

step "first start"
start_program first.log
wait_window '^Quorvane$' 60
sleep 6
shot 01-first-start
click 533 328
paste '演示单位'
click 836 328 2
shot 02-unit-created
click 255 150
paste '张三'
click 431 150 2
shot 03-employee-added
click 579 318
xdotool type --delay 120 '12345'
xdotool key Tab
sleep 2
shot 04-amount-typed
step "quitting with 退出"
click 1229 41 0
for _ in $(seq 30); do kill -0 "$program" 2>/dev/null || break; sleep 1; done
kill -0 "$program" 2>/dev/null && fail "the program is still running 30 s after 退出"
wait "$program" && code=0 || code=$?
[ "$code" -eq 0 ] || fail "退出 ended the program with $code"
salary="$(sqlite3 "$data/quorvane.db" "SELECT m.salary FROM monthly_records m JOIN employees e ON e.id = m.employee_id WHERE e.name = '张三' AND m.month = 1")"
[ "$salary" = "12345.0" ] || fail "the database holds '$salary' for 张三's January, not 12345"
step "the database file holds 张三's January salary 12345 after 退出"

step "second start"
start_program second.log
wait_window '^Quorvane$' 60
sleep 6
shot 05-started-again-amount-kept
first=$program

step "a second copy while the first runs"
start_program copy.log
sleep 8
shot 06-second-copy-message
xdotool key Return
for _ in $(seq 20); do kill -0 "$program" 2>/dev/null || break; sleep 1; done
wait "$program" && code=0 || code=$?
[ "$code" -eq 1 ] || fail "the second copy ended with $code, not 1"
grep -q '另一个 Quorvane 实例已在运行' "$work/copy.log" || fail "the second copy said: $(cat "$work/copy.log")"
step "the second copy showed its message, said '$(tr -d '\r' <"$work/copy.log")' and ended with 1"
xdotool search --onlyvisible --name '^Quorvane$' windowactivate >/dev/null 2>&1 || true
click 1229 41 0
for _ in $(seq 30); do kill -0 "$first" 2>/dev/null || break; sleep 1; done
kill -0 "$first" 2>/dev/null && fail "the first copy is still running after 退出"

step "uninstalling"
"$wine" "$installed/uninstall.exe" &
sleep 6
shot 07-uninstall-confirm
xdotool key Return
sleep 6
xdotool key Return
sleep 3
shot 08-uninstalled-data-kept-message
xdotool key Return
/usr/lib/wine/wineserver -w
[ ! -e "$installed/quorvane.exe" ] || fail "quorvane.exe is still there after uninstalling"
"$wine" reg query "$key" >/dev/null 2>&1 && fail "the installed-apps entry is still there"
[ -f "$data/quorvane.db" ] || fail "the data folder went with the program"
step "program and installed-apps entry gone; $data still holds: $(ls "$data" | tr '\n' ' ')"

step "silent install and uninstall (/S)"
"$wine" "$setup" /S
/usr/lib/wine/wineserver -w
[ -f "$installed/quorvane.exe" ] || fail "the second silent install put nothing in place"
"$wine" "$installed/uninstall.exe" /S
/usr/lib/wine/wineserver -w
sleep 2
[ ! -e "$installed/quorvane.exe" ] || fail "uninstall.exe /S left quorvane.exe"
[ -f "$data/quorvane.db" ] || fail "uninstall.exe /S took the data folder"
step "walk done: screenshots in $shots"
