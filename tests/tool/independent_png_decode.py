#!/usr/bin/env python3
"""Reads the tool's PNG files with a decoder of its own: chunk parsing and CRCs here, inflate from
Python's zlib module, the five row filters undone here. Each case must give back its pixels
exactly, and its image data must be one zlib stream that ends where the data ends.

usage: independent_png_decode.py OG_WRITE_PNG_CASES FOLDER
"""

import os
import struct
import subprocess
import sys
import zlib

SIGNATURE = b"\x89PNG\r\n\x1a\n"


def chunks(data, name):
    if not data.startswith(SIGNATURE):
        raise ValueError(f"{name}: no PNG signature")
    at = len(SIGNATURE)
    while at < len(data):
        if at + 12 > len(data):
            raise ValueError(f"{name}: a chunk runs past the end of the file")
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        (crc,) = struct.unpack(">I", data[at + 8 + length:at + 12 + length])
        if zlib.crc32(kind + body) != crc:
            raise ValueError(f"{name}: chunk {kind!r} at byte {at} has a wrong CRC")
        yield kind, body
        at += 12 + length


def paeth(left, up, up_left):
    estimate = left + up - up_left
    to_left, to_up, to_up_left = abs(estimate - left), abs(estimate - up), abs(estimate - up_left)
    if to_left <= to_up and to_left <= to_up_left:
        return left
    return up if to_up <= to_up_left else up_left


def unfilter(raw, width, height, name):
    row_bytes = 4 * width
    if len(raw) != height * (1 + row_bytes):
        raise ValueError(f"{name}: {len(raw)} bytes of rows, {height * (1 + row_bytes)} expected")
    previous = bytearray(row_bytes)
    out = bytearray()
    for y in range(height):
        start = y * (1 + row_bytes)
        kind = raw[start]
        row = bytearray(raw[start + 1:start + 1 + row_bytes])
        if kind == 1:
            for i in range(4, row_bytes):
                row[i] = (row[i] + row[i - 4]) & 0xFF
        elif kind == 2:
            row = bytearray((a + b) & 0xFF for a, b in zip(row, previous))
        elif kind == 3:
            for i in range(row_bytes):
                left = row[i - 4] if i >= 4 else 0
                row[i] = (row[i] + ((left + previous[i]) >> 1)) & 0xFF
        elif kind == 4:
            for i in range(row_bytes):
                left = row[i - 4] if i >= 4 else 0
                up_left = previous[i - 4] if i >= 4 else 0
                row[i] = (row[i] + paeth(left, previous[i], up_left)) & 0xFF
        elif kind != 0:
            raise ValueError(f"{name}: row {y} has filter type {kind}")
        out += row
        previous = row
    return bytes(out)


def decode(path):
    name = os.path.basename(path)
    with open(path, "rb") as handle:
        data = handle.read()
    header, image_data, kinds = None, bytearray(), []
    for kind, body in chunks(data, name):
        kinds.append(kind)
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            image_data += body
    if kinds[0] != b"IHDR" or kinds[-1] != b"IEND" or b"IDAT" not in kinds:
        raise ValueError(f"{name}: chunks out of order: {kinds}")
    width, height, depth, colour, compression, filtering, interlace = header
    if (depth, colour, compression, filtering, interlace) != (8, 6, 0, 0, 0):
        raise ValueError(f"{name}: not a plain 8-bit RGBA header: {header}")
    # One zlib stream (header, deflate, Adler-32 checked by zlib), nothing after it.
    inflater = zlib.decompressobj()
    raw = inflater.decompress(bytes(image_data)) + inflater.flush()
    if not inflater.eof or inflater.unused_data:
        raise ValueError(f"{name}: the image data is not exactly one complete zlib stream")
    return width, height, unfilter(raw, width, height, name)


def main(argv):
    if len(argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    writer, folder = argv[1], argv[2]
    subprocess.run([writer, folder], check=True)
    cases = sorted(entry[:-5] for entry in os.listdir(folder) if entry.endswith(".rgba"))
    if not cases:
        print("no cases written", file=sys.stderr)
        return 1
    failures = 0
    for case in cases:
        with open(os.path.join(folder, case + ".rgba"), "rb") as handle:
            expected = handle.read()
        width, height = struct.unpack(">II", expected[:8])
        for suffix in ("-fast.png", "-small.png"):
            try:
                got = decode(os.path.join(folder, case + suffix))
                if got != (width, height, expected[8:]):
                    raise ValueError(f"{case}{suffix}: the pixels differ from the image encoded")
                print(f"ok   {case}{suffix}")
            except ValueError as fault:
                print(f"FAIL {fault}")
                failures += 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
