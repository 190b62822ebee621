#!/usr/bin/python3
"""Writes demo/example.mid, the five-second phrase of the manual's sound
examples: the same notes for every program and registration.

Run with Debian's python3 and python3-mido:  /usr/bin/python3 demo/make_examples.py

Format 0, 480 ticks a quarter, 120 beats a minute (a beat is 0.5 s), channel 1:
  0.0-1.5 s   "chord": three detached C major chords over a bass C (each struck
              with no other key down, so the percussion sounds on each)
  1.5-3.0 s   "melody": a legato run up from G4 to G5 over a held C3
  3.0-5.0 s   "held chord": F major across three octaves, then released
"""

import os

import mido

TPQ = 480
CHANNEL = 0
# Sections as the pictures label them: (start s, end s, name).
SECTIONS = [(0.0, 1.5, "chord"), (1.5, 3.0, "melody"), (3.0, 5.0, "held chord")]


def ticks(seconds):
    return int(round(seconds * 2 * TPQ))  # 120 bpm


def main():
    events = []  # (tick, order, message): note-offs before note-ons at one tick

    def note(start, end, pitch, velocity=100):
        events.append((ticks(start), 1, mido.Message("note_on", channel=CHANNEL, note=pitch,
                                                     velocity=velocity)))
        events.append((ticks(end), 0, mido.Message("note_off", channel=CHANNEL, note=pitch,
                                                   velocity=64)))

    for i in range(3):
        start = i * 0.5
        for p in (48, 60, 64, 67):
            note(start, start + 0.35, p)
    note(1.5, 3.0, 48)
    run = [67, 69, 71, 72, 74, 76, 77, 79]
    for i, p in enumerate(run):
        note(1.5 + i * 0.1875, 1.5 + (i + 1) * 0.1875 + 0.02, p, 90)
    for p in (41, 53, 57, 60, 65, 69, 72):
        note(3.0, 5.0, p, 100)

    track = mido.MidiTrack()
    track.append(mido.MetaMessage("track_name", name="Sound example", time=0))
    track.append(mido.MetaMessage("set_tempo", tempo=mido.bpm2tempo(120), time=0))
    now = 0
    for tick, _, message in sorted(events, key=lambda e: (e[0], e[1])):
        track.append(message.copy(time=tick - now))
        now = tick
    track.append(mido.MetaMessage("end_of_track", time=0))
    song = mido.MidiFile(type=0, ticks_per_beat=TPQ)
    song.tracks.append(track)
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "example.mid")
    song.save(path)
    print("wrote " + path)


if __name__ == "__main__":
    main()
