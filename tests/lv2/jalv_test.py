#!/usr/bin/env python3
"""Plays the LV2 bundle in jalv on a JACK server with the dummy backend.

The test starts its own server (no sound card, no real-time rights needed),
runs jalv with the organ, records its outputs with jack_rec, first with no
MIDI connected (silence), then with jack_midiseq playing middle C into it
(sound on both channels). It stops every process it started, by process id.

    jalv_test.py BUNDLE_FOLDER
"""

import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "hosts"))
import hostlib  # noqa: E402

URI = "urn:zel000:organ"
RATE = 48000
PERIOD = 256
TOOLS = ["/usr/bin/jackd", "/usr/bin/jalv", "/usr/bin/jack_midiseq", "/usr/bin/jack_rec",
         "/usr/bin/jack_connect", "/usr/bin/jack_lsp"]


def wait_for(predicate, seconds):
    end = time.time() + seconds
    while time.time() < end:
        if predicate():
            return True
        time.sleep(0.1)
    return False


def main():
    bundle = os.path.abspath(sys.argv[1])
    hostlib.require_files("jalv and JACK", TOOLS)
    checks = hostlib.Checks("jalv")
    work = hostlib.temporary_folder("zel-jalv-")
    env = dict(os.environ)
    env["JACK_DEFAULT_SERVER"] = "zel-lv2-%d" % os.getpid()
    env["JACK_NO_AUDIO_RESERVATION"] = "1"
    env["LV2_PATH"] = os.path.dirname(bundle) + ":/usr/lib/lv2"
    env["HOME"] = work  # nothing of the user's configuration is read

    started = []

    def start(command, log, stdin=subprocess.DEVNULL):
        p = subprocess.Popen(command, env=env, stdin=stdin, stdout=open(log, "w"),
                             stderr=subprocess.STDOUT)
        started.append(p)
        return p

    def ports():
        done = subprocess.run(["jack_lsp"], env=env, stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, text=True, timeout=10)
        return done.stdout.split("\n") if done.returncode == 0 else []

    def record(name, seconds):
        path = os.path.join(work, name + ".wav")
        done = subprocess.run(["jack_rec", "-f", path, "-d", str(seconds), "-b", "32",
                               "organ:out_l", "organ:out_r"], env=env,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                              timeout=seconds + 20)
        checks.check(done.returncode == 0 and os.path.exists(path),
                     "jack_rec recorded %s (%s)" % (name, done.stdout.strip()[-200:]))
        return hostlib.read_wav(path)[1] if os.path.exists(path) else [[], []]

    try:
        start(["jackd", "--no-realtime", "-n", env["JACK_DEFAULT_SERVER"], "-d", "dummy",
               "-r", str(RATE), "-p", str(PERIOD)], os.path.join(work, "jackd.log"))
        if not checks.check(wait_for(lambda: "system:playback_1" in ports(), 15),
                            "JACK server on the dummy backend is up"):
            checks.finish()
        # jalv's console reads commands from its input: keep it open.
        jalv = start(["jalv", "-n", "organ", URI], os.path.join(work, "jalv.log"),
                     stdin=subprocess.PIPE)
        up = wait_for(lambda: "organ:out_l" in ports() and "organ:midi_in" in ports(), 20)
        checks.check(up, "jalv runs the organ with its MIDI input and audio outputs")
        if not up:
            print(open(os.path.join(work, "jalv.log")).read())
            checks.finish()

        quiet = record("quiet", 1)
        checks.check(quiet[0] and hostlib.peak(quiet[0]) == 0.0 and hostlib.peak(quiet[1]) == 0.0,
                     "no MIDI: silence")

        # Middle C for a quarter second of every half second.
        start(["jack_midiseq", "seq", str(RATE // 2), "0", "60", str(RATE // 4)],
              os.path.join(work, "midiseq.log"))
        checks.check(wait_for(lambda: "seq:out" in ports(), 10), "MIDI sequencer is up")
        connected = subprocess.run(["jack_connect", "seq:out", "organ:midi_in"], env=env,
                                   timeout=10).returncode == 0
        checks.check(connected, "sequencer connected to the organ's MIDI input")
        played = record("played", 2)
        for ch, name in enumerate(["left", "right"]):
            x = played[ch]
            checks.check(len(x) >= RATE, "%s channel recorded %d samples" % (name, len(x)))
            checks.check(hostlib.all_finite(x), "%s channel finite" % name)
            checks.check(hostlib.peak(x) > 0.01, "%s channel sounds (peak %.4f)"
                         % (name, hostlib.peak(x) if x else 0.0))
        if played[0]:
            f, _ = hostlib.tone_near(played[0], RATE, 0, len(played[0]),
                                     hostlib.note_frequency(60), 0.02)
            checks.check(abs(f / hostlib.note_frequency(60) - 1.0) < 0.005,
                         "middle C's 8' wheel heard (%.2f Hz)" % f)
        checks.check(jalv.poll() is None, "jalv still running after playing")
    finally:
        for p in reversed(started):
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()
    checks.finish()


if __name__ == "__main__":
    main()
