#!/usr/bin/env bash
# The folders of the source and the includes between them: one line per pair
# of folders ("window -> frontend  22"), from the #include lines, then any
# loop of folders that include each other. Tests and benchmarks are left out.
#   bash scripts/include-graph.sh [REV]   (default: the work tree; REV: a commit)
#   bash scripts/include-graph.sh --dot   Graphviz input of the same graph
set -euo pipefail
cd "$(dirname "$0")/.."
rev="" dot=""
for a in "$@"; do
  case $a in --dot) dot=1 ;; *) rev=$a ;; esac
done
if [ -n "$rev" ]; then
  files=$(git ls-tree -r --name-only "$rev")
  show() { git show "$rev:$1"; }
else
  files=$(git ls-files)
  show() { cat "$1"; }
fi
{
  for f in $files; do
    case $f in tests/*|bench/*|build*/*|*/usbstub/*) continue ;; esac
    case $f in *.cpp|*.h) ;; *) continue ;; esac
    from=${f%%/*}
    if [ "$from" = "$f" ]; then continue; fi
    show "$f" | sed -n 's/^#include "\([^"]*\)".*/\1/p' | while read -r inc; do
      to=${inc%%/*}
      # A folder's own relative includes stay inside it.
      if [ "$to" = "$inc" ]; then continue; fi
      # device/ is read as its three rooms.
      if [ "$from" = device ]; then sub=${f#device/}; [ "${sub%%/*}" != "$sub" ] && from=device/${sub%%/*}; fi
      if [ "$to" = device ]; then sub=${inc#device/}; [ "${sub%%/*}" != "$sub" ] && to=device/${sub%%/*}; fi
      if [ "$from" != "$to" ]; then echo "$from $to"; fi
    done
  done
} | sort | uniq -c | awk -v dot="$dot" '
  { n[$2" "$3] = $1; edge[$2] = edge[$2] " " $3 }
  END {
    if (dot) print "digraph folders {"
    for (k in n) { split(k, p, " ")
      if (dot) printf "  \"%s\" -> \"%s\" [label=%d];\n", p[1], p[2], n[k]
      else printf "%-18s -> %-18s %3d\n", p[1], p[2], n[k] }
    if (dot) { print "}"; exit }
    # A loop: a folder that reaches itself again through the includes.
    loops = 0
    for (a in edge) {
      delete seen; m = split(edge[a], q, " "); top = 0
      for (i = 1; i <= m; i++) stack[++top] = q[i]
      while (top > 0) { b = stack[top--]; if (b in seen) continue; seen[b] = 1
        if (b == a) { print "loop through " a; loops++; break }
        m2 = split(edge[b], r, " "); for (j = 1; j <= m2; j++) stack[++top] = r[j] }
    }
    if (!loops) print "no loop of folders"
  }' | if [ -n "$dot" ]; then cat; else sort; fi
