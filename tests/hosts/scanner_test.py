#!/usr/bin/env python3
"""Reads the plug-in with the plug-in scanner of a real host, headless, and
checks what the host learns: name, audio channels, MIDI input, parameters and
unique identifier.

    scanner_test.py qtractor|muse PLUGIN.so
"""

import os
import sys
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import hostlib  # noqa: E402

QTRACTOR_SCAN = "/usr/lib/x86_64-linux-gnu/qtractor/qtractor_plugin_scan"
MUSE_SCAN = "/usr/bin/muse_plugin_scan"

# MusE's plug-in type for a Linux VST and its flags for VST event input.
MUSE_TYPE_LINUX_VST = 16
MUSE_RECEIVES_VST_EVENTS = 0x08
MUSE_RECEIVES_VST_MIDI = 0x10
MUSE_CLASS_INSTRUMENT = 0x02


def headless_environment(scratch):
    env = dict(os.environ)
    env["QT_QPA_PLATFORM"] = "offscreen"
    env["HOME"] = scratch
    env["XDG_CONFIG_HOME"] = os.path.join(scratch, "config")
    env["XDG_CACHE_HOME"] = os.path.join(scratch, "cache")
    env["XDG_RUNTIME_DIR"] = scratch
    return env


def scan_with_qtractor(plugin, scratch, t):
    hostlib.require_files("Qtractor (package qtractor)", [QTRACTOR_SCAN])
    code, out = hostlib.run([QTRACTOR_SCAN], env=headless_environment(scratch),
                            stdin="VST:%s\n" % plugin, timeout=60)
    print(out.rstrip())
    t.equal(code, 0, "scanner exit code")
    # One line: VST|name|in:out|midi in:out|params in:out|flags|file|index|uniqueID
    lines = [line for line in out.splitlines() if line.startswith("VST|")]
    if not t.equal(len(lines), 1, "plug-in lines reported"):
        t.finish()
    fields = lines[0].split("|")
    if not t.equal(len(fields), 9, "fields in the plug-in line"):
        t.finish()
    t.equal(fields[1], hostlib.EFFECT_NAME, "name")
    t.equal(fields[2], "2:2", "audio inputs:outputs")
    t.equal(fields[3], "1:0", "MIDI inputs:outputs")
    t.equal(fields[4], "28:0", "parameters in:out")
    t.equal(fields[6], plugin, "file")
    t.equal(fields[7], "0", "index in the file")
    t.equal(int(fields[8], 16), hostlib.UNIQUE_ID, "unique identifier")
    t.check("RT" in fields[5], "flags %r include real-time capable (RT)" % fields[5])
    # This scanner's report has no parameter names; the count is all it reads.


def scan_with_muse(plugin, scratch, t):
    hostlib.require_files("MusE (package muse)", [MUSE_SCAN])
    report = os.path.join(scratch, "scan.xml")
    open(report, "w").close()  # the scanner writes only into an existing file
    code, out = hostlib.run([MUSE_SCAN, "-t", str(MUSE_TYPE_LINUX_VST), "-f", plugin,
                             "-o", report, "-p"], env=headless_environment(scratch), timeout=60)
    if out.strip():
        print(out.rstrip())
    t.equal(code, 0, "scanner exit code")
    try:
        root = ET.parse(report).getroot()
    except ET.ParseError as e:
        t.abort("scan report is XML (%s)" % e)
    entries = root.findall("plugin")
    if not t.equal(len(entries), 1, "plug-in entries reported"):
        t.finish()
    entry = entries[0]

    def field(name):
        node = entry.find(name)
        return None if node is None else (node.text or "").strip()

    t.equal(entry.get("file"), plugin, "file")
    t.equal(entry.get("label"), hostlib.EFFECT_NAME, "label")
    t.equal(field("name"), hostlib.EFFECT_NAME, "name")
    t.equal(field("maker"), "zel", "maker")
    t.equal(field("description"), "Organ", "description (product)")
    t.equal(field("type"), str(MUSE_TYPE_LINUX_VST), "plug-in type")
    t.equal(int(field("uniqueID") or -1), hostlib.UNIQUE_ID, "unique identifier")
    t.equal(field("apiVersionMajor"), "2400", "VST version")
    t.equal(field("inports"), "2", "audio inputs")
    t.equal(field("outports"), "2", "audio outputs")
    t.equal(field("ctlInports"), "28", "parameters")
    flags = int(field("vstPluginFlags") or 0)
    t.check(flags & MUSE_RECEIVES_VST_EVENTS and flags & MUSE_RECEIVES_VST_MIDI,
            "VST flags 0x%x: receives VST events and MIDI events (one MIDI input)" % flags)
    t.check(int(field("class") or 0) & MUSE_CLASS_INSTRUMENT,
            "plug-in class %s includes instrument" % field("class"))
    # Ports: the audio ports first, then one control port per parameter.
    names = [p.get("name") for p in entry.findall("port") if p.get("type") == "10"]
    t.equal(len(names), 28, "control ports")
    for i, expected in enumerate(hostlib.PARAMETER_NAMES):
        got = names[i] if i < len(names) else None
        t.equal(got, expected, "parameter %d name" % i)


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in ("qtractor", "muse"):
        print(__doc__)
        return 2
    host, plugin = sys.argv[1], os.path.abspath(sys.argv[2])
    t = hostlib.Checks("%s-scan" % host)
    if not os.path.isfile(plugin):
        t.abort("plug-in binary exists at %s" % plugin)
    scratch = hostlib.temporary_folder("zel-%s-" % host)
    if host == "qtractor":
        scan_with_qtractor(plugin, scratch, t)
    else:
        scan_with_muse(plugin, scratch, t)
    t.finish()


if __name__ == "__main__":
    sys.exit(main())
