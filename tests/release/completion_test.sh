#!/usr/bin/env bash
# Completes outer-glow command lines with the bash completion the packages install, against the
# built tool's own --help, in a scratch folder of a few files, and compares what it offers.
#   tests/release/completion_test.sh TOOL COMPLETION_FILE
set -uo pipefail
export LC_ALL=C
tool=$(realpath "$1")
completion=$(realpath "$2")
# shellcheck source=../../cmake/packaging/outer-glow.bash-completion
source "$completion" || exit 1
complete -p outer-glow >/dev/null || { echo "the completion does not register for outer-glow"; exit 1; }

scratch=$(mktemp -d) || exit 1
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/files" "$scratch/bin" && cd "$scratch/files" || exit 1
mkdir out-folder
touch layer.png Logo.PNG notes.txt module.vlx

failures=0
# offers_for 'WORD...': what completing the last word offers, sorted, on one line, each offer
# quoted as the shell would read it back ($'a\nb' for a newline); a line ending in a space
# completes an empty word, and "=" stands apart as bash splits it off.
offers_for() {
  local -a words
  read -ra words <<<"$1"
  [[ $1 == *" " ]] && words+=("")
  words[0]=$tool
  COMP_WORDS=("${words[@]}") COMP_CWORD=$((${#words[@]} - 1)) COMPREPLY=()
  _outer_glow "$tool" "${words[COMP_CWORD]}" "${words[COMP_CWORD - 1]:-}"
  ((${#COMPREPLY[@]} == 0)) || printf '%q\n' "${COMPREPLY[@]}" | sort | paste -sd' '
}
# offers 'WORD...' 'EXPECTED': what completing the line offers is EXPECTED.
offers() {
  local got
  got=$(offers_for "$1")
  if [[ $got != "$2" ]]; then
    echo "completing '$1': offered '$got', expected '$2'"
    failures=$((failures + 1))
  fi
}
offers "outer-glow --bl" "--blur"
offers "outer-glow --comp" "--composite"
offers "outer-glow -q" "-q"
offers "outer-glow --qual" "--quality"
offers "outer-glow --quality " "best draft"
offers "outer-glow --quality = d" "draft"
offers "outer-glow --blur " ""
offers "outer-glow --color ora" "orange orangered"
offers "outer-glow --background = Nav" "navajowhite navy"
offers "outer-glow --canvas " "effect even layer"
offers "outer-glow --module " "Logo.PNG layer.png module.vlx notes.txt out-folder"
offers "outer-glow layer.png -d " "out-folder"
offers "outer-glow layer.png -o " "Logo.PNG layer.png module.vlx notes.txt out-folder"
offers "outer-glow --blur 3 " "Logo.PNG layer.png out-folder"
offers "outer-glow --blur 3 L" "Logo.PNG"

# Hostile names: each is offered whole, as the one name that exists, and one that starts with "-"
# as "./-name", which reads neither as an option nor as standard input.
mkdir "$scratch/hostile" && cd "$scratch/hostile" || exit 1
mkdir -- -dir
touch $'two\nlines.png' ./-o.png ./- 'a b.png' '[x].png' '*.png' notes.txt
pngs="\$'two\\nlines.png' ./-dir ./-o.png \\*.png \\[x\\].png a\\ b.png"
offers "outer-glow " "$pngs"
offers "outer-glow t" "\$'two\\nlines.png'"
offers "outer-glow [" "\\[x\\].png"
offers "outer-glow *" "\\*.png"
offers "outer-glow -o." "./-o.png"
offers "outer-glow ./-" "./-dir ./-o.png"
offers "outer-glow -d " "./-dir"
offers "outer-glow layer.png -o " "\$'two\\nlines.png' ./- ./-dir ./-o.png \\*.png \\[x\\].png a\\ b.png notes.txt"
cd "$scratch/files" || exit 1

# A help in the GNU layout, as help2man reads it: short and long spellings, "=ARG" and "[=ARG]".
gnu_help=$scratch/bin/outer-glow
cat >"$gnu_help" <<'HELP'
#!/bin/sh
cat <<'TEXT'
Usage: outer-glow [OPTION]... INPUT.png...
Renders the glow.

  -o, --output=FILE        write the result to FILE
  -d, --output-dir=DIR     each result into DIR
      --quality=best|draft the render quality
      --colour[=RRGGBB]    the glow colour
  -q, --quiet              no progress output
  -h, --help               show this help, then exit
TEXT
HELP
chmod +x "$gnu_help"
built=$tool tool=$gnu_help
offers "outer-glow --output =" "Logo.PNG layer.png module.vlx notes.txt out-folder"
offers "outer-glow -o " "Logo.PNG layer.png module.vlx notes.txt out-folder"
offers "outer-glow --output-dir " "out-folder"
offers "outer-glow --output-dir = o" "out-folder"
offers "outer-glow --quality = " "best draft"
offers "outer-glow --colour " ""
offers "outer-glow -h" "-h"
offers "outer-glow -" "--colour --help --output --output-dir --quality --quiet -d -h -o -q"
tool=$built

# Every long option that --help names anywhere is offered for a lone "--", and once.
offered=" $(offers_for "outer-glow --") "
for option in $("$tool" --help | grep -oE -- '--[[:alnum:]][-[:alnum:]]*' | sort -u); do
  [[ $offered == *" $option "* ]] || { echo "--help names $option, which is not offered"; failures=$((failures + 1)); }
done
for prefix in - --; do
  repeated=$(offers_for "outer-glow $prefix" | tr ' ' '\n' | sort | uniq -d | paste -sd' ')
  [[ -z $repeated ]] || { echo "completing '$prefix' offers $repeated more than once"; failures=$((failures + 1)); }
done

# What the word after each option of --help completes to, one row an option: its choices, the
# colour names, files, folders, nothing (a number or a size), or, after an option that takes no
# value, the operands. Every option --help shows needs its row, and every row its option.
colours=$("$tool" --list-colors | sort | paste -sd' ')
files="Logo.PNG layer.png module.vlx notes.txt out-folder"
folders="out-folder"
operands="Logo.PNG layer.png out-folder"
declare -A after=(
  [-o]=$files [--output]=$files [-d]=$folders [--output-dir]=$folders [--files-from]=$files
  [--null]=$operands [--blur]="" [--intensity]="" [--color]=$colours [--colour]=$colours
  [--render-scale]="" [--quality]="best draft" [--composite]=$operands [--background]=$colours
  [-j]="" [--jobs]="" [--max-memory]="" [--module]=$files [--small]=$operands
  [--describe]=$operands [--about]=$operands [--list-colors]=$operands [--list-colours]=$operands
  [-q]=$operands [--quiet]=$operands [--progress]=$operands [-v]=$operands [--verbose]=$operands
  [--canvas]="effect even layer" [--raw]="" [--pixel-format]="argb bgra rgba" [--print-geometry]=""
  [-h]=$operands [--help]=$operands [--version]=$operands
)
shown=$("$tool" --help | grep -E '^ +-' | grep -oE -- '(^|[ ,])--?[[:alnum:]][-[:alnum:]]*' | tr -d ' ,' | sort -u)
for option in $shown; do
  [[ -v "after[$option]" ]] || { echo "$option has no row in the table"; failures=$((failures + 1)); continue; }
  offers "outer-glow $option " "${after[$option]}"
done
for option in "${!after[@]}"; do
  grep -qxF -- "$option" <<<"$shown" || { echo "the table's $option is no option of --help"; failures=$((failures + 1)); }
done
((failures == 0))
