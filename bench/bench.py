#!/usr/bin/env python3
"""Times mivodesk composing wallpapers from a 6000 x 4000 JPEG against ImageMagick doing the same
composition in one command, and against djpeg's scaled decode to BMP as the floor.

Run through scripts/bench, which installs the tools and builds mivodesk first.
"""

import argparse
import os
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

SOURCE_SIZE = (6000, 4000)
SCREENS = [(1920, 1080), (3840, 2160)]
FONT_BOLD = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"
FONT_CJK = "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc"
BAR_NAME = "极速网吧"
NOTICE = "欢迎光临！本店上网八折优惠，会员充值满一百元送二十元。\n请爱护公共设施，文明上网。"
SECOND_NOTICE = "营业时间：全天二十四小时\nOpening hours: day and night"
LARGE_NOTICE_BYTES = 10 * 1024 * 1024  # a notice text far beyond what its panel shows


def imagemagick():
    """The real ImageMagick convert (Debian's imagemagick-6), never a stand-in on the PATH."""
    for candidate in ("/usr/bin/convert-im6.q16", "/usr/bin/convert"):
        if os.access(candidate, os.X_OK):
            return candidate
    sys.exit("bench: ImageMagick's convert is not installed (Debian package imagemagick)")


def run(command, env=None):
    subprocess.run(command, check=True, env=env, stdout=subprocess.DEVNULL)


class AnonymousMemoryWatch(threading.Thread):
    """Samples a process's private (anonymous) resident memory every millisecond: the part of its
    resident memory that is not shared library and font file pages. A sample can miss a short
    peak, so this is a lower bound."""

    def __init__(self, pid):
        super().__init__(daemon=True)
        self.path = f"/proc/{pid}/status"
        self.peak = 0
        self.running = True
        self.start()

    def run(self):
        while self.running:
            try:
                with open(self.path) as status:
                    for line in status:
                        if line.startswith("RssAnon:"):
                            self.peak = max(self.peak, int(line.split()[1]) * 1024)
            except OSError:
                return
            time.sleep(0.001)

    def stop(self):
        self.running = False
        self.join()
        return self.peak


def measure(command, cwd=None, env=None, watch_anonymous=False):
    """Wall time in seconds, peak resident memory in bytes and sampled peak anonymous memory in
    bytes of one run of command."""
    with tempfile.TemporaryFile() as errors:
        start = time.perf_counter()
        process = subprocess.Popen(command, cwd=cwd, env=env, stdout=subprocess.DEVNULL,
                                   stderr=errors)
        watch = AnonymousMemoryWatch(process.pid) if watch_anonymous else None
        _, status, usage = os.wait4(process.pid, 0)
        elapsed = time.perf_counter() - start
        anonymous = watch.stop() if watch else 0
        process.returncode = os.waitstatus_to_exitcode(status)
        if process.returncode != 0:
            errors.seek(0)
            sys.exit(f"bench: {command[0]} failed ({process.returncode}): "
                     f"{errors.read().decode(errors='replace')}")
    return elapsed, usage.ru_maxrss * 1024, anonymous


def make_assets(folder, convert):
    """The background photo and the layer pictures, made once and kept in folder."""
    folder.mkdir(parents=True, exist_ok=True)
    photo = folder / "big.jpg"
    if not photo.exists():
        width, height = SOURCE_SIZE
        # A plasma has the detail of a photo, so the JPEG has a photo's amount of data.
        run([convert, "-seed", "4", "-size", f"{width // 4}x{height // 4}", "plasma:fractal",
             "-resize", f"{width}x{height}!", "-attenuate", "0.4", "+noise", "Gaussian",
             "-quality", "90", "-sampling-factor", "2x2", str(photo)])
    layers = {
        "info.png": ("200x100", "rgba(20,90,170,0.75)"),
        "bj.png": ("600x60", "rgba(170,30,30,0.85)"),
        "gg.png": ("300x200", "rgba(0,0,0,0.55)"),
        "logo.png": ("51x26", "rgba(255,160,0,0.9)"),
    }
    for name, (size, colour) in layers.items():
        if not (folder / name).exists():
            run([convert, "-size", size, f"xc:{colour}", f"PNG32:{folder / name}"])
    (folder / "gg.txt").write_text(NOTICE.replace("\n", "\r\n"), encoding="utf-8-sig")
    (folder / "sf.txt").write_text(SECOND_NOTICE.replace("\n", "\r\n"), encoding="utf-8-sig")
    return photo


def large_notice(first_line):
    """About LARGE_NOTICE_BYTES of UTF-8: long unbroken Chinese lines and short lines."""
    paragraph = (NOTICE.replace("\n", "") * 40 + "\r\n" + "Opening hours: day and night\r\n")
    text = first_line + "\r\n"
    repeats = LARGE_NOTICE_BYTES // len(paragraph.encode("utf-8")) + 1
    return (text + paragraph * repeats).encode("utf-8-sig")


def make_tree(tree, assets, mivodesk, large_notices=False):
    """A folder laid out as the composer expects it beside itself."""
    if tree.exists():
        shutil.rmtree(tree)
    for sub in ("desk", "ico", "icobig", "info", "bj", "gg", "data", "mivo"):
        (tree / sub).mkdir(parents=True)
    shutil.copy2(mivodesk, tree / "mivodesk")
    shutil.copy2(assets / "big.jpg", tree / "desk" / "big.jpg")
    shutil.copy2(assets / "info.png", tree / "info" / "info.png")
    shutil.copy2(assets / "bj.png", tree / "bj" / "bj.png")
    shutil.copy2(assets / "gg.png", tree / "gg" / "gg.png")
    shutil.copy2(assets / "gg.txt", tree / "data" / "gg.txt")
    shutil.copy2(assets / "sf.txt", tree / "data" / "sf.txt")
    if large_notices:
        (tree / "data" / "gg.txt").write_bytes(large_notice(NOTICE.split("\n")[0]))
        (tree / "data" / "sf.txt").write_bytes(large_notice(SECOND_NOTICE.split("\n")[0]))
    settings = f"[mivo]\r\n网吧名称={BAR_NAME}\r\n城市=\r\n"
    (tree / "data" / "mivo.ini").write_bytes(b"\xff\xfe" + settings.encode("utf-16-le"))


def imagemagick_command(convert, assets, output, width, height, size_hint):
    """The same layers as the composer, in one convert command."""
    half = (width - 600) / 2
    banner_x = round(half)  # Python rounds half to even, as the composer does
    notice_x = width - 300 - 10
    command = [convert, "-respect-parentheses"]
    if size_hint:
        # Lets ImageMagick ask libjpeg for a reduced-scale decode too.
        command += ["-define", f"jpeg:size={width}x{height}"]
    command += [
        str(assets / "big.jpg"), "-resize", f"{width}x{height}!",
        str(assets / "info.png"), "-geometry", f"+{width - 220}+{height - 140}", "-composite",
        str(assets / "bj.png"), "-geometry", f"+{banner_x}+5", "-composite",
        "(", "-background", "none", "-fill", "white", "-font", FONT_BOLD, "-density", "96",
        "-pointsize", "14", "-size", "600x60", "-gravity", "center",
        f"caption:{BAR_NAME}0105号机", ")", "-geometry", f"+{banner_x}+5", "-composite",
        str(assets / "gg.png"), "-geometry", f"+{notice_x}+20", "-composite",
        "(", "-background", "none", "-fill", "white", "-font", FONT_CJK, "-density", "96",
        "-pointsize", "9", "-size", "270x165", "-gravity", "north",
        f"caption:@{assets / 'gg.txt'}", ")", "-geometry", f"+{notice_x + 10}+30", "-composite",
        str(assets / "gg.png"), "-geometry", f"+{notice_x}+230", "-composite",
        "(", "-background", "none", "-fill", "white", "-font", FONT_CJK, "-density", "96",
        "-pointsize", "9", "-size", "270x165", "-gravity", "north",
        f"caption:@{assets / 'sf.txt'}", ")", "-geometry", f"+{notice_x + 10}+240", "-composite",
        str(assets / "logo.png"), "-geometry", f"+{width - 61}+{height - 79}", "-composite",
        "-type", "TrueColor", f"BMP3:{output}",
    ]
    return command


def jpeg_scale_eighths(source, target):
    """The smallest n / 8 scale whose decode still covers the target, as the composer picks it."""
    for eighths in range(1, 8):
        if all((s * eighths + 7) // 8 >= t for s, t in zip(source, target)):
            return eighths
    return 8


def bmp_size(path):
    header = path.read_bytes()[:26]
    width, height = struct.unpack("<ii", header[18:26])
    return width, abs(height)


class VirtualScreen:
    """An Xvfb display of the given size, for screens larger than the headless default."""

    def __init__(self, width, height):
        self.number = 90 + os.getpid() % 400
        self.process = subprocess.Popen(
            ["Xvfb", f":{self.number}", "-screen", "0", f"{width}x{height}x24", "-nolisten", "tcp"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        socket = Path(f"/tmp/.X11-unix/X{self.number}")
        for _ in range(100):
            if socket.exists():
                return
            time.sleep(0.05)
        self.close()
        sys.exit("bench: Xvfb did not start")

    def env(self):
        return dict(os.environ, DISPLAY=f":{self.number}")

    def close(self):
        self.process.terminate()
        self.process.wait()


def median_run(command, runs, cwd=None, env=None):
    """Median time and highest peak memory of the timed runs; the anonymous memory comes from one
    more run, so that the sampling does not take processor time from the timed ones."""
    results = [measure(command, cwd=cwd, env=env) for _ in range(runs)]
    _, _, anonymous = measure(command, cwd=cwd, env=env, watch_anonymous=True)
    return (statistics.median(r[0] for r in results), max(r[1] for r in results), anonymous)


def bench_screen(width, height, args, convert, assets, work):
    tree = work / f"tree-{width}x{height}"
    make_tree(tree, assets, args.mivodesk)
    screen = None
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    if (width, height) != (1920, 1080):  # the composer's size without any display
        screen = VirtualScreen(width, height)
        env = screen.env()
    # Without a desktop session the composer only saves the wallpaper; keep it from asking one.
    for key in ("XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "DBUS_SESSION_BUS_ADDRESS"):
        env.pop(key, None)
    large = None
    try:
        mivo = median_run([str(tree / "mivodesk")], args.runs, cwd=tree, env=env)
        if screen is None:
            large_tree = work / f"tree-{width}x{height}-large-notices"
            make_tree(large_tree, assets, args.mivodesk, large_notices=True)
            large = median_run([str(large_tree / "mivodesk")], args.runs, cwd=large_tree, env=env)
    finally:
        if screen:
            screen.close()
    produced = bmp_size(tree / "data" / "mivo.bmp")
    if produced != (width, height):
        sys.exit(f"bench: mivodesk made a {produced[0]} x {produced[1]} wallpaper, "
                 f"not {width} x {height}")

    magick = median_run(
        imagemagick_command(convert, assets, work / "magick.bmp", width, height, False),
        args.runs)
    magick_hint = median_run(
        imagemagick_command(convert, assets, work / "magick-hint.bmp", width, height, True),
        args.runs)
    eighths = jpeg_scale_eighths(SOURCE_SIZE, (width, height))
    floor = median_run(["djpeg", "-scale", f"{eighths}/8", "-bmp", "-outfile",
                        str(work / "floor.bmp"), str(assets / "big.jpg")], args.runs)
    return mivo, magick, magick_hint, floor, eighths, large


def report(width, height, results):
    mivo, magick, magick_hint, floor, eighths, large = results
    canvas = width * height * 4
    mb = 1024 * 1024
    print(f"\n{width} x {height} (canvas {canvas / mb:.1f} MiB, JPEG decoded at {eighths}/8)")
    print(f"  {'':38} {'median':>9} {'peak RSS':>10} {'anonymous':>10}")
    rows = [("mivodesk", mivo), ("ImageMagick convert", magick),
            ("ImageMagick convert, jpeg:size hint", magick_hint),
            (f"djpeg -scale {eighths}/8 -bmp (floor)", floor)]
    if large:
        rows.insert(1, (f"mivodesk, {LARGE_NOTICE_BYTES // mb} MiB gg.txt and sf.txt", large))
    for name, (seconds, memory, anonymous) in rows:
        print(f"  {name:38} {seconds * 1000:7.0f} ms {memory / mb:6.1f} MiB {anonymous / mb:6.1f} MiB")
    checks = [
        ("time / ImageMagick", mivo[0] / magick[0], 0.25),
        ("time / ImageMagick with hint", mivo[0] / magick_hint[0], None),
        ("time / djpeg floor", mivo[0] / floor[0], 2.0),
        ("peak memory / canvas bytes", mivo[1] / canvas, 3.0),
        ("anonymous memory / canvas bytes", mivo[2] / canvas, None),
    ]
    if large:
        checks.append(("seconds added by the large notices", large[0] - mivo[0], 1.0))
    failed = False
    for name, ratio, limit in checks:
        verdict = ""
        if limit is not None:
            verdict = f"(target <= {limit}: {'met' if ratio <= limit else 'MISSED'})"
            failed |= ratio > limit
        print(f"  {name:38} {ratio:7.2f}   {verdict}")
    return failed


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--mivodesk", type=Path, required=True)
    parser.add_argument("--work", type=Path, required=True)
    parser.add_argument("--runs", type=int, default=7)
    args = parser.parse_args()
    args.mivodesk = args.mivodesk.resolve()
    args.work = args.work.resolve()
    convert = imagemagick()
    args.work.mkdir(parents=True, exist_ok=True)
    assets = args.work / "assets"
    make_assets(assets, convert)
    print(f"Background: {SOURCE_SIZE[0]} x {SOURCE_SIZE[1]} JPEG, "
          f"{(assets / 'big.jpg').stat().st_size / 1024 / 1024:.1f} MiB; "
          f"{args.runs} runs each: median wall time, highest peak resident memory (ru_maxrss), "
          f"highest sampled anonymous memory")
    missed = False
    for width, height in SCREENS:
        missed |= report(width, height, bench_screen(width, height, args, convert, assets,
                                                     args.work))
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main())
