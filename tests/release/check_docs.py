#!/usr/bin/env python3
"""Checks the documents against the built tool and against the width the packages need.

    check_docs.py help TOOL FILE...   every copy of --help in FILE... is what TOOL --help prints
    check_docs.py width COLUMNS FILE...   no line of FILE... is wider than COLUMNS characters

A copy of --help is a fenced block right after a line that holds only the comment
<!-- outer-glow --help -->. At least one copy must be found among the files, so that a marker
that drifted away from its block does not pass by checking nothing.
"""
import difflib
import subprocess
import sys

MARKER = "<!-- outer-glow --help -->"


def help_copies(path):
    """(line number, text) of each marked copy in the file."""
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    copies = []
    for number, line in enumerate(lines):
        if line.strip() != MARKER:
            continue
        fence = number + 1
        if fence >= len(lines) or not lines[fence].startswith("```"):
            raise SystemExit(f"{path}:{number + 1}: the --help marker is not followed by a fenced block")
        end = fence + 1
        while end < len(lines) and not lines[end].startswith("```"):
            end += 1
        if end == len(lines):
            raise SystemExit(f"{path}:{fence + 1}: the --help block is not closed")
        copies.append((fence + 1, "\n".join(lines[fence + 1:end]) + "\n"))
    return copies


def check_help(tool, files):
    printed = subprocess.run([tool, "--help"], check=True, capture_output=True, text=True).stdout
    failures, count = 0, 0
    for path in files:
        for number, copy in help_copies(path):
            count += 1
            if copy != printed:
                failures += 1
                print(f"{path}:{number}: this copy of --help differs from what the tool prints:")
                sys.stdout.writelines(difflib.unified_diff(
                    copy.splitlines(True), printed.splitlines(True), "the copy", "outer-glow --help"))
    if count == 0:
        print(f"no copy of --help (marked {MARKER}) in {', '.join(files)}")
        return 1
    print(f"copies of --help: {count}, of which differ: {failures}")
    return 1 if failures else 0


def check_width(columns, files):
    failures = 0
    for path in files:
        with open(path, encoding="utf-8") as f:
            for number, line in enumerate(f, 1):
                width = len(line.rstrip("\n"))
                if width > columns:
                    failures += 1
                    print(f"{path}:{number}: {width} characters, over {columns}")
    print(f"{len(files)} files checked, {failures} lines over {columns} characters")
    return 1 if failures else 0


def main():
    if len(sys.argv) < 4 or sys.argv[1] not in ("help", "width"):
        raise SystemExit(__doc__)
    if sys.argv[1] == "help":
        return check_help(sys.argv[2], sys.argv[3:])
    return check_width(int(sys.argv[2]), sys.argv[3:])


if __name__ == "__main__":
    sys.exit(main())
