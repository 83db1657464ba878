#!/usr/bin/env bash
# Brings translations/*.ts up to date with the texts in the source: new texts
# come in unfinished, texts gone from the source are dropped. Translate the
# unfinished ones (Qt Linguist, or by hand), then build.
#   bash scripts/update-translations.sh
set -euo pipefail
cd "$(dirname "$0")/.."
LUPDATE=/usr/lib/qt5/bin/lupdate
[ -x "$LUPDATE" ] || LUPDATE=lupdate
"$LUPDATE" -silent -no-obsolete -locations none -extensions cpp,h,ui \
  app cli device dialogs frontend image threads window chrome \
  -ts translations/vmisp_en.ts translations/vmisp_zh_CN.ts "$@"
