#!/usr/bin/env python3
"""Writes the standard MIDI files that scoreconv turns into scores: played
(slightly off the grid) music of the kinds the conversion has to notate.
Each FILE.mid is converted by `scoreconv` in the tests and the score
compared with FILE.vazdump; the score written back to MIDI is compared with
FILE.notes. Run once when adding a fixture; regenerate the texts with the
tools."""
import struct
from pathlib import Path


def vlq(value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.insert(0, (value & 0x7F) | 0x80)
        value >>= 7
    return bytes(out)


def meta(kind, body):
    return b"\xff" + bytes([kind]) + vlq(len(body)) + body


def track(events):
    """Events as (absolute tick, bytes), sorted stably by tick."""
    events = sorted(events, key=lambda e: e[0])
    body, now = b"", 0
    for tick, data in events:
        body += vlq(tick - now) + data
        now = tick
    end = max([t for t, _ in events] + [0])
    body += vlq(0) + meta(0x2F, b"")
    return b"MTrk" + struct.pack(">I", len(body)) + body


def smf(fmt, division, *tracks):
    return b"MThd" + struct.pack(">IHHH", 6, fmt, len(tracks), division) + b"".join(tracks)


def tempo(bpm):
    return meta(0x51, (60000000 // bpm).to_bytes(3, "big"))


def notes(channel, spans, velocity=80):
    """(start, length, key) -> note-on and note-off events."""
    out = []
    for start, length, key in spans:
        out.append((start, bytes([0x90 | channel, key, velocity])))
        out.append((start + length, bytes([0x80 | channel, key, 64])))
    return out


# A piano piece in G major, 4/4 at 100: a melody over held notes, played a
# little off the beat, with eighths on beats three and four.
piano = smf(1, 120,
            track([(0, tempo(100)), (0, meta(0x58, b"\x04\x02\x18\x08")),
                   (0, meta(0x59, b"\x01\x00")), (960, meta(0x2F, b""))]),
            track([(0, meta(0x03, b"Piano")), (0, b"\xc0\x00")] +
                  notes(0, [(3, 115, 74), (122, 118, 76), (238, 124, 79), (362, 117, 78),
                            (480, 58, 79), (541, 60, 81), (600, 62, 83), (661, 58, 81),
                            (721, 239, 74),
                            (0, 478, 55), (2, 478, 59), (478, 482, 62)])))

# One track of two channels (piano and strings) in a format-0 file.
format0 = smf(0, 96,
              track([(0, tempo(120)), (0, meta(0x58, b"\x03\x02\x18\x08")),
                     (0, b"\xc0\x00"), (0, b"\xc1\x30")] +
                    notes(0, [(0, 96, 72), (96, 96, 71), (192, 96, 69), (288, 288, 67)]) +
                    notes(1, [(0, 288, 48), (290, 286, 43)])))

# A tune in 6/8 with lyrics, held notes over the bar line, an extender and
# three eighths to end.
lyric_events = [(0, meta(0x05, b"Row ")), (120, meta(0x05, b"row")), (180, meta(0x05, b"ing ")),
                (360, meta(0x05, b"down")), (720, meta(0x05, b""))]
six_eight = smf(1, 120,
                track([(0, tempo(90)), (0, meta(0x58, b"\x06\x03\x18\x08")),
                       (0, meta(0x59, b"\xff\x00")), (1440, meta(0x2F, b""))]),
                track([(0, meta(0x03, b"Voice")), (0, b"\xc0\x35")] + lyric_events +
                      notes(0, [(0, 120, 65), (120, 60, 65), (180, 180, 67), (360, 540, 69),
                                (900, 180, 70), (1080, 60, 72), (1140, 60, 74),
                                (1200, 60, 72), (1260, 180, 70)])))

here = Path(__file__).parent
for name, data in {"piano_two_voices": piano, "format0_channels": format0,
                   "six_eight_lyrics": six_eight}.items():
    (here / f"{name}.mid").write_bytes(data)
