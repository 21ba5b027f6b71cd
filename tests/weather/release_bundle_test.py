#!/usr/bin/env python3
"""The release bundle of a build folder, as a café operator gets it.

release_bundle_test.py BUILD_FOLDER SOURCE_FOLDER linux|win32

Makes the bundle with cpack (the zip of a Windows build, the tarball of a Linux build), unpacks it
into a temporary folder, checks that it holds the programs, the sample settings, the picture
folders and the weather pictures where the programs look for them, then names a city in the
settings and runs mivodesk from the unpacked folder (under Wine for the zip) against a loopback
forecast server: the fetcher must be found in data/ and write its forecast there, and the
composer must save its wallpaper without an error. Exits non-zero on the first failure.
"""

import glob
import os
import shutil
import struct
import subprocess
import sys
import tarfile
import tempfile
import time
import zipfile

CONDITIONS = ["晴", "多云", "小雨", "雷阵雨伴有冰雹", "大暴雨到特大暴雨", "强沙尘暴", "霾", "无图"]
FOLDERS = ["desk", "ico", "icobig", "info", "bj", "gg", "mivo", "weatherpic", "data"]


def fail(message):
    print("FAILED: " + message)
    sys.exit(1)


def make_bundle(build, work, windows):
    generator = "ZIP" if windows else "TGZ"
    run = subprocess.run(["cpack", "-G", generator, "--config",
                          os.path.join(build, "CPackConfig.cmake"), "-B", work],
                         stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if run.returncode != 0:
        fail("cpack: " + run.stdout)
    bundles = glob.glob(os.path.join(work, "mivo-*.zip" if windows else "mivo-*.tar.gz"))
    if len(bundles) != 1:
        fail("expected one bundle in %s, found %s" % (work, bundles))
    return bundles[0]


def unpack(bundle, into, windows):
    if windows:
        with zipfile.ZipFile(bundle) as archive:
            archive.extractall(into)
    else:
        with tarfile.open(bundle) as archive:
            archive.extractall(into)
    tops = os.listdir(into)
    if len(tops) != 1:
        fail("the bundle should unpack into one folder, not %s" % tops)
    return os.path.join(into, tops[0])


def check_layout(tree, windows):
    exe = ".exe" if windows else ""
    expected = ["mivodesk" + exe, os.path.join("data", "wmivo" + exe),
                os.path.join("data", "mivo.ini"), os.path.join("weatherpic", "bk.png")]
    expected += [os.path.join("weatherpic", name + ".png") for name in CONDITIONS]
    for name in expected:
        if not os.path.isfile(os.path.join(tree, name)):
            fail("the bundle lacks " + name)
    for folder in FOLDERS:
        if not os.path.isdir(os.path.join(tree, folder)):
            fail("the bundle lacks the folder " + folder)
    if not windows:
        for program in ("mivodesk", os.path.join("data", "wmivo")):
            if not os.access(os.path.join(tree, program), os.X_OK):
                fail(program + " is not executable")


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


class ForecastServer:
    """The fetcher tests' loopback server, serving the fixture page."""

    def __init__(self, source, state):
        self.state = state
        shutil.copy(os.path.join(source, "tests", "fetcher", "fixtures", "fuzhou.html"),
                    os.path.join(state, "body"))
        self.process = subprocess.Popen(
            [sys.executable, os.path.join(source, "tests", "fetcher", "forecast_server.py"), state])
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


def run_composer(tree, build, source, windows, environment, log):
    program = os.path.join(tree, "mivodesk.exe" if windows else "mivodesk")
    if windows:
        environment["MIVO_WINE_ROOT"] = os.path.join(build, "wine")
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


def main():
    build, source, platform = sys.argv[1:4]
    windows = platform == "win32"
    work = tempfile.mkdtemp(prefix="mivo-bundle-")
    try:
        bundle = make_bundle(build, os.path.join(work, "out"), windows)
        tree = unpack(bundle, os.path.join(work, "unpacked"), windows)
        check_layout(tree, windows)
        set_city(tree, "福州")

        state = os.path.join(work, "server")
        os.makedirs(state)
        server = ForecastServer(source, state)
        # A browser that does nothing, in case the help page is opened (Linux; under Wine the
        # test prefix's http handler is the tests' recording stand-in, silent here).
        browser = os.path.join(work, "bin")
        os.makedirs(browser)
        with open(os.path.join(browser, "xdg-open"), "w") as file:
            file.write("#!/bin/sh\nexit 0\n")
        os.chmod(os.path.join(browser, "xdg-open"), 0o755)
        # No X display and no desktop session on Linux: the wallpaper of whoever runs the tests
        # stays as it is.
        environment = dict(os.environ, MIVO_FORECAST_BASE_URL=server.url, DISPLAY="",
                           WAYLAND_DISPLAY="", XDG_CURRENT_DESKTOP="", PATH=browser + os.pathsep + os.environ["PATH"])
        log = os.path.join(work, "composer.log")
        try:
            code = run_composer(tree, build, source, windows, environment, log)
        finally:
            server.stop()
        if code != 0:
            with open(log, encoding="utf-8", errors="replace") as file:
                fail("mivodesk exited with %d:\n%s" % (code, file.read()))
        check_forecast(tree)
        check_wallpaper(tree)
        print("bundle %s: layout and run as expected" % os.path.basename(bundle))
        return 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
