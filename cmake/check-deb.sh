#!/usr/bin/env bash
# Tries the Linux package as a user would: installs the .deb that `cmake --workflow --preset
# package` made, runs the installed outer-glow (--version, --about, --describe and a render of
# the sample, which must equal the build tree's render of it) and the installed frei0r filter in
# ffmpeg (against the installed tool), reads its manual page with man
# (its --help and the sections of the tool's reference) and loads its bash completion, then
# removes the package and checks that nothing of it is left.
#
#   cmake/check-deb.sh [BUILD_DIR]          (default: build/package)
#
# As root the package goes into this machine with dpkg -i and comes out with dpkg --purge. Not
# as root, or where the package or its files are already installed (which this must not touch),
# it is unpacked with dpkg-deb -x into a scratch root instead; the tool finds its module from
# its own folder either way.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/package}" && pwd)
fail() { echo "check-deb: $*" >&2; exit 1; }

# The tool's package; the Python module's (python3-*.deb) is cmake/check-python-deb.sh's.
debs=("$build"/lithara-outer-glow_*.deb)
((${#debs[@]} == 1)) && [[ -f ${debs[0]} ]] || fail "expected one lithara-outer-glow .deb in $build, found: ${debs[*]}"
deb=${debs[0]}
name=$(dpkg-deb -f "$deb" Package)
version=$(dpkg-deb -f "$deb" Version)
depends=$(dpkg-deb -f "$deb" Depends)
echo "check-deb: $(basename "$deb"): $name $version, Depends: $depends"
# Computed from the binaries by dpkg-shlibdeps: the C and C++ runtimes, libpng and libdeflate.
for library in libc6 libstdc++6 libpng16-16 libdeflate0; do
  [[ ", $depends," == *", $library "* ]] || fail "Depends lacks $library"
done

work=$(mktemp -d)
installed=""
cleanup() {
  if [[ -n $installed ]]; then
    dpkg --purge "$name" >/dev/null || echo "check-deb: dpkg --purge $name failed" >&2
  fi
  rm -rf "$work"
}
trap cleanup EXIT

mapfile -t files < <(dpkg-deb --fsys-tarfile "$deb" | tar -t | sed -n 's|^\./|/|; /[^/]$/p')
occupied=""
for file in "${files[@]}"; do
  [[ -e $file ]] && occupied+=" $file"
done
if ((EUID == 0)) && ! dpkg -s "$name" >/dev/null 2>&1 && [[ -z $occupied ]]; then
  dpkg -i "$deb" >/dev/null
  installed=yes
  prefix=/usr
  echo "check-deb: installed with dpkg -i"
else
  dpkg-deb -x "$deb" "$work/root"
  prefix=$work/root/usr
  echo "check-deb: unpacked into a scratch root (not root, or $name or its files${occupied} already here)"
fi
tool=$prefix/bin/outer-glow
[[ -x $tool && -f $prefix/lib/velmora/plug-ins/LLS_Outer_Glow.vlx ]] || fail "the package lacks the tool or the module"
for doc in copyright changelog.gz; do
  [[ -f $prefix/share/doc/$name/$doc ]] || fail "the package lacks /usr/share/doc/$name/$doc"
done
grep -q "^License: Expat" "$prefix/share/doc/$name/copyright" || fail "the copyright file names no licence"

"$tool" --version | grep -qx "outer-glow $version" || fail "outer-glow --version is not $version"
"$tool" --about | grep -qx "Lithara Outer Glow, v${version%.*}" || fail "outer-glow --about does not name version ${version%.*}"
"$tool" --describe | grep -q "ORVL LLS Outer Glow" || fail "outer-glow --describe did not describe the module"
render=(-q --blur 12 --intensity 150 --composite --background 14161C "$root/examples/sample.png" -o)
"$tool" "${render[@]}" "$work/installed.png"
"$build/src/tools/outer-glow/outer-glow" "${render[@]}" "$work/built.png"
cmp "$work/installed.png" "$work/built.png" || fail "the installed tool renders differently from the built one"
echo "check-deb: the installed outer-glow finds its module and renders as the build does"

# The frei0r filter lies where frei0r hosts look, finds the module of the package from there, and
# (where ffmpeg is here) renders a frame of the sample, 448 columns of it, as the installed tool
# does on the layer's canvas.
filter_dir=$prefix/lib/frei0r-1
[[ -f $filter_dir/lithara_outer_glow.so ]] || fail "the package lacks the frei0r filter"
if command -v ffmpeg >/dev/null; then
  ffmpeg -v error -i "$root/examples/sample.png" -vf crop=448:ih:0:0 -f rawvideo -pix_fmt rgba "$work/frame.rgba"
  FREI0R_PATH=$filter_dir ffmpeg -v error -f rawvideo -pix_fmt rgba -s 448x150 -i "$work/frame.rgba" \
    -vf 'frei0r=filter_name=lithara_outer_glow:filter_params=0.24|0.25|0xff8800|y' \
    -f rawvideo -pix_fmt rgba "$work/filter.rgba" || fail "ffmpeg did not run the installed frei0r filter"
  "$tool" -q --blur 12 --intensity 150 --color ff8800 --composite --canvas layer --raw 448x150 - -o - \
    <"$work/frame.rgba" >"$work/tool.rgba"
  cmp "$work/filter.rgba" "$work/tool.rgba" || fail "the installed frei0r filter renders differently from the tool"
  echo "check-deb: the installed frei0r filter finds its module and renders in ffmpeg as the tool does"
fi

# The manual formats without a warning from man or groff, and is the one of this version.
manual=$prefix/share/man/man1/outer-glow.1.gz
[[ -f $manual ]] || fail "the package lacks the manual page"
page=$(LC_ALL=C MANWIDTH=80 man --warnings -l "$manual" 2>"$work/man-warnings") || fail "man -l $manual failed"
[[ ! -s $work/man-warnings ]] || fail "man -l reports: $(cat "$work/man-warnings")"
for wanted in "^NAME" "--blur" "outer-glow $version"; do
  grep -q -- "$wanted" <<<"$page" || fail "the manual page lacks '$wanted'"
done
# Beside --help it carries the tool's reference (docs/tool.md): its sections, after OPTIONS.
for section in "INPUTS AND OUTPUTS" "MEMORY" "OUTPUT FILES" "SIGNALS" "EXIT STATUS"; do
  grep -qx -- "$section" <<<"$page" || fail "the manual page lacks the reference's section $section"
done
grep -q -- "O_TMPFILE" <<<"$page" || fail "the manual page lacks the reference's text on output files"
echo "check-deb: man -l reads the manual page of outer-glow $version, with the tool's reference"

# The completion loads, registers itself, and offers the installed tool's options.
completion=$prefix/share/bash-completion/completions/outer-glow
offered=$(PATH="$prefix/bin:$PATH" bash --norc -c '
  source "$1" && complete -p outer-glow >/dev/null || exit 1
  COMP_WORDS=(outer-glow --bl) COMP_CWORD=1
  _outer_glow outer-glow --bl outer-glow && printf "%s\n" "${COMPREPLY[@]}"' bash "$completion") ||
  fail "the bash completion does not load or register"
[[ $offered == --blur ]] || fail "the bash completion offers '$offered' for --bl, not --blur"
echo "check-deb: the bash completion loads and completes the installed tool's options"

if [[ -n $installed ]]; then
  installed=""
  dpkg --purge "$name" >/dev/null
  for file in "${files[@]}"; do
    [[ ! -e $file ]] || fail "$file is left after dpkg --purge"
  done
  ! dpkg -s "$name" >/dev/null 2>&1 || fail "$name is still installed"
  echo "check-deb: removed with dpkg --purge, nothing left"
fi
