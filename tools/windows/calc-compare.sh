#!/usr/bin/env bash
# The Windows calculator against the Linux one, under wine: the same bytes on standard
# output and the same exit code for the sample in every encoding (UTF-8 with and without
# BOM, GB18030, UTF-16 LE and BE) and for the salary file fixtures in each workbook format
# (.xlsx, .xls, GB18030 CSV, UTF-16 text), read from a folder named "工资 表", as text and
# as --json. Then the platform checks in that folder. Run by test.sh; needs the Linux build
# (./test.sh or tools/setup.sh) and the Windows build (build.sh).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="${QUORVANE_WINDOWS_BUILD_DIR:-$root/build-windows}"
native="${QUORVANE_BUILD_DIR:-$root/build}"
linux_calc="$native/tools/quorvane-calc"
windows_calc="$build/Quorvane/quorvane-calc.exe"
if [ ! -x "$linux_calc" ]; then
  echo "[windows] the Linux calculator $linux_calc is missing: build it first (tools/setup.sh)" >&2
  exit 1
fi
QUORVANE_WINDOWS_PREFIX="$(sed -n 's/^QUORVANE_WINDOWS_PREFIX:[A-Z]*=//p' "$build/CMakeCache.txt")"
export QUORVANE_WINDOWS_PREFIX QUORVANE_WINEPREFIX="${QUORVANE_WINEPREFIX:-$build/wineprefix}"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
folder="$work/工资 表"
mkdir -p "$folder"
sample="$root/examples/sample-salary.csv"
fixtures="$root/tests/exchange/fixtures"
# The sample without its BOM, then in the other encodings, each with its BOM.
sed '1s/^\xEF\xBB\xBF//' "$sample" >"$folder/样本 UTF-8.csv"
cp "$sample" "$folder/样本 UTF-8 BOM.csv"
iconv -f UTF-8 -t GB18030 "$folder/样本 UTF-8.csv" >"$folder/样本 GB18030.csv"
{ printf '\xFF\xFE'; iconv -f UTF-8 -t UTF-16LE "$folder/样本 UTF-8.csv"; } >"$folder/样本 UTF-16LE.csv"
{ printf '\xFE\xFF'; iconv -f UTF-8 -t UTF-16BE "$folder/样本 UTF-8.csv"; } >"$folder/样本 UTF-16BE.csv"
for f in salary-utf8.csv salary-gbk.csv salary-utf16.txt salary-formulas.xlsx salary.xls \
  foreign-payroll.xlsx; do
  cp "$fixtures/$f" "$folder/工资 $f"
done

winpath() { printf 'Z:%s' "${1//\//\\}"; }
status=0 compared=0
for file in "$folder"/*; do
  for flag in "" --json; do
    set +e
    "$linux_calc" "$file" --year 2025 $flag >"$work/linux.out" 2>"$work/linux.err"
    linux_code=$?
    "$here/wine-run.sh" "$windows_calc" "$(winpath "$file")" --year 2025 $flag \
      >"$work/windows.out" 2>"$work/windows.err"
    windows_code=$?
    set -e
    name="$(basename "$file")${flag:+ $flag}"
    compared=$((compared + 1))
    if [ "$linux_code" != "$windows_code" ]; then
      echo "[windows] $name: exit code $windows_code on Windows, $linux_code on Linux"
      tr -d '\r' <"$work/windows.err" | head -n 5
      status=1
    elif ! cmp -s "$work/linux.out" "$work/windows.out"; then
      echo "[windows] $name: output differs from the Linux calculator's:"
      diff "$work/linux.out" "$work/windows.out" | head -n 10 || true
      status=1
    else
      echo "[windows] $name: identical (exit $linux_code, $(wc -c <"$work/linux.out") bytes)"
    fi
  done
done

echo "[windows] platform checks in $(winpath "$folder/检查")"
"$here/wine-run.sh" "$build/tools/quorvane-platform-check.exe" "$(winpath "$folder/检查")" ||
  status=1
if [ $status -eq 0 ]; then
  echo "[windows] calculator: $compared runs identical to the Linux calculator's"
fi
exit $status
