#!/usr/bin/env bash
# Installs what is missing, builds, and starts Quorvane.
set -euo pipefail
root="$(cd "$(dirname "$0")" && pwd)"
"$root/tools/setup.sh"
build="${QUORVANE_BUILD_DIR:-$root/build}"
if [ -x "$build/src/app/quorvane" ]; then
  exec "$build/src/app/quorvane" "$@"
fi
echo "[quorvane] 窗口程序尚未完成，先用命令行计算器演示示例文件 examples/sample-salary.csv：" >&2
exec "$build/tools/quorvane-calc" "$root/examples/sample-salary.csv" --year 2025 "$@"
