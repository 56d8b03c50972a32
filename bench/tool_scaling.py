#!/usr/bin/env python3
"""How outer-glow scales with --jobs, and what its PNG work costs beside the render.

Draws a batch of 16 layer frames of 1920×1080 (shapes with hard and soft edges, each
frame shifted so that no two are alike), renders the batch with --jobs 1, 2, 4 and 8
(fastest of three runs each) and prints the speed-up. Then runs og_bench's tool-frame
benchmarks to split one frame's time into PNG decoding, the render and PNG encoding.
Standard library only.

usage: tool_scaling.py OUTER-GLOW OG_BENCH
"""

import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import zlib

FRAMES = 16
WIDTH, HEIGHT = 1920, 1080
BLUR = "5"
JOBS = (1, 2, 4, 8)
RUNS = 3


def shapes():
    """Discs, rings and panels as (kind, cx, cy, a, b), from a fixed linear congruential sequence."""
    state = 12345
    out = []
    for _ in range(40):
        values = []
        for _ in range(5):
            state = (state * 6364136223846793005 + 1442695040888963407) % (1 << 64)
            values.append((state >> 33) / float(1 << 31))
        kind = int(values[0] * 3)
        out.append((kind, values[1] * WIDTH, values[2] * HEIGHT, 20 + values[3] * 140, 10 + values[4] * 80))
    return out


def alpha_rows():
    """One alpha row per line: shapes filled as spans, panels with a soft ramp at their sides."""
    rows = [bytearray(WIDTH) for _ in range(HEIGHT)]
    for kind, cx, cy, a, b in shapes():
        top, bottom = max(0, int(cy - a)), min(HEIGHT, int(cy + a) + 1)
        for y in range(top, bottom):
            dy = y + 0.5 - cy
            row = rows[y]
            if kind == 2:  # a panel whose left and right sides fade over b pixels
                half = int(a)
                left, right = max(0, int(cx) - half), min(WIDTH, int(cx) + half)
                for x in range(left, right):
                    edge = min(x - (cx - half), (cx + half) - x)
                    row[x] = max(row[x], min(255, int(255 * edge / b)))
                continue
            if abs(dy) >= a:
                continue
            reach = (a * a - dy * dy) ** 0.5
            left, right = max(0, int(cx - reach)), min(WIDTH, int(cx + reach))
            if right > left:
                row[left:right] = b"\xff" * (right - left)
            if kind == 1 and abs(dy) < a * 0.5:  # a ring: punch the hole back out
                hole = ((a * 0.5) ** 2 - dy * dy) ** 0.5
                hl, hr = max(0, int(cx - hole)), min(WIDTH, int(cx + hole))
                if hr > hl:
                    row[hl:hr] = bytes(hr - hl)
    return rows


def png(rows_rgba):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    raw = b"".join(b"\x00" + bytes(row) for row in rows_rgba)
    header = struct.pack(">IIBBBBB", WIDTH, HEIGHT, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 1)) + chunk(b"IEND", b"")


def write_frames(folder):
    alpha = alpha_rows()
    paths = []
    for frame in range(FRAMES):
        shift = frame * 113
        rows = []
        for line in alpha:
            moved = line[-shift:] + line[:-shift] if shift else line
            rgba = bytearray(b"\xe0\x80\x20\x00" * WIDTH)
            rgba[3::4] = moved
            rows.append(rgba)
        path = os.path.join(folder, f"frame{frame:02d}.png")
        with open(path, "wb") as handle:
            handle.write(png(rows))
        paths.append(path)
    return paths


def timed_batch(tool, frames, out, jobs, extra=()):
    best = None
    for _ in range(RUNS):
        shutil.rmtree(out, ignore_errors=True)
        os.makedirs(out)
        start = time.perf_counter()
        subprocess.run([tool, "-q", "--blur", BLUR, "--jobs", str(jobs), *extra, *frames, "-d", out], check=True)
        elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
    return best


def frame_breakdown(og_bench, folder):
    """ms per frame of og_bench's tool-frame benchmarks: PNG decode, render, PNG encodes."""
    report = os.path.join(folder, "tool-frame.json")
    subprocess.run([og_bench, "--benchmark_filter=^(Render|Png[A-Za-z]+)/1920x1080", "--benchmark_min_time=0.2",
                    "--benchmark_repetitions=3", f"--benchmark_out={report}", "--benchmark_out_format=json"],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    to_ms = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}
    best = {}
    with open(report, encoding="utf-8") as handle:
        for run in json.load(handle)["benchmarks"]:
            if run.get("run_type") != "iteration" or run.get("error_occurred"):
                continue
            family = run["run_name"].split("/")[0]
            ms = run["real_time"] * to_ms[run["time_unit"]]
            best[family] = min(best.get(family, ms), ms)
    return best


def main(argv):
    if len(argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    tool, og_bench = argv[1], argv[2]
    with tempfile.TemporaryDirectory(prefix="og-tool-scaling-") as folder:
        frames = write_frames(folder)
        out = os.path.join(folder, "out")
        times = {jobs: timed_batch(tool, frames, out, jobs) for jobs in JOBS}
        small = timed_batch(tool, frames, out, 1, ("--small",))

        cores = os.cpu_count()
        print(f"outer-glow --blur {BLUR} on {FRAMES} frames of {WIDTH}×{HEIGHT}, {cores} cores, "
              f"fastest of {RUNS} runs")
        print()
        print("| --jobs | seconds | frames/s | speed-up | per job |")
        print("|-------:|--------:|---------:|---------:|--------:|")
        for jobs in JOBS:
            speedup = times[1] / times[jobs]
            print(f"| {jobs:6d} | {times[jobs]:7.3f} | {FRAMES / times[jobs]:8.1f} | {speedup:7.2f}× "
                  f"| {speedup / jobs:7.0%} |")
        print()
        per_frame = times[1] / FRAMES * 1e3
        print(f"One frame with --jobs 1: {per_frame:.1f} ms in all ({small / FRAMES * 1e3:.1f} ms with --small).")
        sys.stdout.flush()
        try:
            parts = frame_breakdown(og_bench, folder)
        except subprocess.CalledProcessError:
            print(f"(no split of the frame: {og_bench} failed; run it alone to see why)")
            return 1

    labels = [("PngDecode", "PNG decode of the layer"), ("Render", "render through the module"),
              ("PngEncodeFast", "PNG encode, default"), ("PngEncodeSmall", "PNG encode, --small")]
    for family, label in labels:
        if family in parts:
            print(f"  {label:27s} {parts[family]:7.2f} ms  ({parts[family] / per_frame:.0%} of the frame)")
    if "Render" in parts and "PngEncodeFast" in parts:
        verdict = "does not dominate" if parts["PngEncodeFast"] <= parts["Render"] else "dominates"
        print(f"PNG encoding {verdict} the render: {parts['PngEncodeFast'] / parts['Render']:.2f}× its time.")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
