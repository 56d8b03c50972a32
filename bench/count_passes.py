#!/usr/bin/env python3
"""Turns callgrind's counts of og_pass_count runs into instructions a pixel per pass.

Each run collected one call of the engine case alone (og_pass_count's og_counted_run). The passes
are read from callgrind_annotate's inclusive counts by function name:
  horizontal  the accumulating pass (lls::AccumulatePassScalar or a level's VectorPasses<...>::Accumulate)
  gather      the frame's alpha into the mask rows (the glow mask's FrameRows::Gather)
  put-back    the glow alpha back into the frame rows (the driver's BandFeed::RowWritten)
  vertical    the rest of the blur (lls::RunTentBlur): the gain pass and the band driver
  total       everything in the call, the handles and plans included
Instruction counts do not depend on the machine's load, so the next change can be judged by them
anywhere. Standard library only; needs callgrind_annotate (Debian's valgrind).

usage: count_passes.py CASE FRAME RADIUS LEVEL CALLGRIND.OUT [CASE FRAME RADIUS LEVEL CALLGRIND.OUT ...]
"""

import re
import subprocess
import sys

LINE = re.compile(r"^\s*([\d,]+)\s+\([\s\d.]+%\)\s+(.*)$")
PASSES = {
    # The pass the driver calls, not the one it may hand the rows on to (FromPixelsAhead), counted in it.
    "horizontal": re.compile(r":lls::(?:AccumulatePassScalar|\(anonymous namespace\)::VectorPasses<[^>]*>::Accumulate(?:FromPixels)?)\("),
    "gather": re.compile(r"FrameRows::Gather\("),
    "put-back": re.compile(r"BandFeed::RowWritten\("),
    "blur": re.compile(r":lls::RunTentBlur\("),
    "total": re.compile(r":og_counted_run "),
}


def inclusive_counts(path):
    output = subprocess.run(["callgrind_annotate", "--inclusive=yes", "--threshold=100", path],
                            check=True, capture_output=True, text=True).stdout
    counts = {name: 0 for name in PASSES}
    for line in output.splitlines():
        match = LINE.match(line)
        if not match:
            continue
        value = int(match[1].replace(",", ""))
        for name, pattern in PASSES.items():
            if pattern.search(match[2]):
                counts[name] += value
    return counts


def main(argv):
    runs = argv[1:]
    if not runs or len(runs) % 5:
        sys.stderr.write(__doc__)
        return 2
    header = ["case", "frame", "r", "level", "instr/px", "horizontal", "vertical", "gather", "put-back"]
    rows = []
    for i in range(0, len(runs), 5):
        case, frame, radius, level, path = runs[i:i + 5]
        width, height = (int(side) for side in frame.split("x"))
        pixels = width * height
        counts = inclusive_counts(path)
        vertical = counts["blur"] - counts["horizontal"] - counts["gather"] - counts["put-back"]
        cells = [counts["total"], counts["horizontal"], vertical, counts["gather"], counts["put-back"]]
        rows.append([case, frame.replace("x", "×"), radius, level] + [f"{c / pixels:.2f}" for c in cells])
    widths = [max(len(header[i]), *(len(row[i]) for row in rows)) for i in range(len(header))]

    def line(cells):
        return "| " + " | ".join(c.rjust(w) if i >= 2 else c.ljust(w)
                                 for i, (c, w) in enumerate(zip(cells, widths))) + " |"

    print(line(header))
    print("|" + "|".join(("-" * (w + 1) + ":") if i >= 2 else "-" * (w + 2) for i, w in enumerate(widths)) + "|")
    for row in rows:
        print(line(row))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
