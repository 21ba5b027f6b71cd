#!/usr/bin/env python3
"""The release archives as a café operator gets them.

release_test.py --build BUILD_FOLDER SOURCE_FOLDER linux|win32
    makes the archives of the build with cmake/make_archives.py (what scripts/release runs), then
    tests them;
release_test.py --archives ARCHIVE_FOLDER SOURCE_FOLDER linux|win32 [WINE_ROOT]
    tests the archives scripts/release left in ARCHIVE_FOLDER (WINE_ROOT: the Wine environment to
    run the Windows programs in, build/windows/wine by default).

Checks the split (the programs archive holds the programs and nothing an operator edits; the
starter kit the samples, the picture folders, the weather pictures and the logon task; both the
same guide, as Notepad reads it), installs the starter kit and the programs, edits the operator's
files as an operator would (settings, notices, a background, the weather panel's background, a
condition picture of their own, the logon task), unpacks the programs archive over the
installation again as an upgrade and finds the operator's files unchanged, then names a city and
runs mivodesk from the installation (under Wine for the zip) against a loopback forecast server:
the fetcher must be found in data/ and write its forecast there, and the composer must save its
wallpaper without an error. For the zip also install.cmd under Wine's cmd, in the Chinese code
page: a first installation, then a second run after the operator changed both the installed and
the unpacked files, which keeps the installed ones and says so. Exits non-zero on the first
failure.
"""

import glob
import hashlib
import os
import re
import shutil
import struct
import subprocess
import sys
import tarfile
import tempfile
import time
import xml.etree.ElementTree as ElementTree
import zipfile

CONDITIONS = ["晴", "多云", "小雨", "雷阵雨伴有冰雹", "大暴雨到特大暴雨", "强沙尘暴", "霾", "无图"]
PICTURE_FOLDERS = ["desk", "ico", "icobig", "info", "bj", "gg", "mivo"]
OPERATOR_FILES = ["data/mivo.ini", "data/gg.txt", "data/sf.txt"]
GUIDE = "使用说明.txt"
GUIDE_PICTURES = "说明图片"


def fail(message):
    print("FAILED: " + message)
    sys.exit(1)


def find_archives(folder, windows):
    if windows:
        programs = glob.glob(os.path.join(folder, "mivo-*-windows.zip"))
        kit = glob.glob(os.path.join(folder, "mivo-*-starter-kit.zip"))
    else:
        programs = glob.glob(os.path.join(folder, "mivo-*-linux.tar.gz"))
        kit = glob.glob(os.path.join(folder, "mivo-*-linux-starter-kit.tar.gz"))
    if len(programs) != 1 or len(kit) != 1:
        fail("expected one programs archive and one starter kit in %s, found %s and %s"
             % (folder, programs, kit))
    return programs[0], kit[0]


def entries(archive):
    """The archive's file names (folders end in "/")."""
    if archive.endswith(".zip"):
        with zipfile.ZipFile(archive) as opened:
            return opened.namelist()
    with tarfile.open(archive) as opened:
        return [member.name + ("/" if member.isdir() else "") for member in opened.getmembers()]


def unpack(archive, into):
    if archive.endswith(".zip"):
        with zipfile.ZipFile(archive) as opened:
            opened.extractall(into)
    else:
        with tarfile.open(archive) as opened:
            opened.extractall(into)


def check_split(programs, kit, windows):
    exe = ".exe" if windows else ""
    program_entries = entries(programs)
    kit_entries = entries(kit)
    for name in program_entries + kit_entries:
        if name != "mivo/" and not name.startswith("mivo/"):
            fail("%s lies outside the folder mivo/" % name)
    wanted = ["mivodesk" + exe, "data/wmivo" + exe, "help/weather.html", "README.md", GUIDE]
    if windows:
        wanted.append("install.cmd")
    for name in wanted:
        if "mivo/" + name not in program_entries:
            fail("the programs archive lacks " + name)
    for name in program_entries:
        relative = name[len("mivo/"):]
        if (relative in OPERATOR_FILES or relative == "mivo-logon.xml" or
                relative.split("/")[0] in PICTURE_FOLDERS + ["weatherpic"]):
            fail("the programs archive holds %s, which the operator edits" % relative)
    wanted = (OPERATOR_FILES + [folder + "/" for folder in PICTURE_FOLDERS] + [GUIDE] +
              [GUIDE_PICTURES + "/"] +
              ["weatherpic/bk.png"] + ["weatherpic/%s.png" % name for name in CONDITIONS])
    if windows:
        wanted.append("mivo-logon.xml")
    for name in wanted:
        if "mivo/" + name not in kit_entries:
            fail("the starter kit lacks " + name)
    if "mivo/mivodesk" + exe in kit_entries:
        fail("the starter kit holds a program")


def check_guide(programs, kit, tree):
    """The guide: the same bytes in both archives, UTF-8 with a byte-order mark and CR LF line
    ends, as Notepad shows it right; it names every key of the sample settings."""
    copies = []
    pictures = {}
    for archive in (programs, kit):
        unpacked = tempfile.mkdtemp(prefix="mivo-guide-")
        try:
            unpack(archive, unpacked)
            with open(os.path.join(unpacked, "mivo", GUIDE), "rb") as file:
                copies.append(file.read())
            folder = os.path.join(unpacked, "mivo", GUIDE_PICTURES)
            if archive == kit and os.path.isdir(folder):
                for name in os.listdir(folder):
                    with open(os.path.join(folder, name), "rb") as file:
                        pictures[name] = file.read()
        finally:
            shutil.rmtree(unpacked, ignore_errors=True)
    if copies[0] != copies[1]:
        fail("the two archives hold different copies of " + GUIDE)
    data = copies[0]
    if not data.startswith(b"\xef\xbb\xbf"):
        fail(GUIDE + " lacks the UTF-8 byte-order mark")
    if data.count(b"\n") != data.count(b"\r\n") or data.count(b"\r") != data.count(b"\r\n"):
        fail(GUIDE + " has line ends other than CR LF")
    text = data[3:].decode("utf-8")
    for key in settings_keys(tree):
        if key not in text:
            fail(GUIDE + " does not explain the settings key " + key)
    check_guide_pictures(text, pictures)


def jpeg_size(data):
    """A JPEG's width and height from its frame header; None when it is no JPEG."""
    if not data.startswith(b"\xff\xd8"):
        return None
    at = 2
    while at + 4 <= len(data) and data[at] == 0xFF:
        marker = data[at + 1]
        length = struct.unpack(">H", data[at + 2:at + 4])[0]
        if marker in (0xC0, 0xC1, 0xC2) and at + 9 <= len(data):
            height, width = struct.unpack(">HH", data[at + 5:at + 9])
            return width, height
        at += 2 + length
    return None


def check_guide_pictures(text, pictures):
    """The guide's pictures: each one the guide names is in the starter kit's 说明图片/ and each
    one there is named; each is a JPEG of the screen size its name gives."""
    named = set(re.findall(r"[\w-]+-\d+x\d+\.jpg", text))
    if not named:
        fail(GUIDE + " names none of its pictures")
    if named != set(pictures):
        fail("the guide names %s, the starter kit's %s/ holds %s"
             % (sorted(named), GUIDE_PICTURES, sorted(pictures)))
    for name, data in pictures.items():
        width, height = (int(value) for value in re.search(r"(\d+)x(\d+)\.jpg$", name).groups())
        if jpeg_size(data) != (width, height):
            fail("%s/%s is not a %dx%d JPEG (%s)"
                 % (GUIDE_PICTURES, name, width, height, jpeg_size(data)))


def settings_keys(tree):
    """The keys of the sample settings, in the sample's own encoding."""
    with open(os.path.join(tree, "data", "mivo.ini"), "rb") as file:
        data = file.read()
    text = data[2:].decode("utf-16-le") if data.startswith(b"\xff\xfe") else data.decode("utf-8")
    return [line.split("=", 1)[0] for line in text.splitlines()
            if "=" in line and not line.startswith(";")]


def check_logon_task(tree):
    """mivo-logon.xml as schtasks reads it: UTF-16 with a byte-order mark, the Users group's
    logon, least privilege, the install folder as working folder, no battery conditions, a
    10-minute limit."""
    path = os.path.join(tree, "mivo-logon.xml")
    with open(path, "rb") as file:
        data = file.read()
    if not data.startswith(b"\xff\xfe"):
        fail("mivo-logon.xml is not UTF-16 with a byte-order mark")
    task = ElementTree.fromstring(data.decode("utf-16"))
    ns = {"t": "http://schemas.microsoft.com/windows/2004/02/mit/task"}

    def text(path):
        found = task.find(path, ns)
        if found is None:
            fail("mivo-logon.xml lacks " + path)
        return found.text

    expected = {
        "t:Principals/t:Principal/t:GroupId": "S-1-5-32-545",
        "t:Principals/t:Principal/t:RunLevel": "LeastPrivilege",
        "t:Triggers/t:LogonTrigger/t:Enabled": "true",
        "t:Settings/t:DisallowStartIfOnBatteries": "false",
        "t:Settings/t:StopIfGoingOnBatteries": "false",
        "t:Settings/t:ExecutionTimeLimit": "PT10M",
    }
    for path, value in expected.items():
        if text(path) != value:
            fail("mivo-logon.xml: %s is %r, not %r" % (path, text(path), value))
    if task.find("t:Triggers/t:LogonTrigger/t:UserId", ns) is not None:
        fail("mivo-logon.xml: the logon trigger is limited to one user")
    principal = task.find("t:Principals/t:Principal", ns).get("id")
    if task.find("t:Actions", ns).get("Context") != principal:
        fail("mivo-logon.xml: the action does not run as the Users principal")
    command = text("t:Actions/t:Exec/t:Command")
    if text("t:Actions/t:Exec/t:WorkingDirectory") + "\\mivodesk.exe" != command:
        fail("mivo-logon.xml: the working folder is not mivodesk's folder")


def set_city(tree, city):
    """Adds the city to the sample settings, in the sample's own encoding."""
    path = os.path.join(tree, "data", "mivo.ini")
    with open(path, "rb") as file:
        data = file.read()
    utf16 = data.startswith(b"\xff\xfe")
    text = data[2:].decode("utf-16-le") if utf16 else data.decode("utf-8")
    lines = [line for line in text.splitlines() if not line.startswith("城市=")]
    lines.insert(lines.index("[mivo]") + 1, "城市=" + city)
    text = "\r\n".join(lines) + "\r\n"
    with open(path, "wb") as file:
        file.write(b"\xff\xfe" + text.encode("utf-16-le") if utf16 else text.encode("utf-8"))


def edit_as_an_operator(tree, windows):
    """Returns the files the operator changed or added beside the settings and notices, with
    their new contents."""
    set_city(tree, "福州")
    with open(os.path.join(tree, "data", "gg.txt"), "wb") as file:
        file.write("\ufeff本店今晚通宵八折\r\n".encode("utf-8"))
    os.remove(os.path.join(tree, "data", "sf.txt"))
    desk = os.path.join(tree, "desk")
    shutil.copy(os.path.join(desk, sorted(os.listdir(desk))[0]), os.path.join(desk, "ours.jpg"))
    # The weather panel's background in another size, and a picture for a change of weather that
    # the kit has none of.
    weather = os.path.join(tree, "weatherpic")
    shutil.copy(os.path.join(tree, "info", "info.png"), os.path.join(weather, "bk.png"))
    shutil.copy(os.path.join(weather, "阴.png"), os.path.join(weather, "阴转多云.png"))
    changed = ["weatherpic/bk.png", "weatherpic/阴转多云.png"]
    if windows:
        # Installed elsewhere than C:\mivo: the task's paths changed, as the file asks.
        path = os.path.join(tree, "mivo-logon.xml")
        with open(path, "rb") as file:
            task = file.read().decode("utf-16")
        with open(path, "wb") as file:
            file.write(task.replace("C:\\mivo", "D:\\网吧\\mivo").encode("utf-16"))
        changed.append("mivo-logon.xml")
    contents = {}
    for name in changed:
        with open(os.path.join(tree, name), "rb") as file:
            contents[name] = file.read()
    return contents


def check_kept(tree, contents, what):
    for name, data in contents.items():
        path = os.path.join(tree, name)
        if not os.path.isfile(path):
            fail("%s removed the operator's %s" % (what, name))
        with open(path, "rb") as file:
            if file.read() != data:
                fail("%s replaced the operator's %s" % (what, name))


def operator_snapshot(tree, program_entries):
    """Digest of every file the programs archive does not own."""
    owned = {name[len("mivo/"):] for name in program_entries}
    snapshot = {}
    for folder, _, names in os.walk(tree):
        for name in names:
            relative = os.path.relpath(os.path.join(folder, name), tree).replace(os.sep, "/")
            if relative not in owned:
                with open(os.path.join(folder, name), "rb") as file:
                    snapshot[relative] = hashlib.sha256(file.read()).hexdigest()
    return snapshot


class ForecastServer:
    """The fetcher tests' loopback server, serving the fixture page."""

    def __init__(self, source, state):
        self.state = state
        shutil.copy(os.path.join(source, "tests", "fetcher", "fixtures", "fuzhou.html"),
                    os.path.join(state, "body"))
        self.process = subprocess.Popen(
            [sys.executable, os.path.join(source, "tests", "support", "forecast_server.py"), state])
        port_file = os.path.join(state, "port")
        deadline = time.monotonic() + 20
        while not os.path.exists(port_file):
            if time.monotonic() > deadline:
                fail("the forecast server did not start")
            time.sleep(0.05)
        with open(port_file) as file:
            self.url = "http://127.0.0.1:" + file.read().strip()

    def stop(self):
        open(os.path.join(self.state, "stop"), "w").close()
        self.process.wait(timeout=10)


def run_composer(tree, source, windows, wine_root, environment, log):
    program = os.path.join(tree, "mivodesk.exe" if windows else "mivodesk")
    if windows:
        environment["MIVO_WINE_ROOT"] = wine_root
        command = [os.path.join(source, "scripts", "wine-run"), program]
    else:
        command = [program]
    # Output to a file, not a pipe: Wine's background services would keep a pipe open.
    with open(log, "wb") as output:
        return subprocess.run(command, env=environment, stdout=output, stderr=output,
                              stdin=subprocess.DEVNULL, timeout=120).returncode


def check_wallpaper(tree):
    path = os.path.join(tree, "data", "mivo.bmp")
    if not os.path.isfile(path):
        fail("no wallpaper was saved")
    with open(path, "rb") as file:
        header = file.read(30)
    width, height = struct.unpack_from("<ii", header, 18)
    if header[:2] != b"BM" or width <= 0 or height <= 0:
        fail("the wallpaper is not a bitmap")


def check_forecast(tree):
    path = os.path.join(tree, "data", "mivoweather.ini")
    if not os.path.isfile(path):
        fail("the fetcher wrote no weather file into data/")
    with open(path, "rb") as file:
        data = file.read()
    text = data[2:].decode("utf-16-le") if data.startswith(b"\xff\xfe") else data.decode("utf-8")
    if "今天=15日（今天）" not in text or "城市=福州" not in text:
        fail("the weather file lacks the fixture's forecast:\n" + text)


def run_installation(tree, source, windows, wine_root, work):
    state = os.path.join(work, "server")
    os.makedirs(state)
    server = ForecastServer(source, state)
    # A browser that does nothing, in case the help page is opened (Linux; under Wine the test
    # prefix's handlers are the tests' recording stand-ins, silent here).
    browser = os.path.join(work, "bin")
    os.makedirs(browser)
    with open(os.path.join(browser, "xdg-open"), "w") as file:
        file.write("#!/bin/sh\nexit 0\n")
    os.chmod(os.path.join(browser, "xdg-open"), 0o755)
    # No X display and no desktop session on Linux: the wallpaper of whoever runs the tests stays.
    environment = dict(os.environ, MIVO_FORECAST_BASE_URL=server.url, DISPLAY="", WAYLAND_DISPLAY="",
                       XDG_CURRENT_DESKTOP="", PATH=browser + os.pathsep + os.environ["PATH"])
    log = os.path.join(work, "composer.log")
    try:
        code = run_composer(tree, source, windows, wine_root, environment, log)
    finally:
        server.stop()
    if code != 0:
        with open(log, encoding="utf-8", errors="replace") as file:
            said = file.read()
        # The kit's settings keep error boxes off: a failed run's error is in its log line.
        run_log = os.path.join(tree, "data", "mivo.log")
        if os.path.isfile(run_log):
            with open(run_log, encoding="utf-8", errors="replace") as file:
                said += "\ndata/mivo.log:\n" + file.read()
        else:
            said += "\nno data/mivo.log"
        fail("mivodesk exited with %d:\n%s" % (code, said))
    check_forecast(tree)
    check_wallpaper(tree)


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def run_install_cmd(folder, target, source, wine_root, work):
    """install.cmd from the unpacked folder under Wine's cmd, in the Chinese code page, as from an
    administrator's prompt: its exit code and what it wrote, decoded from GBK."""
    environment = dict(os.environ, MIVO_WINE_ROOT=wine_root, MIVO_WINE_LOCALE="zh_CN.UTF-8")
    output = os.path.join(work, "install.out")
    with open(output, "wb") as file:
        code = subprocess.run(
            [os.path.join(source, "scripts", "wine-run"), "cmd", "/c",
             windows_path(os.path.join(folder, "install.cmd")), windows_path(target)],
            env=environment, stdout=file, stderr=file, stdin=subprocess.DEVNULL,
            timeout=120).returncode
    with open(output, "rb") as file:
        return code, file.read().decode("gbk", errors="replace")


def check_install_cmd(programs, kit, source, wine_root, work):
    """A first installation with install.cmd, then the operator changes the installed weather
    background and logon task, and, by mistake, the settings in the unpacked folder; install.cmd
    run again keeps every installed file and says which it kept and where to edit them."""
    downloads = os.path.join(work, "downloads")
    unpack(kit, downloads)
    unpack(programs, downloads)
    unpacked = os.path.join(downloads, "mivo")
    target = os.path.join(work, "cafe")

    code, said = run_install_cmd(unpacked, target, source, wine_root, work)
    if code != 0:
        fail("install.cmd exited with %d:\n%s" % (code, said))
    for line in ("mivo 已安装在 \"%s\"。" % windows_path(target),
                 "mivo is installed in \"%s\"." % windows_path(target)):
        if line not in said:
            fail("install.cmd did not say %r:\n%s" % (line, said))
    if "kept" in said:
        fail("a first installation reported something kept:\n" + said)
    for name in [GUIDE, "mivo-logon.xml", "weatherpic/bk.png", "data/mivo.ini", "desk"]:
        if not os.path.exists(os.path.join(target, name)):
            fail("install.cmd did not install " + name)

    weather = os.path.join(target, "weatherpic")
    shutil.copy(os.path.join(target, "info", "info.png"), os.path.join(weather, "bk.png"))
    with open(os.path.join(target, "mivo-logon.xml"), "ab") as file:
        file.write("<!-- 我们的 -->\r\n".encode("utf-16-le"))
    os.remove(os.path.join(weather, "晴.png"))  # a newer kit's picture the installation lacks
    kept = {}
    for name in ("weatherpic/bk.png", "mivo-logon.xml", "data/mivo.ini"):
        with open(os.path.join(target, name), "rb") as file:
            kept[name] = file.read()
    set_city(unpacked, "北京")

    code, said = run_install_cmd(unpacked, target, source, wine_root, work)
    if code != 0:
        fail("install.cmd run again exited with %d:\n%s" % (code, said))
    check_kept(target, kept, "install.cmd run again")
    with open(os.path.join(target, "weatherpic", "晴.png"), "rb") as added, \
            open(os.path.join(unpacked, "weatherpic", "晴.png"), "rb") as shipped:
        if added.read() != shipped.read():
            fail("install.cmd run again did not add the missing 晴.png")
    expected = ["安装文件夹里已经有下面这些，保留了原样",
                "These were already in the install folder and were kept as they are",
                "    data\\mivo.ini\r\n", "    mivo-logon.xml\r\n", "    desk\\\r\n",
                "    weatherpic\\ 里已有的图片",
                "以后请直接修改 \"%s\" 里的这些文件" % windows_path(target),
                "From now on, edit them in \"%s\"" % windows_path(target)]
    for line in expected:
        if line not in said:
            fail("install.cmd run again did not say %r:\n%s" % (line, said))


def main():
    mode, folder, source, platform = sys.argv[1:5]
    windows = platform == "win32"
    work = tempfile.mkdtemp(prefix="mivo-release-")
    try:
        if mode == "--build":
            archives = os.path.join(work, "archives")
            subprocess.run([sys.executable, os.path.join(source, "cmake", "make_archives.py"),
                            folder, archives, "windows" if windows else "linux"],
                           check=True, stdout=subprocess.DEVNULL)
            wine_root = os.path.join(folder, "wine")
        else:
            archives = folder
            wine_root = sys.argv[5] if len(sys.argv) > 5 else os.path.join(
                source, "build", "windows", "wine")
        programs, kit = find_archives(archives, windows)
        check_split(programs, kit, windows)

        # A first installation: the starter kit, then the programs.
        installed = os.path.join(work, "installed")
        unpack(kit, installed)
        unpack(programs, installed)
        tree = os.path.join(installed, "mivo")
        if windows:
            check_logon_task(tree)
        check_guide(programs, kit, tree)
        operator_changes = edit_as_an_operator(tree, windows)
        before = operator_snapshot(tree, entries(programs))

        # The upgrade: the programs archive unpacked over the installation.
        unpack(programs, installed)
        after = operator_snapshot(tree, entries(programs))
        if after != before:
            changed = sorted(set(before.items()) ^ set(after.items()))
            fail("unpacking the programs over the installation changed the operator's files: %s"
                 % changed)
        check_kept(tree, operator_changes, "unpacking the programs over the installation")

        run_installation(tree, source, windows, wine_root, work)
        if windows:
            check_install_cmd(programs, kit, source, wine_root, work)
        print("archives %s and %s: split, upgrade and run as expected"
              % (os.path.basename(programs), os.path.basename(kit)))
        return 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
