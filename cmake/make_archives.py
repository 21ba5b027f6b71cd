#!/usr/bin/env python3
"""Makes the release archives of a built tree.

make_archives.py BUILD_FOLDER OUTPUT_FOLDER linux|windows

Installs the build's two components into a staging folder and packs each into an archive whose
entries all lie under one folder, "mivo", so that unpacking both into the same place gives one
installation, and unpacking the programs archive over an installation upgrades it:

  programs     mivodesk, data/wmivo, help/, README and licences (on Windows also install.cmd):
               what the programs own, nothing an operator edits.
  starterkit   data/mivo.ini, data/gg.txt, data/sf.txt, the picture folders with the demo
               pictures, weatherpic/ and the guide's pictures 说明图片/ (on Windows also
               mivo-logon.xml): a first installation.
  both         使用说明.txt, the guide: the same file in each archive, so that whichever is unpacked
               last leaves it as it was.

Windows build: mivo-<version>-windows.zip and mivo-<version>-starter-kit.zip.
Linux build:   mivo-<version>-linux.tar.gz and mivo-<version>-linux-starter-kit.tar.gz.

Fails (non-zero exit, with the reason) when an install fails, when a component lacks what it must
hold, or when a file other than the guide would be in both archives, or the guide differs between
them.
"""

import os
import re
import shutil
import subprocess
import sys
import tarfile
import tempfile
import zipfile

TOP = "mivo"
PICTURE_FOLDERS = ["desk", "ico", "icobig", "info", "bj", "gg", "mivo"]
GUIDE = "使用说明.txt"
GUIDE_PICTURES = "说明图片"


def fail(message):
    print("make_archives.py: " + message, file=sys.stderr)
    sys.exit(1)


def cache_value(build, name):
    with open(os.path.join(build, "CMakeCache.txt"), encoding="utf-8") as cache:
        for line in cache:
            match = re.match(r"%s:[A-Z]+=(.*)$" % re.escape(name), line.rstrip("\n"))
            if match:
                return match.group(1)
    fail("%s is not set in %s/CMakeCache.txt" % (name, build))


def install(build, component, prefix):
    run = subprocess.run(["cmake", "--install", build, "--component", component, "--prefix", prefix],
                         stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if run.returncode != 0:
        fail("installing the %s component failed:\n%s" % (component, run.stdout))


def files_under(root):
    found = set()
    for folder, _, names in os.walk(root):
        for name in names:
            found.add(os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/"))
    return found


def require(root, component, files, folders=()):
    for name in files:
        if not os.path.isfile(os.path.join(root, name)):
            fail("the %s archive would lack %s" % (component, name))
    for name in folders:
        if not os.path.isdir(os.path.join(root, name)):
            fail("the %s archive would lack the folder %s" % (component, name))


def write_zip(root, archive):
    with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED) as output:
        for folder, subfolders, names in os.walk(os.path.join(root, TOP)):
            subfolders.sort()
            relative = os.path.relpath(folder, root).replace(os.sep, "/")
            output.write(folder, relative + "/")  # empty folders are part of the layout
            for name in sorted(names):
                output.write(os.path.join(folder, name), relative + "/" + name)


def write_tarball(root, archive):
    def owned_by_root(info):
        info.uid = info.gid = 0
        info.uname = info.gname = "root"
        return info

    with tarfile.open(archive, "w:gz") as output:
        output.add(os.path.join(root, TOP), TOP, filter=owned_by_root)


def main():
    if len(sys.argv) != 4 or sys.argv[3] not in ("linux", "windows"):
        fail("usage: make_archives.py BUILD_FOLDER OUTPUT_FOLDER linux|windows")
    build, out = (os.path.abspath(path) for path in sys.argv[1:3])
    version = cache_value(build, "CMAKE_PROJECT_VERSION")
    windows = sys.argv[3] == "windows"
    exe = ".exe" if windows else ""

    stage = tempfile.mkdtemp(prefix="mivo-archives-")
    try:
        programs = os.path.join(stage, "programs")
        kit = os.path.join(stage, "starterkit")
        install(build, "programs", os.path.join(programs, TOP))
        install(build, "starterkit", os.path.join(kit, TOP))

        program_files = ["mivodesk" + exe, "data/wmivo" + exe, "help/weather.html", "README.md",
                         GUIDE]
        kit_files = ["data/mivo.ini", "data/gg.txt", "data/sf.txt", "weatherpic/bk.png", GUIDE]
        if windows:
            program_files.append("install.cmd")
            kit_files.append("mivo-logon.xml")
        require(os.path.join(programs, TOP), "programs", program_files)
        require(os.path.join(kit, TOP), "starter kit", kit_files,
                PICTURE_FOLDERS + [GUIDE_PICTURES])
        if not os.listdir(os.path.join(kit, TOP, "desk")):
            fail("the starter kit would have no demo background in desk/")
        if not [name for name in os.listdir(os.path.join(kit, TOP, GUIDE_PICTURES))
                if name.endswith(".jpg")]:
            fail("the starter kit would have none of the guide's pictures in %s/" % GUIDE_PICTURES)
        both = files_under(os.path.join(programs, TOP)) & files_under(os.path.join(kit, TOP))
        if both - {GUIDE}:
            fail("in both archives: " + ", ".join(sorted(both - {GUIDE})))
        with open(os.path.join(programs, TOP, GUIDE), "rb") as one, \
                open(os.path.join(kit, TOP, GUIDE), "rb") as other:
            if one.read() != other.read():
                fail("the two archives would hold different copies of " + GUIDE)

        os.makedirs(out, exist_ok=True)
        if windows:
            made = [os.path.join(out, "mivo-%s-windows.zip" % version),
                    os.path.join(out, "mivo-%s-starter-kit.zip" % version)]
            write_zip(programs, made[0])
            write_zip(kit, made[1])
        else:
            made = [os.path.join(out, "mivo-%s-linux.tar.gz" % version),
                    os.path.join(out, "mivo-%s-linux-starter-kit.tar.gz" % version)]
            write_tarball(programs, made[0])
            write_tarball(kit, made[1])
        for archive in made:
            print(archive)
    finally:
        shutil.rmtree(stage, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
