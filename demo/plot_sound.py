#!/usr/bin/python3
"""Draws log-frequency spectrograms of rendered audio, one panel per file,
with the piece's sections marked and the frequency axis labelled in notes
and Hz, so a musician can see which harmonics each sound has.

Run with Debian's python3, python3-numpy and python3-matplotlib:
  /usr/bin/python3 demo/plot_sound.py OUT.png "START:END:NAME,..." FILE.wav=TITLE ...
The WAV files are 16-bit stereo (zel_render -f 16); the left channel is drawn.
"""

import sys
import wave

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

LOWEST, HIGHEST = 30.0, 16000.0
NOTES = [("C2", 65.41), ("C3", 130.81), ("C4", 261.63), ("C5", 523.25), ("C6", 1046.5),
         ("C7", 2093.0), ("C8", 4186.0)]


def read_left(path):
    with wave.open(path, "rb") as w:
        if w.getsampwidth() != 2:
            sys.exit("%s: write it with zel_render -f 16" % path)
        rate, channels = w.getframerate(), w.getnchannels()
        data = np.frombuffer(w.readframes(w.getnframes()), dtype="<i2")
    return data[::channels].astype(np.float64) / 32768.0, rate


def spectrogram(x, rate, size=8192, hop=512):
    window = np.hanning(size)
    x = np.concatenate([np.zeros(size // 2), x, np.zeros(size)])
    frames = (len(x) - size) // hop
    out = np.empty((size // 2 + 1, frames))
    for i in range(frames):
        piece = x[i * hop:i * hop + size] * window
        out[:, i] = np.abs(np.fft.rfft(piece)) * 2.0 / window.sum()
    db = 20.0 * np.log10(np.maximum(out, 1e-7))
    times = np.arange(frames) * hop / rate
    freqs = np.fft.rfftfreq(size, 1.0 / rate)
    return times, freqs, db


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    out, sections = sys.argv[1], []
    for part in sys.argv[2].split(","):
        start, end, name = part.split(":", 2)
        sections.append((float(start), float(end), name))
    files = [a.split("=", 1) for a in sys.argv[3:]]
    fig, axes = plt.subplots(len(files), 1, figsize=(10, 2.6 * len(files) + 0.9), squeeze=False,
                             sharex=True)
    image = None
    longest = 0.0
    for ax, (path, title) in zip(axes[:, 0], files):
        x, rate = read_left(path)
        times, freqs, db = spectrogram(x, rate)
        # On a grid of a quarter tone, which keeps the picture small.
        grid = np.geomspace(LOWEST, HIGHEST, int(24 * np.log2(HIGHEST / LOWEST)))
        rows = np.array([np.interp(grid, freqs, db[:, i]) for i in range(db.shape[1])]).T
        image = ax.pcolormesh(times, grid, rows, shading="auto", cmap="magma",
                              vmin=-90, vmax=-10, rasterized=True)
        ax.set_yscale("log")
        ax.set_ylim(LOWEST, HIGHEST)
        # Notes on the left, Hz on the right.
        ax.set_yticks([f for _, f in NOTES])
        ax.set_yticklabels([n for n, _ in NOTES], fontsize=7)
        ax.minorticks_off()
        hz = ax.twinx()
        hz.set_yscale("log")
        hz.set_ylim(LOWEST, HIGHEST)
        hz.set_yticks([50, 100, 200, 500, 1000, 2000, 5000, 10000])
        hz.set_yticklabels(["50 Hz", "100", "200", "500", "1 kHz", "2k", "5k", "10k"], fontsize=7)
        hz.minorticks_off()
        longest = max(longest, times[-1])
        ax.set_title(title, loc="left", fontsize=10)
        for k, (start, end, name) in enumerate(sections):
            ax.axvline(start, color="white", linewidth=0.8, linestyle="--")
            # Every other name a little lower, so neighbours never overlap.
            ax.text((start + min(end, times[-1])) / 2, HIGHEST * (0.8 if k % 2 == 0 else 0.4),
                    name, color="white", ha="center", va="top", fontsize=8)
    axes[-1, 0].set_xlabel("time (s)")
    axes[-1, 0].set_xlim(0, longest)
    fig.colorbar(image, ax=axes[:, 0].tolist(), label="level (dBFS)", pad=0.06)
    fig.savefig(out, dpi=80)
    # 64 colours are plenty for a picture like this and keep the file small.
    from PIL import Image
    Image.open(out).convert("RGB").quantize(64).save(out, optimize=True)
    print("wrote " + out)


if __name__ == "__main__":
    main()
