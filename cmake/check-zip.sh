#!/usr/bin/env bash
# Checks the Windows zip that `cmake --workflow --preset package-win64` made as a Windows user
# would read it: the reference in docs\ is there, one text file for each page of docs/ in the
# sources, with CRLF line endings only and no line over 80 columns, and INSTALL.txt points at it.
#
#   cmake/check-zip.sh [ZIP]          (default: the one zip in build/package-win64)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
fail() { echo "check-zip: $*" >&2; exit 1; }
if (($#)); then
  zip=$1
else
  zips=("$root"/build/package-win64/lithara-outer-glow-*-win64.zip)
  ((${#zips[@]} == 1)) && [[ -f ${zips[0]} ]] || fail "expected one zip in build/package-win64, found: ${zips[*]}"
  zip=${zips[0]}
fi
[[ -f $zip ]] || fail "no zip at $zip"
command -v python3 >/dev/null || fail "python3 is missing"

python3 - "$zip" "$root/docs" <<'PY'
import os, sys, zipfile
zip_path, docs = sys.argv[1:]
problems = []
with zipfile.ZipFile(zip_path) as archive:
    names = archive.namelist()
    top = names[0].split("/")[0]
    pages = sorted(n for n in names if n.startswith(top + "/docs/") and not n.endswith("/"))
    wanted = sorted(f"{top}/docs/{os.path.splitext(f)[0]}.txt" for f in os.listdir(docs) if f.endswith(".md"))
    if pages != wanted:
        problems.append(f"docs in the zip: {pages}, wanted one for each page of docs/: {wanted}")
    for page in pages:
        data = archive.read(page)
        if not data.endswith(b"\r\n"):
            problems.append(f"{page}: does not end in CRLF")
        for number, line in enumerate(data.split(b"\r\n")[:-1], 1):
            if b"\n" in line or b"\r" in line:
                problems.append(f"{page}:{number}: a line ending that is not CRLF")
            width = len(line.decode("utf-8"))
            if width > 80:
                problems.append(f"{page}:{number}: {width} columns")
    install = archive.read(f"{top}/INSTALL.txt").decode("utf-8")
    if "docs\\tool.txt" not in install:
        problems.append("INSTALL.txt does not point at docs\\tool.txt")
    print(f"check-zip: {len(pages)} pages of docs in {os.path.basename(zip_path)}")
for problem in problems:
    print(f"check-zip: {problem}", file=sys.stderr)
sys.exit(1 if problems else 0)
PY
echo "check-zip: the zip's docs are CRLF text within 80 columns, and INSTALL.txt points at them"
