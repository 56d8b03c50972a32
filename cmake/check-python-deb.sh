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
fail() { echo "check-python-deb: $*" >&2; exit 1; }

tool_deb=$(ls "$build"/lithara-outer-glow_*.deb)
python_deb=$(ls "$build"/python3-lithara-outer-glow_*.deb)
[[ -f $tool_deb && -f $python_deb ]] || fail "expected both packages in $build"
tool_name=$(dpkg-deb -f "$tool_deb" Package)
python_name=$(dpkg-deb -f "$python_deb" Package)
version=$(dpkg-deb -f "$python_deb" Version)
depends=$(dpkg-deb -f "$python_deb" Depends)
echo "check-python-deb: $(basename "$python_deb"): Depends: $depends"
[[ ", $depends," == *", python3-numpy,"* ]] || fail "Depends lacks python3-numpy"
[[ ", $depends," == *", $tool_name (= $version),"* ]] || fail "Depends lacks $tool_name (= $version)"
[[ $(dpkg-deb -f "$tool_deb" Depends) != *numpy* ]] || fail "the tool's package depends on numpy"

work=$(mktemp -d)
installed=""
cleanup() {
  if [[ -n $installed ]]; then dpkg --purge "$python_name" "$tool_name" >/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

mapfile -t files < <(for deb in "$tool_deb" "$python_deb"; do dpkg-deb --fsys-tarfile "$deb" | tar -t; done |
  sed -n 's|^\./|/|; /[^/]$/p')
occupied=""
for file in "${files[@]}"; do [[ -e $file ]] && occupied+=" $file"; done
if ((EUID == 0)) && ! dpkg -s "$tool_name" >/dev/null 2>&1 && ! dpkg -s "$python_name" >/dev/null 2>&1 &&
   [[ -z $occupied ]]; then
  dpkg -i "$tool_deb" "$python_deb" >/dev/null
  installed=yes
  prefix=/usr
  echo "check-python-deb: installed both with dpkg -i"
else
  dpkg-deb -x "$tool_deb" "$work/root"
  dpkg-deb -x "$python_deb" "$work/root"
  prefix=$work/root/usr
  echo "check-python-deb: unpacked both into a scratch root"
fi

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

if [[ -n $installed ]]; then
  installed=""
  dpkg --purge "$python_name" "$tool_name" >/dev/null
  for file in "${files[@]}"; do [[ ! -e $file ]] || fail "$file is left after dpkg --purge"; done
  echo "check-python-deb: removed with dpkg --purge, nothing left"
fi
