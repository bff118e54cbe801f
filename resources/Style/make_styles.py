#!/usr/bin/env python3
"""Writes the drum styles that come with the program into this folder, one
"<name>.nvd" file each (little-endian: "NVDP", u16 version 1, u8 category,
u16 beats, u16 bars, u32 note count, then per note u16 bar, u8 beat,
u16 offset and u16 length in thousandths of a beat, u8 key, u8 velocity in
the order bar, beat, offset, key, length, velocity). Run it after changing a
pattern below."""
import os
import struct

KICK, SNARE, CLOSED_HAT, RIDE, PEDAL_HAT, SIDE_STICK = 36, 38, 42, 51, 44, 37

# name: (category, beats, bars, [(bar, beat, offset, key, length, velocity)])
STYLES = {
    "Rock Basic": (0, 4, 1,
                   [(0, b, o, CLOSED_HAT, 400, 80) for b in range(4) for o in (0, 500)] +
                   [(0, 0, 0, KICK, 500, 110), (0, 2, 0, KICK, 500, 105),
                    (0, 1, 0, SNARE, 500, 100), (0, 3, 0, SNARE, 500, 100)]),
    "Swing Ride": (16, 4, 1,
                   [(0, 0, 0, RIDE, 600, 90), (0, 1, 0, RIDE, 600, 80),
                    (0, 1, 667, RIDE, 300, 70), (0, 2, 0, RIDE, 600, 85),
                    (0, 3, 0, RIDE, 600, 80), (0, 3, 667, RIDE, 300, 70),
                    (0, 1, 0, PEDAL_HAT, 300, 70), (0, 3, 0, PEDAL_HAT, 300, 70)]),
    "Waltz Basic": (23, 3, 2,
                    [(bar, 0, 0, KICK, 500, 100) for bar in range(2)] +
                    [(bar, beat, 0, SIDE_STICK, 400, 75) for bar in range(2) for beat in (1, 2)]),
}


def encode(category, beats, bars, notes):
    out = b"NVDP" + struct.pack("<HBHHI", 1, category, beats, bars, len(notes))
    for bar, beat, offset, key, length, velocity in notes:
        out += struct.pack("<HBHBHB", bar, beat, offset, key, length, velocity)
    return out


if __name__ == "__main__":
    folder = os.path.dirname(os.path.abspath(__file__))
    for name, style in STYLES.items():
        with open(os.path.join(folder, name + ".nvd"), "wb") as f:
            f.write(encode(*style))
