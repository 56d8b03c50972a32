#!/usr/bin/env bash
# Builds the release packages again from a fresh clone of this checkout's HEAD in another
# folder, reusing nothing (not even the MinGW libpng), and compares them byte for byte with
# the packages already built here by `cmake --workflow --preset package-win64` and
# `cmake --workflow --preset package`.
#
#   cmake/check-reproducible.sh [--zip-only]
#
# --zip-only rebuilds and compares the Windows zip alone (the module, the tool and the texts),
# for a machine where the second Linux build would take too long.
# On a difference it names the archive entries that differ; diffoscope, where installed,
# says how. The second clone is removed afterwards unless OG_KEEP_CLONE=1.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
fail() { echo "check-reproducible: $*" >&2; exit 1; }

linux=yes
case "${1:-}" in
  "") ;;
  --zip-only) linux="" ;;
  *) echo "usage: $0 [--zip-only]" >&2; exit 2 ;;
esac

packages() {  # the packages under a checkout's build folder, by the presets that make them
  ls "$1"/build/package-win64/*-win64.zip
  if [[ -n $linux ]]; then
    ls "$1"/build/package/*.tar.gz "$1"/build/package/*.deb
  fi
}
first=$(packages "$root") || fail "build the packages here first (README: Install)"

# A folder of another name and depth than this checkout, so that any build path left in a
# binary shows as a difference.
work=$(mktemp -d "${TMPDIR:-/tmp}/og-second-build.XXXXXX")
clone=$work/a/checkout-in-another-folder
[[ ${OG_KEEP_CLONE:-} == 1 ]] || trap 'rm -rf "$work"' EXIT
git clone --quiet --no-local --no-hardlinks "$root" "$clone"
[[ $(git -C "$root" rev-parse HEAD) == $(git -C "$clone" rev-parse HEAD) ]] || fail "the clone is not at HEAD"
if [[ -n $(git -C "$root" status --porcelain --untracked-files=no) ]]; then
  echo "check-reproducible: note: this checkout has uncommitted changes, which the clone lacks" >&2
fi

echo "check-reproducible: second build in $clone"
(
  cd "$clone"
  cmake/mingw-libpng.sh >/dev/null
  cmake --workflow --preset package-win64 >/dev/null
  if [[ -n $linux ]]; then
    cmake --workflow --preset package >/dev/null
  fi
)

differs=0
while read -r package; do
  relative=${package#"$root"/}
  second=$clone/$relative
  if cmp -s "$package" "$second"; then
    echo "check-reproducible: same bytes: $relative ($(sha256sum <"$package" | cut -c1-16)...)"
    continue
  fi
  differs=1
  echo "check-reproducible: DIFFERENT: $relative" >&2
  for side in one two; do mkdir -p "$work/$side"; done
  case $package in
    *.zip) unzip -qo "$package" -d "$work/one"; unzip -qo "$second" -d "$work/two" ;;
    *.tar.gz) tar -xzf "$package" -C "$work/one"; tar -xzf "$second" -C "$work/two" ;;
    *.deb) dpkg-deb -R "$package" "$work/one/deb"; dpkg-deb -R "$second" "$work/two/deb" ;;
  esac
  diff -rq "$work/one" "$work/two" >&2 || true
  command -v diffoscope >/dev/null && diffoscope "$package" "$second" >&2 || true
  rm -rf "$work/one" "$work/two"
done <<<"$first"
((differs == 0)) || fail "the second build's packages differ from the first's"
echo "check-reproducible: both builds gave the same packages"
