#!/usr/bin/env python3
"""Plays the plug-in in Ardour 7, headless, and checks what comes out.

1. Ardour's VST scanner reads the plug-in (name, instrument, channels, MIDI).
2. Ardour's Lua interpreter builds a session on the "None (Dummy)" backend: a
   MIDI track with the plug-in as its instrument, registered 8' drawbar only,
   and before it a small Lua DSP processor that plays notes and a chord at
   fixed transport times (Ardour 7.3's Lua cannot create MIDI regions).
3. Ardour's exporter renders the session to a WAV file.
4. The audio is checked: each note starts where it was scheduled (after
   Ardour's constant delay, measured here), at its wheel's pitch, on both
   channels, with silence before the first note and after the last tail.
5. With the rotary effect given: Ardour's scanner reads it too; the session
   is loaded again, the rotary inserted after the organ at fast speed, and a
   second export checked: the same notes, sounding as soon as the organ's,
   now swirling between left and right, and silent again after the tails.

    ardour_test.py PLUGIN.so [ROTARY.so]
    ardour_test.py --lv2 BUNDLE.lv2 [ROTARY.lv2]
                                       the LV2 bundles, found in the home's ~/.lv2

All of Ardour's state lives in a temporary folder; nothing in the user's
configuration is read or written.
"""

import os
import shutil
import re
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import hostlib  # noqa: E402

ARDOUR_LIB = "/usr/lib/ardour7"
SCANNER = ARDOUR_LIB + "/ardour-vst-scanner"
LUASESSION = ARDOUR_LIB + "/luasession"
EXPORTER = ARDOUR_LIB + "/utils/ardour7-export"

RATE = 48000
SUPERCLOCK_PER_SECOND = 282240000  # Ardour's session-file time unit
SESSION_SECONDS = 7.5
VELOCITY = 100

# (start seconds, length seconds, notes): single notes, then a chord sent as
# one event list. Notes lie well inside the 79 wheels (MIDI 36..114). Each
# starts a second after the previous note-off, when that tail has decayed
# far below the level that marks a start.
SCHEDULE = [
    (0.50, 0.40, [69]),          # A4
    (1.90, 0.40, [60]),          # C4
    (3.30, 0.40, [76]),          # E5
    (4.70, 0.60, [60, 64, 67]),  # C major chord
]
# After the last note-off the tail must have died away within this time.
TAIL_SECONDS = 1.5

# Samples treated as silence, and the level that marks a note's start.
SILENCE = 1e-5
ONSET = 1e-9
# Allowed spread of note starts around the delay measured on the first note.
ONSET_SPREAD = 2
# Allowed pitch error: the wheels' sample buffers hold whole periods.
PITCH_TOLERANCE = 0.005

# Parameter settings for the test: the 8' drawbar alone, no percussion, so
# each key sounds its own wheel.
DRAWBAR_8 = 2
PERCUSSION = 9
SETTINGS = [(i, 1.0 if i == DRAWBAR_8 else 0.0) for i in range(9)] + [(PERCUSSION, 0.0)]

NOTE_PLAYER = "ZelTestNotePlayer"

# What is tested: the VST 2.4 module, or the LV2 bundle (set in main).
LV2 = False
LV2_URI = "urn:zel000:organ"
LV2_NAME = "zel000 Organ"
# LV2 control ports carry display units: the 8' drawbar's top is 8.
LV2_SCALE = [8.0] * 9 + [2.0]


def instrument_name():
    return LV2_NAME if LV2 else hostlib.EFFECT_NAME

ROTARY_ID = 0x717A7772
ROTARY_NAME = "zel000 Rotary"
ROTARY_PARAMETERS = 16
ROTARY_FAST = [(0, 0.5)]  # Speed: Fast
ROTARY_LV2_URI = "urn:zel000:rotary"
ROTARY_LV2_FAST = [(0, 1.0)]  # the speed port in option indices: Fast
# The rotary's delay at 48000 Hz: at rest both bands are 39 samples late;
# turning, the nearer microphone hears the drum up to 28 samples sooner and
# the farther one as much later. Its tail's level limit.
ROTARY_DELAY = (39 - 28 - 8, 39 + 28 + 8)  # with the reads' reach
ROTARY_SILENCE = 1e-4
# The Doppler shift at fast bends a note by up to 2.6 % (the drum's radius
# and the horn's speed); the spectrum's strongest line lies within that.
ROTARY_PITCH_TOLERANCE = 0.03


def note_events():
    """(sample, status, note, velocity) in time order, note-offs first at a tie."""
    events = []
    for start, length, notes in SCHEDULE:
        on = int(round(start * RATE))
        off = int(round((start + length) * RATE))
        events += [(on, 1, 0x90, n, VELOCITY) for n in notes]
        events += [(off, 0, 0x80, n, 0) for n in notes]
    events.sort()
    return [(t, s, n, v) for t, _, s, n, v in events]


def note_player_script():
    table = ",\n".join("  {%d, {0x%02X, %d, %d}}" % e for e in note_events())
    return """ardour {
  ["type"] = "dsp", name = "%s", category = "Utility", license = "MIT",
  author = "zel", description = [[Plays fixed notes at fixed transport times]]
}

local events = {
%s
}

function dsp_ioconfig ()
  return { { midi_in = 1, midi_out = 1, audio_in = 0, audio_out = 0 } }
end

function dsp_run (_, _, n_samples)
  if not Session:transport_rolling () then return end
  local pos = Session:transport_sample ()
  local n = 1
  for _, e in ipairs (events) do
    local t = e[1] - pos
    if t >= 0 and t < n_samples then
      midiout[n] = { time = t + 1, data = e[2] }  -- event times count from 1
      n = n + 1
    end
  end
end
""" % (NOTE_PLAYER, table)


def session_script(folder, name):
    settings = "\n".join("ARDOUR.LuaAPI.set_processor_param (instrument, %d, %r)"
                         % (i, v * (LV2_SCALE[i] if LV2 else 1.0)) for i, v in SETTINGS)
    if LV2:
        info = 'ARDOUR.LuaAPI.new_plugin_info ("%s", ARDOUR.PluginType.LV2)' % LV2_URI
        # Ardour counts every LV2 port; the parameters are the control inputs.
        listing = """local n = 0
for i = 0, plugin:parameter_count () - 1 do
  if plugin:parameter_is_control (i) and plugin:parameter_is_input (i) then
    local _, t = plugin:get_parameter_descriptor (i, ARDOUR.ParameterDescriptor ())
    print ("PARAMETER\\t" .. n .. "\\t" .. t[2].label)
    n = n + 1
  end
end
print ("PARAMETERS\\t" .. n)"""
    else:
        info = 'ARDOUR.LuaAPI.new_plugin_info ("%d", ARDOUR.PluginType.LXVST)' % hostlib.UNIQUE_ID
        listing = """print ("PARAMETERS\\t" .. plugin:parameter_count ())
for i = 0, plugin:parameter_count () - 1 do
  local _, t = plugin:get_parameter_descriptor (i, ARDOUR.ParameterDescriptor ())
  print ("PARAMETER\\t" .. i .. "\\t" .. t[2].label)
end"""
    return """ARDOUR.config ():set_hide_dummy_backend (false)
assert (AudioEngine:set_backend ("None (Dummy)", "", ""), "no dummy backend")
assert (create_session ("%(folder)s", "%(name)s", %(rate)d), "session not created")

local info = %(info)s
assert (not info:isnil (), "plug-in unknown to Ardour")
local tracks = Session:new_midi_track (
  ARDOUR.ChanCount (ARDOUR.DataType ("midi"), 1), ARDOUR.ChanCount (ARDOUR.DataType ("audio"), 2),
  true, info, nil, nil, 1, "organ", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
assert (tracks:size () == 1, "no MIDI track")
local track = tracks:front ()
local instrument = track:the_instrument ()
assert (not instrument:isnil (), "track has no instrument")
local plugin = instrument:to_insert ():plugin (0)
print ("PLUGIN\\t" .. plugin:name ())
%(listing)s
%(settings)s

local player = ARDOUR.LuaAPI.new_luaproc (Session, "%(player)s")
assert (not player:isnil (), "note player not found")
assert (track:add_processor_by_index (player, 0, nil, true) == 0, "note player not inserted")
local i = 0
while true do
  local p = track:nth_processor (i)
  if p:isnil () then break end
  print ("PROCESSOR\\t" .. i .. "\\t" .. p:name ())
  i = i + 1
end
Session:save_state ("", false, false, false, false, false)
close_session ()
print ("SESSION-SAVED")
""" % {"folder": folder, "name": name, "rate": RATE, "info": info, "listing": listing,
       "settings": settings, "player": NOTE_PLAYER}


def ardour_environment(scratch, plugin_folder):
    env = dict(os.environ)
    env.update({
        "HOME": scratch,
        "XDG_CONFIG_HOME": os.path.join(scratch, "config"),
        "XDG_CACHE_HOME": os.path.join(scratch, "cache"),
        "XDG_DATA_HOME": os.path.join(scratch, "data"),
        "XDG_RUNTIME_DIR": scratch,
        "LXVST_PATH": plugin_folder,
        "LD_LIBRARY_PATH": ARDOUR_LIB,
        "ARDOUR_DATA_PATH": "/usr/share/ardour7",
        "ARDOUR_CONFIG_PATH": "/etc/ardour7",
        "ARDOUR_DLL_PATH": ARDOUR_LIB,
    })
    env.pop("DISPLAY", None)
    env.pop("JACK_DEFAULT_SERVER", None)
    return env


def add_session_range(session_file, end_sample):
    """Ardour exports the session range; a session made in Lua has none yet."""
    with open(session_file) as f:
        text = f.read()
    counter = re.search(r'id-counter="(\d+)"', text)
    if counter is None or "<Locations/>" not in text:
        return False
    new_id = int(counter.group(1)) + 1
    text = text.replace(counter.group(0), 'id-counter="%d"' % new_id, 1)
    end = end_sample * SUPERCLOCK_PER_SECOND // RATE
    text = text.replace(
        "<Locations/>",
        '<Locations>\n    <Location id="%d" name="session" start="a0" end="a%d" '
        'flags="IsSessionRange" locked="0" timestamp="0" cue="0"/>\n  </Locations>'
        % (new_id, end), 1)
    with open(session_file, "w") as f:
        f.write(text)
    return True


def scan_rotary(t, env, plugin):
    code, out = hostlib.run([SCANNER, "-v", "-f", plugin], env=env, timeout=60)
    print(out.rstrip())
    t.equal(code, 0, "rotary: scanner exit code")
    info = re.search(r"<VST2Info ([^>]*)>", out)
    if not t.check(info is not None, "rotary: scanner reports the effect"):
        t.finish()
    attrs = dict(re.findall(r'(\w+)="([^"]*)"', info.group(1)))
    t.equal(attrs.get("name"), ROTARY_NAME, "rotary: name")
    t.equal(attrs.get("id"), str(ROTARY_ID), "rotary: unique identifier")
    t.equal(attrs.get("creator"), "zel", "rotary: creator")
    t.equal(attrs.get("category"), "Effect", "rotary: category")
    t.equal(attrs.get("is_instrument"), "0", "rotary: not an instrument")
    t.equal(attrs.get("n_inputs"), "2", "rotary: audio inputs")
    t.equal(attrs.get("n_outputs"), "2", "rotary: audio outputs")
    t.equal(attrs.get("n_midi_inputs"), "1", "rotary: MIDI input (its speed control)")


def rotary_script(folder, name):
    settings = "\n".join("ARDOUR.LuaAPI.set_processor_param (rotary, %d, %r)" % s
                         for s in (ROTARY_LV2_FAST if LV2 else ROTARY_FAST))
    if LV2:
        made = 'ARDOUR.LuaAPI.new_plugin (Session, "%s", ARDOUR.PluginType.LV2, "")' % ROTARY_LV2_URI
        # Ardour counts every LV2 port; the parameters are the control inputs.
        count = """local n = 0
for i = 0, plugin:parameter_count () - 1 do
  if plugin:parameter_is_control (i) and plugin:parameter_is_input (i) then n = n + 1 end
end
print ("ROTARY-PARAMETERS\t" .. n)"""
    else:
        made = 'ARDOUR.LuaAPI.new_plugin (Session, "%d", ARDOUR.PluginType.LXVST, "")' % ROTARY_ID
        count = 'print ("ROTARY-PARAMETERS\t" .. plugin:parameter_count ())'
    return """ARDOUR.config ():set_hide_dummy_backend (false)
assert (AudioEngine:set_backend ("None (Dummy)", "", ""), "no dummy backend")
assert (load_session ("%(folder)s", "%(name)s"), "session not loaded")
local track = Session:route_by_name ("organ")
assert (not track:isnil (), "no organ track")
local rotary = %(made)s
assert (not rotary:isnil (), "rotary unknown to Ardour")
-- Right after the instrument (the note player is 0, the organ 1).
assert (track:add_processor_by_index (rotary, 2, nil, true) == 0, "rotary not inserted")
local plugin = rotary:to_insert ():plugin (0)
print ("ROTARY\t" .. plugin:name ())
%(count)s
%(settings)s
local i = 0
while true do
  local p = track:nth_processor (i)
  if p:isnil () then break end
  print ("PROCESSOR\t" .. i .. "\t" .. p:name ())
  i = i + 1
end
Session:save_state ("", false, false, false, false, false)
close_session ()
print ("SESSION-SAVED")
""" % {"folder": folder, "name": name, "made": made, "count": count, "settings": settings}


def run_lua(script, env, session_folder=None):
    """Runs a script in Ardour's Lua interpreter. Under load Ardour's dummy
    backend has failed to register a track's ports and aborted before any
    plug-in ran ("Failed to register port"): that one failure of Ardour's
    own is tried once more, from a fresh session folder where one is made."""
    for attempt in range(2):
        code, out = hostlib.run([LUASESSION, script], env=env, timeout=120)
        if code == 0 or "Failed to register port" not in out or attempt:
            return code, out
        print(out.rstrip())
        print("Ardour could not register its ports; once more")
        if session_folder:
            shutil.rmtree(session_folder, ignore_errors=True)
    return code, out


def add_rotary(t, env, scratch, folder, name):
    script = os.path.join(scratch, "add_rotary.lua")
    with open(script, "w") as f:
        f.write(rotary_script(folder, name))
    code, out = run_lua(script, env)
    print(out.rstrip())
    t.equal(code, 0, "rotary: Lua interpreter exit code")
    if not t.check("SESSION-SAVED" in out, "rotary: session saved with the effect"):
        t.finish()
    t.check(re.search(r"^ROTARY\t%s$" % re.escape(ROTARY_NAME), out, re.M) is not None,
            "rotary: the insert is the effect")
    count = re.search(r"^ROTARY-PARAMETERS\t(\d+)$", out, re.M)
    t.equal(int(count.group(1)) if count else None, ROTARY_PARAMETERS,
            "rotary: parameters listed by Ardour")
    order = [n for _, n in re.findall(r"^PROCESSOR\t(\d+)\t(.*)$", out, re.M)]
    t.check(instrument_name() in order and ROTARY_NAME in order
            and order.index(instrument_name()) < order.index(ROTARY_NAME),
            "rotary: runs after the organ: %s" % order)


def check_rotary_audio(t, organ_wav, rotary_wav):
    _, (organ_l, organ_r) = hostlib.read_wav(organ_wav)
    rate, channels = hostlib.read_wav(rotary_wav)
    t.equal(rate, RATE, "rotary: exported sample rate")
    if not t.equal(len(channels), 2, "rotary: exported channels"):
        t.finish()
    left, right = channels
    t.equal(len(left), len(organ_l), "rotary: exported length")
    t.check(hostlib.all_finite(left) and hostlib.all_finite(right), "rotary: all samples finite")
    mono = [max(abs(a), abs(b)) for a, b in zip(left, right)]
    organ = [max(abs(a), abs(b)) for a, b in zip(organ_l, organ_r)]
    loudest = max(mono)
    t.check(0.01 < loudest <= 1.0, "rotary: sounds, unclipped (peak %.3g)" % loudest)
    first = hostlib.first_above(organ, ONSET, 0, len(organ))
    got = hostlib.first_above(mono, ONSET, 0, len(mono))
    t.check(first + ROTARY_DELAY[0] <= got <= first + ROTARY_DELAY[1],
            "rotary: first sound at %d, the organ's at %d plus %d to %d"
            % (got, first, ROTARY_DELAY[0], ROTARY_DELAY[1]))
    t.check(hostlib.peak(mono, 0, first) == 0.0,
            "rotary: exact silence before the organ's first sound")
    for start, length, notes in SCHEDULE:
        on = int(round(start * RATE)) + first - int(round(SCHEDULE[0][0] * RATE))
        off = on + int(round(length * RATE))
        a, b = on + int(0.08 * RATE), off - int(0.02 * RATE)
        label = "rotary: notes %s at %.2f s" % (notes, start)
        # The organ is centred (left equals right); the rotors pull them apart.
        spread = max(abs(p - q) for p, q in zip(left[a:b], right[a:b]))
        level = hostlib.peak(mono, a, b)
        t.check(spread > 0.1 * level, "%s: left and right differ (%.3g of %.3g)"
                % (label, spread, level))
        x = [0.5 * (p + q) for p, q in zip(left[a:b], right[a:b])]
        for n in notes:
            f0 = hostlib.note_frequency(n)
            f, _ = hostlib.tone_near(x, RATE, 0, len(x), f0)
            t.check(abs(f / f0 - 1.0) <= ROTARY_PITCH_TOLERANCE, "%s: note %d near %.2f Hz (%.2f Hz)"
                    % (label, n, f0, f))
    last_off = int(round((SCHEDULE[-1][0] + SCHEDULE[-1][1]) * RATE)) + first - \
        int(round(SCHEDULE[0][0] * RATE))
    quiet_from = last_off + int(TAIL_SECONDS * RATE)
    t.check(hostlib.peak(mono, quiet_from) <= ROTARY_SILENCE,
            "rotary: silent again %.1f s after the last note-off (peak %.3g)"
            % (TAIL_SECONDS, hostlib.peak(mono, quiet_from)))


def scan(t, env, plugin):
    code, out = hostlib.run([SCANNER, "-v", "-f", plugin], env=env, timeout=60)
    print(out.rstrip())
    t.equal(code, 0, "scanner exit code")
    info = re.search(r"<VST2Info ([^>]*)>", out)
    if not t.check(info is not None, "scanner reports the plug-in"):
        t.finish()
    attrs = dict(re.findall(r'(\w+)="([^"]*)"', info.group(1)))
    t.equal(attrs.get("name"), hostlib.EFFECT_NAME, "name")
    t.equal(attrs.get("id"), str(hostlib.UNIQUE_ID), "unique identifier")
    t.equal(attrs.get("creator"), "zel", "creator")
    t.equal(attrs.get("category"), "Instrument", "category")
    t.equal(attrs.get("is_instrument"), "1", "instrument")
    t.equal(attrs.get("n_inputs"), "2", "audio inputs")
    t.equal(attrs.get("n_outputs"), "2", "audio outputs")
    t.equal(attrs.get("n_midi_inputs"), "1", "MIDI inputs")
    t.equal(attrs.get("n_midi_outputs"), "0", "MIDI outputs")
    t.equal(attrs.get("can_process_replace"), "1", "replacing processing")
    t.check("Saved VST2 plugin cache" in out, "scan result cached for the session")


def build_session(t, env, scratch):
    folder = os.path.join(scratch, "session")
    name = "organ"
    script = os.path.join(scratch, "build_session.lua")
    with open(script, "w") as f:
        f.write(session_script(folder, name))
    code, out = run_lua(script, env, folder)
    print(out.rstrip())
    t.equal(code, 0, "Lua interpreter exit code")
    if not t.check("SESSION-SAVED" in out, "session built and saved"):
        t.finish()
    t.check(re.search(r"^PLUGIN\t%s$" % re.escape(instrument_name()), out, re.M) is not None,
            "the track's instrument is the plug-in")
    count = re.search(r"^PARAMETERS\t(\d+)$", out, re.M)
    t.equal(int(count.group(1)) if count else None, 28, "parameters listed by Ardour")
    names = dict((int(i), n) for i, n in re.findall(r"^PARAMETER\t(\d+)\t(.*)$", out, re.M))
    for i, expected in enumerate(hostlib.PARAMETER_NAMES):
        t.equal(names.get(i), expected, "parameter %d name in Ardour" % i)
    order = [n for _, n in re.findall(r"^PROCESSOR\t(\d+)\t(.*)$", out, re.M)]
    t.check(NOTE_PLAYER in order and instrument_name() in order
            and order.index(NOTE_PLAYER) < order.index(instrument_name()),
            "note player runs before the instrument: %s" % order)
    session_file = os.path.join(folder, name + ".ardour")
    end = int(SESSION_SECONDS * RATE)
    if not t.check(add_session_range(session_file, end), "session range added"):
        t.finish()
    return folder, name


def export(t, env, scratch, folder, name, file_name="organ.wav"):
    wav = os.path.join(scratch, file_name)
    code, out = hostlib.run([EXPORTER, "-b", "float", "-o", wav, folder, name],
                            env=env, timeout=120)
    print(out.rstrip())
    t.equal(code, 0, "exporter exit code")
    if not t.check(os.path.isfile(wav), "exported WAV file exists"):
        t.finish()
    return wav


def check_audio(t, wav):
    rate, channels = hostlib.read_wav(wav)
    t.equal(rate, RATE, "exported sample rate")
    if not t.equal(len(channels), 2, "exported channels"):
        t.finish()
    left, right = channels
    t.equal(len(left), int(SESSION_SECONDS * RATE), "exported length in samples")
    t.check(hostlib.all_finite(left) and hostlib.all_finite(right), "all samples finite")
    mono = [max(abs(a), abs(b)) for a, b in zip(left, right)]
    loudest = max(mono) if mono else 0.0
    print("loudest sample %.4f" % loudest)
    if not t.check(loudest > 0.01, "the plug-in sounds in Ardour (peak %.3g)" % loudest):
        t.finish()
    t.check(loudest <= 1.0, "no clipping (peak %.3g)" % loudest)

    # Delay between a note's scheduled time and its first sound: from the first note.
    first = int(round(SCHEDULE[0][0] * RATE))
    onset = hostlib.first_above(mono, ONSET, 0, len(mono))
    delay = onset - first
    print("measured delay of the first note: %d samples (%.2f ms)" % (delay, delay * 1000.0 / RATE))
    t.check(256 <= delay <= 256 + 32,
            "first note starts 256 samples (Ardour's delay) and at most 32 more late: %d" % delay)
    t.check(hostlib.peak(mono, 0, first + 256) == 0.0,
            "exact silence before the first note (peak %.3g)" % hostlib.peak(mono, 0, first + 256))

    for start, length, notes in SCHEDULE:
        on = int(round(start * RATE))
        off = int(round((start + length) * RATE))
        label = "notes %s at %.2f s" % (notes, start)
        before = hostlib.peak(mono, on - int(0.1 * RATE), on + delay - ONSET_SPREAD)
        t.check(before < ONSET, "%s: quiet before (peak %.3g)" % (label, before))
        got = hostlib.first_above(mono, ONSET, on + delay - ONSET_SPREAD - 1,
                                  on + delay + int(0.1 * RATE))
        t.check(got >= 0 and abs(got - (on + delay)) <= ONSET_SPREAD,
                "%s: starts at %d, scheduled %d plus delay %d" % (label, got, on, delay))
        # Analysis window: the held part, away from the attack and the release.
        a = on + delay + int(0.08 * RATE)
        b = off + delay - int(0.02 * RATE)
        for name, x in (("left", left), ("right", right)):
            level = hostlib.rms(x, a, b)
            t.check(level > 0.003, "%s: %s channel sounds (rms %.4f)" % (label, name, level))
        l_level, r_level = hostlib.rms(left, a, b), hostlib.rms(right, a, b)
        if r_level > 0:
            ratio = l_level / r_level
            t.check(0.7 < ratio < 1.4, "%s: centred, left/right level %.3f" % (label, ratio))
        x = [0.5 * (p + q) for p, q in zip(left[a:b], right[a:b])]
        strengths = []
        for n in notes:
            f0 = hostlib.note_frequency(n)
            f, m = hostlib.tone_near(x, RATE, 0, len(x), f0)
            strengths.append(m)
            t.check(abs(f / f0 - 1.0) <= PITCH_TOLERANCE,
                    "%s: note %d sounds %.2f Hz, its 8' wheel %.2f Hz (%+.2f %%)"
                    % (label, n, f, f0, 100.0 * (f / f0 - 1.0)))
            # A semitone either side must be far weaker: the right wheel sounds.
            side = max(hostlib.magnitude_at(x, RATE, 0, len(x), f0 * 2.0 ** (k / 12.0))
                       for k in (-1, 1))
            if len(notes) == 1:
                t.check(side < 0.1 * m, "%s: neighbouring wheels silent (%.3g vs %.3g)"
                        % (label, side, m))
        if len(notes) > 1:
            t.check(min(strengths) > 0.2 * max(strengths),
                    "%s: every chord note sounds (strengths %s)"
                    % (label, ", ".join("%.3g" % s for s in strengths)))
        # The note holds until its note-off, then its release begins.
        held = hostlib.rms(mono, off + delay - int(0.02 * RATE), off + delay)
        t.check(held > 0.003, "%s: still sounding at its note-off (rms %.4f)" % (label, held))
        soon = hostlib.rms(mono, off + delay + int(0.05 * RATE), off + delay + int(0.07 * RATE))
        late = hostlib.rms(mono, off + delay + int(0.2 * RATE), off + delay + int(0.22 * RATE))
        t.check(soon < held and late < 0.1 * held,
                "%s: released after its note-off (rms %.4f, then %.4f, %.4f)"
                % (label, held, soon, late))

    last_off = int(round((SCHEDULE[-1][0] + SCHEDULE[-1][1]) * RATE)) + delay
    quiet_from = last_off + int(TAIL_SECONDS * RATE)
    last = hostlib.last_above(mono, SILENCE)
    print("last sample above %.0e: %d (%.3f s after the last note-off)"
          % (SILENCE, last, (last - last_off) / RATE))
    t.check(hostlib.peak(mono, quiet_from) <= SILENCE,
            "silence from %.1f s after the last note-off (peak %.3g)"
            % (TAIL_SECONDS, hostlib.peak(mono, quiet_from)))
    t.check(last > last_off, "the last note's release is heard after its note-off")


def copy_tree(source, target):
    os.makedirs(target)
    for entry in os.listdir(source):
        with open(os.path.join(source, entry), "rb") as src, \
                open(os.path.join(target, entry), "wb") as dst:
            dst.write(src.read())


def main_lv2(bundle, rotary_bundle=None):
    hostlib.require_files("Ardour 7 (package ardour)", [LUASESSION, EXPORTER])
    t = hostlib.Checks("ardour-lv2")
    for b in [bundle] + ([rotary_bundle] if rotary_bundle else []):
        if not os.path.isfile(os.path.join(b, "manifest.ttl")):
            t.abort("LV2 bundle exists at %s" % b)
    scratch = hostlib.temporary_folder("zel-ardour-lv2-")
    scripts = os.path.join(scratch, "config", "ardour7", "scripts")
    for d in (scripts, os.path.join(scratch, "cache")):
        os.makedirs(d)
    # Where a user's install puts it: Ardour's own LV2 discovery finds it there.
    for b in [bundle] + ([rotary_bundle] if rotary_bundle else []):
        copy_tree(b, os.path.join(scratch, ".lv2", os.path.basename(b)))
    with open(os.path.join(scripts, "zel_test_note_player.lua"), "w") as f:
        f.write(note_player_script())
    env = ardour_environment(scratch, os.path.join(scratch, "no-vst"))
    env.pop("LV2_PATH", None)
    folder, name = build_session(t, env, scratch)
    wav = export(t, env, scratch, folder, name)
    check_audio(t, wav)
    if rotary_bundle:
        add_rotary(t, env, scratch, folder, name)
        rotary_wav = export(t, env, scratch, folder, name, "organ-rotary.wav")
        check_rotary_audio(t, wav, rotary_wav)
    t.finish()


def main():
    global LV2
    if len(sys.argv) in (3, 4) and sys.argv[1] == "--lv2":
        LV2 = True
        return main_lv2(os.path.abspath(sys.argv[2]),
                        os.path.abspath(sys.argv[3]) if len(sys.argv) == 4 else None)
    if len(sys.argv) not in (2, 3):
        print(__doc__)
        return 2
    plugin_binary = os.path.abspath(sys.argv[1])
    rotary_binary = os.path.abspath(sys.argv[2]) if len(sys.argv) == 3 else None
    hostlib.require_files("Ardour 7 (package ardour)", [SCANNER, LUASESSION, EXPORTER])
    t = hostlib.Checks("ardour")
    if not os.path.isfile(plugin_binary):
        t.abort("plug-in binary exists at %s" % plugin_binary)

    scratch = hostlib.temporary_folder("zel-ardour-")
    plugin_folder = os.path.join(scratch, "vst")
    scripts = os.path.join(scratch, "config", "ardour7", "scripts")
    for d in (plugin_folder, scripts, os.path.join(scratch, "cache")):
        os.makedirs(d)
    if rotary_binary and not os.path.isfile(rotary_binary):
        t.abort("rotary binary exists at %s" % rotary_binary)
    copies = []
    for binary in [plugin_binary] + ([rotary_binary] if rotary_binary else []):
        copy = os.path.join(plugin_folder, os.path.basename(binary))
        with open(binary, "rb") as src, open(copy, "wb") as dst:
            dst.write(src.read())
        # Ardour trusts its scan cache only for a plug-in file strictly older than the cache.
        old = time.time() - 60
        os.utime(copy, (old, old))
        copies.append(copy)
    plugin = copies[0]
    with open(os.path.join(scripts, "zel_test_note_player.lua"), "w") as f:
        f.write(note_player_script())
    env = ardour_environment(scratch, plugin_folder)

    began = time.monotonic()
    scan(t, env, plugin)
    scanned = time.monotonic()
    folder, name = build_session(t, env, scratch)
    built = time.monotonic()
    wav = export(t, env, scratch, folder, name)
    exported = time.monotonic()
    check_audio(t, wav)
    checked = time.monotonic()
    print("timings: scan %.1f s, session %.1f s, export %.1f s, analysis %.1f s"
          % (scanned - began, built - scanned, exported - built, checked - exported))
    if rotary_binary:
        scan_rotary(t, env, copies[1])
        add_rotary(t, env, scratch, folder, name)
        rotary_wav = export(t, env, scratch, folder, name, "organ-rotary.wav")
        check_rotary_audio(t, wav, rotary_wav)
        print("timings: rotary %.1f s" % (time.monotonic() - checked))
    t.finish()


if __name__ == "__main__":
    sys.exit(main())
