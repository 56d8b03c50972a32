#!/usr/bin/env python3
"""Writes the fuzz harnesses' seed corpora (fuzz/<harness>/corpus): small inputs that reach each
harness's main paths, in the byte layout each harness reads (see its LLVMFuzzerTestOneInput).
Run from anywhere after changing a harness's layout; the files are committed."""
import os
import random
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
P = 65536  # 1.0 in 16.16
random.seed(7)


def u8(v): return bytes([v & 0xFF])
def u32(v): return struct.pack('<I', v & 0xFFFFFFFF)
def i32(v): return struct.pack('<i', v)


def write(harness, name, data):
    with open(os.path.join(HERE, harness, 'corpus', name), 'wb') as f:
        f.write(data)


# ---- blur_engine: size choice, width, height, blur choice, blur, intensity, layout, content.
# InRange(lo, hi) reads a u32 v as lo + v % (hi - lo + 1), so sides are given as side - 1.
def blur_seed(w, h, blur, intensity, inplace=True, bottomup=False, spad=0, ipad=0, content=b''):
    large = w > 64 or h > 64
    raw = not 0 <= blur < 51 * P
    layout = (1 if inplace else 0) | (2 if bottomup else 0) | (spad << 2) | (ipad << 5)
    return (u8(0 if large else 1) + u32(w - 1) + u32(h - 1) + u8(0 if raw else 1) +
            (i32(blur) if raw else u32(blur)) + u32(intensity) + u8(layout) + content)


def noise(count, p=None):
    if p is None:
        return bytes(random.randrange(256) for _ in range(count))
    return bytes(255 if random.random() < p else 0 for _ in range(count))


BLUR = {
    'single-sample-radius-2': blur_seed(1, 1, P, 0, content=b'\xff'),
    'solid-37x5-blur-50-intensity-600': blur_seed(37, 5, 50 * P, 600 * P),
    'noise-300x300-blur-7.3': blur_seed(300, 300, int(7.3 * P), 100 * P, content=noise(97)),
    'bottom-up-padded-17x23-into-another-plane': blur_seed(17, 23, 3 * P + 1, 37 * P, inplace=False, bottomup=True,
                                                           spad=5, ipad=3, content=bytes([0, 255, 128, 7, 255])),
    'thin-2x200-blur-50': blur_seed(2, 200, 50 * P, 250 * P, content=bytes(range(0, 256, 3))),
    'largest-blur-value': blur_seed(40, 9, 0x7FFFFFFF, 1, content=b'\x00\x00\xff'),
    'negative-blur': blur_seed(11, 13, -5 * P, 65535, spad=7, ipad=7, content=b'\x80'),
    'sparse-mask-120x64-blur-24.5': blur_seed(120, 64, int(24.5 * P), 0, content=noise(211, 0.1)),
    # After the layout: the level (0), the driver's band (0) and 63, the wide ring form, which the
    # harness widens by 4096 columns and 48 rows, into column strips.
    'ring-form-strips-4136x108-blur-30': blur_seed(40, 60, 30 * P, 100 * P, inplace=False,
                                                   content=bytes([0, 0, 63]) + noise(173)),
    # After the layout: the level (0), the driver's band (0), not the wide form (0), a frame through
    # the hooks (2) and 63, a large one, which the harness grows by 2048 columns and 1024 rows.
    'large-frame-2056x1030-blur-12': blur_seed(8, 6, 12 * P, 200 * P, spad=3,
                                               content=bytes([0, 0, 0, 2, 63]) + noise(191, 0.3)),
}


# ---- filter_main: the fields in the order the harness takes them.
def rowbytes(form=0, pad=1):  # form 0 packed, 1 padded, 2 bottom-up, 3 bottom-up padded
    return u8(form) + u32(pad - 1)


def slider(value, raw=False):
    return u8(1) + i32(value) if raw else u8(0) + u32(value)


def fm_seed(lw, lh, lrows=(0, 1), seed=1, extent=None, colour=(0xFF, 0xFA, 0xFA, 0xBE), blur=slider(5 * P),
            inten=slider(0), quality=1, scale=(1, 1, 1, 1), flags=0, size=None, orows=(0, 1), origin=None,
            fault=b'\x00'):
    left, right, top, bottom = extent or (0, lw, 0, lh)
    out = u32(lw) + u32(lh) + rowbytes(*lrows) + u32(seed)
    out += u32(left) + u32(right - left) + u32(top) + u32(bottom - top)
    out += bytes(colour) + blur + inten + i32(quality)
    out += b''.join(u32(term - 1) for term in scale) + u32(flags)
    out += (u8(0) + u32(size[0]) + u32(size[1])) if size else u8(1)
    out += rowbytes(*orows)
    out += (u8(0) + i32(origin[0]) + i32(origin[1])) if origin else u8(1)
    return out + fault


FILTER_MAIN = {
    'layer-20x10-blur-5': fm_seed(20, 10),
    'bottom-up-odd-rows-half-resolution': fm_seed(33, 7, lrows=(3, 3), extent=(2, 30, 1, 6), blur=slider(int(12.5 * P)),
                                                  inten=slider(150 * P), quality=0, scale=(1, 2, 1, 2), orows=(3, 5)),
    'damaged-project-values': fm_seed(16, 16, blur=slider(0x7FFFFFFF, True), inten=slider(-0x80000000, True),
                                      quality=-7, flags=0x00400001),
    'output-wider-than-the-engine-reaches': fm_seed(8, 1, size=(33000, 1), blur=slider(2 * P)),
    'second-allocation-fails': fm_seed(12, 9, fault=u8(1) + u32(1)),
    'copy-fails': fm_seed(12, 9, fault=u8(2) + u8(1) + i32(-9)),
    'iterate-fails-with-four': fm_seed(12, 9, fault=u8(2) + u8(2) + i32(4)),
    'origin-at-the-range-ends': fm_seed(25, 4, origin=(-0x80000000, 0x7FFFFFFF)),
    'empty-layer': fm_seed(0, 0, blur=slider(50 * P)),
    'unequal-scales-64-and-1-64': fm_seed(9, 30, scale=(64, 1, 1, 64), blur=slider(3 * P)),
    'padded-output-of-another-size': fm_seed(30, 30, size=(45, 17), orows=(1, 15), blur=slider(50 * P),
                                             inten=slider(600 * P)),
}


# ---- png_read: small PNGs of every colour type, and bad files.
def chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xFFFFFFFF)


def png(w, h, depth, colour_type, scanlines, extra=b'', interlace=0):
    header = struct.pack('>IIBBBBB', w, h, depth, colour_type, 0, 0, interlace)
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', header) + extra + chunk(b'IDAT', zlib.compress(scanlines, 9)) +
            chunk(b'IEND', b''))


def rows(w, h, bits, pixel):  # filter type 0 on every row
    out = b''
    for y in range(h):
        line = ''.join(format(pixel(x, y), f'0{bits}b') for x in range(w))
        line += '0' * (-len(line) % 8)
        out += b'\x00' + int(line, 2).to_bytes(len(line) // 8, 'big')
    return out


def adam7(w, h, bits, pixel):
    out = b''
    for x0, y0, dx, dy in [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2),
                           (0, 1, 1, 2)]:
        pw, ph = len(range(x0, w, dx)), len(range(y0, h, dy))
        if pw and ph:
            out += rows(pw, ph, bits, lambda x, y: pixel(x0 + x * dx, y0 + y * dy))
    return out


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    return a if pa <= pb and pa <= pc else b if pb <= pc else c


def filtered(w, h, bpp, pixel, filters):  # 8-bit samples, row y filtered with filters[y % len(filters)]
    raw = [bytes(pixel(x, y)) for y in range(h) for x in range(w)]
    lines = [b''.join(raw[y * w:(y + 1) * w]) for y in range(h)]
    out = b''
    for y, line in enumerate(lines):
        kind = filters[y % len(filters)]
        above = lines[y - 1] if y else bytes(len(line))
        row = bytearray([kind])
        for i, v in enumerate(line):
            a = line[i - bpp] if i >= bpp else 0
            c = above[i - bpp] if i >= bpp else 0
            row.append((v - [0, a, above[i], (a + above[i]) // 2, paeth(a, above[i], c)][kind]) & 0xFF)
        out += bytes(row)
    return out


def split_png(w, h, colour_type, scanlines, pieces):  # the image data in `pieces` IDAT chunks
    header = struct.pack('>IIBBBBB', w, h, 8, colour_type, 0, 0, 0)
    data = zlib.compress(scanlines, 6)
    step = -(-len(data) // pieces)
    idats = b''.join(chunk(b'IDAT', data[at:at + step]) for at in range(0, len(data), step))
    return b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', header) + idats + chunk(b'IEND', b'')


PNG = {
    # The tool's own decoder: 8-bit RGB and RGBA, every filter, image data in several chunks.
    'rgb-every-filter-13x10.png': split_png(13, 10, 2, filtered(13, 10, 3, lambda x, y: (x * 19 & 0xFF, y * 23 & 0xFF,
                                                                                        (x * y * 7) & 0xFF),
                                                                 [0, 1, 2, 3, 4]), 1),
    'rgba-paeth-in-three-chunks-9x8.png': split_png(9, 8, 6, filtered(9, 8, 4, lambda x, y: (x * 30 & 0xFF, 200, y * 31 & 0xFF,
                                                                                            (x + y) * 16 & 0xFF),
                                                                      [4, 4, 1, 3]), 3),
    'grey-1-bit-8x8.png': png(8, 8, 1, 0, rows(8, 8, 1, lambda x, y: (x ^ y) & 1)),
    'palette-with-transparency-4x4.png': png(4, 4, 2, 3, rows(4, 4, 2, lambda x, y: (x + y) % 4),
                                             extra=chunk(b'PLTE', bytes([255, 0, 0, 0, 255, 0, 0, 0, 255, 250, 250, 190]))
                                             + chunk(b'tRNS', bytes([0, 128, 255]))),
    'rgb-16-bit-3x2.png': png(3, 2, 16, 2, rows(3, 2, 48, lambda x, y: (x * 0x555500000000 + y * 0x12345678 + 0xFF))),
    'grey-alpha-5x3.png': png(5, 3, 8, 4, rows(5, 3, 16, lambda x, y: (x * 50) << 8 | (y * 120))),
    'rgba-interlaced-9x7.png': png(9, 7, 8, 6, adam7(9, 7, 32, lambda x, y: (x * 28) << 24 | (y * 36) << 16 | 0x80 << 8
                                                      | ((x + y) * 17 & 0xFF)), interlace=1),
    'grey-with-trns-16-bit-2x2.png': png(2, 2, 16, 0, rows(2, 2, 16, lambda x, y: 0x1234 * (x + 2 * y)),
                                         extra=chunk(b'tRNS', struct.pack('>H', 0x1234))),
    'not-a-png.txt': b'hello, this is not a picture\n',
    # The colour-space and density chunks that the tool copies to its output.
    'rgba-with-colour-chunks-6x4.png': png(6, 4, 8, 6, rows(6, 4, 32, lambda x, y: (x * 40) << 24 | 0x80 << 16
                                                             | (y * 60) << 8 | ((x * y * 10) & 0xFF)),
                                           extra=chunk(b'sRGB', bytes([0])) + chunk(b'gAMA', struct.pack('>I', 45455))
                                           + chunk(b'cHRM', struct.pack('>8I', 31270, 32900, 64000, 33000, 30000,
                                                                         60000, 15000, 6000))
                                           + chunk(b'pHYs', struct.pack('>IIB', 11811, 11811, 1))),
}
_good = PNG['rgba-interlaced-9x7.png']
PNG['truncated.png'] = _good[:-25]
PNG['bad-checksum.png'] = _good[:20] + bytes([_good[20] ^ 0x40]) + _good[21:]

for harness, seeds in (('blur_engine', BLUR), ('filter_main', FILTER_MAIN), ('png_read', PNG)):
    for name, data in seeds.items():
        write(harness, name, data)
