#!/usr/bin/env bash
# The theme owns every colour of the window: no colour literal in the interface code outside
# src/ui/widgets/theme.cpp, so that changing the look is that one file. Painting code asks
# themeColor() for a named role; buttons get their icon tint through setButtonIcon().
set -euo pipefail
cd "$(dirname "$0")/.."
pattern='QColor *\( *(0x|[0-9])|QColor +k[A-Za-z0-9_]+ *\(|qRgba? *\( *(0x|[0-9])|"#[0-9a-fA-F]{3,8}"|Qt::(white|black|red|green|blue|gray|darkGray|lightGray)\b'
if found=$(grep -rnE "$pattern" src/ui src/app --include='*.cpp' --include='*.h' |
           grep -v '^src/ui/widgets/theme\.cpp:'); then
  echo "colours outside the theme (give them a role in src/ui/widgets/theme.h):" >&2
  echo "$found" >&2
  exit 1
fi
echo "no colour outside src/ui/widgets/theme.cpp"
