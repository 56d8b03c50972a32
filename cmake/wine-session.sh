#!/usr/bin/env bash
# Runs one command inside a Wine session of the Windows build's own, then ends the session.
#
#   cmake/wine-session.sh cmake --workflow --preset win64
#
# Wine's background services (started at boot) inherit whatever output pipe the first
# Windows program of a session has: ctest would then wait for them after every test, and
# hang for good if they belong to a persistent server. So the server and the boot are
# started here first, detached from every pipe, and the command's tests find them running.
# WINEPREFIX defaults to build/win64/wineprefix, the one the win64 presets use.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
export WINEPREFIX=${WINEPREFIX:-$root/build/win64/wineprefix}
export WINEDEBUG=-all
# No Mono or Gecko download prompts and no desktop menu entries: the tests need none of them.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"

find_tool() {  # Debian 12 keeps the 64-bit loader and server off the PATH
  local name
  for name in "$@"; do
    if [[ -x /usr/lib/wine/$name ]]; then echo "/usr/lib/wine/$name"; return; fi
    if command -v "$name" >/dev/null; then command -v "$name"; return; fi
  done
  echo "wine-session: none of $* found (install wine and wine64)" >&2
  exit 1
}
wine64=$(find_tool wine64 wine)
wineserver=$(find_tool wineserver)

if (($# == 0)); then
  echo "usage: $0 COMMAND [ARG...]" >&2
  exit 2
fi

mkdir -p "$WINEPREFIX"  # the server needs the folder; wineboot fills it on first use
log="$WINEPREFIX.log"
stop_session() {
  "$wineserver" -k </dev/null >/dev/null 2>&1 || true
  "$wineserver" -w </dev/null >/dev/null 2>&1 || true
}
trap stop_session EXIT

# A server left running on this prefix by an interrupted run would refuse to be started again.
stop_session
if ! "$wineserver" -p </dev/null >"$log" 2>&1; then
  echo "wine-session: wineserver did not start, see $log" >&2
  exit 1
fi
if ! "$wine64" wineboot -i </dev/null >>"$log" 2>&1; then
  echo "wine-session: wineboot failed, see $log" >&2
  exit 1
fi
"$@"
