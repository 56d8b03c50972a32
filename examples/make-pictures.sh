#!/usr/bin/env bash
# Renders the README's pictures with a built outer-glow (built first, with the sample maker and
# the tiler, so they are the current tree's):
#   examples/make-pictures.sh [BUILD_DIR]           into examples/pictures/ (default build/release)
#   examples/make-pictures.sh --check [BUILD_DIR]   into BUILD_DIR/pictures/, then compares them
#                                                   byte for byte with the committed ones
# The check (CI runs it) keeps the committed pictures the bytes the current tool writes; it
# writes nothing into the source tree, and names every picture that differs.
set -euo pipefail
cd "$(dirname "$0")/.."
check=""
if [[ ${1:-} == --check ]]; then
  check=yes
  shift
fi
build=${1:-build/release}
cmake --build "$build" --target outer-glow og_make_sample og_tile_pictures >/dev/null
tool=$build/src/tools/outer-glow/outer-glow
sample_maker=$build/src/tools/outer-glow/og_make_sample
tiler=$build/src/tools/outer-glow/og_tile_pictures
committed=examples/pictures
out=$committed
[[ -z $check ]] || out=$build/pictures
dark=14161C
mkdir -p "$out"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

"$sample_maker" --checkerboard "$out/layer.png"
"$tool" -q --small --blur 12 --intensity 150 --background $dark examples/sample.png -o "$out/glow.png"
"$tool" -q --small --blur 12 --intensity 150 --composite --background $dark examples/sample.png -o "$out/composite.png"

# The grid: a half-size layer, rows Blur 3, 10, 25, columns Intensity 0, 100, 300.
"$sample_maker" "$scratch/small.png" 0.5
cells=()
for blur in 3 10 25; do
  for intensity in 0 100 300; do
    cell=$scratch/blur$blur-intensity$intensity.png
    "$tool" -q --blur $blur --intensity $intensity --composite --background $dark "$scratch/small.png" -o "$cell"
    cells+=("$cell")
  done
done
"$tiler" "$out/grid.png" 3 $dark "${cells[@]}"
if [[ -z $check ]]; then
  echo "Pictures written to $out/"
  exit 0
fi

differ=()
for picture in "$committed"/*.png "$out"/*.png; do
  name=$(basename "$picture")
  cmp -s "$committed/$name" "$out/$name" || differ+=("$name")
done
if ((${#differ[@]})); then
  for name in $(printf '%s\n' "${differ[@]}" | sort -u); do
    echo "make-pictures: $committed/$name is not what the current tool writes ($out/$name)" >&2
  done
  echo "make-pictures: run examples/make-pictures.sh and commit examples/pictures/" >&2
  exit 1
fi
echo "make-pictures: the committed pictures are what the current tool writes"
