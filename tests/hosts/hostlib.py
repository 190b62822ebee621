"""Shared pieces of the host tests: skipping, checks, WAV reading and the
small signal analysis they need. Standard library only, so any python3 runs
them."""

import array
import math
import os
import shutil
import struct
import subprocess
import sys
import tempfile

# CTest reports this exit code as a skipped test (SKIP_RETURN_CODE).
SKIP = 77

UNIQUE_ID = 0x717A776E
EFFECT_NAME = "zel000(gui)"

# The host-visible parameter names, in parameter order.
PARAMETER_NAMES = [
    "DB1: 16'", "DB2: 5 1/3'", "DB3: 8'", "DB4: 4'", "DB5: 2 2/3'", "DB6: 2'",
    "DB7: 1 3/5'", "DB8: 1 1/3'", "DB9: 1'", "Percussion", "Click", "Wave type",
    "Wave param0", "Wave param1", "Velocity sens", "ON offset", "HP filter",
    "LP filter", "Chorus freq.", "Chorus delay", "Chorus depth", "Tremolo freq.",
    "Tremolo depth", "Reverb level", "Reverb time", "Age", "Volume", "Chorus ratio",
]


def skip(reason):
    print("SKIPPED: " + reason)
    sys.exit(SKIP)


def require_files(what, paths):
    missing = [p for p in paths if not os.access(p, os.X_OK)]
    if missing:
        skip("%s is not installed (missing %s); scripts/setup installs it"
             % (what, ", ".join(missing)))


class Checks:
    """Collects failures so one run reports all of them, then ends the test."""

    def __init__(self, name):
        self.name = name
        self.failures = 0
        self.passes = 0

    def check(self, ok, what):
        if ok:
            self.passes += 1
            print("ok      " + what)
        else:
            self.failures += 1
            print("FAILED  " + what)
        return ok

    def equal(self, got, expected, what):
        return self.check(got == expected, "%s: %r (expected %r)" % (what, got, expected))

    def finish(self):
        print("%s: %d passed, %d failed" % (self.name, self.passes, self.failures))
        sys.exit(1 if self.failures else 0)

    def abort(self, what):
        self.check(False, what)
        self.finish()


def run(command, env=None, timeout=120, stdin=None):
    """Runs a host program; returns (exit code, combined output)."""
    try:
        done = subprocess.run(command, env=env, input=stdin, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, timeout=timeout, text=True,
                              errors="replace")
    except subprocess.TimeoutExpired as e:
        out = e.output or ""
        if isinstance(out, bytes):
            out = out.decode(errors="replace")
        return -1, out + "\n(timed out after %d s)" % timeout
    return done.returncode, done.stdout


def temporary_folder(prefix):
    """A scratch folder that lives as long as the test, kept if ZEL_KEEP_HOST_FILES is set."""
    path = tempfile.mkdtemp(prefix=prefix)
    if not os.environ.get("ZEL_KEEP_HOST_FILES"):
        import atexit
        atexit.register(shutil.rmtree, path, True)
    else:
        print("host files kept in " + path)
    return path


def read_wav(path):
    """Reads a 16-bit, 24-bit, 32-bit integer or 32-bit float WAV file.
    Returns (sample rate, list of per-channel sample arrays)."""
    with open(path, "rb") as f:
        data = f.read()
    if data[0:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise ValueError("not a WAV file")
    pos = 12
    fmt = None
    samples = None
    while pos + 8 <= len(data):
        cid = data[pos:pos + 4]
        size = struct.unpack("<I", data[pos + 4:pos + 8])[0]
        body = data[pos + 8:pos + 8 + size]
        if cid == b"fmt ":
            fmt = struct.unpack("<HHIIHH", body[:16])
            if fmt[0] == 0xFFFE and len(body) >= 26:  # extensible: the real tag follows
                fmt = (struct.unpack("<H", body[24:26])[0],) + fmt[1:]
        elif cid == b"data":
            samples = body
        pos += 8 + size + (size & 1)
    if fmt is None or samples is None:
        raise ValueError("WAV file without format or data")
    tag, channels, rate, _, _, bits = fmt
    if tag == 3 and bits == 32:
        values = array.array("f")
        values.frombytes(samples[:len(samples) // 4 * 4])
    elif tag == 1 and bits in (16, 24, 32):
        width = bits // 8
        scale = 1.0 / (1 << (bits - 1))
        if bits == 16:
            ints = array.array("h")
            ints.frombytes(samples[:len(samples) // 2 * 2])
        elif bits == 32:
            ints = array.array("i")
            ints.frombytes(samples[:len(samples) // 4 * 4])
        else:
            ints = [int.from_bytes(samples[i:i + 3], "little", signed=True)
                    for i in range(0, len(samples) - 2, width)]
        values = array.array("f", (v * scale for v in ints))
    else:
        raise ValueError("unsupported WAV format tag %d with %d bits" % (tag, bits))
    return rate, [values[c::channels] for c in range(channels)]


def peak(x, start=0, end=None):
    end = len(x) if end is None else end
    start = max(0, start)
    return max((abs(v) for v in x[start:end]), default=0.0)


def rms(x, start, end):
    start = max(0, start)
    end = min(len(x), end)
    if end <= start:
        return 0.0
    return math.sqrt(sum(v * v for v in x[start:end]) / (end - start))


def all_finite(x):
    return all(math.isfinite(v) for v in x)


def first_above(x, threshold, start, end):
    for i in range(max(0, start), min(len(x), end)):
        if abs(x[i]) > threshold:
            return i
    return -1


def last_above(x, threshold):
    for i in range(len(x) - 1, -1, -1):
        if abs(x[i]) > threshold:
            return i
    return -1


def _windowed(x, start, end):
    n = end - start
    return [x[start + i] * (0.5 - 0.5 * math.cos(2.0 * math.pi * i / (n - 1))) for i in range(n)]


def _magnitude(w, frequency, rate):
    # Goertzel: the DFT magnitude of the windowed segment at one frequency.
    k = 2.0 * math.cos(2.0 * math.pi * frequency / rate)
    s1 = s2 = 0.0
    for v in w:
        s1, s2 = v + k * s1 - s2, s1
    return math.sqrt(max(0.0, s1 * s1 + s2 * s2 - k * s1 * s2))


def tone_near(x, rate, start, end, expected, search=0.03):
    """The frequency of the strongest component within +-search of expected
    (coarse grid, then golden-section refinement) and its magnitude."""
    w = _windowed(x, start, end)
    lo, hi = expected * (1.0 - search), expected * (1.0 + search)
    steps = 48
    grid = [lo + (hi - lo) * i / steps for i in range(steps + 1)]
    mags = [_magnitude(w, f, rate) for f in grid]
    best = max(range(len(grid)), key=lambda i: mags[i])
    a = grid[max(0, best - 1)]
    b = grid[min(steps, best + 1)]
    g = (math.sqrt(5.0) - 1.0) / 2.0
    c, d = b - g * (b - a), a + g * (b - a)
    mc, md = _magnitude(w, c, rate), _magnitude(w, d, rate)
    for _ in range(20):
        if mc > md:
            b, d, md = d, c, mc
            c = b - g * (b - a)
            mc = _magnitude(w, c, rate)
        else:
            a, c, mc = c, d, md
            d = a + g * (b - a)
            md = _magnitude(w, d, rate)
    f = (a + b) / 2.0
    return f, _magnitude(w, f, rate)


def magnitude_at(x, rate, start, end, frequency):
    return _magnitude(_windowed(x, start, end), frequency, rate)


def note_frequency(note):
    return 440.0 * 2.0 ** ((note - 69) / 12.0)
