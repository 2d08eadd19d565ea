#!/usr/bin/env python3
"""Writes the program's own menu skins: one in percent units that fits any window, and one in
pixels for 480x272 screens. Run from this folder; the skins are committed."""

MENUS = {
    # name: (columns, dialog size in percent (w, h), [(id, label, value kind, command text)])
    'TapNHold': (1, (34, 78), [
        (1, 'Direct To Here', 'returnid', ''), (2, 'Edit Waypoint', 'returnid', ''),
        (3, 'Delete Waypoint', 'returnid', ''), (5, 'Insert into Route', 'returnid', ''),
        (6, 'Aerodrome Info', 'returnid', ''), (0, 'Cancel', 'returnid', '')]),
    'PDATapNHold': (2, (60, 70), [
        (1, 'Nearest Airports', 'returnid', ''), (2, 'Direct To ..', 'returnid', ''),
        (3, 'Position Menu', 'returnid', ''), (4, 'Approach Chart', 'returnid', ''),
        (6, 'Checklist', 'returnid', ''), (8, 'Display Menu', 'returnid', ''),
        (0, 'Cancel', 'returnid', '')]),
    'PosMenu': (2, (60, 70), [
        (1, 'Save Position', 'returnid', ''), (2, 'Direct To Here', 'returnid', ''),
        (3, 'Insert into Route', 'returnid', ''), (4, 'Delete Route Point', 'returnid', ''),
        (5, 'Change Next WP', 'returnid', ''), (6, 'New Waypoint', 'returnid', ''),
        (0, 'Cancel', 'returnid', '')]),
    # Button order is fixed: the program addresses the buttons by their place in the file.
    'DisplayMenu': (3, (72, 82), [
        (0, 'Moving Map', 'exec', 'OnMovingMap'), (0, 'Terrain', 'exec', 'OnTerrain'),
        (0, 'ICAO', 'exec', 'OnMap1'), (0, 'Static Map', 'exec', 'OnStaticMap'),
        (0, 'GAFOR', 'exec', 'OnGafor'), (0, 'VFR', 'exec', 'OnMap2'),
        (0, 'HSI', 'exec', 'OnHSI'), (0, 'NOTAMs', 'exec', 'OnNotams'),
        (0, 'DGKFS', 'exec', 'OnMap3'), (0, 'Horizon', 'exec', 'OnHorizon'),
        (0, 'Radar', 'exec', 'OnRadar'), (0, 'TK50', 'exec', 'OnMap4'),
        (0, 'Heading Up', 'exec', 'OnHeadingUp'), None, (1, 'OK', 'exec', 'OnOK')]),
    'PDANextAP': (1, (60, 86), [
        (1, '----', 'returnid', ''), (2, '----', 'returnid', ''), (3, '----', 'returnid', ''),
        (4, '----', 'returnid', ''), (5, '----', 'returnid', ''), (7, 'Next Page', 'returnid', ''),
        (6, 'Last Route', 'returnid', ''), (0, 'Cancel', 'returnid', '')]),
}

def write(name, columns, entries, unit, size, font, margin, gap):
    # Items in percent are percent of the dialog itself; in pixels, pixels of the dialog.
    w, h = (100, 100) if unit == '%' else size
    rows = (len(entries) + columns - 1) // columns
    bw = (w - 2 * margin - (columns - 1) * gap) // columns
    bh = (h - 2 * margin - (rows - 1) * gap) // rows
    out = ['<?xml version="1.0" encoding="UTF-8"?>', '<!-- The program\'s own skin; see ../README.md -->',
           f'<DIALOG Id="{name}">', f'  <CAPTION>{name}</CAPTION>',
           f'  <DSIZE Unit="{unit}">{size[0]},{size[1]}</DSIZE>', '  <BGR File="MenuBack.bmp"/>']
    first = True
    for i, e in enumerate(entries):
        if e is None:
            continue
        ident, label, kind, text = e
        x = margin + (i % columns) * (bw + gap)
        y = margin + (i // columns) * (bh + gap)
        out.append(f'  <BUTTON Id="{ident}" Type="PushButton">')
        out.append(f'    <POS Unit="{unit}">{x},{y}</POS>')
        if first:
            # Everything below carries over to the following buttons.
            out.append(f'    <SIZE Unit="{unit}">{bw},{bh}</SIZE>')
            out.append('    <BTNUP File="ButtonUp.bmp"/>')
            out.append('    <BTNDN File="ButtonDown.bmp"/>')
            out.append(f'    <FONT Name="Tahoma" Size="{font}" Weight="700" Color="255,255,255"/>')
            out.append('    <BORDER Param="1,8,200,210,230"/>')
            first = False
        out.append(f'    <VALUE Type="{kind}">{text}</VALUE>')
        out.append(f'    <TEXT Align="center">{label}</TEXT>')
        out.append('  </BUTTON>')
    out.append('</DIALOG>')
    return '\n'.join(out) + '\n'

SMALL = 480, 272
for name, (columns, percent, entries) in MENUS.items():
    with open(f'Skin/{name}.xml', 'w') as f:
        f.write(write(name, columns, entries, '%', percent, 16, 2, 1))
    pixels = (SMALL[0] * percent[0] // 100, SMALL[1] * percent[1] // 100)
    with open(f'Skin/{name}480x272.xml', 'w') as f:
        f.write(write(name, columns, entries, 'p', pixels, 12, 4, 3))

# ---- Keyboards ---------------------------------------------------------------------------------
# The program relabels the character keys at run time; what matters here is the order of the
# items (the program addresses them by place) and where each key sits. Geometry is in percent of
# the dialog; the 480x272 files carry the same layout in pixels.

def keyboard_items(name):
    """[(kind, id, value kind, value, label, x, y, w, h, font scale)] in percent of the dialog."""
    items = []
    def key(x, y, w, h, vkind, value='', label='', kind='PushButton', ident=0, font=1.0):
        items.append((kind, ident, vkind, value, label, x, y, w, h, font))
    top, th = 2, 14
    if name == 'QWERTZ':
        key(1, top, 13, th, 'exec', 'OnCancel', 'Cancel', font=0.8)             # 0
        key(15, top, 69, th, '', '', '', kind='Input')                          # 1 input box
        key(85, top, 14, th, 'exec', 'Backspace', '<-')                         # 2
        rows = [18, 34, 50, 66, 82]
        rh = 15
        place = {}
        for p in range(0, 30):                                                   # 3 rows of 10
            place[p] = (1 + (p % 10) * 10, rows[p // 10], 9, rh)
        for i, p in enumerate([30, 31, 32, 33, 34, 35, 36, 37, 40, 41]):       # 4th row
            place[p] = (1 + i * 10, rows[3], 9, rh)
        place[39] = (1, rows[4], 13, rh)                                         # case key
        place[38] = (15, rows[4], 29, rh)                                        # space bar
        place[42] = (45, rows[4], 9, rh)
        place[43] = (55, rows[4], 9, rh)
        place[44] = (65, rows[4], 9, rh)
        place[45] = (75, rows[4], 9, rh)                                         # special key
        for p in range(46):                                                      # items 3..48
            x, y, w, h = place[p]
            if p == 38:
                key(x, y, w, h, 'char', ' ', '')
            elif p in (39, 45):
                key(x, y, w, h, 'exec', 'OnLower' if p == 39 else 'OnSpecialChar', '', font=0.8)
            else:
                key(x, y, w, h, 'char', '?', '')
        key(85, rows[4], 14, rh, 'exec', 'OnReturn', 'OK')                      # 49
    else:  # DirectTo
        key(1, top, 13, th, 'exec', 'OnCancel', 'Cancel', font=0.8)             # 0
        key(15, top, 69, th, '', '', '', kind='Input')                          # 1 input box
        key(85, top, 14, th, 'exec', 'Backspace', '<-')                         # 2
        for i in range(4):                                                       # 3..6 results
            key(11 + i * 20, 18, 19, 26, 'exec', f'DirectTo{i + 1}', '---', font=0.7)
        key(1, 18, 9, 26, 'exec', 'Last4', '<')                                 # 7
        key(91, 18, 8, 26, 'exec', 'Next4', '>')                                # 8
        rows = [47, 64, 81]
        for p in range(30):                                                      # 9..38
            x, y = 1 + (p % 10) * 10, rows[p // 10]
            if p == 20:
                key(x, y, 9, 16, 'exec', 'OnSpecialChar', '', font=0.8)
            elif p == 29:
                key(x, y, 9, 16, 'exec', 'OnNumeric', '', font=0.8)
            else:
                key(x, y, 9, 16, 'char', '?', '')
    return items

def write_keyboard(name, unit, size, font):
    w, h = (100, 100) if unit == '%' else size
    out = ['<?xml version="1.0" encoding="UTF-8"?>', '<!-- The program\'s own skin; see ../README.md -->',
           f'<DIALOG Id="{name}">', f'  <CAPTION>{name}</CAPTION>',
           f'  <DSIZE Unit="{unit}">{size[0]},{size[1]}</DSIZE>', '  <BGR File="MenuBack.bmp"/>']
    for kind, ident, vkind, value, label, x, y, iw, ih, scale in keyboard_items(name):
        tag = 'INPUT' if kind == 'Input' else 'BUTTON'
        px, py = round(x * w / 100), round(y * h / 100)
        pw, ph = round(iw * w / 100), round(ih * h / 100)
        out.append(f'  <{tag} Id="{ident}" Type="{kind}">')
        out.append(f'    <POS Unit="{unit}">{px},{py}</POS>')
        out.append(f'    <SIZE Unit="{unit}">{pw},{ph}</SIZE>')
        if kind == 'Input':
            out.append('    <BTNUP File="MenuBack.bmp"/>')
            out.append('    <BTNDN File="MenuBack.bmp"/>')
            out.append(f'    <FONT Name="Tahoma" Size="{font}" Weight="700" Color="0,0,0"/>')
            out.append('    <BORDER Param="0,0,0,0,0"/>')
        else:
            out.append('    <BTNUP File="ButtonUp.bmp"/>')
            out.append('    <BTNDN File="ButtonDown.bmp"/>')
            out.append(f'    <FONT Name="Tahoma" Size="{max(8, round(font * scale))}" Weight="700" Color="255,255,255"/>')
            out.append('    <BORDER Param="1,6,200,210,230"/>')
        out.append(f'    <VALUE Type="{vkind}">{value}</VALUE>')
        label = label.replace('&', '&amp;').replace('<', '&lt;').replace('>', '&gt;')
        out.append(f'    <TEXT Align="{"left" if kind == "Input" else "center"}">{label}</TEXT>')
        out.append(f'  </{tag}>')
    out.append('</DIALOG>')
    return '\n'.join(out) + '\n'

for name in ('QWERTZ', 'DirectTo'):
    with open(f'Skin/{name}.xml', 'w') as f:
        f.write(write_keyboard(name, '%', (100, 100), 22))
    with open(f'Skin/{name}480x272.xml', 'w') as f:
        f.write(write_keyboard(name, 'p', SMALL, 15))
