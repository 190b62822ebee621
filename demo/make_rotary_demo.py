#!/usr/bin/python3
"""Writes demo/rotary_sweep.mid, fourteen seconds for the rotary speaker.

Run with Debian's python3 and python3-mido:  /usr/bin/python3 demo/make_rotary_demo.py

Format 0, 480 ticks a quarter at 120 beats a minute, MIDI channel 1: a
chord progression held throughout; the modulation wheel (controller 1) is
down (slow) for the first 3 s, up (fast) from 3 s to 8 s and down again from
8 s, so the horn and the drum sweep up and back down at their own pace.
Render it through the organ and the rotary effect:

  zel_render --rotary demo/rotary_sweep.mid rotary_sweep.wav
"""

import os

import mido

TPQ = 480
SECOND = 2 * TPQ  # 120 beats a minute
CHANNEL = 0

CHORDS = [  # (start second, notes)
    (0, [48, 55, 60, 64, 67]),
    (4, [53, 57, 60, 65, 69]),
    (7, [55, 59, 62, 67, 71]),
    (10, [48, 55, 60, 64, 72]),
]
WHEEL = [(0, 0), (3, 127), (8, 0)]  # (second, value)
END = 14


def main():
    events = []  # (tick, order, message)
    for i, (start, notes) in enumerate(CHORDS):
        stop = CHORDS[i + 1][0] if i + 1 < len(CHORDS) else END
        for n in notes:
            events.append((start * SECOND, 1, mido.Message("note_on", channel=CHANNEL, note=n, velocity=100)))
            events.append((stop * SECOND - 1, 0, mido.Message("note_off", channel=CHANNEL, note=n, velocity=0)))
    for second, value in WHEEL:
        events.append((second * SECOND, 0, mido.Message("control_change", channel=CHANNEL, control=1, value=value)))
    events.sort(key=lambda e: (e[0], e[1]))
    track = mido.MidiTrack()
    track.append(mido.MetaMessage("set_tempo", tempo=500000, time=0))
    now = 0
    for tick, _, message in events:
        track.append(message.copy(time=tick - now))
        now = tick
    track.append(mido.MetaMessage("end_of_track", time=SECOND))
    song = mido.MidiFile(type=0, ticks_per_beat=TPQ)
    song.tracks.append(track)
    song.save(os.path.join(os.path.dirname(os.path.abspath(__file__)), "rotary_sweep.mid"))


if __name__ == "__main__":
    main()
