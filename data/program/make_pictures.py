#!/usr/bin/env python3
"""Makes the button pictures of the program's own skins (24-bit BMP strips stretched over each
button). Run from this folder; the pictures are committed, so this is only needed to change them."""
import struct

def bmp(path, width, rows):
    # rows: top to bottom, each a list of (r, g, b) of `width` pixels
    pad = (4 - (width * 3) % 4) % 4
    data = b''
    for row in reversed(rows):
        data += b''.join(struct.pack('BBB', b, g, r) for (r, g, b) in row) + b'\0' * pad
    header = struct.pack('<2sIHHI', b'BM', 54 + len(data), 0, 0, 54)
    info = struct.pack('<IiiHHIIiiII', 40, width, len(rows), 1, 24, 0, len(data), 2835, 2835, 0, 0)
    with open(path, 'wb') as f:
        f.write(header + info + data)

def mix(a, b, t):
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(3))

def strip(height, top, middle, bottom, highlight=None):
    rows = []
    for y in range(height):
        t = y / (height - 1)
        c = mix(top, middle, t * 2) if t < 0.5 else mix(middle, bottom, (t - 0.5) * 2)
        if highlight and y in (1, 2):
            c = highlight
        rows.append([c])
    return rows

# The soft keys' glass face: light top edge, deep blue body.
bmp('GlassButton.bmp', 1, strip(37, (110, 150, 235), (0, 44, 165), (0, 24, 110), (170, 200, 250)))
# Menu buttons: released blue-grey, pressed (or checked) amber.
bmp('Skin/ButtonUp.bmp', 1, strip(32, (96, 120, 170), (40, 60, 120), (20, 34, 80), (150, 170, 210)))
bmp('Skin/ButtonDown.bmp', 1, strip(32, (255, 215, 90), (230, 150, 20), (170, 100, 0), (255, 235, 160)))
# The menus' background.
bmp('Skin/MenuBack.bmp', 1, strip(16, (52, 56, 66), (36, 40, 48), (24, 26, 32)))
