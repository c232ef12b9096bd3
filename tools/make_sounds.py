#!/usr/bin/env python3
"""Writes the result sounds under data/settings/sound/ (run by hand; the output is committed).

success.wav: two short rising notes; error.wav: two low falling notes with a
rougher timbre.  16-bit mono PCM at 22,050 Hz, each note faded in and out so
that it never clicks.  Needs only python3.

    python3 tools/make_sounds.py [output-folder]
"""

import math
import os
import struct
import sys
import wave

RATE = 22050


def note(freq, seconds, volume=0.4, overtone=0.0):
    n = int(RATE * seconds)
    fade = int(RATE * 0.01)
    out = []
    for i in range(n):
        t = i / RATE
        v = math.sin(2 * math.pi * freq * t) + overtone * math.sin(2 * math.pi * 3 * freq * t)
        v /= 1 + overtone
        edge = min(1.0, i / fade, (n - 1 - i) / fade)
        out.append(int(32767 * volume * edge * v))
    return out


def silence(seconds):
    return [0] * int(RATE * seconds)


def write(path, samples):
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(struct.pack("<%dh" % len(samples), *samples))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "data", "settings", "sound")
    os.makedirs(folder, exist_ok=True)
    write(os.path.join(folder, "success.wav"),
          note(784, 0.09) + silence(0.02) + note(1047, 0.14))
    write(os.path.join(folder, "error.wav"),
          note(330, 0.12, overtone=0.35) + silence(0.03) + note(247, 0.22, overtone=0.35))


if __name__ == "__main__":
    main()
