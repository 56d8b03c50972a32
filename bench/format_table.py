#!/usr/bin/env python3
"""Turns og_bench's Google Benchmark JSON into one table and the target checks.

Every figure is the fastest repetition of its benchmark (the least disturbed by other
work on a shared machine), shown as ns per pixel, as a ratio to memcpy of the frame's
4·W·H bytes at the same size, and as a ratio to OpenCV's padded box∘box tent on the
same plane at the same radius. Rows of memcpy and of the engine also show the bytes per pixel
that the work must move to and from memory at the least, and the bandwidth that this figure
reaches at that traffic, to be read beside memcpy's. Standard library only.

usage: format_table.py OG_BENCH.json [--frame WIDTHxHEIGHT]
  --frame  the table's rows for that frame size only (the targets are always all shown)
"""

import json
import re
import sys

NAME = re.compile(r"^(?P<family>\w+)/(?P<w>\d+)x(?P<h>\d+)(?:/r(?P<r>\d+))?$")
TO_NS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}

LABELS = {
    "Memcpy": "memcpy 4·W·H bytes (floor)",
    "TentBlurPlane": "TentBlurPlane",
    "TentBlurRing": "TentBlurPlaneThroughRing",
    "TentBlurPlaneSse2": "TentBlurPlane, SSE2 loops",
    "TentBlurPlaneScalar": "TentBlurPlane, plain C++ loops",
    "CvBoxBoxPadded": "OpenCV box∘box, padded by r",
    "CvBoxBox": "OpenCV box∘box, unpadded",
    "CvSepFilter2D": "OpenCV sepFilter2D tent",
    "Reference": "naive reference (tests)",
    "BuildGlowMask": "BuildGlowMask",
    "Render": "Render, whole (stand-in host)",
    "RenderCopyingIterate": "Render, whole, the host's copying iterate",
    "PngDecode": "PNG decode of the layer (tool)",
    "PngEncodeFast": "PNG encode of the glow, default",
    "PngEncodeSmall": "PNG encode of the glow, --small",
    "Memset": "memset 4·W·H bytes",
    "HostFill": "stand-in host's fill, transparent black",
    "HostCopy": "stand-in host's copy, whole buffer",
    "HostIterate": "stand-in host's iterate, colouring",
}
# Bytes per pixel each family must move at the least, and why:
#   memcpy                     reads the frame's 4 bytes and writes 4
#   memset, the host's fill    write the frame's 4 bytes; the host's copy reads 4 and writes 4
#   TentBlurPlane (any level)  reads the source sample, writes the 2-byte intermediate sample (its
#                              callers get the whole 8.8 plane) and the destination sample
#   TentBlurPlaneThroughRing   reads the source sample and writes the destination sample; its 8.8
#                              rows are a ring that stays in the caches
#   BuildGlowMask              reads the 4-byte pixel and writes it back with the new alpha; the
#                              mask and the intermediate plane are rings that stay in the caches
FLOOR_BYTES = {
    "Memcpy": 8,
    "Memset": 4,
    "HostFill": 4,
    "HostCopy": 8,
    "TentBlurPlane": 4,
    "TentBlurRing": 2,
    "TentBlurPlaneSse2": 4,
    "TentBlurPlaneScalar": 4,
    "BuildGlowMask": 8,
}
ORDER = ["Memcpy", "Memset", "HostFill", "HostCopy", "HostIterate", "TentBlurPlane", "TentBlurRing", "TentBlurPlaneSse2", "TentBlurPlaneScalar", "CvBoxBoxPadded", "CvBoxBox", "CvSepFilter2D", "Reference",
         "BuildGlowMask", "Render", "RenderCopyingIterate", "PngDecode", "PngEncodeFast", "PngEncodeSmall"]
UHD = (3840, 2160)


class Figure:
    def __init__(self, family, width, height, radius):
        self.family, self.width, self.height, self.radius = family, width, height, radius
        self.ns = None      # fastest repetition, ns per call
        self.error = None

    @property
    def ns_per_pixel(self):
        return self.ns / (self.width * self.height)


def load(path):
    with open(path, encoding="utf-8") as handle:
        report = json.load(handle)
    figures = {}
    for run in report.get("benchmarks", []):
        if run.get("run_type", "iteration") != "iteration":
            continue
        name = run.get("run_name", run["name"])
        match = NAME.match(name)
        if not match:
            continue
        radius = int(match["r"]) if match["r"] else None
        key = (match["family"], int(match["w"]), int(match["h"]), radius)
        figure = figures.setdefault(key, Figure(*key))
        if run.get("error_occurred"):
            figure.error = run.get("error_message", "failed")
            continue
        ns = run["real_time"] * TO_NS[run.get("time_unit", "ns")]
        figure.ns = ns if figure.ns is None else min(figure.ns, ns)
    return report.get("context", {}), figures


def ratio(value, base):
    if value is None or base is None or base.ns is None:
        return "—"
    return f"{value.ns / base.ns:.2f}"


def traffic(figure):
    """The least bytes per pixel the figure's work moves, and the bandwidth that makes at its speed."""
    floor_bytes = FLOOR_BYTES.get(figure.family)
    if floor_bytes is None:
        return ["", ""]
    return [str(floor_bytes), f"{floor_bytes / figure.ns_per_pixel:.1f}"]


def table(figures, only=None):
    sizes = sorted({(f.width, f.height) for f in figures.values()})
    if only is not None:
        sizes = [size for size in sizes if size == only]
    rows = []
    for width, height in sizes:
        floor = figures.get(("Memcpy", width, height, None))
        here = [f for f in figures.values() if (f.width, f.height) == (width, height)]
        here.sort(key=lambda f: (f.radius or 0, ORDER.index(f.family) if f.family in ORDER else 99))
        for figure in here:
            box = figures.get(("CvBoxBoxPadded", width, height, figure.radius))
            if figure.error:
                cells = ["skipped: " + figure.error, "", "", "", "", ""]
            else:
                cells = [f"{figure.ns / 1e6:.2f}", f"{figure.ns_per_pixel:.3f}", ratio(figure, floor),
                         ratio(figure, box)] + traffic(figure)
            radius = "" if figure.radius is None else str(figure.radius)
            rows.append([f"{width}×{height}", LABELS.get(figure.family, figure.family), radius] + cells)
    header = ["frame", "benchmark", "r", "ms", "ns/px", "× memcpy", "× box∘box", "B/px", "GB/s"]
    widths = [max(len(header[i]), *(len(row[i]) for row in rows)) for i in range(len(header))]
    right = {2, 3, 4, 5, 6, 7, 8}

    def line(cells):
        return "| " + " | ".join(c.rjust(w) if i in right else c.ljust(w)
                                 for i, (c, w) in enumerate(zip(cells, widths))) + " |"

    out = [line(header), "|" + "|".join(("-" * (w + 1) + ":") if i in right else "-" * (w + 2)
                                       for i, w in enumerate(widths)) + "|"]
    out += [line(row) for row in rows]
    return "\n".join(out)


def targets(figures):
    def get(family, size, radius=None):
        figure = figures.get((family, size[0], size[1], radius))
        return figure if figure is not None and figure.ns is not None else None

    checks = []

    def check(text, measured, reached):
        if measured is None:
            checks.append(f"- {text}: not measured")
        else:
            checks.append(f"- {text}: {measured} — {'reached' if reached else 'not reached'}")

    glow, floor = get("BuildGlowMask", UHD, 50), get("Memcpy", UHD)
    value = glow.ns / floor.ns if glow and floor else None
    check("BuildGlowMask r=50 at most 1.5× memcpy (3840×2160)",
          None if value is None else f"{value:.2f}× memcpy", value is not None and value <= 1.5)

    radii = sorted({f.radius for f in figures.values() if f.family == "TentBlurPlane" and f.radius})
    # OpenCV's box∘box hands back only its result: it is weighed against the form that does too.
    for radius in radii:
        tent, box = get("TentBlurRing", UHD, radius), get("CvBoxBoxPadded", UHD, radius)
        unpadded, whole = get("CvBoxBox", UHD, radius), get("TentBlurPlane", UHD, radius)
        value = box.ns / tent.ns if tent and box else None
        extra = ""
        if value and unpadded:
            extra += f"; unpadded box∘box: {unpadded.ns / tent.ns:.2f}×"
        if value and whole:
            extra += f"; TentBlurPlane with its whole 8.8 plane: {box.ns / whole.ns:.2f}×"
        check(f"TentBlurPlaneThroughRing at least 3× faster than OpenCV box∘box, r={radius} (3840×2160)",
              None if value is None else f"speed-up {value:.2f}×{extra}", value is not None and value >= 3.0)

    tent, sep = get("TentBlurPlane", UHD, 50), get("CvSepFilter2D", UHD, 50)
    value = sep.ns / tent.ns if tent and sep else None
    check("TentBlurPlane at least 20× faster than sepFilter2D, r=50 (3840×2160)",
          None if value is None else f"speed-up {value:.2f}×", value is not None and value >= 20.0)

    wide, narrow = get("TentBlurPlane", UHD, 50), get("TentBlurPlane", UHD, 2)
    value = wide.ns / narrow.ns if wide and narrow else None
    check("TentBlurPlane r=50 at most 1.1× r=2 (3840×2160)",
          None if value is None else f"{value:.2f}×", value is not None and value <= 1.1)

    for family in ("TentBlurRing", "TentBlurPlane"):
        for big_size in (UHD, (7680, 4320)):
            worst = None
            for radius in radii:
                big, small = get(family, big_size, radius), get(family, (1920, 1080), radius)
                if big and small:
                    value = big.ns_per_pixel / small.ns_per_pixel
                    worst = max(worst or (0, 0), (value, radius))
            check(f"{LABELS[family]} ns/px at {big_size[0]}×{big_size[1]} within 1.2× of 1920×1080 (every r)",
                  None if worst is None else f"worst {worst[0]:.2f}× at r={worst[1]}",
                  worst is not None and worst[0] <= 1.2)

    small = [get("TentBlurPlane", (1920, 1080), radius) for radius in radii]
    small = [f for f in small if f]
    if small:
        checks.append("- TentBlurPlane ns/px at 1920×1080, r=" + "/".join(str(f.radius) for f in small)
                      + " (no slower than the README's figure before the streamed schedule): "
                      + " / ".join(f"{f.ns_per_pixel:.3f}" for f in small))

    in_place, copying = get("Render", UHD, 50), get("RenderCopyingIterate", UHD, 50)
    value = in_place.ns / copying.ns if in_place and copying else None
    check("Render with the in-place iterate at most 0.75× the copying one, r=50 (3840×2160)",
          None if value is None else f"{value:.2f}×", value is not None and value <= 0.75)

    tool = (1920, 1080)
    render = get("Render", tool, 5)
    fast, small, decode = get("PngEncodeFast", tool, 5), get("PngEncodeSmall", tool, 5), get("PngDecode", tool, 5)
    value = fast.ns / render.ns if fast and render else None
    detail = None
    if value is not None:
        detail = f"default encode {value:.2f}× the render"
        if small:
            detail += f", --small {small.ns / render.ns:.2f}×"
        if decode:
            detail += f", decode {decode.ns / render.ns:.2f}×"
    check("PNG encoding does not dominate a render (tool frame 1920×1080, Blur 5)", detail,
          value is not None and value <= 1.0)
    return "\n".join(checks)


def machine(context):
    caches = ", ".join(f"L{c['level']} {c['size'] // 1024} KiB"
                       for c in context.get("caches", []) if c.get("type") in ("Data", "Unified"))
    return (f"{context.get('date', '')}, {context.get('num_cpus', '?')} CPUs at "
            f"{context.get('mhz_per_cpu', '?')} MHz ({caches}), one thread per benchmark, "
            f"fastest of the repetitions")


def main(argv):
    only = None
    if len(argv) == 4 and argv[2] == "--frame" and re.fullmatch(r"\d+x\d+", argv[3]):
        only = tuple(int(side) for side in argv[3].split("x"))
    elif len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    context, figures = load(argv[1])
    if not figures:
        sys.stderr.write(f"{argv[1]}: no benchmark results\n")
        return 1
    print(machine(context))
    print()
    print(table(figures, only))
    print()
    print("Targets:")
    print(targets(figures))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
