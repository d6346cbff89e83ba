"""Drawing helpers shared by the images and the animations.

Everything is drawn on a canvas SS times larger than the output and reduced
with a box filter at the end, which gives clean anti-aliased edges (Pillow's
own shapes are not anti-aliased).  Coordinates given to the helpers are in
output pixels; the helpers scale them.
"""

import math
import os

from PIL import Image, ImageDraw, ImageFilter, ImageFont

# The house colours.
BG = (0x18, 0x16, 0x18)
ACCENT = (0xAA, 0x17, 0xE8)
GOLD = (0xD4, 0xAF, 0x37)
WHITE = (0xFF, 0xFF, 0xFF)
TEXT = (0xCA, 0xC1, 0xCD)
MUTED = (0x6E, 0x66, 0x74)

FONT_DIRS = [
    "/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF",
    "/usr/share/fonts/truetype/roboto/unhinted",
    "/usr/share/fonts/truetype/roboto/hinted",
    "/usr/share/fonts/truetype/dejavu",
]
_FALLBACK = {"Roboto-Bold.ttf": "DejaVuSans-Bold.ttf", "Roboto-Medium.ttf": "DejaVuSans-Bold.ttf",
             "Roboto-Black.ttf": "DejaVuSans-Bold.ttf", "Roboto-Regular.ttf": "DejaVuSans.ttf"}
_fonts = {}


def font(name, size):
    """Roboto (package fonts-roboto-unhinted); DejaVu when Roboto is missing."""
    key = (name, size)
    if key not in _fonts:
        for candidate in (name, _FALLBACK.get(name, "DejaVuSans.ttf")):
            for d in FONT_DIRS:
                path = os.path.join(d, candidate)
                if os.path.exists(path):
                    _fonts[key] = ImageFont.truetype(path, size)
                    break
            if key in _fonts:
                break
        else:
            raise SystemExit("no usable font found (install fonts-roboto-unhinted)")
    return _fonts[key]


def mix(a, b, t):
    """Linear blend of two RGB colours, t in 0..1."""
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(3))


def clamp01(v):
    return 0.0 if v < 0 else 1.0 if v > 1 else v


def ease(t):
    """Smooth start and stop."""
    t = clamp01(t)
    return t * t * (3 - 2 * t)


def ease_out(t):
    t = clamp01(t)
    return 1 - (1 - t) ** 3


def lerp(a, b, t):
    return a + (b - a) * t


def lerp2(p, q, t):
    return (lerp(p[0], q[0], t), lerp(p[1], q[1], t))


class Canvas:
    """An SS-times supersampled drawing surface.

    mode "RGB" paints on an opaque background (animation frames: GIF has no
    partial transparency); mode "RGBA" keeps a transparent background (the
    PNG images).  Every shape is drawn into a coverage mask and blended in
    with the given colour and opacity.
    """

    def __init__(self, w, h, ss=4, mode="RGBA", bg=None):
        self.w, self.h, self.ss, self.mode = w, h, ss, mode
        fill = bg if bg is not None else ((0, 0, 0, 0) if mode == "RGBA" else BG)
        self.img = Image.new(mode, (w * ss, h * ss), fill)

    # -- coordinates ---------------------------------------------------
    def s(self, v):
        return v * self.ss

    def box(self, b):
        return [b[0] * self.ss, b[1] * self.ss, b[2] * self.ss - 1, b[3] * self.ss - 1]

    def pts(self, points):
        return [(x * self.ss, y * self.ss) for x, y in points]

    # -- blending ------------------------------------------------------
    def mask(self):
        return Image.new("L", self.img.size, 0)

    def paint(self, color, mask, alpha=1.0):
        """Blends `color` through the coverage `mask` scaled by `alpha`."""
        if alpha <= 0:
            return
        if alpha < 1:
            mask = mask.point(lambda v, a=alpha: int(v * a + 0.5))
        if self.mode == "RGB":
            self.img.paste(color[:3], (0, 0), mask)
        else:
            layer = Image.new("RGBA", self.img.size, tuple(color[:3]) + (0,))
            layer.putalpha(mask)
            self.img = Image.alpha_composite(self.img, layer)

    def paint_image(self, rgba, pos=(0, 0), alpha=1.0):
        """Composites an RGBA image (already at SS scale) at `pos` (output px)."""
        x, y = int(round(pos[0] * self.ss)), int(round(pos[1] * self.ss))
        if alpha < 1:
            a = rgba.getchannel("A").point(lambda v: int(v * alpha + 0.5))
            rgba = rgba.copy()
            rgba.putalpha(a)
        if self.mode == "RGB":
            self.img.paste(rgba.convert("RGB"), (x, y), rgba.getchannel("A"))
        else:
            layer = Image.new("RGBA", self.img.size, (0, 0, 0, 0))
            layer.paste(rgba, (x, y))
            self.img = Image.alpha_composite(self.img, layer)

    def shape(self, color, alpha=1.0):
        """Context for drawing one set of shapes in one colour:

            with c.shape(GOLD, 0.5) as d:
                d.ellipse(c.box(...), fill=255)
        """
        return _Shape(self, color, alpha)

    # -- common shapes -------------------------------------------------
    def circle(self, cx, cy, r, color, alpha=1.0):
        with self.shape(color, alpha) as d:
            d.ellipse(self.box((cx - r, cy - r, cx + r, cy + r)), fill=255)

    def ring(self, cx, cy, r, width, color, alpha=1.0):
        with self.shape(color, alpha) as d:
            d.ellipse(self.box((cx - r, cy - r, cx + r, cy + r)), outline=255, width=max(1, int(width * self.ss)))

    def rrect(self, b, radius, color, alpha=1.0, outline=None, width=1.0):
        with self.shape(color, alpha) as d:
            if outline:
                d.rounded_rectangle(self.box(b), radius=radius * self.ss, outline=255, width=max(1, int(width * self.ss)))
            else:
                d.rounded_rectangle(self.box(b), radius=radius * self.ss, fill=255)

    def arc(self, cx, cy, r, start, end, width, color, alpha=1.0, caps=True):
        """An arc of the circle, angles in degrees clockwise from 12 o'clock."""
        if end <= start:
            return
        with self.shape(color, alpha) as d:
            d.arc(self.box((cx - r, cy - r, cx + r, cy + r)), start - 90, end - 90, fill=255,
                  width=max(1, int(width * self.ss)))
            if caps:
                for a in (start, end):
                    rad = math.radians(a - 90)
                    x, y = cx + (r - width / 2) * math.cos(rad), cy + (r - width / 2) * math.sin(rad)
                    hw = width / 2
                    d.ellipse(self.box((x - hw, y - hw, x + hw, y + hw)), fill=255)

    def line(self, points, width, color, alpha=1.0, round_caps=True):
        with self.shape(color, alpha) as d:
            p = self.pts(points)
            d.line(p, fill=255, width=max(1, int(width * self.ss)), joint="curve")
            if round_caps:
                hw = width * self.ss / 2
                for x, y in (p[0], p[-1]):
                    d.ellipse([x - hw, y - hw, x + hw, y + hw], fill=255)

    def polygon(self, points, color, alpha=1.0):
        with self.shape(color, alpha) as d:
            d.polygon(self.pts(points), fill=255)

    def text(self, xy, text, size, color, alpha=1.0, anchor="mm", weight="Roboto-Bold.ttf", spacing=0.0):
        """Text centred (anchor "mm") at xy; `spacing` adds tracking in px."""
        f = font(weight, int(size * self.ss))
        with self.shape(color, alpha) as d:
            if spacing == 0:
                d.text((xy[0] * self.ss, xy[1] * self.ss), text, font=f, fill=255, anchor=anchor)
                return
            widths = [f.getlength(ch) for ch in text]
            total = sum(widths) + spacing * self.ss * (len(text) - 1)
            if anchor[0] == "m":
                x = xy[0] * self.ss - total / 2
            elif anchor[0] == "r":
                x = xy[0] * self.ss - total
            else:
                x = xy[0] * self.ss
            for ch, wdt in zip(text, widths):
                d.text((x, xy[1] * self.ss), ch, font=f, fill=255, anchor="l" + anchor[1])
                x += wdt + spacing * self.ss

    def glow(self, cx, cy, r, color, alpha=1.0):
        """A soft round glow of radius r (falls off to nothing at r)."""
        sprite = _glow_sprite(int(round(r * self.ss)))
        size = sprite.size[0]
        if alpha < 1:
            sprite = sprite.point(lambda v: int(v * alpha + 0.5))
        m = self.mask()
        m.paste(sprite, (int(round(cx * self.ss)) - size // 2, int(round(cy * self.ss)) - size // 2))
        self.paint(color, m)

    # -- result --------------------------------------------------------
    def result(self):
        """The image at output size (box filter over the SS x SS samples)."""
        return self.img.reduce(self.ss)


class _Shape:
    def __init__(self, canvas, color, alpha):
        self.c, self.color, self.alpha = canvas, color, alpha

    def __enter__(self):
        self.m = self.c.mask()
        return ImageDraw.Draw(self.m)

    def __exit__(self, *exc):
        if exc[0] is None:
            self.c.paint(self.color, self.m, self.alpha)
        return False


_glow_cache = {}


def _glow_sprite(r):
    if r not in _glow_cache:
        size = 2 * r + 1
        g = Image.new("L", (size, size), 0)
        px = g.load()
        for y in range(size):
            for x in range(size):
                d = math.hypot(x - r, y - r) / max(r, 1)
                if d < 1:
                    px[x, y] = int(255 * (1 - d) ** 2)
        _glow_cache[r] = g
    return _glow_cache[r]


def vertical_gradient(size, top, bottom):
    """An RGB image of `size` fading from `top` to `bottom`."""
    w, h = size
    col = Image.new("RGB", (1, h))
    for y in range(h):
        col.putpixel((0, y), mix(top, bottom, y / max(h - 1, 1)))
    return col.resize((w, h))


def blurred(mask, radius):
    return mask.filter(ImageFilter.GaussianBlur(radius))
