#!/usr/bin/env python3
"""Writes the golden VAZ files of the version gates, byte by byte from the
file layout (independently of the program's own writer): one small score per
version that changed the score or part records, 512 to 528, one score of
staves and bars per version that changed their records, 518 to 530, and one
score of measures holding clefs and key signatures around the measure's
position word (517, 518, 530), and one score of notes, chords and rests
per version that changed the stem record (512, 513, 517, 530). The 530
file of the first kind is the program's own save of the 528 one (see
regenerate.sh).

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

def score_body(version, part_ids, drum_part=None):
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
        out += u32(part_ids[1] if drum_part is None else drum_part)  # the drum-track part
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

# --- Staves and bars across their version gates: voice records from 521,
# their volume, pan, mute and solo from 527 and the flags that say whether
# volume and pan are stored from 530; barline repeat counts and measure
# position words from 518. Ids run 1, 2, 3 ... in record order, so that the
# 530 file comes back from a load and a save record for record (the score
# record aside: the program writes every document option).

UNSET = dict(port=0, channel=0, lock=0, transposition=100, program=255, flags=0, mute=0, solo=0)

def voice_record(version, v):
    out = u32(v['port']) + u8(v['channel']) + u8(v['lock']) + i32(v['transposition'])
    out += u8(v['program'])
    if version < 527:
        return out
    if version >= 530:
        out += u8(v['flags'])
        if v['flags'] & 1:
            out += u8(v['volume'])
        if v['flags'] & 2:
            out += u8(v['pan'])
    else:  # both values always stored
        out += u8(v.get('volume', 0)) + u8(v.get('pan', 0))
    return out + u8(v['mute']) + u8(v['solo'])

def staff_body(version, part, index, name, short, bracketing, template, kind, voices, measures):
    out = u32(part) + u32(index) + text(name) + text(short) + u32(bracketing) + u32(template)
    out += u8(kind)
    if version >= 521:
        for v in voices:
            out += voice_record(version, v)
    return out + u16(len(measures)) + b''.join(u32(m) for m in measures) + u16(0)

def barline_body(version, kind, before, after, part, mask=0, ending_end=0, repeats=2, brk=0,
                 hidden=0):
    out = i32(kind) + u32(before) + u32(after) + u32(part) + u16(0) + i32(mask) + u8(ending_end)
    if version >= 518:
        out += u8(repeats)
    return out + u8(brk) + u8(hidden)

def bar_body(part, start, end, signature, multi, measures, width, params, nominal):
    out = u32(part) + u32(start) + u32(end) + u32(signature) + u32(multi)
    out += u16(len(measures)) + b''.join(u32(m) for m in measures) + u32(width)
    out += u16(params[0]) + b''.join(i32(p) for p in params[1:]) + u8(nominal)
    return out

def measure_body(version, bar, staff, top, bottom, line, word, rect, shown, repeat_last):
    out = u32(bar) + u32(staff) + u32(0) + i32(top) + i32(bottom) + u16(line)
    if version >= 518:
        out += u32(word)
    if rect is None:
        out += u16(0xFFFF)
    else:
        page, left, right, top_edge, bottom_edge = rect
        out += u16(page) + i32(left) + i32(right) + i32(top_edge) + i32(bottom_edge)
    return out + u8(shown) + u8(repeat_last) + u16(0)

def part_body_with(version, name, params, staves, bars):
    out = text(name) + u8(params[0]) + u8(params[1])
    if version >= 523:
        out += i32(params[2]) + i32(params[3])
    out += page_formats(version)
    out += u16(len(staves)) + b''.join(u32(i) for i in staves)
    out += u16(len(bars)) + b''.join(u32(i) for i in bars)
    return out + u16(0)  # no page images

def golden_staves(version):
    canonical = version >= 530
    ids = iter(range(1, 1000))
    # Part 1: four staves (ossia above, normal, ossia below, normal), four bars.
    p1 = next(ids)
    staves = [next(ids) for _ in range(4)]
    bars = []  # (start barline, bar, measures, signature or None, end barline)
    first_start = next(ids)
    for b in range(4):
        bar = next(ids)
        measures = [next(ids) for _ in range(4)]
        signature = next(ids) if b in (0, 2) else None
        bars.append((bar, measures, signature, next(ids)))
    p2 = next(ids)
    p2_staff, p2_start, p2_bar, p2_measure, p2_end = (next(ids) for _ in range(5))

    violin = [
        dict(port=2, channel=5, lock=1, transposition=-12, program=40, flags=3, volume=90, pan=30,
             mute=0, solo=1),
        dict(port=0, channel=1, lock=0, transposition=100, program=255, flags=1, volume=100,
             mute=1, solo=0),
        dict(port=1, channel=2, lock=0, transposition=3, program=255, flags=2, pan=64, mute=0,
             solo=0),
        UNSET,
    ]
    below = [dict(UNSET, port=3, channel=15)] + [UNSET] * 3
    drums = [dict(UNSET, transposition=0, program=0)] + [UNSET] * 3
    staff_rows = [  # name, short, bracketing, template, kind, voices
        ('', '', 0x11, 0, 1, [UNSET] * 4),
        ('Violine', 'Vl.', 0x307, 0, 0, violin),
        ('', '', 0x100, 0, 2, below),
        ('', '', 0x507, 1, 0, drums),
    ]
    bar_rows = [  # width, multi-rest, parameters 0-4, nominal
        (21336, 0, (-300, 6705, 0, -3048, 100), 1),
        (15000, 4, (32767, 0, 25, -3048, 0), 0),
        (1, 1, (-32768, 0, 0, 0, -1), 1),
        (21336, 0, (0, 0, 0, 0, 0), 1),
    ]
    barline_rows = [  # kind, mask, ending end, repeats, break, hidden
        (4, 0, 0, 3, 0, 0),
        (2, 1, 0, 2, 0, 0),
        (1, 0, 0, 2, 2, 0),
        (5, 2, 1, 2, 0, 0),
        (3, 0, 0, 2, 0, 1),
    ]
    signatures = {0: (3, 4, 1, 0), 2: (4, 0, 0, 1)}

    out = b'VAZ ' + u16(version)
    out += record('scor', 0, score_body(version, [p1, p2]))
    out += record('part', p1, part_body_with(version, 'Streicher', (0, 1, 3, -2), staves,
                                              [b[0] for b in bars]))
    for index, (name, short, bracketing, template, kind, voices) in enumerate(staff_rows):
        measures = [b[1][index] for b in bars]
        out += record('staf', staves[index], staff_body(version, p1, index, name, short,
                                                        bracketing, template, kind, voices,
                                                        measures))
    barline_ids = [first_start] + [b[3] for b in bars]
    bar_ids = [b[0] for b in bars]
    def barline(i):
        kind, mask, ending_end, repeats, brk, hidden = barline_rows[i]
        before = bar_ids[i - 1] if i > 0 else 0
        after = bar_ids[i] if i < len(bar_ids) else 0
        return record('brln', barline_ids[i], barline_body(version, kind, before, after, p1, mask,
                                                           ending_end, repeats, brk, hidden))
    out += barline(0)
    in_effect = None
    for b, (bar, measures, signature, end) in enumerate(bars):
        if signature:
            in_effect = signature
        # Older files leave the second bar without its signature's id: it
        # follows the one before it after a load.
        named = in_effect if canonical or b != 1 else 0
        width, multi, params, nominal = bar_rows[b]
        out += record('syst', bar, bar_body(p1, barline_ids[b], end, named, multi, measures,
                                            width, params, nominal))
        for s, measure in enumerate(measures):
            shown = 0 if (s == 0 or s == 2) and b != 2 else 1
            rect = (b, 100 * s, 100 * s + 90, 40, 400) if b == 0 and s == 1 else None
            out += record('meas', measure, measure_body(version, bar, staves[s], 2286 - s, 2286 + b,
                                                        609 + 10 * s, 0x87ff900 + b, rect, shown,
                                                        1 if (b, s) == (3, 3) else 0))
        if signature:
            numerator, denominator, courtesy, hidden = signatures[b]
            out += record('tmsg', signature, i32(numerator) + i32(denominator) + u8(courtesy)
                          + u8(hidden))
        out += barline(b + 1)

    # Part 2: one staff and one bar, everything as a new part has it.
    out += record('part', p2, part_body_with(version, 'Schlagzeug', (1, 0, 0, 0), [p2_staff],
                                              [p2_bar]))
    out += record('staf', p2_staff, staff_body(version, p2, 0, '', '', 7, 1, 0, [UNSET] * 4,
                                               [p2_measure]))
    out += record('brln', p2_start, barline_body(version, 1, 0, p2_bar, p2))
    out += record('syst', p2_bar, bar_body(p2, p2_start, p2_end, 0, 0, [p2_measure], 21336,
                                           (0, 0, 0, 0, 0), 1))
    out += record('meas', p2_measure, measure_body(version, p2_bar, p2_staff, 2286, 2286, 609,
                                                   0x87ff900, None, 1, 0))
    out += record('brln', p2_end, barline_body(version, 1, p2_bar, 0, p2))
    return out

# --- Measures with their chunks: clefs in the measures' chunk lists, key
# signatures written after the measures that own them (the measures after
# them inherit the key), across the measure's position word from 518. Ids
# run in record order, so that the 530 file saves back record for record.

def measure_body_with(version, bar, staff, key, word, chunks, shown=1):
    out = u32(bar) + u32(staff) + u32(key) + i32(2286) + i32(2286) + u16(609)
    if version >= 518:
        out += u32(word)
    out += u16(0xFFFF)  # no recognition rectangle
    out += u8(shown) + u8(0)
    return out + u16(len(chunks)) + b''.join(u32(c) for c in chunks)

def clef_body(measure, position, kind, hidden):
    return u32(measure) + i32(position) + u8(kind) + u8(hidden)

def key_body(kind, count, courtesy, hidden):
    return u8(kind) + u8(count) + u8(courtesy) + u8(hidden)

def golden_measures(version):
    ids = iter(range(1, 1000))
    part = next(ids)
    staves = [next(ids) for _ in range(2)]
    first_start = next(ids)
    # Per bar and staff: the clefs (position, kind, hidden) and the key
    # signature written there (kind, count, courtesy, hidden) or None.
    content = [
        [([(0, 1, 0), (0x4000, 2, 0)], (0x80, 2, 0, 0)), ([(0, 2, 0)], (0x80, 2, 0, 0))],
        [([(0x6000, 2, 1)], None), ([], None)],
        [([(0, 4, 0)], (0x20, 3, 1, 1)), ([], None)],
    ]
    records = []
    bar_ids = []
    measure_ids = [[], []]
    end_barlines = []
    signature = None
    for b, row in enumerate(content):
        bar = next(ids)
        bar_ids.append(bar)
        measures = []
        for s, (clefs, key) in enumerate(row):
            measure = next(ids)
            measure_ids[s].append(measure)
            clef_ids = [next(ids) for _ in clefs]
            key_id = next(ids) if key else 0
            measures.append((measure, staves[s], clefs, clef_ids, key, key_id))
        if b == 0:
            signature = next(ids)
        end_barlines.append(next(ids))
        records.append((bar, measures, signature if b == 0 else None))

    out = b'VAZ ' + u16(version)
    out += record('scor', 0, score_body(version, [part], drum_part=part))
    out += record('part', part, part_body_with(version, 'Klavier', (0, 1, 0, 0), staves, bar_ids))
    for s, staff in enumerate(staves):
        out += record('staf', staff, staff_body(version, part, s, '', '', 7, 0, 0, [UNSET] * 4,
                                                measure_ids[s]))
    barline_ids = [first_start] + end_barlines
    def barline(i):
        before = bar_ids[i - 1] if i > 0 else 0
        after = bar_ids[i] if i < len(bar_ids) else 0
        return record('brln', barline_ids[i], barline_body(version, 1, before, after, part))
    out += barline(0)
    for b, (bar, measures, own_signature) in enumerate(records):
        out += record('syst', bar, bar_body(part, barline_ids[b], barline_ids[b + 1], signature, 0,
                                            [m[0] for m in measures], 21336, (0, 0, 0, 0, 0), 1))
        for measure, staff, clefs, clef_ids, key, key_id in measures:
            out += record('meas', measure, measure_body_with(version, bar, staff, key_id,
                                                             0x87ff900 + b, clef_ids))
            for clef_id, (position, kind, hidden) in zip(clef_ids, clefs):
                out += record('clef', clef_id, clef_body(measure, position, kind, hidden))
            if key:
                out += record('kysg', key_id, key_body(*key))
        if own_signature:
            out += record('tmsg', own_signature, i32(4) + i32(4) + u8(1) + u8(0))
        out += barline(b + 1)
    return out

# --- Notes, chords and rests in vertical events across the stem's version
# gates: articulation byte 9 from 513, the ornament accidentals from 517, the
# half-beam direction from 519. One staff, one bar: a treble clef, a key of
# two sharps, an event with a chord and a rest, and a grace event with
# lyrics. Ids run in record order, so that the 530 file saves back record
# for record.

def duration_body(ve, voice, permanent, code, dots, column, fermata, tempo, hidden):
    return (u32(ve) + u8(voice) + u8(permanent) + u16(code) + u8(dots) + u8(column) +
            u8(fermata) + u8(tempo) + u8(hidden) + u16(0xFFFF))

def stem_body(version, duration, marks, height, half_beam, notes):
    out = duration + b''.join(u8(m) for m in marks[0:9])
    if version >= 513:
        out += u8(marks[9])
    out += u8(marks[12]) + u8(marks[10]) + u8(marks[11])
    if version >= 517:
        out += u8(marks[13]) + u8(marks[14])
    out += i32(height)
    if version >= 519:
        out += u8(half_beam)
    return out + u16(len(notes)) + b''.join(u32(n) for n in notes) + u16(0)

def note_body(stem, pitch, accidental, step, alteration, velocity, style):
    return (u32(stem) + u32(pitch) + u8(accidental) + u8(step) + u8(alteration) + u16(4) +
            u32(0) * 4 + u8(velocity) + u8(style) + u16(0xFFFF))

def lyric(text_, separator, style):
    if not text_:
        return u8(1)
    return u8(0) + u8(style) + u8(ord(separator)) + text(text_)

def vert_body(measure, position, grace, voices, lyrics):
    out = u32(measure) + i32(position) + u8(grace)
    out += b''.join(u32(v) for v in voices) + u32(0)
    return out + u8(len(lyrics)) + b''.join(lyric(*l) for l in lyrics)

def golden_notes(version):
    part, staff, start, bar, measure, clef = 1, 2, 3, 4, 5, 6
    ve1, stem1, note1, note2, rest1 = 7, 8, 9, 10, 11
    ve2, stem2, note3 = 12, 13, 14
    key, signature, end = 15, 16, 17
    marks1 = [0xFF, 1, 0, 0, 0xFF, 0, 0, 2, 0xFE, 2, 60, 0x85, 20, 3, 1, 0]
    marks2 = [0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 50, 30, 25, 0, 0, 0]
    out = b'VAZ ' + u16(version)
    out += record('scor', 0, score_body(version, [part], drum_part=part))
    out += record('part', part, part_body_with(version, 'Stimme', (0, 1, 0, 0), [staff], [bar]))
    out += record('staf', staff, staff_body(version, part, 0, '', '', 7, 0, 0, [UNSET] * 4,
                                            [measure]))
    out += record('brln', start, barline_body(version, 1, 0, bar, part))
    out += record('syst', bar, bar_body(part, start, end, signature, 0, [measure], 21336,
                                        (0, 0, 0, 0, 0), 1))
    out += record('meas', measure, measure_body_with(version, bar, staff, key, 0x87ff900,
                                                     [clef, ve1, ve2]))
    out += record('clef', clef, clef_body(measure, 0, 1, 0))
    out += record('vert', ve1, vert_body(measure, 0x1000, 0, [stem1, rest1, 0, 0], []))
    # E4 and F4 sharp, stem down, dotted, a fermata below.
    out += record('stem', stem1, stem_body(version, duration_body(ve1, 0, 0xFF, 4, 1, 1, 1, 50, 0),
                                           marks1, -1792, 0, [note1, note2]))
    out += record('note', note1, note_body(stem1, 0x88000, 0, 37, 0, 85, 0))
    out += record('note', note2, note_body(stem1, 0x88001, 0x80, 38, 1, 100, 5))
    out += record('rest', rest1, duration_body(ve1, 1, 1, 3, 0, 2, 0xFF, 0x90, 1) + u32(0x88006))
    out += record('vert', ve2, vert_body(measure, 0x5000, 1, [stem2, 0, 0, 0],
                                         [('la', '-', 0), ('', ' ', 0), ('lo', '_', 1)]))
    # A grace C5, sharp by the key.
    out += record('stem', stem2, stem_body(version, duration_body(ve2, 0, 0xFF, 5, 0, 1, 0, 50, 0),
                                           marks2, 1792, 1, [note3]))
    out += record('note', note3, note_body(stem2, 0x88005, 0, 42, 1, 85, 0))
    out += record('kysg', key, key_body(0x80, 2, 0, 0))
    out += record('tmsg', signature, i32(4) + i32(4) + u8(1) + u8(0))
    out += record('brln', end, barline_body(version, 1, bar, 0, part))
    return out

if __name__ == '__main__':
    folder = sys.argv[1] if len(sys.argv) > 1 else '.'
    for version in (512, 513, 516, 518, 523, 525, 528):
        with open('%s/golden-%d.vaz' % (folder, version), 'wb') as f:
            f.write(golden(version))
    for version in (518, 521, 527, 530):
        with open('%s/golden-staves-%d.vaz' % (folder, version), 'wb') as f:
            f.write(golden_staves(version))
    for version in (517, 518, 530):
        with open('%s/golden-measures-%d.vaz' % (folder, version), 'wb') as f:
            f.write(golden_measures(version))
    for version in (512, 513, 517, 530):
        with open('%s/golden-notes-%d.vaz' % (folder, version), 'wb') as f:
            f.write(golden_notes(version))
