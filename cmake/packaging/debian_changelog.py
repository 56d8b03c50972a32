#!/usr/bin/env python3
"""Writes a package's Debian changelog from the project's changelog (docs/changelog.md).

    debian_changelog.py CHANGELOG.md PACKAGE VERSION MAINTAINER EPOCH OUTPUT

Every "## VERSION (YYYY-MM-DD)" section of the Markdown file is one entry, newest first, and
each of its paragraphs one item. The newest entry must be VERSION, the project's; it is dated
EPOCH (the release's time, seconds since 1970), every older one by its heading at noon UTC.
The trailer holds the maintainer's name and an empty address, as the maker gives none.
"""
import datetime
import re
import sys
import textwrap

HEADING = re.compile(r"^## (\d+\.\d+\.\d+) \((\d{4})-(\d{2})-(\d{2})\)$")


def plain(text):
    """Markdown inline text as plain text: links as their text, no code or bold marks."""
    text = re.sub(r"\[([^\]]*)\]\([^)]*\)", r"\1", text)
    return text.replace("`", "").replace("**", "")


def entries(markdown):
    found = []
    for line in markdown.split("\n"):
        heading = HEADING.match(line)
        if heading:
            day = datetime.datetime(int(heading[2]), int(heading[3]), int(heading[4]), 12,
                                    tzinfo=datetime.timezone.utc)
            found.append([heading[1], day, [[]]])
        elif line.startswith("#"):
            if found:
                raise SystemExit(f"debian_changelog: a heading that is no release: {line}")
        elif found:
            paragraphs = found[-1][2]
            if line.strip():
                paragraphs[-1].append(line.strip())
            elif paragraphs[-1]:
                paragraphs.append([])
    for entry in found:
        entry[2] = [" ".join(p) for p in entry[2] if p]
        if not entry[2]:
            raise SystemExit(f"debian_changelog: release {entry[0]} says nothing")
    return found


def main():
    if len(sys.argv) != 7:
        raise SystemExit("usage: debian_changelog.py CHANGELOG.md PACKAGE VERSION MAINTAINER EPOCH OUTPUT")
    source, package, version, maintainer, epoch, output = sys.argv[1:]
    with open(source, encoding="utf-8") as f:
        releases = entries(f.read())
    if not releases or releases[0][0] != version:
        newest = releases[0][0] if releases else "none"
        raise SystemExit(f"debian_changelog: {source} begins with release {newest}, not {version}: "
                         f"write its entry first")
    releases[0][1] = datetime.datetime.fromtimestamp(int(epoch), datetime.timezone.utc)
    for newer, older in zip(releases, releases[1:]):
        if newer[1] <= older[1]:
            raise SystemExit(f"debian_changelog: release {newer[0]} is not dated after {older[0]}")
    text = []
    for release, day, paragraphs in releases:
        text.append(f"{package} ({release}) unstable; urgency=medium")
        text.append("")
        for paragraph in paragraphs:
            text.extend(textwrap.wrap(plain(paragraph), 76, initial_indent="  * ",
                                      subsequent_indent="    ", break_long_words=False,
                                      break_on_hyphens=False))
        text.append("")
        # RFC 5322, in English whatever the locale.
        stamp = "%s, %02d %s %d %s +0000" % (
            ("Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun")[day.weekday()], day.day,
            ("Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov",
             "Dec")[day.month - 1], day.year, day.strftime("%H:%M:%S"))
        text.append(f" -- {maintainer} <>  {stamp}")
        text.append("")
    with open(output, "w", encoding="utf-8", newline="\n") as f:
        f.write("\n".join(text[:-1]) + "\n")


if __name__ == "__main__":
    main()
