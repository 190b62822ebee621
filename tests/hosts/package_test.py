#!/usr/bin/env python3
"""Builds the Debian package from this build with CPack, unpacks it into a
temporary root (dpkg-deb -x) and uses it from there: the plug-in sits where
hosts look by default (/usr/lib/vst, the LV2 bundles in /usr/lib/lv2), the tools in /usr/bin find it without
being told, a host's scanner reads it, and the package names what it needs.

    package_test.py CPACK BUILD_DIR DEMO.mid
"""

import os
import shutil
import stat
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import hostlib  # noqa: E402

MUSE_SCAN = "/usr/bin/muse_plugin_scan"
TOOLS = ["zel_render", "zel_info", "zel_parameter_table", "zel_panel_png"]
DEPENDS = ["libcairo2", "libx11-6", "libfontconfig1", "libsndfile1", "fonts-dejavu-core"]


def main():
    if len(sys.argv) != 4:
        print(__doc__)
        return 2
    cpack, build, demo = sys.argv[1], os.path.abspath(sys.argv[2]), os.path.abspath(sys.argv[3])
    if not shutil.which("dpkg-deb"):
        hostlib.skip("dpkg-deb is not installed")
    t = hostlib.Checks("package")
    scratch = hostlib.temporary_folder("zel-package-")
    out_dir = os.path.join(scratch, "out")
    code, out = hostlib.run([cpack, "-G", "DEB", "--config",
                             os.path.join(build, "CPackConfig.cmake"), "-B", out_dir],
                            timeout=300)
    print(out.rstrip())
    t.equal(code, 0, "cpack exit code")
    debs = [os.path.join(out_dir, f) for f in os.listdir(out_dir) if f.endswith(".deb")]
    if not t.equal(len(debs), 1, "one .deb made"):
        t.finish()
    deb = debs[0]
    t.check(os.path.basename(deb).startswith("zel-organ_"), "package file name " + deb)

    code, depends = hostlib.run(["dpkg-deb", "-f", deb, "Depends"])
    names = [d.strip().split(" ")[0] for d in depends.strip().split(",")]
    for d in DEPENDS:
        t.check(d in names, "depends on %s (%s)" % (d, depends.strip()))
    code, arch = hostlib.run(["dpkg-deb", "-f", deb, "Architecture"])
    t.equal(arch.strip(), "amd64", "architecture")

    root = os.path.join(scratch, "root")
    code, out = hostlib.run(["dpkg-deb", "-x", deb, root])
    t.equal(code, 0, "dpkg-deb -x exit code: " + out.strip())
    files = sorted(os.path.relpath(os.path.join(r, f), root)
                   for r, _, fs in os.walk(root) for f in fs)
    print("\n".join(files))
    plugin = os.path.join(root, "usr/lib/vst/zelOrgan.so")
    t.check(os.path.isfile(plugin), "plug-in in /usr/lib/vst")
    # Shared objects are 0644 in Debian packages: dlopen needs no execute bit.
    t.check(os.stat(plugin).st_mode & stat.S_IROTH if os.path.exists(plugin) else False,
            "plug-in readable by all")
    for tool in TOOLS:
        t.check(os.access(os.path.join(root, "usr/bin", tool), os.X_OK), "%s in /usr/bin" % tool)
    bundle = os.path.join(root, "usr/lib/lv2/zelOrgan.lv2")
    for f in ["manifest.ttl", "zelOrgan.ttl", "zelOrgan.so"]:
        t.check(os.path.isfile(os.path.join(bundle, f)), "LV2 bundle in /usr/lib/lv2 holds " + f)
    rotary_bundle = os.path.join(root, "usr/lib/lv2/zelRotary.lv2")
    for f in ["manifest.ttl", "zelRotary.ttl", "zelRotary.so"]:
        t.check(os.path.isfile(os.path.join(rotary_bundle, f)),
                "the rotary's LV2 bundle in /usr/lib/lv2 holds " + f)
    t.check(os.path.isfile(os.path.join(root, "usr/share/doc/zel-organ/setting.txt")),
            "the example settings file in /usr/share/doc/zel-organ")
    t.check(all(f.startswith("usr/") for f in files), "nothing outside /usr")
    t.check(os.path.isfile(os.path.join(root, "usr/lib/vst/zelRotary.so")),
            "the rotary effect beside it in /usr/lib/vst")
    t.check(not any(f.startswith("usr/lib/vst/") and
                    not (f.endswith("zelOrgan.so") or f.endswith("zelRotary.so")) for f in files),
            "no setting.txt or other file in the shared plug-in folder")

    # The tools, as installed, find the installed plug-in without being told.
    env = dict(os.environ)
    env.pop("ZEL_PLUGIN", None)
    code, out = hostlib.run([os.path.join(root, "usr/bin/zel_info")], env=env)
    print(out.rstrip())
    t.check(code == 0 and hostlib.EFFECT_NAME in out and root + "/usr/lib/vst/zelOrgan.so" in out,
            "the installed zel_info loads the installed plug-in")
    wav = os.path.join(scratch, "demo.wav")
    code, out = hostlib.run([os.path.join(root, "usr/bin/zel_render"), "-q", demo, wav], env=env,
                            timeout=300)
    t.check(code == 0 and os.path.getsize(wav) > 100000 if os.path.exists(wav) else False,
            "the installed zel_render plays the demo through it: " + out.strip())
    code, out = hostlib.run([os.path.join(root, "usr/bin/zel_render"), "--help"], env=env)
    t.check(code == 0 and "exit codes" in out, "the installed zel_render answers --help")

    if os.access(MUSE_SCAN, os.X_OK):
        report = os.path.join(scratch, "scan.xml")
        open(report, "w").close()
        env["QT_QPA_PLATFORM"] = "offscreen"
        env["HOME"] = scratch
        code, _ = hostlib.run([MUSE_SCAN, "-t", "16", "-f", plugin, "-o", report, "-p"], env=env)
        with open(report) as f:
            text = f.read()
        t.check(code == 0 and 'label="%s"' % hostlib.EFFECT_NAME in text,
                "a host's scanner reads the packaged plug-in")
    t.finish()


if __name__ == "__main__":
    sys.exit(main())
