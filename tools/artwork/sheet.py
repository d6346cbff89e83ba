"""Contact sheets for looking at the artwork (not part of the build).

    sheet.py images OUT.png           every image of src/Resources on the dark background
    sheet.py frames OUT.png GIF...    a strip of frames of each GIF
"""

import os
import sys

from PIL import Image, ImageDraw, ImageSequence

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from draw import BG, font  # noqa: E402

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))


def _tile(img, box, label, bg=BG):
    tile = Image.new("RGB", (box, box + 18), bg)
    im = img.convert("RGBA")
    scale = min((box - 8) / im.width, (box - 8) / im.height, 1.0)
    if scale < 1:
        im = im.resize((max(1, int(im.width * scale)), max(1, int(im.height * scale))), Image.LANCZOS)
    tile.paste(im, ((box - im.width) // 2, (box - im.height) // 2), im)
    ImageDraw.Draw(tile).text((4, box + 2), label, font=font("Roboto-Regular.ttf", 11), fill=(200, 190, 205))
    return tile


def images_sheet(out):
    res = os.path.join(ROOT, "src", "Resources")
    names = sorted(n for n in os.listdir(res) if n.endswith(".png"))
    tiles = [_tile(Image.open(os.path.join(res, n)), 230, f"{n} {Image.open(os.path.join(res, n)).size}")
             for n in names]
    # The small ones again at the size they are shown at.
    shown = {"checkbox-normal.png": (42, 22), "checkbox-selected.png": (42, 22),
             "checkbox-normal-disabled.png": (42, 22), "checkbox-selected-disabled.png": (42, 22),
             "radio-normal.png": (16, 16), "radio-selected.png": (16, 16), "device.png": (310, 310),
             "varek.png": (95, 21), "settings.png": (23, 24), "edit.png": (23, 24), "global.png": (20, 20)}
    strip = Image.new("RGB", (230 * 4, 330), (0x30, 0x30, 0x30))
    x = 8
    for n, sz in shown.items():
        im = Image.open(os.path.join(res, n)).convert("RGBA").resize(sz, Image.LANCZOS)
        y = 10 if sz[1] < 300 else 10
        strip.paste(im, (x, y), im)
        x += sz[0] + 12
    cols = 4
    rows = (len(tiles) + cols - 1) // cols
    sheet = Image.new("RGB", (230 * cols, 248 * rows + 330), BG)
    for i, t in enumerate(tiles):
        sheet.paste(t, ((i % cols) * 230, (i // cols) * 248))
    sheet.paste(strip, (0, 248 * rows))
    sheet.save(out)


def frames_sheet(out, gifs, per=8, size=150):
    rows = []
    for path in gifs:
        im = Image.open(path)
        frames = [f.convert("RGB") for f in ImageSequence.Iterator(im)]
        pick = [frames[int(i * len(frames) / per)] for i in range(per)]
        row = Image.new("RGB", (size * per, size + 16), (0x30, 0x30, 0x30))
        for i, f in enumerate(pick):
            row.paste(f.resize((size - 4, size - 4), Image.LANCZOS), (i * size + 2, 2))
        ImageDraw.Draw(row).text((4, size + 1), f"{os.path.basename(path)}  {len(frames)} frames "
                                 f"{os.path.getsize(path) // 1024} KiB", font=font("Roboto-Regular.ttf", 11),
                                 fill=(220, 210, 225))
        rows.append(row)
    sheet = Image.new("RGB", (size * per, (size + 16) * len(rows)), BG)
    for i, r in enumerate(rows):
        sheet.paste(r, (0, i * (size + 16)))
    sheet.save(out)


if __name__ == "__main__":
    if sys.argv[1] == "images":
        images_sheet(sys.argv[2])
    else:
        frames_sheet(sys.argv[2], sys.argv[3:])
