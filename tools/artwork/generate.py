#!/usr/bin/python3
"""Draws every image of src/Resources and every animation of assets/.

    tools/artwork/generate.py                 everything
    tools/artwork/generate.py images          only the PNG images
    tools/artwork/generate.py anims [NAME...] only the animations (all, or the named ones)

Needs Debian's python3-pil and fonts-roboto-unhinted.  Output is written
into the source tree; commit it with the change to the generator.
"""

import fnmatch
import os
import sys
import time

sys.dont_write_bytecode = True  # keep the source tree clean
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
ROOT = os.path.abspath(os.path.join(HERE, "..", ".."))

import animations  # noqa: E402
import images  # noqa: E402
from pngwrite import write_png  # noqa: E402


def make_images():
    out = os.path.join(ROOT, "src", "Resources")
    os.makedirs(out, exist_ok=True)
    for name, img in images.all_images().items():
        write_png(img, os.path.join(out, name))
        print(f"src/Resources/{name} {img.size[0]}x{img.size[1]}")


def make_animations(patterns):
    out = os.path.join(ROOT, "assets")
    os.makedirs(out, exist_ok=True)
    scenes = animations.gestures()
    names = [n for n in scenes if not patterns or any(fnmatch.fnmatch(n, p) for p in patterns)]
    if patterns and not names:
        raise SystemExit(f"no animation matches {patterns}")
    for name in names:
        start = time.time()
        path = os.path.join(out, name + ".gif")
        frames = animations.build(name, scenes[name], path)
        print(f"assets/{name}.gif {frames} frames {os.path.getsize(path) // 1024} KiB "
              f"({time.time() - start:.1f} s)", flush=True)


def main(argv):
    what = argv[0] if argv else "all"
    if what in ("all", "images"):
        make_images()
    if what in ("all", "anims"):
        make_animations(argv[1:] if what == "anims" else [])
    if what not in ("all", "images", "anims"):
        raise SystemExit(__doc__)


if __name__ == "__main__":
    main(sys.argv[1:])
