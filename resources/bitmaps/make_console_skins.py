#!/usr/bin/env python3
"""Draws the playback console's skins into this folder as "<id>.png": the
transport buttons (652-667, magenta RGB 255,0,255 is transparent), the bar
background and thumb with their masks (761-764; a mask is black where the
picture shows), the row check boxes (20814 on, 20815 off), the pop-up
list's bar (20817 background, 20819 thumb), the hand cursor (219, hot
spot at 6,1) and the karaoke view's balls (366 for a light background, 267
for a dark one; 32 x 32, magenta transparent) and the drum set dialog's
staff picture (129). Run it after changing a picture below."""
import math
import os
import struct
import zlib

MAGENTA = (255, 0, 255, 255)
CLEAR = (0, 0, 0, 0)


def write_png(name, pixels):
    height = len(pixels)
    width = len(pixels[0])
    raw = b"".join(b"\0" + b"".join(bytes(p) for p in row) for row in pixels)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    data += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), name + ".png"), "wb") as f:
        f.write(data)


def canvas(width, height, fill):
    return [[fill for _ in range(width)] for _ in range(height)]


def inside_polygon(x, y, points):
    hit = False
    j = len(points) - 1
    for i, (xi, yi) in enumerate(points):
        xj, yj = points[j]
        if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
            hit = not hit
        j = i
    return hit


def polygon(img, points, colour):
    for y, row in enumerate(img):
        for x in range(len(row)):
            if inside_polygon(x + 0.5, y + 0.5, points):
                row[x] = colour


def rect(img, x0, y0, x1, y1, colour):
    for y in range(max(y0, 0), min(y1, len(img))):
        for x in range(max(x0, 0), min(x1, len(img[0]))):
            img[y][x] = colour


def disc(img, cx, cy, r, colour):
    for y, row in enumerate(img):
        for x in range(len(row)):
            if (x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2 <= r * r:
                row[x] = colour


def shade(colour, amount):
    return tuple(max(0, min(255, c + amount)) for c in colour[:3]) + (255,)


W, H = 34, 26


def button_face(face, pressed):
    """A rounded key with a light upper and a dark lower edge."""
    img = canvas(W, H, MAGENTA)
    top = shade(face, -40 if pressed else 50)
    bottom = shade(face, 50 if pressed else -60)
    for y in range(1, H - 1):
        for x in range(1, W - 1):
            corner = (x in (1, W - 2)) and (y in (1, H - 2))
            if corner:
                continue
            if y == 1 or x == 1:
                img[y][x] = top
            elif y == H - 2 or x == W - 2:
                img[y][x] = bottom
            else:
                img[y][x] = shade(face, int(18 - 36 * y / H))
    return img


def symbol_offset(pressed):
    return 1 if pressed else 0


def rewind(img, colour, d):
    polygon(img, [(17 + d, 7 + d), (17 + d, 19 + d), (8 + d, 13 + d)], colour)
    polygon(img, [(26 + d, 7 + d), (26 + d, 19 + d), (17 + d, 13 + d)], colour)


def stop(img, colour, d):
    rect(img, 12 + d, 8 + d, 22 + d, 18 + d, colour)


def play(img, colour, d):
    polygon(img, [(12 + d, 6 + d), (12 + d, 20 + d), (24 + d, 13 + d)], colour)


def record(img, colour, d):
    disc(img, 17 + d, 13 + d, 6, colour)


GREY = (200, 200, 196, 255)
HOVER = (222, 226, 234, 255)
DARK = (60, 60, 60, 255)
DIM = (150, 150, 150, 255)
GREEN = (20, 160, 40, 255)
RED = (210, 30, 30, 255)
PALE_RED = (150, 90, 90, 255)

BUTTONS = {
    # id: (symbol, face, symbol colour, pressed)
    652: (play, GREY, GREEN, True),      # pressed / playing
    653: (play, GREY, DARK, False),      # normal
    654: (play, GREY, DIM, False),       # disabled
    655: (play, HOVER, GREEN, False),    # hover / paused
    656: (record, GREY, RED, True),      # pressed / armed
    657: (record, GREY, PALE_RED, False),
    658: (record, GREY, DIM, False),     # disabled
    659: (record, HOVER, RED, False),    # hover
    660: (rewind, GREY, DARK, True),     # pressed
    661: (rewind, GREY, DARK, False),
    662: (rewind, GREY, DIM, False),     # disabled
    663: (rewind, HOVER, DARK, False),   # hover
    664: (stop, GREY, DARK, True),       # pressed
    665: (stop, GREY, DARK, False),      # normal while playing
    666: (stop, GREY, DIM, False),       # idle: nothing to stop
    667: (stop, HOVER, DARK, False),     # hover
}

for rid, (draw, face, colour, pressed) in BUTTONS.items():
    img = button_face(face, pressed)
    draw(img, colour, symbol_offset(pressed))
    write_png(str(rid), img)


def mask_of(img):
    return [[(0, 0, 0, 255) if p[3] else (255, 255, 255, 255) for p in row] for row in img]


# The bar: a groove over a light ground, and a raised thumb.
BAR_W, BAR_H = 100, 14
bar = canvas(BAR_W, BAR_H, CLEAR)
rect(bar, 2, 5, BAR_W - 2, 9, (110, 110, 110, 255))
rect(bar, 3, 6, BAR_W - 3, 8, (40, 40, 40, 255))
write_png("761", bar)
write_png("762", mask_of(bar))

THUMB_W = 10
thumb = canvas(THUMB_W, BAR_H, CLEAR)
rect(thumb, 1, 0, THUMB_W - 1, BAR_H, (90, 90, 100, 255))
rect(thumb, 2, 1, THUMB_W - 2, BAR_H - 1, (215, 215, 225, 255))
rect(thumb, 4, 3, THUMB_W - 4, BAR_H - 3, (120, 120, 135, 255))
write_png("763", thumb)
write_png("764", mask_of(thumb))

# Row check boxes: a dark lamp off, a lit lamp on.
for rid, lamp in ((20815, (70, 70, 70, 255)), (20814, (250, 200, 40, 255))):
    img = canvas(14, 14, CLEAR)
    rect(img, 0, 0, 14, 14, (90, 90, 90, 255))
    rect(img, 1, 1, 13, 13, (235, 235, 235, 255))
    rect(img, 3, 3, 11, 11, lamp)
    write_png(str(rid), img)

# The pop-up list's vertical bar.
vbar = canvas(11, 100, (225, 225, 225, 255))
rect(vbar, 4, 2, 7, 98, (120, 120, 120, 255))
write_png("20817", vbar)
vthumb = canvas(11, 14, CLEAR)
rect(vthumb, 0, 0, 11, 14, (90, 90, 100, 255))
rect(vthumb, 1, 1, 10, 13, (205, 205, 215, 255))
write_png("20819", vthumb)

# The hand cursor: a pointing hand in black outline, white inside.
hand = canvas(20, 22, CLEAR)
outline = [(5, 0), (8, 0), (8, 7), (17, 8), (18, 10), (18, 16), (15, 21), (7, 21), (1, 13),
           (1, 10), (3, 10), (5, 12)]
polygon(hand, outline, (0, 0, 0, 255))
inner = [(6, 1), (7, 1), (7, 8), (16.5, 9), (17, 10.5), (17, 16), (14.5, 20), (7.5, 20),
         (2, 13), (2, 11), (3, 11), (6, 14)]
polygon(hand, inner, (255, 255, 255, 255))
write_png("219", hand)

# The karaoke balls: shaded discs on magenta.
for rid, base in ((366, (200, 30, 60)), (267, (255, 230, 90))):
    img = canvas(32, 32, MAGENTA)
    for y in range(32):
        for x in range(32):
            d = math.hypot(x + 0.5 - 16, y + 0.5 - 16)
            if d <= 13:
                light = max(0.0, 1.0 - math.hypot(x + 0.5 - 12, y + 0.5 - 11) / 16)
                img[y][x] = tuple(min(255, int(c + (255 - c) * light * 0.8)) for c in base) + (255,)
    write_png(str(rid), img)

# The drum set dialog's staff (129, 135 x 376): 25 positions 15 pixels
# apart from the bottom up, lines on the even ones. The five staff lines
# (positions 8 to 16) run across with the percussion clef at their left;
# the positions below and above get ledger lines right of the clef.
STAFF_W, STAFF_H, STEP = 135, 376, 15
staff = canvas(STAFF_W, STAFF_H, (255, 255, 255, 255))
BLACK = (0, 0, 0, 255)


def position_y(position):
    return STAFF_H - position * STEP - 8


for position in range(0, 25, 2):
    y = position_y(position)
    if 8 <= position <= 16:
        rect(staff, 6, y, STAFF_W - 6, y + 2, BLACK)
    else:
        rect(staff, 52, y, STAFF_W - 12, y + 1, (96, 96, 96, 255))
for x in (16, 26):
    rect(staff, x, position_y(14), x + 5, position_y(10) + 2, BLACK)
write_png("129", staff)
