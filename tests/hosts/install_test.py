#!/usr/bin/env python3
"""Installs the built plug-ins the default way, for a user whose home is a
temporary folder, and checks that they land in ~/.vst, whole and loadable
by a host's scanner (the organ first, then any other module built beside it).

    install_test.py CMAKE BUILD_DIR PLUGIN.so [OTHER.so ...]
"""

import os
import stat
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import hostlib  # noqa: E402

MUSE_SCAN = "/usr/bin/muse_plugin_scan"


def main():
    if len(sys.argv) < 4:
        print(__doc__)
        return 2
    cmake, build, built = sys.argv[1], sys.argv[2], os.path.abspath(sys.argv[3])
    modules = [built] + [os.path.abspath(m) for m in sys.argv[4:]]
    t = hostlib.Checks("install")
    home = hostlib.temporary_folder("zel-install-")
    env = dict(os.environ)
    env["HOME"] = home
    env.pop("DESTDIR", None)
    code, out = hostlib.run([cmake, "--install", build], env=env)
    print(out.rstrip())
    t.equal(code, 0, "cmake --install exit code")
    for module in modules:
        copy = os.path.join(home, ".vst", os.path.basename(module))
        if not t.check(os.path.isfile(copy), "plug-in installed as %s" % copy):
            t.finish()
        with open(copy, "rb") as a, open(module, "rb") as b:
            t.check(a.read() == b.read(), "installed module is the built one")
        t.check(os.stat(copy).st_mode & stat.S_IXUSR, "installed module is executable")
    installed = os.path.join(home, ".vst", os.path.basename(built))
    others = sorted(os.listdir(os.path.join(home, ".vst")))
    t.equal(others, sorted(os.path.basename(m) for m in modules), "files in ~/.vst")

    if os.access(MUSE_SCAN, os.X_OK):
        report = os.path.join(home, "scan.xml")
        open(report, "w").close()
        env["QT_QPA_PLATFORM"] = "offscreen"
        code, _ = hostlib.run([MUSE_SCAN, "-t", "16", "-f", installed, "-o", report, "-p"], env=env)
        with open(report) as f:
            text = f.read()
        t.check(code == 0 and 'label="%s"' % hostlib.EFFECT_NAME in text,
                "a host's scanner reads the installed module")

    # Without a home there is no per-user folder: the install says so and fails.
    env.pop("HOME")
    code, out = hostlib.run([cmake, "--install", build], env=env)
    t.check(code != 0 and "HOME is not set" in out, "install without HOME fails with a reason")
    t.finish()


if __name__ == "__main__":
    sys.exit(main())
