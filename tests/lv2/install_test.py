#!/usr/bin/env python3
"""Installs the build the default way for a user whose home is a temporary
folder, plainly and under DESTDIR, and checks that the LV2 bundle lands
whole in ~/.lv2 and that lilv finds the plug-in there.

    install_test.py CMAKE BUILD_DIR BUNDLE.lv2
"""

import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "hosts"))
import hostlib  # noqa: E402

URI = "urn:zel000:organ"
ROTARY_URI = "urn:zel000:rotary"


def same_tree(t, installed, built):
    names = sorted(os.listdir(built))
    t.equal(sorted(os.listdir(installed)) if os.path.isdir(installed) else None, names,
            "files in %s" % installed)
    for n in names:
        path = os.path.join(installed, n)
        if not os.path.isfile(path):
            continue
        with open(path, "rb") as a, open(os.path.join(built, n), "rb") as b:
            t.check(a.read() == b.read(), "%s is the built one" % n)
        if n.endswith(".so"):
            t.check(os.access(path, os.X_OK), "%s is executable" % n)


def main():
    if len(sys.argv) not in (4, 5):
        print(__doc__)
        return 2
    cmake, build, bundle = sys.argv[1], sys.argv[2], os.path.abspath(sys.argv[3])
    bundles = [bundle] + [os.path.abspath(b) for b in sys.argv[4:]]
    t = hostlib.Checks("lv2-install")
    home = hostlib.temporary_folder("zel-lv2-install-")
    env = dict(os.environ)
    env["HOME"] = home
    env.pop("DESTDIR", None)
    code, out = hostlib.run([cmake, "--install", build], env=env)
    t.equal(code, 0, "cmake --install exit code")
    for b in bundles:
        same_tree(t, os.path.join(home, ".lv2", os.path.basename(b)), b)

    if os.access("/usr/bin/lv2ls", os.X_OK):
        env["LV2_PATH"] = os.path.join(home, ".lv2")
        found = subprocess.run(["lv2ls"], env=env, stdout=subprocess.PIPE, text=True).stdout
        t.check(URI in found.split(), "lilv finds %s in ~/.lv2" % URI)
        if len(bundles) > 1:
            t.check(ROTARY_URI in found.split(), "lilv finds %s in ~/.lv2" % ROTARY_URI)

    # A package build: the same home folder, below DESTDIR.
    stage = os.path.join(home, "stage")
    env["DESTDIR"] = stage
    env["HOME"] = "/home/someone"
    code, out = hostlib.run([cmake, "--install", build], env=env)
    t.equal(code, 0, "cmake --install with DESTDIR exit code")
    for b in bundles:
        same_tree(t, os.path.join(stage, "home", "someone", ".lv2", os.path.basename(b)), b)
    t.finish()


if __name__ == "__main__":
    sys.exit(main())
