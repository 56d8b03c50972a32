#!/usr/bin/env bash
# Tries the GEGL operation's package as a user would, beside the tool's package that it depends
# on: installed together, gegl lists lithara:outer-glow from the folder GEGL scans with nothing
# set, the operation finds the installed effect module, and its 8-bit PNG of the sample holds the
# installed outer-glow's pixels; then both are removed and nothing of them is left.
#
#   cmake/check-gegl-deb.sh [BUILD_DIR]          (default: build/package)
#
# As cmake/check-deb.sh: with dpkg as root where neither package is installed, else unpacked into
# a scratch root, whose operation folder GEGL_PATH then names before GEGL's own.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/package}" && pwd)
source "$root/cmake/packaging/install-debs.sh"
og_find_debs check-gegl-deb "$build" "lithara-outer-glow-gegl_*.deb" libgegl-0.4-0
stock=$(pkg-config --variable=pluginsdir gegl-0.4)

og_install_debs check-gegl-deb "$tool_deb" "$addon_deb"
# GEGL scans its own folder under /usr; an unpacked operation it finds through GEGL_PATH.
if [[ -n $installed ]]; then
  unset GEGL_PATH
else
  export GEGL_PATH=$work/root$stock:$stock
fi
[[ -f $prefix${stock#/usr}/lithara-outer-glow.so ]] || fail "the package does not install into $stock"

# A hermetic gegl: its own HOME and XDG folders, no display.
mkdir -p "$work/home"
run_gegl() {
  env -u DISPLAY -u WAYLAND_DISPLAY HOME="$work/home" XDG_CACHE_HOME="$work/home/cache" \
    XDG_CONFIG_HOME="$work/home/config" XDG_DATA_HOME="$work/home/data" gegl "$@"
}
run_gegl --exists lithara:outer-glow || fail "gegl does not find lithara:outer-glow"
sample=$root/examples/sample.png
run_gegl "$sample" -- lithara:outer-glow blur=12 intensity=150 color='#ff8800' \
  gegl:png-save path="$work/gegl.png" bitdepth=8 2>"$work/gegl.err" || { cat "$work/gegl.err" >&2; fail "gegl failed"; }
"$prefix/bin/outer-glow" -q --blur 12 --intensity 150 --color ff8800 --composite "$sample" -o "$work/tool.png"
/usr/bin/python3 - "$work/gegl.png" "$work/tool.png" <<'PY' || fail "the operation renders differently"
import sys
from PIL import Image
a, b = (Image.open(path) for path in sys.argv[1:])
sys.exit(0 if (a.mode, a.size, a.tobytes()) == (b.mode, b.size, b.tobytes()) else 1)
PY
echo "check-gegl-deb: the installed operation finds the installed module and renders as the tool does"

og_remove_debs check-gegl-deb
