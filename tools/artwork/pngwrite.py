"""PNG files that are quick to decode.

The program decodes its images on the thread that draws the window, some
of them before the window first shows.  PIL's encoder picks a row filter
per row, mostly Paeth, whose undoing is the slowest part of a decode.
Most of these images are flat shapes with long runs of one colour, which
deflate packs as well without any filter, so every row is stored
unfiltered: the ring picture decodes in half the work and all the images
together take less space (only the window icon's gradients grow).
"""

import struct
import zlib


def _chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def write_png(img, path):
    """Writes an RGBA image as 8-bit RGBA, every row with filter 0 (None)."""
    img = img.convert("RGBA")
    width, height = img.size
    pixels = img.tobytes()
    stride = width * 4
    raw = b"".join(b"\x00" + pixels[y * stride : (y + 1) * stride] for y in range(height))
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(_chunk(b"IHDR", header))
        f.write(_chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(_chunk(b"IEND", b""))
