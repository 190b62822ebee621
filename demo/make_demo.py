#!/usr/bin/python3
"""Writes demo/demo.mid, a half-minute piece that shows the organ off.

Run with Debian's python3 and python3-mido:  /usr/bin/python3 demo/make_demo.py

Format 1, 480 ticks a quarter, everything on MIDI channel 1:
  bars 1-4    detached bass notes and chords: every chord starts with no key
              held, so the single-trigger percussion sounds on each one
  bars 5-8    legato chords and a melody (percussion only on the first
              chord), drawbars 4', 2 2/3', 2' and 1' pulled out step by step
              (controllers 23-28), an expression swell (controller 11)
  bars 9-10   fast repeated notes while the pan (controller 10) glides from
              the centre (63) to the left, across to the right and back
  bars 11-12  a chord broken across the whole keyboard, C2 to C8, held
  bars 13-15  a ritardando (tempo events) into a final detached cadence and
              a long chord that fades on the expression pedal
"""

import os

import mido

TPQ = 480
BAR = 4 * TPQ
CHANNEL = 0  # MIDI channel 1

# Drawbar controllers for 16', 5 1/3', 8', 4', 2 2/3', 2', 1 3/5', 1 1/3', 1'.
DRAWBAR_CC = list(range(20, 29))


class Track:
    def __init__(self, name):
        self.name = name
        self.events = []  # (tick, order, message); order puts note-offs first

    def note(self, start, length, pitch, velocity=100):
        self.events.append((start, 1, mido.Message("note_on", channel=CHANNEL, note=pitch,
                                                   velocity=velocity)))
        # Note-on with velocity 0 and plain note-off both appear in files.
        off = (mido.Message("note_off", channel=CHANNEL, note=pitch, velocity=64)
               if pitch % 2 else
               mido.Message("note_on", channel=CHANNEL, note=pitch, velocity=0))
        self.events.append((start + length, 0, off))

    def chord(self, start, length, pitches, velocity=100):
        for p in pitches:
            self.note(start, length, p, velocity)

    def cc(self, tick, number, value):
        self.events.append((tick, 0, mido.Message("control_change", channel=CHANNEL,
                                                  control=number, value=value)))

    def meta(self, tick, kind, **fields):
        self.events.append((tick, 0, mido.MetaMessage(kind, **fields)))

    def to_midi(self):
        track = mido.MidiTrack()
        track.append(mido.MetaMessage("track_name", name=self.name, time=0))
        now = 0
        for tick, _, message in sorted(self.events, key=lambda e: (e[0], e[1])):
            track.append(message.copy(time=tick - now))
            now = tick
        return track


def beats(bar, beat=0.0):
    """Tick of a position: bar counted from 1, beat from 0."""
    return int((bar - 1) * BAR + beat * TPQ)


def conductor():
    t = Track("Conductor")
    t.meta(0, "time_signature", numerator=4, denominator=4)
    t.meta(0, "set_tempo", tempo=mido.bpm2tempo(120))
    # Ritardando over bars 13-15.
    for i, bpm in enumerate([112, 104, 96, 88, 80, 72, 66, 60]):
        t.meta(beats(13, i * 1.5), "set_tempo", tempo=mido.bpm2tempo(bpm))
    t.meta(beats(9), "marker", text="repeated notes")
    return t


def controllers():
    t = Track("Drawbars, expression, pan")
    # Registration 88 8000 000: 16', 5 1/3' and 8' out, the rest in.
    for cc, value in zip(DRAWBAR_CC, [127, 127, 127, 0, 0, 0, 0, 0, 0]):
        t.cc(0, cc, value)
    t.cc(0, 11, 110)
    t.cc(0, 10, 63)
    t.cc(0, 7, 110)
    # Bars 5-8: pull out 4', 2 2/3', 2' and 1', one after the other.
    for k, cc in enumerate([23, 24, 25, 28]):
        start = beats(5 + k)
        for step in range(17):
            t.cc(start + step * TPQ // 4, cc, min(127, step * 8))
    # Expression swell across bars 5-8, then back.
    for step in range(33):
        t.cc(beats(5) + step * TPQ // 2, 11, 70 + step * 57 // 32)
    # Bars 9-10: pan from the centre to the left, across to the right and
    # back to the centre (63), in small steps so it glides.
    path = ([63 - 63 * k // 16 for k in range(16)] + [127 * k // 32 for k in range(32)] +
            [127 - 64 * k // 16 for k in range(17)])
    for step, value in enumerate(path):
        t.cc(beats(9) + step * TPQ // 8, 10, value)
    # Bars 11-12: drawbars back to a mellow 8' and 4'.
    for step in range(9):
        at = beats(11) + step * TPQ
        t.cc(at, 20, 127 - step * 14)
        t.cc(at, 24, 127 - step * 14)
        t.cc(at, 28, 127 - step * 14)
    # Final fade on the expression pedal.
    for step in range(25):
        t.cc(beats(15) + step * TPQ // 4, 11, 110 - step * 4)
    return t


def bass():
    t = Track("Bass")
    # Bars 1-4, detached: beats 1 and 3, short notes.
    line = [36, 43, 45, 40, 41, 36, 43, 47]
    for i, p in enumerate(line):
        t.note(beats(1 + i // 2, (i % 2) * 2), TPQ * 3 // 4, p, 110)
    # Bars 5-8: walking legato quarters.
    walk = [36, 38, 40, 43, 45, 43, 41, 40, 41, 43, 45, 47, 43, 41, 40, 38]
    for i, p in enumerate(walk):
        t.note(beats(5, i), TPQ + 20, p, 96)
    # Bars 11-12 and the cadence are played by the chord track.
    return t


def chords():
    t = Track("Chords")
    # Bars 1-4, detached chords on beats 2 and 4: nothing else is held then,
    # so each one sounds the percussion.
    progression = [[60, 64, 67], [57, 60, 64], [57, 62, 65], [55, 59, 62, 65]]
    for bar, chord in enumerate(progression, start=1):
        for beat in (1, 3):
            t.chord(beats(bar, beat), TPQ // 2, chord, 100)
    # Bars 5-8: legato whole-note chords overlapping a little.
    legato = [[60, 64, 67, 72], [57, 64, 69, 72], [53, 60, 65, 69], [55, 62, 67, 71]]
    for bar, chord in enumerate(legato, start=5):
        t.chord(beats(bar), BAR + 30, chord, 90)
    # Bars 9-10: fast repeated notes, sixteenths then thirty-seconds.
    for i in range(16):
        t.note(beats(9, i / 4), TPQ // 4 - 30, 79 if i % 4 else 84, 110)
    for i in range(32):
        t.note(beats(10, i / 8), TPQ // 8 - 15, 91 if i % 2 else 96, 100)
    # Bars 11-12: C major broken across the keyboard, every note held.
    spread = [36, 43, 48, 52, 55, 60, 64, 67, 72, 76, 79, 84, 88, 91, 96, 100, 103, 108]
    for i, p in enumerate(spread):
        start = beats(11, i / 3)
        t.note(start, beats(13) - start - TPQ // 2, p, 80 + i)
    # Bars 13-15: detached cadence, then the long final chord.
    t.chord(beats(13), TPQ * 2, [43, 55, 59, 62, 65], 110)
    t.chord(beats(13, 3), TPQ, [41, 53, 57, 60, 65], 105)
    t.chord(beats(14), TPQ * 3, [43, 55, 59, 62, 67], 110)
    t.chord(beats(15), BAR + 2 * TPQ, [36, 48, 55, 60, 64, 72], 120)
    return t


def melody():
    t = Track("Melody")
    tune = [(0, 1.5, 76), (1.5, 0.5, 77), (2, 1, 79), (3, 1, 84),
            (4, 2, 83), (6, 1, 81), (7, 1, 79),
            (8, 1.5, 77), (9.5, 0.5, 76), (10, 1, 74), (11, 1, 77),
            (12, 3, 79), (15, 1, 74)]
    for beat, length, pitch in tune:
        t.note(beats(5, beat), int(length * TPQ) - 10, pitch, 105)
    return t


def main():
    song = mido.MidiFile(type=1, ticks_per_beat=TPQ)
    for part in (conductor(), controllers(), bass(), chords(), melody()):
        song.tracks.append(part.to_midi())
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "demo.mid")
    song.save(out)
    print(f"{out}: {song.length:.1f} s, {len(song.tracks)} tracks")


if __name__ == "__main__":
    main()
