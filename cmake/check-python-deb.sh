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

# The types lie where type checkers look: the stub beside the module and the stub-only package,
# which mypy (where installed) reads from site-packages, a user site standing in for it in a
# scratch root: a script using the module checks, and a pixel format it lacks is refused.
site=$prefix/lib/python3/dist-packages
for file in lithara_outer_glow.pyi lithara_outer_glow-stubs/__init__.pyi lithara_outer_glow-stubs/py.typed; do
  [[ -f $site/$file ]] || fail "the package lacks $file"
done
if command -v mypy >/dev/null; then
  user_site=$(PYTHONUSERBASE=$work/user /usr/bin/python3 -c 'import site; print(site.getusersitepackages())')
  if [[ $prefix != /usr ]]; then mkdir -p "$(dirname "$user_site")" && ln -s "$site" "$user_site"; fi
  printf '%s\n' 'import numpy, lithara_outer_glow as glow' \
    'result = glow.Effect().render(numpy.zeros((2, 2, 4), numpy.uint8), blur=2, pixel_format="bgra")' \
    'x: int = result.origin.x' 'glow.render(result.image, pixel_format="abgr")' > "$work/typed.py"
  checked=$(cd "$work" && PYTHONUSERBASE=$work/user mypy --python-executable /usr/bin/python3 --no-incremental \
    --config-file /dev/null typed.py 2>&1 || true)
  [[ $checked == *'typed.py:4: error: Argument "pixel_format"'* && $checked == *"Found 1 error"* ]] ||
    fail "mypy does not find the installed stub: $checked"
  echo "check-python-deb: mypy takes the installed stub: a script checks, a wrong pixel_format is an error"
fi

og_remove_debs check-python-deb
