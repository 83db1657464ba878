#!/usr/bin/env bash
# Brings translations/*.ts up to date with the texts in the source: new texts
# come in unfinished, texts gone from the source are dropped. Translate the
# unfinished ones (Qt Linguist, or by hand), then build.
#   bash scripts/update-translations.sh           update the .ts files
#   bash scripts/update-translations.sh --check   fail, naming them, if a text
#                                                 has no finished translation
#                                                 or a translation no text
set -euo pipefail
cd "$(dirname "$0")/.."
LUPDATE=/usr/lib/qt5/bin/lupdate
[ -x "$LUPDATE" ] || LUPDATE=lupdate
SOURCES=(app base cli device dialogs frontend image library production terminal threads window chrome)
FILES=(translations/vmisp_en.ts translations/vmisp_zh_CN.ts)

if [ "${1:-}" != "--check" ]; then
  "$LUPDATE" -silent -no-obsolete -locations none -extensions cpp,h,ui "${SOURCES[@]}" -ts "${FILES[@]}" 2>/dev/null
  exit 0
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
copies=()
for f in "${FILES[@]}"; do
  cp "$f" "$work/"
  copies+=("$work/$(basename "$f")")
done
"$LUPDATE" -silent -locations none -extensions cpp,h,ui "${SOURCES[@]}" -ts "${copies[@]}" 2>/dev/null
status=0
for f in "${copies[@]}"; do
  left=$(grep -c -E 'type="(unfinished|vanished|obsolete)"' "$f" || true)
  if [ "$left" -ne 0 ]; then
    echo "$(basename "$f"): $left texts without a finished translation, or translations of texts that went:"
    grep -B2 -E 'type="(unfinished|vanished|obsolete)"' "$f" | grep '<source>' | sed 's/^ */  /'
    status=1
  fi
done
[ $status -eq 0 ] && echo "every text has a finished translation in ${FILES[*]}"
exit $status
