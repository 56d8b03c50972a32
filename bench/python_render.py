#!/usr/bin/env python3
"""lithara_outer_glow.render beside the tool's render stage, at the same thread counts.

One 3739×2059 layer (soft discs and rings, hard-edged panels and holes), whose glow at Blur 50 is
3840×2160, rendered at Blur 50 and Intensity 100: by og_bench's ToolRender (the stand-in host's
Render on a decoded layer, memory already in use) and by render() on the same pixels as a numpy
array, the worker pool at one thread and at the machine's cores. Three rounds, the tool's
benchmark and the Python calls in turn so that both see the same load. Each figure is the fastest
repetition of all rounds, a repetition's figure its mean per call (og_bench's real time; ten
calls for Python). Prints one table with the ratio of the two, and render() of the same pixels in
BGRA beside its RGBA render.

usage: python_render.py OG_BENCH EFFECT_MODULE   (lithara_outer_glow on PYTHONPATH)
"""

import json
import os
import subprocess
import sys
import tempfile
import time

import numpy
from PIL import Image

import lithara_outer_glow as glow

WIDTH, HEIGHT = 3739, 2059
BLUR, INTENSITY = 50, 100
ROUNDS = 3
CALLS = 10


def make_layer():
    rng = numpy.random.default_rng(2026)
    y, x = numpy.mgrid[0:HEIGHT, 0:WIDTH].astype(numpy.float32)
    alpha = numpy.zeros((HEIGHT, WIDTH), numpy.float32)
    for cx, cy, r in zip(rng.uniform(0, WIDTH, 30), rng.uniform(0, HEIGHT, 30), rng.uniform(20, 300, 30)):
        distance = numpy.hypot(x - cx, y - cy)
        alpha = numpy.maximum(alpha, numpy.clip((r - distance) / 40, 0, 1))
    alpha[200:900, 1500:2600] = 1
    alpha[400:700, 1800:2300] = 0
    layer = rng.integers(0, 256, (HEIGHT, WIDTH, 4), dtype=numpy.uint8)
    layer[..., 3] = (alpha * 255).astype(numpy.uint8)
    return layer


def tool_render_ms(og_bench, png, threads):
    """og_bench's ToolRender per pool size, in ms (its fastest repetition)."""
    done = subprocess.run(
        [og_bench, "--benchmark_filter=^ToolRender/", "--benchmark_min_time=0.5", "--benchmark_repetitions=2",
         "--benchmark_format=json"],
        env={**os.environ, "OG_BENCH_LAYER": png}, check=True, capture_output=True, text=True)
    best = {}
    for run in json.loads(done.stdout)["benchmarks"]:
        if run.get("run_type") != "iteration":
            continue
        pool = int(run["name"].split("pool:")[1].split("/")[0])
        best[pool] = min(best.get(pool, float("inf")), run["real_time"])
    return {t: best[t] for t in threads}


def python_render_ms(layer, threads, pixel_format="rgba"):
    """The mean of CALLS renders, the fastest of two such repetitions, as og_bench reports its own."""
    glow.set_threads(threads)
    glow.render(layer, blur=BLUR, intensity=INTENSITY, pixel_format=pixel_format)  # threads and memory warm
    best = float("inf")
    for _ in range(2):
        start = time.perf_counter()
        for _ in range(CALLS):
            glow.render(layer, blur=BLUR, intensity=INTENSITY, pixel_format=pixel_format)
        best = min(best, (time.perf_counter() - start) / CALLS)
    return best * 1000


def main():
    og_bench, module = sys.argv[1], sys.argv[2]
    glow.load_module(module)
    cores = os.cpu_count() or 1
    threads = [1, cores]
    layer = make_layer()
    # The same pixels in OpenCV's order, which the host reverses on the way in and out.
    bgra = numpy.ascontiguousarray(layer[..., [2, 1, 0, 3]])
    with tempfile.TemporaryDirectory() as folder:
        png = os.path.join(folder, "layer.png")
        Image.fromarray(layer, "RGBA").save(png)
        tool = {t: float("inf") for t in threads}
        python, python_bgra = dict(tool), dict(tool)
        for _ in range(ROUNDS):
            for t, ms in tool_render_ms(og_bench, png, threads).items():
                tool[t] = min(tool[t], ms)
            for t in threads:
                python[t] = min(python[t], python_render_ms(layer, t))
                python_bgra[t] = min(python_bgra[t], python_render_ms(bgra, t, "bgra"))
    print(f"render of a {WIDTH}×{HEIGHT} layer (3840×2160 out), Blur {BLUR}, Intensity {INTENSITY}, ms:\n")
    print("| threads | og_bench ToolRender | lithara_outer_glow.render | × ToolRender | bgra | × rgba |")
    print("|---:|---:|---:|---:|---:|---:|")
    for t in threads:
        print(f"| {t} | {tool[t]:.1f} | {python[t]:.1f} | {python[t] / tool[t]:.2f}× | {python_bgra[t]:.1f} | "
              f"{python_bgra[t] / python[t]:.2f}× |")


if __name__ == "__main__":
    main()
