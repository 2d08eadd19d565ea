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
