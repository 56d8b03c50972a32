#!/usr/bin/env bash
# Builds libpng and libdeflate for the Windows x64 cross-build, which outer-glow.exe links
# statically.
#
#   cmake/mingw-libpng.sh [PREFIX]        (default PREFIX: build/mingw64-deps, as the win64 preset expects)
#
# Debian packages zlib for MinGW (libz-mingw-w64-dev) but not libpng or libdeflate, so this
# takes Debian's own source packages, with Debian's patches applied, through apt-get source,
# and builds them as static libraries: libpng with the project's MinGW toolchain file,
# libdeflate with its own Makefile and the MinGW compiler. apt runs on a state folder of its
# own under PREFIX: the machine's package lists and sources stay as they are, and no deb-src
# line has to be added to them. Runs once; later calls see the installed libraries and return.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
prefix=$(mkdir -p "${1:-$root/build/mingw64-deps}" && cd "${1:-$root/build/mingw64-deps}" && pwd)
work="$prefix/work"
stamp="$prefix/libpng.stamp"
deflate_stamp="$prefix/libdeflate.stamp"

if [[ -f $stamp && -f $prefix/include/png.h && -f $deflate_stamp && -f $prefix/include/libdeflate.h ]]; then
  echo "mingw-libpng: $(cat "$stamp") and $(cat "$deflate_stamp") are already in $prefix"
  exit 0
fi
for tool in x86_64-w64-mingw32-gcc-posix x86_64-w64-mingw32-ar dpkg-source cmake ninja make; do
  command -v "$tool" >/dev/null || { echo "mingw-libpng: $tool is missing" >&2; exit 1; }
done
if [[ ! -f /usr/x86_64-w64-mingw32/include/zlib.h ]]; then
  echo "mingw-libpng: zlib for MinGW is missing (install libz-mingw-w64-dev)" >&2
  exit 1
fi

# The source archive beside the binary one that this machine already installs from: same
# mirror, the release's own suite (its point releases carry the security fixes).
. /etc/os-release
suite=${VERSION_CODENAME:?no VERSION_CODENAME in /etc/os-release}
mirror=$(apt-cache policy | awk -v s="$suite/main" '$3 == s { print $2; exit }')
if [[ -z $mirror ]]; then
  echo "mingw-libpng: no apt source for $suite/main on this machine" >&2
  exit 1
fi
keyring=/usr/share/keyrings/debian-archive-keyring.gpg
signed_by=""
[[ -f $keyring ]] && signed_by="[signed-by=$keyring] "

rm -rf "$work"
mkdir -p "$work/apt/lists/partial" "$work/apt/cache/archives/partial" "$work/apt/parts" "$work/download"
echo "deb-src $signed_by$mirror $suite main" >"$work/apt/sources.list"
apt_private=(
  -o "Dir::Etc::SourceList=$work/apt/sources.list" -o "Dir::Etc::SourceParts=$work/apt/parts"
  -o "Dir::State::Lists=$work/apt/lists" -o "Dir::Cache=$work/apt/cache"
  -o "APT::Sandbox::User=root" -o "Acquire::Retries=3"
)
apt-get "${apt_private[@]}" -qq update
(cd "$work/download" && apt-get "${apt_private[@]}" -qq source --download-only libpng1.6 libdeflate)
dsc=$(ls "$work"/download/libpng1.6_*.dsc)
# dpkg-source checks every file against the .dsc's checksums, then applies Debian's patches.
dpkg-source --no-copy -x "$dsc" "$work/libpng" >/dev/null

cmake -S "$work/libpng" -B "$work/build" -G Ninja --log-level=WARNING \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
  -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_EXECUTABLES=OFF -DPNG_TESTS=OFF \
  -DSKIP_INSTALL_EXECUTABLES=ON -DSKIP_INSTALL_PROGRAMS=ON -DSKIP_INSTALL_FILES=ON
cmake --build "$work/build" -j "${OG_JOBS:-4}"
cmake --install "$work/build" >/dev/null
basename "$dsc" .dsc >"$stamp"

# libdeflate: its static library alone (no programs), compiled for the whole x86-64 line as
# Debian builds it; it picks its inflate loop per processor at run time.
deflate_dsc=$(ls "$work"/download/libdeflate_*.dsc)
dpkg-source --no-copy -x "$deflate_dsc" "$work/libdeflate" >/dev/null
make -C "$work/libdeflate" -s -j "${OG_JOBS:-4}" CC=x86_64-w64-mingw32-gcc-posix AR=x86_64-w64-mingw32-ar \
  CFLAGS=-O2 libdeflatestatic.lib
install -D -m 644 "$work/libdeflate/libdeflatestatic.lib" "$prefix/lib/libdeflate.a"
install -D -m 644 "$work/libdeflate/libdeflate.h" "$prefix/include/libdeflate.h"
basename "$deflate_dsc" .dsc >"$deflate_stamp"
rm -rf "$work"
echo "mingw-libpng: built $(cat "$stamp") and $(cat "$deflate_stamp") into $prefix"
