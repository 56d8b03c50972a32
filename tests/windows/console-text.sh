#!/usr/bin/env bash
# outer-glow.exe with its messages on a console, which a pipe cannot show: Wine gives a program
# started on a terminal a console of its own, and `script` lends it that terminal. The names must
# arrive as the text they are (WriteConsoleW), which Wine's console writes out in the locale's UTF-8.
#
#   console-text.sh WINE64 OUTER-GLOW.EXE SCRATCH-FOLDER
set -euo pipefail
wine=$1 exe=$2 scratch=$3
mkdir -p "$scratch"
cd "$scratch"
name='标志-café'
shown=$(LANG=C.UTF-8 script -qc "'$wine' '$exe' -q '$name.png' -o out.png" /dev/null || true)
if ! grep -qF "outer-glow: $name.png: cannot open" <<<"$shown"; then
  echo "the console showed:"
  od -c <<<"$shown" | head -20
  exit 1
fi
