#!/usr/bin/env bash
# Checks an installed Quorvane under PREFIX (default /usr): every file in its place, the
# program reaches its window offscreen over a fresh configuration folder and keeps running,
# and the calculator computes the sample. Used by the install test and tools/package-check.sh.
#   tools/check-installed.sh [PREFIX] [SAMPLE.csv]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
prefix="${1:-/usr}"
sample="${2:-$root/examples/sample-salary.csv}"
id=app.quorvane.desktop

fail() { echo "[check-installed] FAIL: $*" >&2; exit 1; }

for file in bin/quorvane bin/quorvane-calc \
    share/applications/$id.desktop share/metainfo/$id.metainfo.xml \
    share/icons/hicolor/scalable/apps/$id.svg share/icons/hicolor/256x256/apps/$id.png \
    share/icons/hicolor/16x16/apps/$id.png share/quorvane/translations/qtbase_zh_CN.qm; do
  [ -e "$prefix/$file" ] || fail "missing $prefix/$file"
done

work="$(mktemp -d)"
pid=
cleanup() {
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# Started from a folder of its own with nothing of the source or build tree in reach.
config="$work/配置 目录"
mkdir -p "$work/cwd"
(cd "$work/cwd" && exec env XDG_CONFIG_HOME="$config" XDG_RUNTIME_DIR="$work" \
  QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" "$prefix/bin/quorvane" \
  >"$work/out" 2>"$work/err") &
pid=$!
# The shell opens the database once its window is up: that file is the sign it got there.
database="$config/$id/quorvane.db"
for _ in $(seq 1 300); do
  [ -s "$database" ] && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
sleep 1 # still running a moment later: nothing failed right after start
kill -0 "$pid" 2>/dev/null || { cat "$work/err" >&2; fail "quorvane ended early"; }
[ -s "$database" ] || { cat "$work/err" >&2; fail "quorvane did not open its database"; }
grep -q "^\[quorvane\] instance lock ok: $config/$id/quorvane.lock$" "$work/err" \
  || { cat "$work/err" >&2; fail "no instance lock line"; }
kill "$pid"
wait "$pid" 2>/dev/null || true
pid=
echo "[check-installed] $prefix/bin/quorvane reached its window (database $database)"

"$prefix/bin/quorvane-calc" "$sample" --year 2025 >"$work/calc" \
  || fail "quorvane-calc exited with $?"
head -n 1 "$work/calc" | grep -q "^税款所属年度：2025　员工 3 人$" || fail "unexpected calculator output"
echo "[check-installed] $prefix/bin/quorvane-calc $(basename "$sample"):"
head -n 5 "$work/calc"
