#!/usr/bin/env python3
"""Writes the golden MIDI fixtures byte by byte: sound files of the layouts
other programs write, and damaged files for every refusal of the reader.
Each FILE is read by `mididump` in the tests and compared with FILE.dump
(the model) and FILE.notes (its notes), or with FILE.err (the refusal), and
with FILE.warn (a warning).
Run once when adding a fixture; regenerate.sh writes the expected texts."""
import struct
import sys
from pathlib import Path


def vlq(value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.insert(0, (value & 0x7F) | 0x80)
        value >>= 7
    return bytes(out)


def track(*events):
    """Events as (delta, bytes); raw bytes (no delta) as a plain bytes item."""
    body = b"".join(e if isinstance(e, bytes) else vlq(e[0]) + e[1] for e in events)
    return b"MTrk" + struct.pack(">I", len(body)) + body


def header(fmt, tracks, division, length=6):
    body = struct.pack(">HHH", fmt, tracks, division).ljust(length, b"\0")[:length]
    return b"MThd" + struct.pack(">I", length) + body


def smf(fmt, division, *tracks):
    return header(fmt, len(tracks), division) + b"".join(tracks)


def meta(kind, body):
    return b"\xff" + bytes([kind]) + vlq(len(body)) + body


def riff_chunk(cid, body, pad=True):
    out = cid + struct.pack("<I", len(body)) + body
    return out + (b"\0" if pad and len(body) % 2 else b"")


def riff(form, *chunks):
    body = form + b"".join(chunks)
    return b"RIFF" + struct.pack("<I", len(body)) + body


END = (0, meta(0x2F, b""))
CONDUCTOR = track((0, meta(0x51, b"\x07\xa1\x20")), (0, meta(0x58, b"\x03\x02\x18\x08")),
                  (0, meta(0x03, b"Song")), (400, meta(0x2F, b"")))
MELODY = track((0, meta(0x03, b"Melody")), (0, b"\xc0\x28"), (0, b"\x90\x3c\x5a"),
               (10, b"\xb0\x07\x64"), (86, b"\x80\x3c\x28"), (0, b"\x91\x43\x46"),
               (0, b"\xe1\x00\x50"), (200, b"\x91\x43\x00"), (10, meta(0x2F, b"")))
SOUND = smf(1, 96, CONDUCTOR, MELODY)

fixtures = {
    # Sound files.
    "sound.mid": SOUND,
    "long_header.mid": header(1, 2, 96, 8) + CONDUCTOR + MELODY,
    "unknown_chunk.mid": header(1, 2, 96) + CONDUCTOR + b"XFIH\0\0\0\3abc" + MELODY,
    "trailing_zeros.mid": SOUND + bytes(64),
    "list_before_data.rmi": riff(b"RMID", riff_chunk(b"LIST", b"INFOINAM\5\0\0\0Tune"),
                                 riff_chunk(b"data", SOUND)),
    "odd_list_padded.rmi": riff(b"RMID", riff_chunk(b"LIST", b"INFOINAM\3\0\0\0Tu\0"),
                                riff_chunk(b"data", SOUND)),
    "running_status_meta.mid": smf(0, 96, track(
        (0, b"\x92\x3c\x5a"), (0, meta(0x01, b"between")), (16, b"\x40\x50"), (32, b"\x3c\x00"),
        (32, b"\x40\x00"), END)),
    "lifo.mid": smf(0, 96, track(
        (0, b"\x90\x3c\x5a"), (10, b"\x90\x3c\x64"), (10, b"\x80\x3c\x1e"), (20, b"\x80\x3c\x00"),
        END)),
    "lsb_same_tick.mid": smf(0, 96, track(
        (0, b"\xb0\x07\x64"), (0, b"\xb0\x27\x05"), (10, b"\xb0\x01\x14"), (5, b"\xb0\x21\x09"),
        END)),
    "end_of_track_closes.mid": smf(1, 96, track((0, b"\x90\x30\x4d"), (100, meta(0x2F, b""))),
                                   track((0, b"\x91\x32\x3c"), (150, b"\x81\x32\x14"))),
    "format2.mid": smf(2, 96, track((0, b"\x90\x3c\x5a"), (96, b"\x80\x3c\x00")),
                       track((0, b"\x90\x3e\x5a"), (96, b"\x80\x3e\x00")),
                       track((0, b"\x90\x40\x5a"), (96, b"\x80\x40\x00"))),
    "cut_track.mid": smf(1, 96, track((0, b"\x90\x3c\x5a"), (500, b"\x80\x3c\x00"), END),
                         track((0, b"\x91\x32\x50"), (10, b"\x81\x32\x00"),
                               *[(0x0FFFFFFF, b"\x81\x32\x00")] * 9, (0, b"\x91\x34\x50"))),
    # Notes played across bar lines (bars of 384 ticks): over two bar lines,
    # up to one, drums struck again before their note-off, while the bars
    # they reach hold events of every rank at their start.
    "tied_across_bars.mid": smf(0, 96, track(
        (300, b"\x90\x3c\x5a"), (50, b"\x90\x3c\x50"), (0, b"\x99\x26\x64"),
        (20, b"\x99\x26\x6e"), (14, b"\x80\x3c\x00"), (0, b"\xb0\x40\x7f"), (0, b"\xc0\x05"),
        (0, b"\x90\x43\x46"), (16, b"\x89\x26\x00"), (0, b"\x89\x26\x00"),
        (368, b"\x80\x43\x00"), (0, b"\xb0\x40\x00"), (0, b"\x90\x48\x3c"),
        (132, b"\x80\x3c\x00"), (0, b"\x80\x48\x00"), (10, meta(0x2F, b"")))),
    # Refusals.
    "seven_bytes.mid": b"MThd\0\0\0",
    "riff_wave.rmi": riff(b"WAVE", riff_chunk(b"data", SOUND)),
    "no_data_chunk.rmi": riff(b"RMID", riff_chunk(b"LIST", b"x" * 12)),
    "header_of_5.mid": header(0, 1, 96, 5) + MELODY,
    "no_header.mid": MELODY,
    "track_missing.mid": header(1, 3, 96) + CONDUCTOR + MELODY,
    "chunk_past_end.mid": SOUND[:-3],
    "data_byte_first.mid": smf(0, 96, track(b"\x00\x3c\x40")),
    "system_common_status.mid": smf(0, 96, track((0, b"\xf4\x01"))),
    "meta_past_end.mid": smf(0, 96, track(b"\x00\xff\x01\x10a")),
    "channel_data_cut.mid": smf(0, 96, track(b"\x00\x90\x3c")),
    "delta_of_five_bytes.mid": smf(0, 96, track(b"\x81\x80\x80\x80\x00\x90\x3c\x40")),
    "division_zero.mid": smf(0, 0, MELODY),
    "smpte_division.mid": smf(0, 0xE728, MELODY),
    "empty_bar.mid": smf(0, 96, track((0, b"\x90\x3c\x5a"), (0, meta(0x58, b"\x00\x02\x18\x08")),
                                      (96, b"\x80\x3c\x00"), END)),
    "delta_of_years.mid": smf(0, 1, track((0x0FFFFFFF, b"\x90\x3c\x5a"))),
}

if __name__ == "__main__":
    folder = Path(sys.argv[1] if len(sys.argv) > 1 else Path(__file__).parent)
    for name, data in fixtures.items():
        (folder / name).write_bytes(data)
