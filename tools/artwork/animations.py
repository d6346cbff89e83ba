"""The gesture and mode animations under assets/ (looping animated GIFs).

Every touch animation shows the ring's two touch surfaces from above: the
trackpad and, below it, the Modstrip.  Purple marks the trackpad, gold the
Modstrip and every hold timer.  Air animations show the ring itself moving.
Frames are drawn supersampled on the opaque dark background (GIF has only
on/off transparency) and share one palette per file.
"""

import math

from PIL import Image, ImageChops

import images
from draw import ACCENT, BG, GOLD, WHITE, Canvas, clamp01, ease, ease_out, lerp, lerp2, mix

W = H = 310
SS = 3
FRAME_MS = 60

PAD = (62, 30, 248, 188)
STRIP = (62, 206, 248, 234)
PC = ((PAD[0] + PAD[2]) / 2, (PAD[1] + PAD[3]) / 2)
SC = ((STRIP[0] + STRIP[2]) / 2, (STRIP[1] + STRIP[3]) / 2)
ROW_Y = 284
LABEL = (0x6a, 0x62, 0x70)
FINGER = (0xF6, 0xF0, 0xF8)
GHOST = (0x3a, 0x33, 0x40)


def surface_of(p):
    return "strip" if p[1] > PAD[3] + 4 else "pad"


def tint(surface):
    return GOLD if surface == "strip" else ACCENT


# ---------------------------------------------------------------------------
# Backgrounds


_base_cache = {}


def touch_base(pad_on, strip_on):
    key = ("touch", pad_on, strip_on)
    if key not in _base_cache:
        cv = Canvas(W, H, ss=SS, mode="RGB")
        cv.text((W / 2, 16), "TRACKPAD", 9, LABEL, spacing=2.2)
        cv.text((W / 2, 255), "MODSTRIP", 9, LABEL, spacing=2.2)
        # Trackpad
        if pad_on:
            cv.rrect((PAD[0] - 5, PAD[1] - 5, PAD[2] + 5, PAD[3] + 5), 31, ACCENT, 0.10)
        cv.rrect(PAD, 26, (0x22, 0x1e, 0x25))
        with cv.shape((0x33, 0x2d, 0x38)) as d:
            for iy in range(1, 8):
                for ix in range(1, 10):
                    x = PAD[0] + (PAD[2] - PAD[0]) * ix / 10
                    y = PAD[1] + (PAD[3] - PAD[1]) * iy / 8
                    d.ellipse(cv.box((x - 1.3, y - 1.3, x + 1.3, y + 1.3)), fill=255)
        cv.rrect(PAD, 26, ACCENT if pad_on else (0x4a, 0x3f, 0x55), 0.95 if pad_on else 1.0, outline=True,
                 width=2.4)
        # Modstrip
        if strip_on:
            cv.rrect((STRIP[0] - 5, STRIP[1] - 5, STRIP[2] + 5, STRIP[3] + 5), 19, GOLD, 0.10)
        cv.rrect(STRIP, 14, (0x24, 0x20, 0x1c))
        cv.rrect(STRIP, 14, GOLD if strip_on else (0x5a, 0x4c, 0x2c), 0.95 if strip_on else 1.0, outline=True,
                 width=2.4)
        _base_cache[key] = cv.img
    return _base_cache[key]


def air_base(label):
    key = ("air", label)
    if key not in _base_cache:
        cv = Canvas(W, H, ss=SS, mode="RGB")
        cv.text((W / 2, 16), label, 9, LABEL, spacing=2.2)
        # A faint floor of dots gives the motion a place to happen in.
        with cv.shape((0x2c, 0x27, 0x30)) as d:
            for row in range(5):
                y = 206 + row * row * 1.6 + row * 7
                n = 11 + row * 2
                spread = 120 + row * 26
                for i in range(n):
                    x = W / 2 - spread + 2 * spread * i / (n - 1)
                    r = 1.0 + row * 0.25
                    d.ellipse(cv.box((x - r, y - r, x + r, y + r)), fill=255)
        _base_cache[key] = cv.img
    return _base_cache[key]


# ---------------------------------------------------------------------------
# Marks


def finger(cv, x, y, press, surface, scale=1.0):
    """A finger contact: soft coloured glow with a light core."""
    if press <= 0:
        return
    col = tint(surface)
    cv.glow(x, y, 34 * scale * (0.6 + 0.4 * press), col, 0.9 * press)
    r = 12.5 * scale * (0.75 + 0.25 * press)
    cv.circle(x, y, r, FINGER, min(1.0, press * 1.2))
    cv.ring(x, y, r, 2.2, col, 0.8 * press)


def ripple(cv, x, y, phase, surface, big=1.0):
    if not 0 <= phase < 1:
        return
    r = (14 + 34 * ease_out(phase)) * big
    cv.ring(x, y, r, 3.2 * (1 - phase) + 1.2, tint(surface), 0.95 * (1 - phase))
    if phase > 0.15:
        p2 = (phase - 0.15) / 0.85
        cv.ring(x, y, (12 + 20 * ease_out(p2)) * big, 1.6, tint(surface), 0.5 * (1 - p2))


def trail(cv, pts, surface, width=15.0, alpha=0.8):
    """A tapering trail through pts (oldest first)."""
    if len(pts) < 2:
        return
    col = tint(surface)
    n = len(pts)
    with cv.shape(col) as d:
        for i in range(1, n):
            t = i / (n - 1)
            w = max(1.0, width * (0.15 + 0.85 * t))
            a = int(255 * alpha * t ** 1.4)
            p0, p1 = cv.pts([pts[i - 1], pts[i]])
            d.line([p0, p1], fill=a, width=int(w * cv.ss))
            hw = w * cv.ss / 2
            d.ellipse([p1[0] - hw, p1[1] - hw, p1[0] + hw, p1[1] + hw], fill=a)


def hold_ring(cv, x, y, progress, done_phase=None, r=26):
    """Hold timer: a gold arc that fills around the contact."""
    cv.ring(x, y, r + 2, 4.0, GOLD, 0.22)
    if progress > 0:
        cv.arc(x, y, r + 2, 0, 360 * clamp01(progress), 4.0, GOLD, 1.0, caps=progress < 1)
    if done_phase is not None and 0 <= done_phase < 1:
        cv.ring(x, y, r + 2 + 16 * ease_out(done_phase), 3.0 * (1 - done_phase) + 1, GOLD, 1 - done_phase)


def arrow(cv, p0, p1, alpha=1.0, col=GHOST, width=5.0, head=11):
    cv.line([p0, p1], width, col, alpha)
    ang = math.atan2(p1[1] - p0[1], p1[0] - p0[0])
    hs = head
    for s in (-1, 1):
        a = ang + math.pi + s * 0.6
        cv.line([p1, (p1[0] + hs * math.cos(a), p1[1] + hs * math.sin(a))], width, col, alpha)


def chevron(cv, x, y, direction, size, col, alpha):
    dx, dy = {"up": (0, -1), "down": (0, 1), "left": (-1, 0), "right": (1, 0)}[direction]
    px, py = -dy, dx
    tip = (x + dx * size * 0.5, y + dy * size * 0.5)
    a = (x - dx * size * 0.3 + px * size * 0.6, y - dy * size * 0.3 + py * size * 0.6)
    b = (x - dx * size * 0.3 - px * size * 0.6, y - dy * size * 0.3 - py * size * 0.6)
    cv.line([a, tip, b], 4, col, alpha)


def padlock(cv, x, y, scale, alpha):
    cv.arc(x, y - 9 * scale, 10 * scale, 270, 450, 4.5 * scale, WHITE, alpha, caps=False)
    cv.line([(x - 10 * scale + 2.25 * scale, y - 9 * scale), (x - 10 * scale + 2.25 * scale, y - 2 * scale)],
            4.5 * scale, WHITE, alpha, round_caps=False)
    cv.line([(x + 10 * scale - 2.25 * scale, y - 9 * scale), (x + 10 * scale - 2.25 * scale, y - 2 * scale)],
            4.5 * scale, WHITE, alpha, round_caps=False)
    cv.rrect((x - 15 * scale, y - 3 * scale, x + 15 * scale, y + 19 * scale), 4 * scale, GOLD, alpha)
    cv.circle(x, y + 7 * scale, 3 * scale, BG, alpha)


# ---------------------------------------------------------------------------
# Actors: each draws itself for frame f on one of the layers below.

LAYERS = ("zone", "trail", "ripple", "contact", "over", "row")


class Actor:
    def touching(self, f):
        return ()

    def draw(self, cv, f, layer):
        pass


class Tap(Actor):
    """One tap at frame f0 (several Taps with the same f0 are a multi-finger tap)."""

    def __init__(self, pos, f0, big=1.0):
        self.pos, self.f0, self.big = pos, f0, big
        self.surface = surface_of(pos)

    def press(self, f):
        return {0: 0.8, 1: 1.0, 2: 0.45}.get(f - self.f0, 0)

    def touching(self, f):
        return (self.surface,) if self.f0 <= f <= self.f0 + 1 else ()

    def draw(self, cv, f, layer):
        if layer == "ripple":
            ripple(cv, *self.pos, (f - self.f0) / 9, self.surface, self.big)
        elif layer == "contact":
            finger(cv, *self.pos, self.press(f), self.surface)


class Stroke(Actor):
    """A finger that lands, moves along path(t) between f_move and f_stop, and
    lifts at f_up.  Optional hold timer (frames fa..fb) while it rests."""

    def __init__(self, path, f_down, f_move, f_stop, f_up, trail_len=0.45, hold=None, easing=ease, surface=None,
                 trail_color_after=None):
        self.path, self.fd, self.fm, self.fs, self.fu = path, f_down, f_move, f_stop, f_up
        self.trail_len, self.hold, self.easing = trail_len, hold, easing
        self.surface = surface or surface_of(path(0.5))
        self.trail_color_after = trail_color_after

    def t(self, f):
        return self.easing((f - self.fm) / max(self.fs - self.fm, 1))

    def press(self, f):
        if f < self.fd or f > self.fu + 2:
            return 0
        if f <= self.fu:
            return min(1.0, 0.75 + 0.25 * (f - self.fd))
        return {1: 0.55, 2: 0.25}[f - self.fu]

    def touching(self, f):
        return (self.surface,) if self.fd <= f <= self.fu else ()

    def pos(self, f):
        return self.path(self.t(f))

    def draw(self, cv, f, layer):
        if f < self.fd or f > self.fu + 5:
            return
        t = self.t(f)
        if layer == "trail" and self.trail_len > 0:
            t0 = max(0.0, t - self.trail_len)
            if f > self.fs:  # the tail catches up after the move
                t0 = min(t, t0 + (f - self.fs) * 0.16)
            if t - t0 > 0.01:
                pts = [self.path(lerp(t0, t, i / 24)) for i in range(25)]
                alpha = 0.8 if f <= self.fu else 0.8 * max(0, 1 - (f - self.fu) / 5)
                surface = self.surface
                if self.trail_color_after is not None and f >= self.trail_color_after:
                    surface = "strip"
                trail(cv, pts, surface, alpha=alpha)
        elif layer == "contact":
            finger(cv, *self.path(t), self.press(f), self.surface)
        elif layer == "over" and self.hold and self.fd <= f <= self.fu + 3:
            fa, fb = self.hold
            if f >= fa:
                p = (f - fa) / max(fb - fa, 1)
                done = (f - fb) / 5 if f >= fb else None
                if f <= self.fu:
                    hold_ring(cv, *self.path(t), p, done, r=19 if self.surface == "strip" else 26)


class Held(Actor):
    """A finger resting on one spot from f0 to f1; its hold timer runs from f0
    over `hold` frames and then stays full ("held")."""

    def __init__(self, pos, f0, f1, hold=8):
        self.p, self.f0, self.f1, self.h = pos, f0, f1, hold
        self.surface = surface_of(pos)

    def touching(self, f):
        return (self.surface,) if self.f0 <= f <= self.f1 else ()

    def draw(self, cv, f, layer):
        if layer == "contact":
            press = 0
            if self.f0 <= f <= self.f1:
                press = min(1.0, 0.75 + 0.25 * (f - self.f0))
            elif self.f1 < f <= self.f1 + 2:
                press = 0.5 / (f - self.f1)
            finger(cv, *self.p, press, self.surface)
        elif layer == "over" and self.f0 <= f <= self.f1:
            p = (f - self.f0) / max(self.h, 1)
            done = (f - self.f0 - self.h) / 5 if p >= 1 else None
            hold_ring(cv, *self.p, p, done, r=19 if self.surface == "strip" else 22)


class Counter(Actor):
    """The row under the surfaces: one dot per tap, lit as the taps happen,
    and a hold pill that fills during a press-and-hold."""

    def __init__(self, tap_frames, hold=None, label=None):
        self.taps, self.hold, self.label = tap_frames, hold, label

    def draw(self, cv, f, layer):
        if layer != "row":
            return
        n = len(self.taps)
        pill_w = 54 if self.hold else 0
        gap = 17
        total = n * gap + (pill_w + 10 if self.hold else 0) - (gap - 10 if n else 0)
        x = W / 2 - total / 2 + 5
        for tf in self.taps:
            lit = f >= tf
            fresh = 0 <= f - tf < 3
            if lit:
                cv.circle(x, ROW_Y, 5.5 + (1.5 if fresh else 0), GOLD)
            else:
                cv.ring(x, ROW_Y, 5.5, 1.8, (0x5a, 0x53, 0x60))
            x += gap
        if self.hold:
            fa, fb = self.hold
            x0 = x - 5 if n else W / 2 - pill_w / 2
            box = (x0, ROW_Y - 8, x0 + pill_w, ROW_Y + 8)
            cv.rrect(box, 8, (0x5a, 0x53, 0x60), outline=True, width=1.8)
            p = clamp01((f - fa) / max(fb - fa, 1)) if f >= fa else 0
            if p > 0:
                cv.rrect((box[0] + 3, box[1] + 3, box[0] + 3 + max(10, (pill_w - 6) * p), box[3] - 3), 5, GOLD)
            cv.text(((box[0] + box[2]) / 2, ROW_Y + 0.5), "HOLD", 8, WHITE if p > 0.5 else (0x8a, 0x82, 0x90),
                    spacing=1.2)
        if self.label:
            cv.text((W / 2, ROW_Y), self.label, 10, (0x9a, 0x92, 0xa0), spacing=1.6)


class Label(Actor):
    def __init__(self, text):
        self.text = text

    def draw(self, cv, f, layer):
        if layer == "row":
            cv.text((W / 2, ROW_Y), self.text, 10, (0x9a, 0x92, 0xa0), spacing=1.6)


class Arrow(Actor):
    """The ghost arrow of a swipe's direction (on the Modstrip: inside it)."""

    def __init__(self, p0, p1):
        self.p0, self.p1 = p0, p1

    def draw(self, cv, f, layer):
        if layer == "zone":
            if surface_of(self.p0) == "strip":
                arrow(cv, self.p0, self.p1, col=(0x5c, 0x4e, 0x2a), width=3.5, head=7)
            else:
                arrow(cv, self.p0, self.p1)


class Zone(Actor):
    """A highlighted area of the trackpad (corner or edge)."""

    def __init__(self, box, radius=14):
        self.box, self.r = box, radius

    def draw(self, cv, f, layer):
        if layer == "zone":
            cv.rrect(self.box, self.r, ACCENT, 0.13)
            cv.rrect(self.box, self.r, ACCENT, 0.45, outline=True, width=1.6)


class Chevrons(Actor):
    """Pulsing chevrons (scroll directions), shown between f0 and f1."""

    def __init__(self, marks, f0, f1, col=ACCENT):
        self.marks, self.f0, self.f1, self.col = marks, f0, f1, col

    def draw(self, cv, f, layer):
        if layer == "zone" and self.f0 <= f <= self.f1:
            for i, (x, y, d) in enumerate(self.marks):
                a = 0.35 + 0.55 * (0.5 + 0.5 * math.sin((f - self.f0) * 0.9 - i * 0.8))
                chevron(cv, x, y, d, 16, self.col, a * min(1, (f - self.f0 + 1) / 3))


class Palm(Actor):
    def __init__(self, f0, f_lock, f_up):
        self.f0, self.fl, self.fu = f0, f_lock, f_up

    def alpha(self, f):
        if f < self.f0 or f > self.fu + 3:
            return 0
        if f < self.f0 + 3:
            return (f - self.f0 + 1) / 3
        return 1 if f <= self.fu else 1 - (f - self.fu) / 4

    def touching(self, f):
        return ("pad", "strip") if self.f0 <= f <= self.fu else ()

    def draw(self, cv, f, layer):
        a = self.alpha(f)
        if a <= 0:
            return
        if layer == "contact":
            box = (PAD[0] + 6, PAD[1] + 10, PAD[2] - 6, STRIP[3] - 2)
            cv.glow(PC[0], (box[1] + box[3]) / 2, 150, ACCENT, 0.35 * a)
            cv.rrect(box, 60, FINGER, 0.16 * a)
            cv.rrect(box, 60, FINGER, 0.45 * a, outline=True, width=2)
        elif layer == "over":
            cx, cy = PC[0], 122
            if f <= self.fu:
                p = (f - self.f0) / max(self.fl - self.f0, 1)
                done = (f - self.fl) / 5 if f >= self.fl else None
                hold_ring(cv, cx, cy, p, done, r=34)
            if f >= self.fl:
                s = ease_out((f - self.fl + 1) / 4)
                padlock(cv, cx, cy - 6, 1.0 * (0.6 + 0.4 * s), min(1.0, a))


class DragBox(Actor):
    """A small window dragged along by a stroke after frame f0."""

    def __init__(self, stroke, f0):
        self.s, self.f0 = stroke, f0

    def draw(self, cv, f, layer):
        if layer == "over" and self.f0 <= f <= self.s.fu:
            x, y = self.s.pos(f)
            a = min(1.0, (f - self.f0 + 1) / 3)
            box = (x + 12, y - 40, x + 52, y - 12)
            cv.rrect(box, 5, (0x2f, 0x2a, 0x35), a)
            cv.rrect(box, 5, WHITE, 0.85 * a, outline=True, width=2)
            cv.line([(box[0] + 2, box[1] + 8), (box[2] - 2, box[1] + 8)], 2, WHITE, 0.6 * a, round_caps=False)


# ---------------------------------------------------------------------------
# Air: the ring itself moving


class AirRing(Actor):
    """The ring moving through the air.  pos(f) gives the sprite's centre;
    taps are frames where it flicks down.  held: a finger rests on its
    trackpad (AirTouch), with the hold timer from frame 1."""

    SIZE = 150

    def __init__(self, pos, taps=(), held=False, alpha=None):
        self.posf, self.taps, self.held = pos, taps, held
        self.alphaf = alpha or (lambda f: 1.0)

    def dip(self, f):
        d = 0
        for tf in self.taps:
            d += {0: 10, 1: 20, 2: 9, 3: 2}.get(f - tf, 0)
        return d

    def at(self, f):
        x, y = self.posf(f)
        return x, y + self.dip(f)

    def draw(self, cv, f, layer):
        sprite, geo = _ring_sprite()
        s = self.SIZE
        a = self.alphaf(f)
        if a <= 0:
            return
        if layer == "trail":
            prev = [self.at(f - i) for i in range(0, 6)]
            moving = abs(prev[0][0] - prev[3][0]) > 6  # sideways moves; a tap's flick shows its ripple
            if moving:
                for i in (3, 2, 1):
                    x, y = prev[i]
                    cv.paint_image(sprite, (x - s / 2, y - s / 2), 0.16 * a / i)
                # Speed streaks behind the ring's trailing side.
                dx, dy = prev[0][0] - prev[3][0], prev[0][1] - prev[3][1]
                ln = math.hypot(dx, dy)
                ux, uy = dx / ln, dy / ln
                back = s * 0.46
                for off in (-22, 4, 30):
                    pts = [(p[0] - ux * back, p[1] - uy * back + off) for p in reversed(prev)]
                    trail(cv, pts, "pad", width=4.5, alpha=0.6 * a)
        elif layer == "ripple":
            for tf in self.taps:
                ph = (f - tf - 1) / 8
                if 0 <= ph < 1:
                    x, y = self.at(tf + 1)
                    by = y + 62
                    rx, ry = 20 + 70 * ease_out(ph), 5 + 14 * ease_out(ph)
                    with cv.shape(ACCENT, 0.9 * (1 - ph)) as d:
                        d.ellipse(cv.box((x - rx, by - ry, x + rx, by + ry)), outline=255,
                                  width=int((3.2 * (1 - ph) + 1.2) * cv.ss))
        elif layer == "contact":
            x, y = self.at(f)
            cv.paint_image(sprite, (x - s / 2, y - s / 2), a)
            if self.held:
                px, py = geo.face(112, 72)
                fx, fy = x - s / 2 + px, y - s / 2 + py
                finger(cv, fx, fy, a, "strip", scale=0.75)
        elif layer == "over" and self.held:
            x, y = self.at(f)
            px, py = geo.face(112, 72)
            fx, fy = x - s / 2 + px, y - s / 2 + py
            p = f / 7
            hold_ring(cv, fx, fy, p * a, (f - 7) / 5 if f >= 7 else None, r=16)


_sprite = None


def _ring_sprite():
    global _sprite
    if _sprite is None:
        _sprite = images.ring_sprite(AirRing.SIZE, SS, glow=True)
    return _sprite


# ---------------------------------------------------------------------------
# Rendering and writing


def render(n, actors, base="touch", air_label="AIR MOTION"):
    frames = []
    for f in range(n):
        if base == "touch":
            touched = set()
            for a in actors:
                touched.update(a.touching(f))
            img = touch_base("pad" in touched, "strip" in touched).copy()
        else:
            img = air_base(air_label).copy()
        cv = Canvas(W, H, ss=SS, mode="RGB")
        cv.img = img
        for layer in LAYERS:
            for a in actors:
                a.draw(cv, f, layer)
        frames.append(cv.result())
    return frames


def write_gif(path, frames, durations):
    """One palette for the whole file (with the exact background colour), no
    dithering, looping forever."""
    sample = Image.new("RGB", (W, H * ((len(frames) + 1) // 2)))
    for i, fr in enumerate(frames[::2]):
        sample.paste(fr, (0, i * H))
    pal = sample.quantize(colors=127, method=Image.Quantize.MEDIANCUT, dither=Image.Dither.NONE)
    colors = pal.getpalette()[: 127 * 3] + list(BG)
    colors += list(BG) * ((768 - len(colors)) // 3)
    palimg = Image.new("P", (1, 1))
    palimg.putpalette(colors)
    out = []
    bg = Image.new("RGB", (W, H), BG)
    for fr in frames:
        q = fr.quantize(palette=palimg, dither=Image.Dither.NONE)
        # Pillow's palette lookup is approximate; the background must be exact.
        r, g, b = ImageChops.difference(fr, bg).split()
        exact = ImageChops.lighter(ImageChops.lighter(r, g), b).point(lambda v: 255 if v == 0 else 0)
        q.paste(127, (0, 0, W, H), exact)
        out.append(q)
    out[0].save(path, save_all=True, append_images=out[1:], duration=durations, loop=0, optimize=False,
                disposal=1)


# ---------------------------------------------------------------------------
# The animations

def line_path(p0, p1):
    return lambda t: lerp2(p0, p1, t)


def taps_anim(pos, count, spacing=6, start=4, tail=10, zone=None):
    taps = [start + i * spacing for i in range(count)]
    actors = ([zone] if zone else []) + [Tap(pos, tf) for tf in taps] + [Counter(taps)]
    return taps[-1] + tail + 1, actors


SWIPE = {
    "Up": ((PC[0], 162), (PC[0], 56)),
    "Down": ((PC[0], 56), (PC[0], 162)),
    "Right": ((92, PC[1]), (218, PC[1])),
    "Left": ((218, PC[1]), (92, PC[1])),
}


def swipe_actors(direction, f0=3):
    p0, p1 = SWIPE[direction]
    # The direction arrow runs beside the finger's path.
    off = (46, 0) if p0[0] == p1[0] else (0, -46)
    a0 = (p0[0] + off[0] + (p1[0] - p0[0]) * 0.1, p0[1] + off[1] + (p1[1] - p0[1]) * 0.1)
    a1 = (p1[0] + off[0] - (p1[0] - p0[0]) * 0.1, p1[1] + off[1] - (p1[1] - p0[1]) * 0.1)
    return [Arrow(a0, a1), Stroke(line_path(p0, p1), f0, f0 + 2, f0 + 10, f0 + 11, trail_len=0.7)]


def strip_held(f0, f1, x=SC[0]):
    return Held((x, SC[1]), f0, f1, hold=7)


def curvy(t):
    # A relaxed S-shaped glide across the trackpad.
    x = lerp(88, 222, t)
    y = PC[1] + 44 * math.sin(t * 2 * math.pi * 1.0 + 0.6) * (0.55 + 0.45 * math.sin(t * math.pi))
    return (x, y)


def loop_path(t):
    a = t * 2 * math.pi
    return (PC[0] + 70 * math.sin(a), PC[1] + 46 * math.sin(2 * a) * 0.9)


def gestures():
    """name -> (frame count, actors, base, air label)."""
    g = {}
    # Trackpad taps
    for name, n in (("SingleTap", 1), ("DoubleTap", 2), ("TripleTap", 3)):
        g[f"GestureSolo{name}"] = taps_anim(PC, n)
    # Swipes on the trackpad
    for d in ("Up", "Down", "Right", "Left"):
        g[f"GestureSoloSwipe{d}"] = (24, swipe_actors(d) + [Label(f"SWIPE {d.upper()}")])
    g["GestureSoloTrackMove"] = (36, [Stroke(loop_path, 2, 3, 31, 32, trail_len=0.3, easing=lambda t: clamp01(t)),
                                      Label("MOVE")])
    move = Stroke(lambda t: lerp2((82, 150), (224, 64), t), 2, 3, 33, 34, trail_len=0.3,
                  easing=lambda t: clamp01(t) ** 1.6, trail_color_after=22)
    g["GestureSoloTrackpadMoveModHold"] = (40, [move, Held((112, SC[1]), 12, 34, hold=10)])
    bl, br = (92, 158), (218, 158)
    zbl = Zone((PAD[0] + 4, PAD[3] - 58, PAD[0] + 66, PAD[3] - 4), 20)
    zbr = Zone((PAD[2] - 66, PAD[3] - 58, PAD[2] - 4, PAD[3] - 4), 20)
    for name, pos, zone in (("GestureSoloLongHoldBottmLeft", bl, zbl), ("GestureSoloLongHoldBottomRight", br, zbr)):
        g[name] = (34, [zone, Stroke(lambda t, p=pos: p, 3, 3, 3, 27, trail_len=0, hold=(5, 21)),
                        Counter([], hold=(5, 21))])
    g["GestureCursorBLDoubleTaps"] = taps_anim(bl, 2, zone=zbl)
    g["GestureCursorBRDoubleTaps"] = taps_anim(br, 2, zone=zbr)
    edge = Zone((PAD[2] - 34, PAD[1] + 6, PAD[2] - 6, PAD[3] - 6), 12)
    ex = PAD[2] - 20

    def edge_path(t):
        return (ex, 62 + 92 * math.sin(t * math.pi))

    g["GestureCursorEdgeScroll"] = (38, [edge, Chevrons([(ex - 36, 60, "up"), (ex - 36, 158, "down")], 4, 32),
                                         Stroke(edge_path, 3, 4, 32, 33, trail_len=0.22,
                                                easing=lambda t: clamp01(t)), Label("EDGE SCROLL")])
    # Two fingers
    g["GestureDualTapTT"] = (22, [Tap((122, PC[1]), 4), Tap((188, PC[1]), 4), Label("TWO FINGERS")])
    g["GestureDualTap"] = (22, [Tap((PC[0], PC[1] + 10), 4), Tap(SC, 4), Label("TRACKPAD + MODSTRIP")])
    a0, a1 = (98, 56), (212, 162)
    m0, m1 = (138, 93), (172, 125)
    g["GestureDualPinchIn"] = (26, [Arrow(a0, lerp2(a0, m0, 0.8)), Arrow(a1, lerp2(a1, m1, 0.8)),
                                    Stroke(line_path(a0, m0), 3, 5, 14, 16), Stroke(line_path(a1, m1), 3, 5, 14, 16),
                                    Label("PINCH IN")])
    g["GestureDualPinchOut"] = (26, [Arrow(m0, a0), Arrow(m1, a1),
                                     Stroke(line_path(m0, a0), 3, 5, 14, 16), Stroke(line_path(m1, a1), 3, 5, 14, 16),
                                     Label("PINCH OUT")])
    g["GestureDualPalmLock"] = (38, [Palm(3, 23, 32), Counter([], hold=(3, 23))])
    # Modstrip held with the trackpad
    drag = Stroke(lambda t: lerp2((96, 150), (200, 70), t), 10, 12, 30, 32, trail_len=0.35)
    g["GestureModHoldTrackMove"] = (38, [strip_held(2, 32, 100), drag, DragBox(drag, 12)])
    g["GestureModHoldScroll"] = (40, [Held(SC, 3, 34, hold=16),
                                      Chevrons([(PC[0], 58, "up"), (PC[0], 160, "down"), (96, PC[1], "left"),
                                                (214, PC[1], "right")], 20, 34, ACCENT),
                                      Counter([], hold=(3, 19))])
    # Modstrip alone
    sl, sr = (92, SC[1]), (218, SC[1])
    g["GestureModOnlySwipeLeft"] = (24, [Arrow((200, SC[1]), (110, SC[1])),
                                         Stroke(line_path(sr, sl), 3, 5, 13, 14), Label("SWIPE LEFT")])
    g["GestureModOnlySwipeRight"] = (24, [Arrow((110, SC[1]), (200, SC[1])),
                                          Stroke(line_path(sl, sr), 3, 5, 13, 14), Label("SWIPE RIGHT")])
    g["GestureModOnlySwipeRightHold"] = (34, [Arrow((110, SC[1]), (200, SC[1])),
                                              Stroke(line_path(sl, sr), 3, 5, 12, 28, hold=(13, 25)),
                                              Counter([], hold=(13, 25))])
    g["GestureModOnlySwipeLeftHold"] = (34, [Arrow((200, SC[1]), (110, SC[1])),
                                             Stroke(line_path(sr, sl), 3, 5, 12, 28, hold=(13, 25)),
                                             Counter([], hold=(13, 25))])
    for count, name in enumerate(("Single", "Double", "Triple", "Quad", "Five", "Six", "Seven"), start=1):
        spacing = 5 if count <= 3 else 3
        taps = [3 + i * spacing for i in range(count)]
        hold0 = taps[-1] + spacing + 1
        actors = [Tap(SC, tf, big=0.8) for tf in taps]
        actors.append(Stroke(lambda t: SC, hold0, hold0, hold0, hold0 + 12, trail_len=0, hold=(hold0 + 1, hold0 + 11)))
        actors.append(Counter(taps, hold=(hold0 + 1, hold0 + 11)))
        g[f"GestureModOnly{name}Tap"] = (hold0 + 18, actors)
    # ModTouch: Modstrip held, then a trackpad gesture
    for d in ("Up", "Down", "Left", "Right"):
        g[f"GestureModtouchSwipe{d}"] = (30, [strip_held(2, 25)] + swipe_actors(d, f0=10))
    for name, n in (("SingleTap", 1), ("DoubleTap", 2), ("TripleTap", 3)):
        taps = [11 + 6 * i for i in range(n)]
        g[f"GestureModtouch{name}"] = (taps[-1] + 12, [strip_held(2, taps[-1] + 5)] + [Tap(PC, tf) for tf in taps]
                                       + [Counter(taps)])
    # Air
    cx, cy = W / 2, 118

    def sweep(x0, x1, f0, f1, n):
        def pos(f):
            return (lerp(x0, x1, ease((f - f0) / (f1 - f0))), cy - 10 * math.sin(math.pi * clamp01((f - f0) / (f1 - f0))))

        def alpha(f):
            if f > n - 4:
                return max(0.0, (n - 1 - f) / 3)
            return min(1.0, (f + 1) / 3)
        return pos, alpha

    for held, prefix, label in ((False, "GestureAir", "AIR MOTION"), (True, "GestureAirtouch", "HOLD TRACKPAD + AIR MOTION")):
        for d, (x0, x1) in (("Left", (214, 96)), ("Right", (96, 214))):
            pos, alpha = sweep(x0, x1, 6, 14, 26)
            g[f"{prefix}Swipe{d}"] = (26, [AirRing(pos, held=held, alpha=alpha),
                                            Label(f"SWIPE {d.upper()}")], "air", label)
        for name, taps in (("SingleTap", [8]), ("DoubleTap", [8, 14])):
            n = taps[-1] + 14
            g[f"{prefix}{name}"] = (n, [AirRing(lambda f: (cx, cy), taps=taps, held=held), Counter(taps)],
                                    "air", label)
    # Mode pages
    sys_actors = [Stroke(line_path(sl, sr), 2, 3, 9, 10), Stroke(line_path(sr, sl), 14, 15, 21, 22)]
    sys_actors += [Tap(SC, tf, big=0.8) for tf in (27, 30, 33)]
    g["ModeSystem"] = (40, sys_actors)
    g["ModeCursorStandard"] = (40, [Stroke(loop_path, 2, 3, 29, 30, trail_len=0.3, easing=lambda t: clamp01(t)),
                                    Tap(PC, 33)])
    touch = []
    for i, d in enumerate(("Up", "Right", "Down", "Left")):
        p0, p1 = SWIPE[d]
        f0 = 1 + i * 9
        touch.append(Stroke(line_path(p0, p1), f0, f0 + 1, f0 + 6, f0 + 7))
    g["ModeTouchStandard"] = (38, touch)
    mt = [Held(SC, 0, 39, hold=6)]
    for i, d in enumerate(("Up", "Right", "Down")):
        p0, p1 = SWIPE[d]
        f0 = 8 + i * 10
        mt.append(Stroke(line_path(p0, p1), f0, f0 + 1, f0 + 6, f0 + 7))
    g["ModeTouchModTouch"] = (40, mt)

    def mode_air(f):
        if f < 12:
            return (lerp(100, 210, ease(f / 11)), cy)
        if f < 24:
            return (lerp(210, 100, ease((f - 12) / 11)), cy)
        return (lerp(100, cx, ease((f - 24) / 6)), cy)

    g["ModeAirStandard"] = (40, [AirRing(mode_air, taps=[32])], "air", "AIR MOTION")
    g["ModeAirAirTouch"] = (40, [AirRing(mode_air, taps=[32], held=True)], "air", "HOLD TRACKPAD + AIR MOTION")
    # Normalise to (n, actors, base, label)
    out = {}
    for name, v in g.items():
        if len(v) == 2:
            v = (v[0], v[1], "touch", None)
        out[name] = v
    return out


def build(name, scene, path):
    n, actors, base, label = scene
    frames = render(n, actors, base, label or "AIR MOTION")
    durations = [FRAME_MS] * n
    durations[-1] = 360  # a short rest before the loop starts again
    write_gif(path, frames, durations)
    return n
