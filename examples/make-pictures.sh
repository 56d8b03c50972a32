#!/usr/bin/env bash
# Renders the README's pictures into examples/pictures/ with a built outer-glow.
#   examples/make-pictures.sh [BUILD_DIR]      (default build/release)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
tool=$build/src/tools/outer-glow/outer-glow
sample_maker=$build/src/tools/outer-glow/og_make_sample
tiler=$build/src/tools/outer-glow/og_tile_pictures
out=examples/pictures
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
echo "Pictures written to $out/"
