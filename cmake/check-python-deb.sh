#!/usr/bin/env bash
# Tries the Python module's package as a user would, beside the tool's package that it depends
# on: the tool's package does not pull numpy in, the Python one does; installed together,
# lithara_outer_glow imports with Debian's python3, finds the installed effect module and renders
# what the installed outer-glow renders; then both are removed and nothing of them is left.
#
#   cmake/check-python-deb.sh [BUILD_DIR]          (default: build/package)
#
# As cmake/check-deb.sh: with dpkg as root where neither package is installed, else unpacked
# into a scratch root (the Python module then finds the module in that root's plug-ins folder).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/package}" && pwd)
source "$root/cmake/packaging/install-debs.sh"
og_find_debs check-python-deb "$build" "python3-lithara-outer-glow_*.deb" python3-numpy

og_install_debs check-python-deb "$tool_deb" "$addon_deb"

# Debian's interpreter, with the installed folder first on its path.
PYTHONPATH=$prefix/lib/python3/dist-packages /usr/bin/python3 - "$prefix" "$root/examples/sample.png" "$work" "$version" <<'PY'
import subprocess, sys
import numpy
from PIL import Image
import lithara_outer_glow as glow
prefix, sample, work, version = sys.argv[1:]
assert glow.__file__.startswith(prefix), glow.__file__
assert glow.module_path() == prefix + "/lib/velmora/plug-ins/LLS_Outer_Glow.vlx", glow.module_path()
assert glow.__version__ == version, glow.__version__
layer = numpy.asarray(Image.open(sample).convert("RGBA"))
image, place = glow.render(layer, blur=12, intensity=150, composite=True, background="14161C")
subprocess.run([prefix + "/bin/outer-glow", "-q", "--blur", "12", "--intensity", "150", "--composite",
                "--background", "14161C", sample, "-o", work + "/tool.png"], check=True)
assert (numpy.asarray(Image.open(work + "/tool.png")) == image).all(), "the Python module renders differently"
print("check-python-deb: the installed lithara_outer_glow finds the installed module and renders as the tool does")
PY

og_remove_debs check-python-deb
