#!/usr/bin/env python3
"""Writes the golden VAZ files of the version gates, byte by byte from the
file layout (independently of the program's own writer): one small score per
version that changed the score or part records, 512 to 528. The 530 file is
the program's own save of the 528 one (see regenerate.sh).

These inputs were generated once and are kept as they are: a change of the
program must never make them read differently. Only their expected dumps
(*.dump) are regenerated when the dump grows."""
import struct
import sys

def u8(v): return struct.pack('>B', v & 0xFF)
def u16(v): return struct.pack('>H', v & 0xFFFF)
def u32(v): return struct.pack('>I', v & 0xFFFFFFFF)
def i32(v): return struct.pack('>i', v)
def counted(b): return u16(len(b)) + b
def text(s): return counted(s.encode('cp1252'))
def fixed(s, width): return counted(s.encode('cp1252').ljust(width, b'\0')[:width])

def record(tag, ident, body):
    return tag.encode('ascii') + u16(10 + len(body)) + u32(ident) + body

def page_format(version, width, height, margins, paper, orientation, name, role):
    out = i32(width) + i32(height)
    for m in margins:
        out += u16(m) if version < 518 else i32(m)
    out += u8(paper) + u8(orientation) + text(name) + u8(role)
    if version >= 518:
        out += i32(120) + i32(-60)  # extra top and bottom
    return out

def page_formats(version):
    out = u16(1) + u16(9) + u16(0)  # layout kind, paper (A4), orientation
    for role in range(4):
        out += page_format(version, 21000, 29700, [1500, 1500, 1800, 1200], 9, 0, 'Position %d' % role, role)
    out += u32(1)  # one recognised page
    out += page_format(version, 21590, 27940, [1000, 1000, 1000, 1000], 1, 1, 'Scan', 0)
    return out

def text_style(name, height, weight, italic, face, colour):
    out = text(name)
    for v in (height, 0, 0, 0, weight):
        out += i32(v)
    out += bytes([italic, 0, 0, 1, 0, 0, 0, 0])
    out += text(face) + u32(colour) + i32(0)
    return out

def score_body(version, part_ids):
    out = u16(len(part_ids)) + b''.join(u32(i) for i in part_ids)
    out += text('Golden %d' % version) + text('Compos\u00e9r')
    out += u16(4) + u8(1) + u16(96)  # dotted quarter = 96
    # Instrument table: two templates.
    out += u16(2) + u16(0)
    out += u16(0) + fixed('Piano', 26) + fixed('Pno.', 12) + u16(0) + u16(0) + u32(0)
    out += u16(1 | 0x8000) + fixed('Drums', 26) + fixed('Dr.', 12) + u16(35) + u16(0) + u32(0x00FF00)
    # Text styles: the five standard ones and one of the file's own.
    styles = [('Default', -16, 400, 0), ('Lyric', -13, 400, 0), (' Title', -32, 700, 1),
              (' Composer', -18, 700, 1), (' Part names', -12, 700, 1), ('Golden', -20, 400, 1)]
    out += u32(len(styles))
    for name, height, weight, italic in styles:
        out += text_style(name, height, weight, italic, 'Times New Roman', 0xFF if name == 'Golden' else 0)
    # Document options: first bar number 5 in the preference set; an empty
    # setting set. Before 528 an int is stored in one byte.
    out += i32(8242) + b'i' + (u8(5) if version < 528 else i32(5)) + i32(0)
    out += i32(0)
    # Drum-track plan: one entry.
    out += u16(1) + i32(1) + i32(16) + text('Rock')
    if version >= 513:
        out += u32(part_ids[1])  # the drum-track part
    out += bytes(range(35, 60))  # percussion map
    if version >= 528:
        for port in range(32):
            out += u16(0x1000 + port) + u16(0x2000 - port)
    if version >= 525:
        out += u32(70) + u32(110)  # drum-track pan and volume
    if version >= 516:
        out += u8(1)  # scan layout
    return out

def part_body(version, name, params, images):
    out = text(name) + u8(params[0]) + u8(params[1])
    if version >= 523:
        out += i32(params[2]) + i32(params[3])
    out += page_formats(version)
    out += u16(0) + u16(0)  # no staves, no bars
    out += u16(len(images))
    for path, page in images:
        out += text(path) + u16(page)
    return out

def golden(version):
    out = b'VAZ ' + u16(version)
    out += record('scor', 0, score_body(version, [20, 10]))
    out += record('part', 10, part_body(version, 'Drums', (0, 1, 7, -3), []))
    out += record('part', 20, part_body(version, 'Fl\u00f6te', (1, 0, -40, 12),
                                        [('/scans/page1.tif', 1), ('/scans/page2.tif', 2)]))
    return out

if __name__ == '__main__':
    folder = sys.argv[1] if len(sys.argv) > 1 else '.'
    for version in (512, 513, 516, 518, 523, 525, 528):
        with open('%s/golden-%d.vaz' % (folder, version), 'wb') as f:
            f.write(golden(version))
