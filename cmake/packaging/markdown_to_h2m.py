#!/usr/bin/env python3
"""Turns the tool's reference (docs/tool.md) into sections of a help2man include file, so that
outer-glow(1) carries the reference as well as --help.

    markdown_to_h2m.py DOCS/tool.md OUTPUT.h2m

Each "## Title" becomes a [TITLE] section, which help2man places after OPTIONS in the order
given; "### Title" a subsection. The text before the first "##" and the section "## Usage",
which holds the copy of --help (a fenced block after the comment <!-- outer-glow --help -->)
that help2man itself turns into the page, are left out. The Markdown this reads is the
subset the docs use: paragraphs, "- " and "1. " lists with indented continuation lines, fenced
code blocks, `code`, **bold** and [links](target), whose text is kept.
"""
import re
import sys

HELP_MARKER = "<!-- outer-glow --help -->"

# Characters the docs use outside ASCII, as groff names them, so that the page formats the same
# whatever the reader's locale.
GLYPHS = {
    "×": r"\(mu", "→": r"\(->", "·": r"\(md", "−": r"\-", "–": r"\(en", "—": r"\(em",
    "…": "...", "≤": r"\(<=", "≥": r"\(>=", "÷": r"\(di", "²": r"\(S2", "³": r"\(S3",
    "∘": r"\(ci", "é": r"\('e", "‘": r"\(oq", "’": r"\(cq", "“": r"\(lq", "”": r"\(rq",
    "√": r"\(sr", "≈": r"\(~~", "\u00a0": r"\ ",
}


def escape(text):
    """Plain text as roff: backslashes doubled, hyphens as minus signs where they lead a word
    (options), known glyphs by name; anything else outside ASCII is refused."""
    text = text.replace("\\", r"\e")
    text = re.sub(r"(?<![\w])-", r"\\-", text)
    out = []
    for char in text:
        if char in GLYPHS:
            out.append(GLYPHS[char])
        elif ord(char) > 127:
            raise SystemExit(f"markdown_to_h2m: no roff name for {char!r} (U+{ord(char):04X})")
        else:
            out.append(char)
    return "".join(out)


def inline(text):
    """A line of Markdown text as roff: code and bold in bold, links as their text."""
    text = re.sub(r"\[([^\]]*)\]\([^)]*\)", r"\1", text)
    parts = re.split(r"(`[^`]*`|\*\*[^*]*\*\*)", text)
    out = []
    for part in parts:
        if part.startswith("`") and part.endswith("`") and len(part) >= 2:
            out.append(r"\fB" + escape(part[1:-1]) + r"\fR")
        elif part.startswith("**") and part.endswith("**") and len(part) >= 4:
            out.append(r"\fB" + escape(part[2:-2]) + r"\fR")
        else:
            out.append(escape(part))
    return "".join(out)


def line_out(text):
    """A roff text line: one that starts with a control character, or with what help2man reads
    as a section or a pattern, is guarded by \\&."""
    text = text.strip()
    if text[:1] in (".", "'", "[", "/"):
        text = r"\&" + text
    return text


def convert(markdown):
    lines = markdown.split("\n")
    sections = []  # (title, roff lines)
    current = None
    i = 0
    skip_help = False
    while i < len(lines):
        line = lines[i]
        if line.startswith("## "):
            current = (line[3:].strip().upper(), [])
            if current[0] != "USAGE":
                sections.append(current)
            i += 1
            continue
        if current is None:
            i += 1
            continue
        body = current[1]
        if line.strip() == HELP_MARKER:
            skip_help = True
            i += 1
            continue
        if line.startswith("```"):
            block = []
            i += 1
            while i < len(lines) and not lines[i].startswith("```"):
                block.append(lines[i])
                i += 1
            i += 1
            if skip_help:
                skip_help = False
                continue
            body.append(".PP")
            body.append(".RS 4")
            body.append(".nf")
            body.extend(r"\&" + escape(b) for b in block)
            body.append(".fi")
            body.append(".RE")
            continue
        if line.startswith("<!--"):
            i += 1
            continue
        if line.startswith("### "):
            body.append(".SS " + inline(line[4:].strip()))
            i += 1
            continue
        if not line.strip():
            i += 1
            continue
        item = re.match(r"^(- |\d+\. )(.*)$", line)
        if item:
            mark = r"\(bu" if item.group(1) == "- " else item.group(1).strip()
            body.append(f".IP {mark} 4")
            text = [item.group(2)]
            i += 1
            while i < len(lines) and lines[i].startswith("  ") and lines[i].strip():
                text.append(lines[i])
                i += 1
            body.extend(line_out(inline(t)) for t in text)
            continue
        if line.startswith("|"):
            raise SystemExit("markdown_to_h2m: the tool's reference holds a table, which this does not lay out")
        body.append(".PP")
        while i < len(lines) and lines[i].strip() and not re.match(r"^(- |\d+\. |#|```|<!--|\|)", lines[i]):
            body.append(line_out(inline(lines[i])))
            i += 1
    out = []
    for title, body in sections:
        # help2man starts each section itself; a leading paragraph break would be an empty line.
        while body and body[0] == ".PP":
            body.pop(0)
        if not body:
            continue
        out.append(f"[{title}]")
        out.extend(body)
        out.append("")
    return "\n".join(out)


def main():
    if len(sys.argv) != 3:
        raise SystemExit("usage: markdown_to_h2m.py DOCS/tool.md OUTPUT.h2m")
    with open(sys.argv[1], encoding="utf-8") as source:
        text = convert(source.read())
    with open(sys.argv[2], "w", encoding="ascii", newline="\n") as output:
        output.write(text)


if __name__ == "__main__":
    main()
