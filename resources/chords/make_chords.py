#!/usr/bin/env python3
"""Compiles chord_table.txt into the built-in chord table (../rcdata/73.bin)
and the shipped chord library file (../chords.dat).

Run it from anywhere after editing the table:  python3 make_chords.py
"""
import os
import re
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
NOTES = {'C': 1, 'D': 2, 'E': 3, 'F': 4, 'G': 5, 'A': 6, 'B': 7}
SHARP, FLAT = 0x40, 0x80
PRIMARY = 0x80
WIDTHS = (4, 6, 10)  # tonality, extension, augmentation fields with their NUL
GCL_MAGIC, GCL_VERSION = 0x62696C67, 3


def note_code(text):
    if text == '-':
        return 0
    m = re.fullmatch(r'([A-G])([#b]?)', text)
    if not m:
        raise ValueError('bad note %r' % text)
    return NOTES[m.group(1)] | {'': 0, '#': SHARP, 'b': FLAT}[m.group(2)]


def string_value(text, strings, lines):
    m = re.fullmatch(r'([.ox~]|\d+)(?:/b(\d+)>(\d+))?', text)
    if not m:
        raise ValueError('bad string value %r' % text)
    mark = m.group(1)
    if mark == '.':
        value = 0
    elif mark == 'o':
        value = 0x10
    elif mark == 'x':
        value = 0x20
    elif mark == '~':
        value = 0x30
    else:
        fret = int(mark)
        if not 1 <= fret < lines:
            raise ValueError('fret %d outside the diagram' % fret)
        value = 0x10 | fret
    if m.group(2):
        fret, end = int(m.group(2)), int(m.group(3))
        if not 0 <= fret < lines or not 0 < end < strings:
            raise ValueError('bad barre %r' % text)
        value |= 0x80 | fret << 8 | end << 12
    return value


def parse(path):
    records = []
    for number, line in enumerate(open(path, encoding='ascii'), 1):
        line = line.split('#', 1)[0] if line.lstrip().startswith('#') else line
        fields = line.split()
        if not fields:
            continue
        try:
            root, tonality, extension, augmentation, bass, frame, position, primary = fields[:8]
            strings, lines = (int(n) for n in frame.split('x'))
            if not 4 <= strings <= 8 or not 5 <= lines <= 7:
                raise ValueError('bad frame %r' % frame)
            if len(fields) - 8 != strings:
                raise ValueError('%d string values for %d strings' % (len(fields) - 8, strings))
            texts = [t if t != '-' else '' for t in (tonality, extension, augmentation)]
            for text, width in zip(texts, WIDTHS):
                if len(text) >= width:
                    raise ValueError('text %r too long' % text)
            position = int(position)
            if not 1 <= position <= 12:
                raise ValueError('bad position %d' % position)
            flags = position | (PRIMARY if primary == 'yes' else 0)
            values = [string_value(v, strings, lines) for v in fields[8:]]
            records.append((note_code(root), note_code(bass), texts, strings << 4 | lines, flags, values))
        except ValueError as error:
            sys.exit('%s:%d: %s' % (path, number, error))
    return records


def built_in(records):
    out = bytearray(struct.pack('<I', len(records)))
    for root, bass, texts, frame, flags, values in records:
        out += bytes((root, bass))
        for text in texts:
            out += text.encode('ascii') + b'\0'
        out += bytes((frame, flags))
        out += b''.join(struct.pack('<H', v) for v in values)
    return bytes(out)


def library_file(records):
    out = bytearray(struct.pack('<III', GCL_MAGIC, GCL_VERSION, len(records)))
    for root, bass, texts, frame, flags, values in records:
        out += bytes((root, bass))
        for text, width in zip(texts, WIDTHS):
            out += text.encode('ascii').ljust(width, b'\0')
        out += bytes((frame, flags))
        out += b''.join(struct.pack('<H', v) for v in (values + [0] * 16)[:16])
    return bytes(out)


def main():
    records = parse(os.path.join(HERE, 'chord_table.txt'))
    with open(os.path.join(HERE, '..', 'rcdata', '73.bin'), 'wb') as f:
        f.write(built_in(records))
    with open(os.path.join(HERE, '..', 'chords.dat'), 'wb') as f:
        f.write(library_file(records))
    print('%d chords' % len(records))


if __name__ == '__main__':
    main()
