#!/usr/bin/env python3
"""Builds the Windows zip from this build with CPack and checks what it holds:
the folder zelOrgan/ with the plug-in DLL, the example settings file and the
read-me, the folder zelRotary/ with the rotary effect's DLL, and nothing else.

    zip_test.py CPACK BUILD_DIR SOURCE_DIR
"""

import os
import subprocess
import sys
import tempfile
import zipfile

EXPECTED = ["zelOrgan/README.txt", "zelOrgan/setting.txt", "zelOrgan/zelOrgan.dll",
            "zelRotary/zelRotary.dll"]


def main():
    cpack, build, source = sys.argv[1], sys.argv[2], sys.argv[3]
    failures = 0
    checks = 0

    def check(ok, what):
        nonlocal failures, checks
        checks += 1
        print(("ok      " if ok else "FAILED  ") + what)
        failures += 0 if ok else 1
        return ok

    with tempfile.TemporaryDirectory(prefix="zel-zip-") as out:
        done = subprocess.run([cpack, "-G", "ZIP", "--config",
                               os.path.join(build, "CPackConfig.cmake"), "-B", out],
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        print(done.stdout.rstrip())
        check(done.returncode == 0, "cpack exit code %d" % done.returncode)
        zips = [f for f in os.listdir(out) if f.endswith(".zip")]
        if check(len(zips) == 1, "one zip made: %s" % zips):
            path = os.path.join(out, zips[0])
            check(zips[0].endswith("-windows-x64.zip"), "zip name " + zips[0])
            with zipfile.ZipFile(path) as z:
                names = sorted(n for n in z.namelist() if not n.endswith("/"))
                check(names == EXPECTED, "contents %s" % names)
                if "zelOrgan/zelOrgan.dll" in names:
                    dll = z.read("zelOrgan/zelOrgan.dll")
                    check(dll[:2] == b"MZ", "the DLL is a Windows module")
                if "zelOrgan/setting.txt" in names:
                    with open(os.path.join(source, "dist", "setting.txt"), "rb") as f:
                        check(z.read("zelOrgan/setting.txt") == f.read(),
                              "setting.txt is the example file")
                if "zelOrgan/README.txt" in names:
                    text = z.read("zelOrgan/README.txt").decode()
                    check("zel000(gui)" in text and "setting.txt" in text,
                          "the read-me names the plug-in and the settings file")
    print("zip: %d passed, %d failed" % (checks - failures, failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
