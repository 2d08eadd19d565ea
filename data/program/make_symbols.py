#!/usr/bin/env python3
"""Makes the waypoint symbol pictures of the map: one square cell per point type (0 to 18, left
to right), 16 and 32 pixels, white the transparent colour. Hard edges only, so no fringe of
near-white pixels shows on the chart. Run from this folder; the pictures are committed."""
import math
import struct

def bmp(path, width, rows):
    # rows: top to bottom, each a list of (r, g, b) of `width` pixels (24-bit BMP)
    pad = (4 - (width * 3) % 4) % 4
    data = b''
    for row in reversed(rows):
        data += b''.join(struct.pack('BBB', b, g, r) for (r, g, b) in row) + b'\0' * pad
    header = struct.pack('<2sIHHI', b'BM', 54 + len(data), 0, 0, 54)
    info = struct.pack('<IiiHHIIiiII', 40, width, len(rows), 1, 24, 0, len(data), 2835, 2835, 0, 0)
    with open(path, 'wb') as f:
        f.write(header + info + data)

WHITE = (255, 255, 255)
BLUE = (0, 60, 200)
DARK_BLUE = (0, 30, 120)
RED = (200, 0, 0)
MAGENTA = (200, 0, 200)
PURPLE = (110, 40, 170)
GREEN = (0, 140, 40)
BLACK = (0, 0, 0)
GREY = (90, 90, 90)
BROWN = (150, 60, 0)
LIGHT = (235, 235, 235)  # not white: white is transparent

def ring(r0, r1):
    return lambda x, y: r0 <= math.hypot(x, y) <= r1

def disc(r):
    return lambda x, y: math.hypot(x, y) <= r

def box(x0, y0, x1, y1):
    return lambda x, y: x0 <= x <= x1 and y0 <= y <= y1

def bar(angle, half_length, half_width):
    c, s = math.cos(math.radians(angle)), math.sin(math.radians(angle))
    return lambda x, y: abs(x * c + y * s) <= half_length and abs(-x * s + y * c) <= half_width

def polygon(points):
    def inside(x, y):
        n, hit = len(points), False
        for i in range(n):
            (x0, y0), (x1, y1) = points[i], points[(i + 1) % n]
            if (y0 > y) != (y1 > y) and x < (x1 - x0) * (y - y0) / (y1 - y0) + x0:
                hit = not hit
        return hit
    return inside

def outline(points, width):
    # Points near any edge of the closed polygon.
    def near(x, y):
        for i in range(len(points)):
            (x0, y0), (x1, y1) = points[i], points[(i + 1) % len(points)]
            dx, dy = x1 - x0, y1 - y0
            t = max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / (dx * dx + dy * dy)))
            if math.hypot(x - x0 - t * dx, y - y0 - t * dy) <= width:
                return True
        return False
    return near

def hexagon(r):
    return [(r * math.cos(math.radians(a)), r * math.sin(math.radians(a))) for a in range(0, 360, 60)]

TRIANGLE = [(0.0, -0.42), (0.38, 0.3), (-0.38, 0.3)]
DIAMOND = [(0.0, -0.4), (0.4, 0.0), (0.0, 0.4), (-0.4, 0.0)]

def airfield(colour, filled=False):
    if filled:
        return [(disc(0.42), colour), (bar(45, 0.3, 0.07), LIGHT)]
    return [(ring(0.26, 0.4), colour), (bar(45, 0.46, 0.075), colour)]

# Layers per type: (inside(x, y) with x, y in -0.5..0.5, colour), later layers on top.
SYMBOLS = {
    0: [(polygon(DIAMOND), MAGENTA), (disc(0.1), LIGHT)],
    3: airfield(BLUE),
    4: [(outline(hexagon(0.4), 0.06), BLUE), (disc(0.09), BLUE)],
    5: [(lambda x, y: ring(0.3, 0.42)(x, y) and int((math.atan2(y, x) + math.pi) / (math.pi / 6)) % 2 == 0, BROWN),
        (disc(0.14), BROWN)],
    6: [(polygon(TRIANGLE), DARK_BLUE)],
    7: [(polygon(TRIANGLE), RED)],
    8: [(outline(TRIANGLE, 0.06), BLACK)],
    9: airfield(BLUE, filled=True),
    10: [(ring(0.22, 0.34), PURPLE), (bar(45, 0.44, 0.07), PURPLE)],
    11: airfield(RED),
    12: [(ring(0.32, 0.44), BLUE), (box(-0.2, -0.22, -0.1, 0.22), BLUE), (box(0.1, -0.22, 0.2, 0.22), BLUE),
         (box(-0.2, -0.05, 0.2, 0.05), BLUE)],
    13: [(ring(0.28, 0.4), GREEN), (bar(0, 0.48, 0.06), GREEN), (disc(0.1), GREEN)],
    14: [(outline([(-0.42, -0.42), (0.42, -0.42), (0.42, 0.42), (-0.42, 0.42)], 0.05), BLUE),
         (outline(hexagon(0.3), 0.06), BLUE), (disc(0.08), BLUE)],
    15: [(polygon([(0.0, -0.45), (0.14, 0.45), (-0.14, 0.45)]), BLACK)],
    16: airfield(GREY),
    17: [(box(-0.14, -0.14, 0.14, 0.14), BLACK)],
}
CELLS = 19

def picture(size):
    rows = [[WHITE] * (size * CELLS) for _ in range(size)]
    for cell, layers in SYMBOLS.items():
        for py in range(size):
            for px in range(size):
                x, y = (px + 0.5) / size - 0.5, (py + 0.5) / size - 0.5
                for inside, colour in layers:
                    if inside(x, y):
                        rows[py][cell * size + px] = colour
    return rows

for size in (16, 32):
    bmp('WaypointSymbols%d.bmp' % size, size * CELLS, picture(size))
