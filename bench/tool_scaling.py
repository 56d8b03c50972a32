#!/usr/bin/env python3
"""outer-glow on the machine's cores, beside ImageMagick, in one table.

1. One large image: the README's sample scaled by ImageMagick to a 3739×2059 layer, whose glow at
   Blur 50 is 3840×2160. `outer-glow --blur 50 --intensity 100 --composite` at --jobs = cores and
   at --jobs 1, against ImageMagick's usual glow recipe on the same file with all its threads:
       convert layer.png ( +clone -background '#FAFABE' -shadow 100x25+0+0 ) +swap
               -background none -layers merge +repage out.png
2. A batch of 64 layer frames of 1920×1080 (shapes with hard and soft edges, each frame shifted),
   the same options, --jobs = cores and --jobs 1: frames per second, and the pixel bytes read and
   written per second (4·W·H of every layer decoded and of every result encoded) as a ratio to
   memcpy's bandwidth on one thread (og_bench's Memcpy of a 1920×1080 frame).
3. Pipelines: 120 frames of 1920×1080 (the same shapes, moving) through the same pipes, one run
   each, `--blur 8 --composite`: `cat` of the raw frames (the floor of the pipes), outer-glow with
   raw frames in and out (--raw, rgba and argb), with a PNG stream in and out (- -o -), with the
   frames as PNG files (-d), and ffmpeg's own glow graph on the raw frames, raw in and raw out;
   beside them the floor of the raw path, og_raw_floor (the tool's raw source and sink, a copy in
   place of the render), so that a target the machine cannot reach shows its bound.
4. The frei0r filter in ffmpeg: the same 120 frames decoded from one file (PNG in QuickTime, which
   keeps the alpha) and encoded to null (-f null), Blur 8 over the frame: ffmpeg with
   lithara_outer_glow (filter_params=0.16); with the tests' copy-only frei0r filter, the floor,
   which the filter is held to 0.7× of; with the filter built to hand each frame on as it came
   after rendering it (og_frei0r_render_only), the bound the render itself sets; the raw-pipe
   recipe (ffmpeg | outer-glow --raw --canvas layer | ffmpeg); ffmpeg's own glow graph. On all the
   cores and on two (taskset), frames per second each.
5. Many names: 5000 small PNG files (hard links to a few), `--blur 8 --composite`, one run each:
   one process taking them all from --files-from at --jobs = cores, three processes of a third each
   (xargs -n, --jobs = a third of the cores), and a process a frame (xargs -n 1 -P cores, --jobs 1),
   as ratios to the one process.
6. Where the large image's time goes: og_bench's ToolDecode, ToolRender, ToolComposite and
   ToolEncode on the same layer, on one thread and on all, and libspng's decoding of it
   (ToolDecodeSpng, where og_bench was built with libspng); and og_bench's whole Render at
   3840×2160, r 50, with the stand-in host's in-place iterate against its copying one.
7. The decoders: the tool's own PNG decoder against libpng alone (OUTER_GLOW_PNG_DECODE=libpng),
   on that flat layer and on a photo-like one of the same size (ImageMagick's blurred plasma with
   the layer's alpha, written with its usual settings): og_bench's ToolDecode* on one thread, and
   the whole one-image run with each, beside ImageMagick's recipe on the photo-like layer.

Every wall time is the fastest of three runs. Standard library only.

usage: tool_scaling.py OUTER-GLOW OG_BENCH CONVERT SAMPLE.png
                       [FFMPEG [FREI0R-DIR COPY-FILTER-DIR RENDER-ONLY-DIR]]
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

FRAMES = 64
WIDTH, HEIGHT = 1920, 1080
LAYER_SIZE = "3739x2059"  # + 1 + 2 × 50 = 3840×2160
OPTIONS = ["--blur", "50", "--intensity", "100", "--composite"]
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


def png(rows_rgba, width=WIDTH, height=HEIGHT):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    raw = b"".join(b"\x00" + bytes(row) for row in rows_rgba)
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 1)) + chunk(b"IEND", b"")


def write_frames(folder):
    alpha = alpha_rows()
    paths = []
    for frame in range(FRAMES):
        shift = frame * 29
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


PIPELINE_FRAMES = 120
PIPELINE_OPTIONS = ["--blur", "8", "--composite"]
FFMPEG_GRAPH = ("[0]split[l][g];[g]alphaextract,gblur=sigma=8,format=gray[a];"
                "color=c=0xFAFABE:s=1920x1080:r=30,format=rgba[c];[c][a]alphamerge=shortest=1[glow];"
                "[glow][l]overlay=format=auto:shortest=1")


def frame_rgba(alpha, frame):
    """Frame `frame` of the pipeline sequence: the shapes moved right by 13 pixels a frame."""
    shift = (frame * 13) % WIDTH
    rgba = bytearray(b"\xe0\x80\x20\x00" * (WIDTH * HEIGHT))
    moved = b"".join(line[-shift:] + line[:-shift] if shift else bytes(line) for line in alpha)
    rgba[3::4] = moved
    return rgba


def write_pipeline_inputs(folder):
    """The sequence as raw RGBA, raw ARGB, a PNG stream and PNG files; their paths."""
    alpha = alpha_rows()
    paths = {key: os.path.join(folder, name) for key, name in
             (("rgba", "frames.rgba"), ("argb", "frames.argb"), ("stream", "frames.pngs"))}
    files = os.path.join(folder, "pipeline-frames")
    os.makedirs(files)
    with open(paths["rgba"], "wb") as rgba_file, open(paths["argb"], "wb") as argb_file, \
            open(paths["stream"], "wb") as stream_file:
        for frame in range(PIPELINE_FRAMES):
            rgba = frame_rgba(alpha, frame)
            rgba_file.write(rgba)
            argb = bytearray(len(rgba))
            argb[0::4], argb[1::4], argb[2::4], argb[3::4] = rgba[3::4], rgba[0::4], rgba[1::4], rgba[2::4]
            argb_file.write(argb)
            stride = 4 * WIDTH
            encoded = png([rgba[y * stride:(y + 1) * stride] for y in range(HEIGHT)])
            stream_file.write(encoded)
            with open(os.path.join(files, f"frame{frame:03d}.png"), "wb") as handle:
                handle.write(encoded)
    paths["files"] = sorted(os.path.join(files, name) for name in os.listdir(files))
    return paths


def quote(text):
    """A word quoted for the POSIX shell."""
    return "'" + text.replace("'", "'\\''") + "'"


def timed_shell(command):
    """One run of a shell pipeline, its wall time; fails if any stage fails."""
    start = time.perf_counter()
    subprocess.run(["bash", "-o", "pipefail", "-c", command], check=True, stdout=subprocess.DEVNULL)
    return time.perf_counter() - start


def pipeline_table(tool, ffmpeg, folder, paths, floor=None):
    """The pipeline runs as the lines of a table; `floor` is og_raw_floor, where it was built."""
    options = " ".join(PIPELINE_OPTIONS)
    glow = f"{quote(tool)} -q {options}"
    size = f"{WIDTH}x{HEIGHT}"
    out = os.path.join(folder, "pipeline-out")
    rows = []
    rows.append(("cat of the raw RGBA frames through the same pipes",
                 timed_shell(f"cat {quote(paths['rgba'])} | cat | cat >/dev/null")))
    if floor:
        blur = PIPELINE_OPTIONS[PIPELINE_OPTIONS.index("--blur") + 1]
        rows.append(("floor: the raw path with the render replaced by a copy (og_raw_floor)",
                     timed_shell(f"cat {quote(paths['rgba'])} | {quote(floor)} {size} {blur} | cat >/dev/null")))
    for fmt in ("rgba", "argb"):
        rows.append((f"outer-glow --raw {size} --pixel-format {fmt}, raw in and out",
                     timed_shell(f"cat {quote(paths[fmt])} | {glow} --raw {size} --pixel-format {fmt} - -o - "
                                 "| cat >/dev/null")))
    rows.append(("outer-glow, a PNG stream in and out (- -o -)",
                 timed_shell(f"cat {quote(paths['stream'])} | {glow} - -o - | cat >/dev/null")))
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    files = " ".join(quote(path) for path in paths["files"])
    rows.append(("outer-glow, PNG files with -d", timed_shell(f"{glow} {files} -d {quote(out)}")))
    if ffmpeg:
        rows.append(("ffmpeg's glow graph, raw in and out",
                     timed_shell(f"cat {quote(paths['rgba'])} | {quote(ffmpeg)} -v error -f rawvideo -pix_fmt rgba "
                                 f"-s {size} -r 30 -i - -filter_complex {quote(FFMPEG_GRAPH)} "
                                 f"-frames:v {PIPELINE_FRAMES} -f rawvideo -pix_fmt rgba - | cat >/dev/null")))
    lines = []
    fps = {label: PIPELINE_FRAMES / seconds for label, seconds in rows}
    cat_fps = rows[0][1] and fps[rows[0][0]]
    lines.append("")
    lines.append(f"Pipelines: {PIPELINE_FRAMES} frames of {WIDTH}×{HEIGHT}, outer-glow {options}, one run each:")
    lines.append("")
    lines.append("| run | seconds | frames/s | × cat | × ffmpeg |")
    lines.append("|---|---:|---:|---:|---:|")
    ffmpeg_fps = fps.get("ffmpeg's glow graph, raw in and out")
    for label, seconds in rows:
        versus_ffmpeg = f"{fps[label] / ffmpeg_fps:.1f}×" if ffmpeg_fps else ""
        lines.append(f"| {label} | {seconds:.3f} | {fps[label]:.1f} | {fps[label] / cat_fps:.2f}× | {versus_ffmpeg} |")
    stream = fps["outer-glow, a PNG stream in and out (- -o -)"]
    raw = fps[f"outer-glow --raw {size} --pixel-format rgba, raw in and out"]
    lines.append("")
    lines.append(f"The PNG stream runs at {stream / fps['outer-glow, PNG files with -d']:.2f}× the PNG files' frames/s "
                 "(target at least 0.9×).")
    floor_text = ""
    floor_fps = fps.get("floor: the raw path with the render replaced by a copy (og_raw_floor)")
    if floor_fps:
        floor_text = f"; the floor runs at {floor_fps / cat_fps:.2f}× cat, the raw frames at {raw / floor_fps:.2f}× it"
    lines.append(f"Raw RGBA frames run at {raw / cat_fps:.2f}× cat through the same pipes (target at least 0.8×)"
                 f"{floor_text}.")
    return lines


FREI0R_TARGET = 0.7  # the filter's frames/s at least this times the copy-only filter's


def frei0r_table(tool, ffmpeg, raw_frames, filter_dir, copy_dir, render_only_dir):
    """ffmpeg with the frei0r filter beside its floor, the raw pipes and ffmpeg's graph, as lines."""
    size = f"{WIDTH}x{HEIGHT}"
    # One file that a decoder reads, alpha kept: the frames as PNG in QuickTime.
    clip = os.path.join(os.path.dirname(raw_frames), "frames.mov")
    subprocess.run([ffmpeg, "-v", "error", "-f", "rawvideo", "-pix_fmt", "rgba", "-s", size, "-r", "30", "-i",
                    raw_frames, "-c:v", "png", "-y", clip], check=True)
    decode = f"-v error -i {quote(clip)}"
    to_null = f"-frames:v {PIPELINE_FRAMES} -f null -"
    runs = [
        ("ffmpeg, the copy-only frei0r filter (the floor)",
         f"FREI0R_PATH={quote(copy_dir)} {{cpus}}{quote(ffmpeg)} {decode} -vf frei0r=filter_name=og_copy {to_null}"),
        ("ffmpeg, frei0r=filter_name=lithara_outer_glow:filter_params=0.16",
         f"FREI0R_PATH={quote(filter_dir)} {{cpus}}{quote(ffmpeg)} {decode} "
         f"-vf 'frei0r=filter_name=lithara_outer_glow:filter_params=0.16' {to_null}"),
        ("ffmpeg, the filter handing each frame on as it came after its render (the render's floor)",
         f"FREI0R_PATH={quote(render_only_dir)} {{cpus}}{quote(ffmpeg)} {decode} "
         f"-vf 'frei0r=filter_name=lithara_outer_glow:filter_params=0.16' {to_null}"),
        ("raw pipes: ffmpeg, outer-glow --blur 8 --composite --canvas layer --raw, ffmpeg",
         f"{{cpus}}{quote(ffmpeg)} {decode} -f rawvideo -pix_fmt rgba - | {{cpus}}{quote(tool)} -q --blur 8 "
         f"--composite --canvas layer --raw {size} - -o - | {{cpus}}{quote(ffmpeg)} -v error -f rawvideo "
         f"-pix_fmt rgba -s {size} -r 30 -i - {to_null}"),
        ("ffmpeg's own glow graph", f"{{cpus}}{quote(ffmpeg)} {decode} -filter_complex {quote(FFMPEG_GRAPH)} {to_null}"),
    ]
    cores = os.cpu_count() or 1
    placements = [(f"{cores} cores", "")]
    if shutil.which("taskset") and cores > 2:
        placements.append(("2 cores", "taskset -c 0,1 "))
    lines = ["", f"The frei0r filter in ffmpeg: {PIPELINE_FRAMES} frames of {size} decoded from one file (PNG in "
             "QuickTime) and encoded to null, Blur 8 over the frame, one run each:", ""]
    lines.append("| run | CPUs | seconds | frames/s | × copy-only filter |")
    lines.append("|---|---|---:|---:|---:|")
    for placement, cpus in placements:
        seconds = [timed_shell(command.format(cpus=cpus)) for _, command in runs]
        floor = PIPELINE_FRAMES / seconds[0]
        for (label, _), elapsed in zip(runs, seconds):
            fps = PIPELINE_FRAMES / elapsed
            lines.append(f"| {label} | {placement} | {elapsed:.3f} | {fps:.1f} | {fps / floor:.2f}× |")
        ratio = seconds[0] / seconds[1]
        verdict = "met" if ratio >= FREI0R_TARGET else "not met"
        lines.append(f"| the filter ÷ the floor, target ≥ {FREI0R_TARGET}×: {verdict} | {placement} | | | "
                     f"{ratio:.2f}× |")
        bound = seconds[0] / seconds[2]
        lines.append(f"| the render's floor ÷ the floor: the most the filter can reach | {placement} | | | "
                     f"{bound:.2f}× |")
    return lines


MANY_NAMES = 5000


def many_names_table(tool, folder):
    """The ways of handing many names to the tool, as the lines of a table."""
    frames = os.path.join(folder, "many")
    os.makedirs(frames)
    rows = [b"".join(struct.pack("BBBB", x * 16, y * 20, 90, 255 if abs(x - 8) + abs(y - 6) < 5 else 0)
                     for x in range(16)) for y in range(12)]
    sources = []
    for n in range(4):
        sources.append(os.path.join(frames, f"source-{n}.png"))
        with open(sources[-1], "wb") as f:
            f.write(png(rows, 16, 12))
    names = []
    for n in range(MANY_NAMES):
        names.append(os.path.join(frames, f"frame-{n:06d}.png"))
        os.link(sources[n % len(sources)], names[-1])
    listed = os.path.join(folder, "names.txt")
    with open(listed, "wb") as f:
        f.write(b"".join(name.encode() + b"\0" for name in names))
    cores = os.cpu_count() or 1
    out = os.path.join(folder, "many-out")
    glow = f"{quote(tool)} -q {' '.join(PIPELINE_OPTIONS)}"
    runs = [("one process, --files-from, --jobs " + str(cores),
             f"{glow} -j {cores} --null --files-from {quote(listed)} -d {quote(out)}"),
            (f"three processes (xargs -0 -n {MANY_NAMES // 3 + 1} -P 3), --jobs {max(1, cores // 3)} each",
             f"xargs -0 -n {MANY_NAMES // 3 + 1} -P 3 {glow} -j {max(1, cores // 3)} -d {quote(out)} "
             f"< {quote(listed)}"),
            (f"a process a frame (xargs -0 -n 1 -P {cores}), --jobs 1",
             f"xargs -0 -n 1 -P {cores} {glow} -j 1 -d {quote(out)} < {quote(listed)}")]
    seconds = []
    for _, command in runs:
        shutil.rmtree(out, ignore_errors=True)
        os.makedirs(out)
        seconds.append(timed_shell(command))
    lines = ["", f"Many names: {MANY_NAMES} PNG files of 16×12, outer-glow {' '.join(PIPELINE_OPTIONS)}, one run each:",
             "", "| run | seconds | frames/s | × one process |", "|---|---:|---:|---:|"]
    for (label, _), took in zip(runs, seconds):
        lines.append(f"| {label} | {took:.2f} | {MANY_NAMES / took:.0f} | {seconds[0] / took:.2f}× |")
    return lines


def one_image_decoders(tool, convert, layer, photo, out, cores):
    """Wall times of the one-image run on each layer with each decoder, and ImageMagick's on the photo."""
    times = {"magick photo": fastest([convert, photo, "(", "+clone", "-background", "#FAFABE", "-shadow",
                                      "100x25+0+0", ")", "+swap", "-background", "none", "-layers", "merge",
                                      "+repage", out])}
    libpng = dict(os.environ, OUTER_GLOW_PNG_DECODE="libpng")
    for name, path in (("flat", layer), ("photo", photo)):
        command = [tool, "-q", *OPTIONS, "--jobs", str(cores), path, "-o", out]
        times[name + " own"] = fastest(command)
        times[name + " libpng"] = fastest(command, env=libpng)
    return times


def decoder_table(runs, times, cores):
    lines = ["", f"The PNG decoders, the tool's own against libpng alone (ms; the run at --jobs {cores}, s):", "",
             "| layer | decode, own | decode, libpng | × libpng | run, own | run, libpng | run × ImageMagick |",
             "|---|---:|---:|---:|---:|---:|---:|"]
    for name, own, libpng in (("flat", "ToolDecode/3840x2160/pool:1", "ToolDecodeLibpng/3840x2160/pool:1"),
                              ("photo-like", "ToolDecodePhoto/3840x2160/pool:1",
                               "ToolDecodePhotoLibpng/3840x2160/pool:1")):
        key = name.split("-")[0]
        magick = runs["magick photo"] if key == "photo" else None
        against = f"{magick / runs[key + ' own']:.1f}×" if magick else ""
        lines.append(f"| {name} | {times[own]:.1f} | {times[libpng]:.1f} | {times[libpng] / times[own]:.2f}× "
                     f"| {runs[key + ' own']:.3f} | {runs[key + ' libpng']:.3f} | {against} |")
    return lines


def fastest(command, before=None, env=None):
    best = None
    for _ in range(RUNS):
        if before:
            before()
        start = time.perf_counter()
        subprocess.run(command, check=True, stdout=subprocess.DEVNULL, env=env)
        elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
    return best


def png_size(path):
    with open(path, "rb") as handle:
        head = handle.read(24)
    return struct.unpack(">II", head[16:24])


def bench_ms(og_bench, pattern, folder, layer, photo):
    """The fastest real time in ms of each og_bench benchmark matching `pattern`, by name."""
    report = os.path.join(folder, "og_bench.json")
    environment = dict(os.environ, OG_BENCH_LAYER=layer, OG_BENCH_PHOTO=photo)
    subprocess.run([og_bench, f"--benchmark_filter={pattern}", "--benchmark_min_time=0.2",
                    "--benchmark_repetitions=3", f"--benchmark_out={report}", "--benchmark_out_format=json"],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=environment)
    to_ms = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}
    best = {}
    with open(report, encoding="utf-8") as handle:
        for run in json.load(handle)["benchmarks"]:
            if run.get("run_type") != "iteration" or run.get("error_occurred"):
                continue
            name = run["run_name"].replace("/real_time", "")
            ms = run["real_time"] * to_ms[run["time_unit"]]
            best[name] = min(best.get(name, ms), ms)
    return best


def main(argv):
    if len(argv) not in (5, 6, 9):
        sys.stderr.write(__doc__)
        return 2
    tool, og_bench, convert, sample = argv[1:5]
    ffmpeg = argv[5] if len(argv) >= 6 else None
    frei0r_dirs = argv[6:9] if len(argv) == 9 and ffmpeg else None
    cores = os.cpu_count() or 1
    with tempfile.TemporaryDirectory(prefix="og-tool-scaling-") as folder:
        layer = os.path.join(folder, "layer.png")
        subprocess.run([convert, sample, "-resize", LAYER_SIZE + "!", layer], check=True)
        out = os.path.join(folder, "out.png")
        magick = fastest([convert, layer, "(", "+clone", "-background", "#FAFABE", "-shadow", "100x25+0+0", ")",
                          "+swap", "-background", "none", "-layers", "merge", "+repage", out])
        single = {jobs: fastest([tool, "-q", *OPTIONS, "--jobs", str(jobs), layer, "-o", out]) for jobs in (cores, 1)}
        glow_width, glow_height = png_size(out)
        photo = os.path.join(folder, "photo.png")
        subprocess.run([convert, "-seed", "31", "-size", LAYER_SIZE, "plasma:fractal", "-blur", "0x3", "(", layer,
                        "-alpha", "extract", ")", "-alpha", "off", "-compose", "CopyOpacity", "-composite",
                        "-depth", "8", photo], check=True)
        decoders = one_image_decoders(tool, convert, layer, photo, out, cores)

        frames = write_frames(folder)
        batch_out = os.path.join(folder, "batch")
        clear = lambda: (shutil.rmtree(batch_out, ignore_errors=True), os.makedirs(batch_out))
        batch = {jobs: fastest([tool, "-q", *OPTIONS, "--jobs", str(jobs), *frames, "-d", batch_out], clear)
                 for jobs in (cores, 1)}
        out_width, out_height = png_size(os.path.join(batch_out, os.path.basename(frames[0])))
        pixel_bytes = FRAMES * 4 * (WIDTH * HEIGHT + out_width * out_height)

        times = bench_ms(og_bench, "^(Memcpy/1920x1080|Tool[A-Za-z]+/|Render(CopyingIterate)?/3840x2160/r50$)",
                         folder, layer, photo)
        paths = write_pipeline_inputs(folder)
        floor = os.path.join(os.path.dirname(og_bench), "og_raw_floor")
        pipelines = pipeline_table(tool, ffmpeg, folder, paths, floor if os.access(floor, os.X_OK) else None)
        if frei0r_dirs:
            pipelines += frei0r_table(tool, ffmpeg, paths["rgba"], *frei0r_dirs)
        names = many_names_table(tool, folder)
    memcpy_bandwidth = 4 * 1920 * 1080 / (times["Memcpy/1920x1080"] * 1e-3)

    print(f"outer-glow {' '.join(OPTIONS)}, {cores} cores; fastest of {RUNS} runs each")
    print()
    print("| run | seconds | × ImageMagick | frames/s | pixel bytes/s ÷ memcpy |")
    print("|---|---:|---:|---:|---:|")
    print(f"| ImageMagick recipe, all its threads, {LAYER_SIZE} layer | {magick:.3f} | 1.0× | | |")
    for jobs in (cores, 1):
        print(f"| outer-glow --jobs {jobs}, the same layer ({glow_width}×{glow_height} out) | {single[jobs]:.3f} "
              f"| {magick / single[jobs]:.1f}× | | |")
    for jobs in (cores, 1):
        rate = pixel_bytes / batch[jobs]
        print(f"| outer-glow --jobs {jobs}, {FRAMES} frames of {WIDTH}×{HEIGHT} | {batch[jobs]:.3f} | "
              f"| {FRAMES / batch[jobs]:.1f} | {rate / memcpy_bandwidth:.3f} |")
    print()
    print(f"memcpy on one thread: {memcpy_bandwidth / 1e9:.1f} GB/s. Where the large image's time goes "
          f"(og_bench, memory already in use, ms):")
    print()
    print(f"| stage | 1 thread | {cores} threads | speed-up |")
    print("|---|---:|---:|---:|")
    labels = [("ToolDecode", "PNG decode (the own decoder, one thread by nature)"), ("ToolRender", "render through the host"),
              ("ToolComposite", "composite"), ("ToolEncode", "PNG encode, default")]
    totals = [0.0, 0.0]
    for family, label in labels:
        one = times.get(f"{family}/3840x2160/pool:1")
        many = times.get(f"{family}/3840x2160/pool:{cores}", one)
        if one is None:
            continue
        totals[0] += one
        totals[1] += many
        print(f"| {label} | {one:.1f} | {many:.1f} | {one / many:.1f}× |")
    print(f"| sum | {totals[0]:.1f} | {totals[1]:.1f} | {totals[0] / totals[1]:.1f}× |")
    spng = times.get("ToolDecodeSpng/3840x2160/pool:1")
    if spng is not None:
        print(f"| PNG decode with libspng instead (not used) | {spng:.1f} | | |")
    for line in decoder_table(decoders, times, cores):
        print(line)
    in_place, copying = times.get("Render/3840x2160/r50"), times.get("RenderCopyingIterate/3840x2160/r50")
    if in_place is not None and copying is not None:
        print()
        print(f"A whole Render at 3840×2160, r 50, one thread: {in_place:.1f} ms with the host's in-place iterate, "
              f"{copying:.1f} ms with its copying one: {in_place / copying:.2f}× (target at most 0.75×).")
    for line in pipelines:
        print(line)
    for line in names:
        print(line)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
