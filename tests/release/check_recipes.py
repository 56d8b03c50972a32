#!/usr/bin/env python3
"""Runs the ffmpeg recipes of the documents and checks what they make against their source.

    check_recipes.py TOOL FILE...

A recipe is a ```sh block that reads in.mov. Each block runs whole in a folder of its own, in
bash with -e and pipefail, beside an in.mov of 12 frames of 1920x1080 at 30000/1001 frames a
second (no rate ffmpeg would guess), with TOOL's folder first on PATH. Every video the block
writes must have the source's frame count, frame rate and duration. Exit 77 (skipped) where
ffmpeg or ffprobe is missing.
"""
import json
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
from fractions import Fraction

SOURCE_RATE = "30000/1001"
SOURCE_FRAMES = 12
VIDEO_SUFFIXES = {".mkv", ".mp4", ".mov", ".webm", ".avi"}


def recipes(path):
    """(line number, text) of each sh block of the file that reads in.mov."""
    lines = pathlib.Path(path).read_text(encoding="utf-8").split("\n")
    found, start = [], None
    for number, line in enumerate(lines):
        if start is None and line.strip() == "```sh":
            start = number + 1
        elif start is not None and line.strip() == "```":
            block = "\n".join(lines[start:number]) + "\n"
            if "-i in.mov" in block:
                found.append((start, block))
            start = None
    return found


def probe(video):
    """The first video stream's frame count and rate, and the file's duration."""
    shown = subprocess.run(
        ["ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
         "stream=nb_read_frames,r_frame_rate:format=duration", "-of", "json", str(video)],
        check=True, capture_output=True, text=True).stdout
    facts = json.loads(shown)
    stream = facts["streams"][0]
    return int(stream["nb_read_frames"]), Fraction(stream["r_frame_rate"]), float(facts["format"]["duration"])


def main(tool, files):
    if shutil.which("ffmpeg") is None or shutil.which("ffprobe") is None:
        print("ffmpeg or ffprobe is not installed")
        return 77
    environment = dict(os.environ, PATH=str(pathlib.Path(tool).resolve().parent) + os.pathsep + os.environ["PATH"])
    failures, count = 0, 0
    with tempfile.TemporaryDirectory(prefix="og-recipes-") as scratch:
        source = pathlib.Path(scratch) / "in.mov"
        subprocess.run(["ffmpeg", "-v", "error", "-f", "lavfi", "-i", f"testsrc2=s=1920x1080:r={SOURCE_RATE}",
                        "-frames:v", str(SOURCE_FRAMES), "-c:v", "png", str(source)], check=True,
                       stdin=subprocess.DEVNULL)
        expected = probe(source)
        for path in files:
            for line, block in recipes(path):
                count += 1
                where = f"{path}:{line}"
                folder = pathlib.Path(scratch) / f"recipe-{count}"
                folder.mkdir()
                (folder / "in.mov").symlink_to(source)
                run = subprocess.run(["bash", "-euo", "pipefail", "-c", block], cwd=folder, env=environment,
                                     stdin=subprocess.DEVNULL, capture_output=True, text=True)
                if run.returncode != 0:
                    failures += 1
                    print(f"{where}: the recipe exited {run.returncode}:\n{run.stderr}")
                    continue
                videos = sorted(p for p in folder.iterdir() if p.suffix in VIDEO_SUFFIXES and p.name != "in.mov")
                if not videos:
                    failures += 1
                    print(f"{where}: the recipe wrote no video")
                for video in videos:
                    frames, rate, duration = probe(video)
                    # Half a frame: a container's time base may round the end by less.
                    if (frames, rate) != expected[:2] or abs(duration - expected[2]) > 0.5 / float(rate):
                        failures += 1
                        print(f"{where}: {video.name} has {frames} frames at {rate} frames/s, {duration} s; "
                              f"the source {expected[0]} at {expected[1]}, {expected[2]} s")
    if count < 2:
        print(f"only {count} ffmpeg recipe(s) in {', '.join(files)}: the blocks are no longer found")
        return 1
    print(f"ffmpeg recipes: {count}, of which failed: {failures}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2:]))
