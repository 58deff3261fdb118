#!/usr/bin/env bash
# Every C and C++ file of the repository is as the root .clang-format writes it, so a diff shows
# what changed and not how an editor indents. Fix with:
#   git ls-files '*.h' '*.cpp' '*.c' | xargs clang-format -i
set -euo pipefail
cd "$(dirname "$0")/.."
formatter=$(command -v clang-format-14 || command -v clang-format || true)
if [ -z "$formatter" ]; then
  echo "clang-format is missing (tools/setup.sh installs it)" >&2
  exit 1
fi
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files '*.h' '*.cpp' '*.c')
else
  mapfile -t files < <(find src tests bench fuzz tools -name '*.h' -o -name '*.cpp' -o -name '*.c')
fi
"$formatter" --dry-run --Werror "${files[@]}"
echo "${#files[@]} files as .clang-format writes them"
