"""The still images embedded under :/Resources/ (all RGBA PNG)."""

import math

from PIL import Image, ImageDraw

from draw import ACCENT, BG, GOLD, TEXT, WHITE, Canvas, blurred, clamp01, mix

# ---------------------------------------------------------------------------
# The ring, seen from the front and above: band, sensor module on top of it
# with the trackpad and, along the front edge, the Modstrip.
# World units: x right, y up, z away from the viewer along the finger.


class RingGeometry:
    TILT = math.radians(52)  # how far the view looks down onto the ring
    RO, RI, DEPTH = 150.0, 121.0, 84.0  # band radii and width along the finger
    MW, MZF, MZB, MTOP, MR = 224.0, -4.0, 168.0, 182.0, 26.0  # module: width, front z, back z, top y, corner radius
    # Top-face layout in face coordinates (u across, v from the back edge).
    PAD = (22.0, 18.0, 202.0, 126.0)
    STRIP = (30.0, 140.0, 194.0, 158.0)

    def __init__(self, scale, cx, cy):
        self.k, self.cx, self.cy = scale, cx, cy
        self.c, self.s = math.cos(self.TILT), math.sin(self.TILT)

    def p(self, x, y, z):
        """World point -> canvas point (output pixels)."""
        return (self.cx + x * self.k, self.cy - (y * self.c + z * self.s) * self.k)

    def face(self, u, v):
        """Top-face point (u across from the left edge, v from the back edge)."""
        return self.p(u - self.MW / 2, self.MTOP, self.MZB - v)

    def face_scale(self):
        """Horizontal and vertical scale of the top face in output pixels per unit."""
        return self.k, self.k * self.s


def _shade_band(intensity, lo, hi):
    return mix(lo, hi, clamp01(intensity) ** 1.3)


def draw_ring(cv, geo, face_extra=None, glow=True):
    """Draws the ring on canvas `cv` with geometry `geo`.

    face_extra(canvas_face, face_to_px) may add marks on the top face before
    it is laid into perspective (not used by the still image)."""
    g = geo
    light = (-0.45, 0.89)
    ro, ri, dep = g.RO, g.RI, g.DEPTH
    steps = 180

    # Soft glow under and behind the ring.
    if glow:
        m = cv.mask()
        d = ImageDraw.Draw(m)
        bx, by = g.p(0, -ro, dep * 0.5)
        d.ellipse(cv.box((bx - ro * 1.05 * g.k, by - 10 * g.k, bx + ro * 1.05 * g.k, by + 26 * g.k)), fill=150)
        cv.paint(ACCENT, blurred(m, 18 * cv.ss * g.k), 0.55)

    # Outer surface of the band, upper half (the rest faces away).
    for i in range(steps):
        a0 = math.pi * i / steps
        a1 = math.pi * (i + 1) / steps
        am = (a0 + a1) / 2
        inten = math.cos(am) * light[0] + math.sin(am) * light[1]
        col = _shade_band(inten, (0x16, 0x13, 0x19), (0x7a, 0x6c, 0x84))
        quad = [g.p(ro * math.cos(a0), ro * math.sin(a0), 0), g.p(ro * math.cos(a1), ro * math.sin(a1), 0),
                g.p(ro * math.cos(a1), ro * math.sin(a1), dep), g.p(ro * math.cos(a0), ro * math.sin(a0), dep)]
        cv.polygon(quad, col)

    # Inner surface, lower half, seen through the opening.
    for i in range(steps):
        a0 = math.pi + math.pi * i / steps
        a1 = math.pi + math.pi * (i + 1) / steps
        am = (a0 + a1) / 2
        inten = -math.cos(am) * light[0] - math.sin(am) * light[1]
        col = _shade_band(inten * 0.8, (0x12, 0x10, 0x15), (0x5e, 0x4c, 0x6a))
        quad = [g.p(ri * math.cos(a0), ri * math.sin(a0), 0), g.p(ri * math.cos(a1), ri * math.sin(a1), 0),
                g.p(ri * math.cos(a1), ri * math.sin(a1), dep), g.p(ri * math.cos(a0), ri * math.sin(a0), dep)]
        cv.polygon(quad, col)

    # Front face of the band: an annulus with a gold inlay.
    def ellipse_pts(r, n=240):
        return [g.p(r * math.cos(2 * math.pi * i / n), r * math.sin(2 * math.pi * i / n), 0) for i in range(n)]

    m = cv.mask()
    d = ImageDraw.Draw(m)
    d.polygon(cv.pts(ellipse_pts(ro)), fill=255)
    d.polygon(cv.pts(ellipse_pts(ri)), fill=0)
    top = g.p(0, ro, 0)[1]
    bottom = g.p(0, -ro, 0)[1]
    _paint_gradient(cv, m, (0x55, 0x4b, 0x5f), (0x1b, 0x18, 0x1f), top, bottom)
    # Highlight along the upper-left rim.
    hl = cv.mask()
    hd = ImageDraw.Draw(hl)
    hd.line(cv.pts([g.p((ro - 3) * math.cos(a), (ro - 3) * math.sin(a), 0)
                    for a in [math.radians(x) for x in range(95, 235, 2)]]),
            fill=255, width=int(3 * g.k * cv.ss), joint="curve")
    cv.paint((0xb8, 0xa8, 0xc4), blurred(hl, 1.5 * cv.ss * g.k), 0.55)
    # Gold inlay.
    cv.line(ellipse_pts((ro + ri) / 2, 360) + [ellipse_pts((ro + ri) / 2, 360)[0]], 3.2 * g.k, GOLD, 0.95,
            round_caps=False)

    # Module front face: from the top face's front outline down to the band.
    half, r = g.MW / 2, g.MR

    def zfront(x):
        ax = abs(x)
        if ax <= half - r:
            return g.MZF
        return g.MZF + r - math.sqrt(max(r * r - (ax - (half - r)) ** 2, 0))

    xs = [-half + g.MW * i / 200 for i in range(201)]
    top_pts = [g.p(x, g.MTOP, zfront(x)) for x in xs]
    bot_pts = [g.p(x, math.sqrt(max(ro * ro - x * x, 0)) - 1, zfront(x)) for x in reversed(xs)]
    m = cv.mask()
    ImageDraw.Draw(m).polygon(cv.pts(top_pts + bot_pts), fill=255)
    _paint_hgradient(cv, m, g, half)
    # Seam between module and band: a thin gold line.
    cv.line([g.p(x, math.sqrt(max(ro * ro - x * x, 0)) - 1, zfront(x)) for x in xs], 1.6 * g.k, GOLD, 0.55)
    # Top edge highlight of the front face.
    cv.line(top_pts, 2.2 * g.k, (0x9a, 0x8c, 0xa6), 0.6)

    # Top face: drawn flat, then laid back into the view.
    face = _top_face(g, cv.ss, face_extra)
    fx, fy = g.face(0, 0)
    fw = face.size[0]
    fh = int(round(face.size[1] * g.s))
    face = face.resize((fw, fh), Image.LANCZOS)
    cv.paint_image(face, (fx, fy))


def _paint_gradient(cv, mask, top_col, bottom_col, top, bottom):
    """Paints a vertical gradient from `top` to `bottom` (output px) through mask."""
    h = cv.img.size[1]
    col = Image.new("RGB", (1, h))
    for y in range(h):
        t = clamp01((y / cv.ss - top) / max(bottom - top, 1))
        col.putpixel((0, y), mix(top_col, bottom_col, t))
    grad = col.resize(cv.img.size)
    _paint_image_through(cv, grad, mask)


def _paint_hgradient(cv, mask, g, half):
    w = cv.img.size[0]
    row = Image.new("RGB", (w, 1))
    for x in range(w):
        u = (x / cv.ss - g.cx) / (half * g.k)
        t = clamp01(abs(u))
        base = mix((0x3a, 0x33, 0x42), (0x18, 0x15, 0x1b), t ** 2.5)
        if u < 0:
            base = mix(base, (0x4a, 0x42, 0x52), 0.25 * (1 - t))
        row.putpixel((x, 0), base)
    _paint_image_through(cv, row.resize(cv.img.size), mask)


def _paint_image_through(cv, rgb, mask):
    if cv.mode == "RGB":
        cv.img.paste(rgb, (0, 0), mask)
    else:
        layer = rgb.convert("RGBA")
        layer.putalpha(mask)
        cv.img = Image.alpha_composite(cv.img, layer)


def _top_face(g, ss, extra=None):
    """The module's top face, flat, at the canvas's supersampled scale."""
    k = g.k
    w, h = g.MW, g.MZB - g.MZF
    fc = Canvas(int(math.ceil(w * k)) + 1, int(math.ceil(h * k)) + 1, ss=ss, mode="RGBA")
    sc = lambda b: (b[0] * k, b[1] * k, b[2] * k, b[3] * k)  # noqa: E731
    m = fc.mask()
    ImageDraw.Draw(m).rounded_rectangle(fc.box(sc((0, 0, w, h))), radius=g.MR * k * ss, fill=255)
    _paint_gradient(fc, m, (0x35, 0x2e, 0x3b), (0x22, 0x1e, 0x26), 0, h * k)
    fc.rrect(sc((1.5, 1.5, w - 1.5, h - 1.5)), (g.MR - 1.5) * k, (0x8e, 0x80, 0x9a), 0.55, outline=True,
             width=2.2 * k)

    # Trackpad: dark glass with an accent rim and a faint grid.
    pad = sc(g.PAD)
    m = fc.mask()
    ImageDraw.Draw(m).rounded_rectangle(fc.box(pad), radius=18 * k * ss, fill=255)
    _paint_gradient(fc, m, (0x3b, 0x1f, 0x4c), (0x1e, 0x15, 0x26), pad[1], pad[3])
    with fc.shape(WHITE, 0.10) as d:
        for iy in range(1, 6):
            for ix in range(1, 10):
                x = pad[0] + (pad[2] - pad[0]) * ix / 10
                y = pad[1] + (pad[3] - pad[1]) * iy / 6
                rr = 1.6 * k
                d.ellipse(fc.box((x - rr, y - rr, x + rr, y + rr)), fill=255)
    # A soft sheen across the glass.
    sheen = fc.mask()
    ImageDraw.Draw(sheen).polygon(fc.pts([(pad[0], pad[1]), (pad[0] + 90 * k, pad[1]),
                                          (pad[0] + 40 * k, pad[3]), (pad[0], pad[3])]), fill=255)
    sheen = Image.composite(sheen, Image.new("L", sheen.size, 0), m)
    fc.paint(WHITE, sheen, 0.06)
    fc.rrect(pad, 18 * k, ACCENT, 0.95, outline=True, width=3.2 * k)
    fc.rrect((pad[0] - 3 * k, pad[1] - 3 * k, pad[2] + 3 * k, pad[3] + 3 * k), 21 * k, ACCENT, 0.25, outline=True,
             width=3 * k)

    # Modstrip: a gold-rimmed touch strip along the front edge.
    st = sc(g.STRIP)
    rr = (st[3] - st[1]) / 2
    fc.rrect(st, rr, (0x2e, 0x27, 0x1a))
    fc.rrect((st[0] + 6 * k, st[1] + 5 * k, st[2] - 6 * k, st[3] - 5 * k), rr - 5 * k, GOLD, 0.22)
    fc.rrect(st, rr, GOLD, 1.0, outline=True, width=2.8 * k)

    if extra:
        extra(fc, k)
    return fc.img


def device_png(size=500):
    k = size / 500 * 1.24
    geo = RingGeometry(k, size / 2, size / 2 + 80 * k)
    cv = Canvas(size, size, ss=4, mode="RGBA")
    draw_ring(cv, geo)
    return cv.result()


def ring_sprite(size, ss, face_extra=None, glow=True):
    """The ring drawn into a size x size RGBA image at ss-times scale
    (for the animations).  Returns the image and its geometry."""
    k = size / 500 * 1.24
    geo = RingGeometry(k, size / 2, size / 2 + 80 * k)
    cv = Canvas(size, size, ss=ss, mode="RGBA")
    draw_ring(cv, geo, face_extra, glow)
    return cv.img, geo


# ---------------------------------------------------------------------------
# The flat ring mark (wordmark and small uses).

def ring_mark(cv, cx, cy, r, width):
    """A flat ring with its module: accent band, gold Modstrip."""
    cv.ring(cx, cy, r, width, ACCENT)
    mw, mh = r * 1.25, r * 0.62
    top = cy - r - mh * 0.55
    cv.rrect((cx - mw / 2, top, cx + mw / 2, top + mh), mh * 0.28, BG)
    cv.rrect((cx - mw / 2, top, cx + mw / 2, top + mh), mh * 0.28, WHITE, outline=True, width=width * 0.55)
    cv.rrect((cx - mw * 0.3, top + mh * 0.58, cx + mw * 0.3, top + mh * 0.8), mh * 0.11, GOLD)


APP_ICON_SIZES = (16, 24, 32, 48, 64, 128, 256)


def app_png(size=512):
    cv = Canvas(size, size, ss=4, mode="RGBA")
    inset = size * 0.06
    box = (inset, inset, size - inset, size - inset)
    m = cv.mask()
    ImageDraw.Draw(m).rounded_rectangle(cv.box(box), radius=size * 0.2 * cv.ss, fill=255)
    _paint_gradient(cv, m, (0x2a, 0x22, 0x30), (0x14, 0x12, 0x15), box[1], box[3])
    # An accent halo behind the ring, kept inside the tile.
    halo = cv.mask()
    ImageDraw.Draw(halo).ellipse(cv.box((size * 0.2, size * 0.28, size * 0.8, size * 0.88)), fill=200)
    halo = blurred(halo, size * 0.08 * cv.ss)
    halo = Image.composite(halo, Image.new("L", halo.size, 0), m)
    cv.paint(ACCENT, halo, 0.45)
    cv.rrect(box, size * 0.2, ACCENT, 0.9, outline=True, width=size * 0.014)
    ring, _ = ring_sprite(int(size * 0.86), cv.ss, glow=False)
    cv.paint_image(ring, (size * 0.07, size * 0.07))
    return cv.result()


def varek_png():
    w, h = 190, 43
    cv = Canvas(w, h, ss=8, mode="RGBA")
    ring_mark(cv, 21, 25.5, 12, 4.2)
    cv.text((44, h / 2 + 1.5), "VAREK", 27, WHITE, anchor="lm", weight="Roboto-Bold.ttf", spacing=5.2)
    # A gold underline under the last letters ties it to the Modstrip.
    return cv.result()


# ---------------------------------------------------------------------------
# Icons (white / light strokes on transparency).

ICON = (0xEE, 0xE8, 0xF1)


def global_png(size=512):
    cv = Canvas(size, size, ss=2, mode="RGBA")
    c, r, wdt = size / 2, size * 0.40, size * 0.055
    cv.ring(c, c, r, wdt, ICON)
    for f in (0.45,):
        with cv.shape(ICON) as d:
            d.ellipse(cv.box((c - r * f, c - r, c + r * f, c + r)), outline=255, width=int(wdt * cv.ss))
    cv.line([(c, c - r * 0.9), (c, c + r * 0.9)], wdt, ICON)
    cv.line([(c - r * 0.9, c), (c + r * 0.9, c)], wdt, ICON)
    for dy in (-0.5, 0.5):
        y = c + r * dy
        hw = r * math.sqrt(1 - dy * dy)
        cv.line([(c - hw * 0.86, y), (c + hw * 0.86, y)], wdt * 0.9, ICON)
    return cv.result()


def edit_png(size=800):
    cv = Canvas(size, size, ss=2, mode="RGBA")
    u = size / 100
    ang = math.radians(-45)
    ca, sa = math.cos(ang), math.sin(ang)

    def rot(x, y):  # pencil drawn along +x, then turned 45 degrees up
        return (50 * u + (x * ca - y * sa) * u, 50 * u + (x * sa + y * ca) * u)

    body = [rot(-22, -9), rot(30, -9), rot(30, 9), rot(-22, 9)]
    cv.polygon(body, ICON)
    cv.polygon([rot(32, -9), rot(40, -9), rot(40, 9), rot(32, 9)], ICON)  # eraser cap
    cv.polygon([rot(-24, -9), rot(-40, 0), rot(-24, 9)], ICON)  # tip
    cv.polygon([rot(-33.5, -3.6), rot(-40, 0), rot(-33.5, 3.6)], ACCENT)  # lead
    cv.line([rot(-22, -3), rot(30, -3)], 1.2 * u, (0x18, 0x16, 0x18), 0.35)
    cv.line([(14 * u, 88 * u), (86 * u, 88 * u)], 6 * u, ICON)
    return cv.result()


def refresh_png(size=800):
    cv = Canvas(size, size, ss=2, mode="RGBA")
    c, r, wdt = size / 2, size * 0.32, size * 0.085
    cv.arc(c, c, r + wdt / 2, 40, 300, wdt, ICON)
    # Arrow head at the end of the arc, pointing on clockwise.
    a = math.radians(300)
    px, py = c + r * math.sin(a), c - r * math.cos(a)
    tangent = (math.cos(a), math.sin(a))
    normal = (math.sin(a), -math.cos(a))
    hs = size * 0.14
    tip = (px + tangent[0] * hs * 1.1, py + tangent[1] * hs * 1.1)
    b1 = (px + normal[0] * hs - tangent[0] * hs * 0.1, py + normal[1] * hs - tangent[1] * hs * 0.1)
    b2 = (px - normal[0] * hs - tangent[0] * hs * 0.1, py - normal[1] * hs - tangent[1] * hs * 0.1)
    cv.polygon([tip, b1, b2], ICON)
    return cv.result()


def settings_png(w=46, h=48):
    cv = Canvas(w, h, ss=16, mode="RGBA")
    cx, cy = w / 2, h / 2
    ro, rt, teeth = 19.5, 14.5, 8
    pts = []
    for i in range(teeth * 4):
        a = 2 * math.pi * i / (teeth * 4) - math.pi / 2
        rr = ro if i % 4 in (0, 1) else rt
        aa = a + (math.pi / (teeth * 4)) * (0.45 if i % 4 == 1 else -0.45 if i % 4 == 0 else 0)
        pts.append((cx + rr * math.cos(aa), cy + rr * math.sin(aa)))
    m = cv.mask()
    d = ImageDraw.Draw(m)
    d.polygon(cv.pts(pts), fill=255)
    d.ellipse(cv.box((cx - 15.5, cy - 15.5, cx + 15.5, cy + 15.5)), fill=255)
    d.ellipse(cv.box((cx - 6.5, cy - 6.5, cx + 6.5, cy + 6.5)), fill=0)
    cv.paint(ICON, m)
    return cv.result()


def trash_png(size=25):
    cv = Canvas(size, size, ss=16, mode="RGBA")
    col = (0xE6, 0xE0, 0xE9)
    cv.rrect((9.5, 2.2, 15.5, 5.5), 1.2, col, outline=True, width=1.6)  # handle
    cv.rrect((3.5, 4.8, 21.5, 7.2), 1.1, col)  # lid
    m = cv.mask()
    d = ImageDraw.Draw(m)
    d.polygon(cv.pts([(5.5, 8.3), (19.5, 8.3), (18.2, 22.5), (6.8, 22.5)]), fill=255)
    for x in (9.4, 12.5, 15.6):
        d.line(cv.pts([(x, 11.0), (x, 19.8)]), fill=0, width=int(1.5 * cv.ss))
    cv.paint(col, m)
    return cv.result()


def arrow_png(up, w=30, h=31):
    cv = Canvas(w, h, ss=16, mode="RGBA")
    cy = h / 2
    dy = 5.5
    pts = [(6.5, cy + dy), (15, cy - dy), (23.5, cy + dy)] if up else [(6.5, cy - dy), (15, cy + dy), (23.5, cy - dy)]
    cv.line(pts, 4.0, WHITE)
    return cv.result()


def toggle_png(checked, enabled, w=216, h=119):
    cv = Canvas(w, h, ss=4, mode="RGBA")
    m = 6
    track = (m, m, w - m, h - m)
    r = (h - 2 * m) / 2
    if enabled:
        tcol = ACCENT if checked else (0x5e, 0x59, 0x62)
        kcol = WHITE
    else:
        tcol = mix(ACCENT, BG, 0.62) if checked else (0x38, 0x35, 0x3a)
        kcol = (0x9a, 0x94, 0x9e) if not checked else (0xb4, 0xae, 0xb8)
    cv.rrect(track, r, tcol)
    if enabled and checked:
        cv.rrect(track, r, WHITE, 0.12, outline=True, width=3)
    kr = r - 9
    kx = (w - m - r) if checked else (m + r)
    ky = h / 2
    # Knob shadow, then knob.
    sh = cv.mask()
    ImageDraw.Draw(sh).ellipse(cv.box((kx - kr, ky - kr + 4, kx + kr, ky + kr + 4)), fill=255)
    cv.paint((0, 0, 0), blurred(sh, 5 * cv.ss), 0.45 if enabled else 0.25)
    cv.circle(kx, ky, kr, kcol)
    return cv.result()


def radio_png(checked, enabled, size=124):
    cv = Canvas(size, size, ss=4, mode="RGBA")
    c = size / 2
    ro, wdt = size / 2 - 5, 10
    if enabled:
        ring = ACCENT if checked else TEXT
        dot = ACCENT
        fill = (0x1f, 0x1c, 0x21)
    else:
        ring = mix(ACCENT, BG, 0.6) if checked else (0x5a, 0x55, 0x5e)
        dot = mix(ACCENT, BG, 0.6)
        fill = (0x22, 0x20, 0x23)
    cv.circle(c, c, ro, fill)
    cv.ring(c, c, ro, wdt, ring)
    if checked:
        cv.circle(c, c, ro * 0.48, dot)
        if enabled:
            cv.circle(c - ro * 0.14, c - ro * 0.14, ro * 0.16, WHITE, 0.25)
    return cv.result()


def shown_small(img, size):
    return img.resize((size, size), Image.Resampling.LANCZOS)


def all_images():
    """name -> (image, expected size)."""
    app = app_png()
    out = {
        "app.png": app,
        "varek.png": varek_png(),
        # Drawn at the size the main window shows it (310 pixels): it is
        # decoded at start, once for the logo and once as its border image.
        "device.png": device_png(310),
        # Drawn large and stored at four times the size they are shown at
        # (16 and 24 pixels): the program holds each as decoded, so the
        # large drawing would cost megabytes for a small button.
        "global.png": shown_small(global_png(), 64),
        "edit.png": shown_small(edit_png(), 96),
        "refresh.png": shown_small(refresh_png(), 96),
        "settings.png": settings_png(),
        "trash.png": trash_png(),
        "up-arrow.png": arrow_png(True),
        "down-arrow.png": arrow_png(False),
    }
    # The window icon at the sizes window managers and task bars ask for,
    # so that the program never scales the large image at start.
    for size in APP_ICON_SIZES:
        out[f"app-{size}.png"] = app.resize((size, size), Image.Resampling.LANCZOS)
    for checked, cname in ((False, "normal"), (True, "selected")):
        for enabled, suffix in ((True, ""), (False, "-disabled")):
            out[f"checkbox-{cname}{suffix}.png"] = toggle_png(checked, enabled)
            out[f"radio-{cname}{suffix}.png"] = radio_png(checked, enabled)
    return out
