#!/usr/bin/env python3
"""Times mivodesk composing wallpapers from a 6000 x 4000 JPEG against floors measured on this
machine: the program's own start (--version), the durable save of a bitmap of the screen's size
(written, flushed to the disk and renamed into place, as the composer saves it) and djpeg's decode
at the scale the composer picks. Each mivodesk row is given as a ratio to its floor: a prepared run
to start + save, a cold run to decode + save. ImageMagick doing the same composition in one command
is the reference. The Windows build is timed under Wine: cold, prepared, Wine's own start, and a
prepared logon with Explorer's icon view filled before the run and made during it.

Run through scripts/bench, which installs the tools and builds both programs first.
"""

import argparse
import http.server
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

REPOSITORY = Path(__file__).resolve().parent.parent
SOURCE_SIZE = (6000, 4000)
WEATHER_DELAY = 0.3  # seconds the forecast server takes to answer
SCREENS = [(1920, 1080), (3840, 2160)]
FONT_BOLD = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"
FONT_CJK = "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc"
BAR_NAME = "极速网吧"
NOTICE = "欢迎光临！本店上网八折优惠，会员充值满一百元送二十元。\n请爱护公共设施，文明上网。"
SECOND_NOTICE = "营业时间：全天二十四小时\nOpening hours: day and night"
LARGE_NOTICE_BYTES = 10 * 1024 * 1024  # a notice text far beyond what its panel shows
# The virtual screen of a large size has no desktop that could take the wallpaper: mivodesk saves
# it all the same and says so with exit code 1. That run has done all the work that is measured.
NOT_SET_ON_DESKTOP = "could not be set on this desktop"


def imagemagick():
    """The real ImageMagick convert (Debian's imagemagick-6), never a stand-in on the PATH."""
    for candidate in ("/usr/bin/convert-im6.q16", "/usr/bin/convert"):
        if os.access(candidate, os.X_OK):
            return candidate
    sys.exit("bench: ImageMagick's convert is not installed (Debian package imagemagick)")


def run(command, env=None):
    subprocess.run(command, check=True, env=env, stdout=subprocess.DEVNULL)


# A process started from this Python process inherits its peak resident memory, which grows
# with the large notice texts, as the floor of its own (the kernel keeps the larger peak across
# exec). GNU time starts the measured program from a small process and reports the program's own.
TIME = "/usr/bin/time"


class AnonymousMemoryWatch(threading.Thread):
    """Samples the private (anonymous) resident memory of the program that time runs every
    millisecond: the part of its resident memory that is not shared library and font file pages.
    A sample can miss a short peak, so this is a lower bound."""

    def __init__(self, time_pid):
        super().__init__(daemon=True)
        self.children = f"/proc/{time_pid}/task/{time_pid}/children"
        self.path = None
        self.peak = 0
        self.running = True
        self.start()

    def run(self):
        while self.running:
            try:
                if self.path is None:
                    with open(self.children) as children:
                        pids = children.read().split()
                    if not pids:
                        time.sleep(0.0002)
                        continue
                    self.path = f"/proc/{pids[0]}/status"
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


def measure(command, cwd=None, env=None, watch_anonymous=False, before=None):
    """Wall time in seconds, peak resident memory in bytes and sampled peak anonymous memory in
    bytes of one run of command; before() runs first, outside the timing."""
    if before:
        before()
    # Output into a file: a Windows program under Wine takes /dev/null for no output at all and
    # shows its --version text in a message box instead.
    with tempfile.TemporaryFile() as output, tempfile.TemporaryFile() as errors, \
            tempfile.NamedTemporaryFile() as peak:
        start = time.perf_counter()
        process = subprocess.Popen([TIME, "-f", "%M", "-o", peak.name] + command, cwd=cwd,
                                   env=env, stdout=output, stderr=errors)
        watch = AnonymousMemoryWatch(process.pid) if watch_anonymous else None
        _, status, _ = os.wait4(process.pid, 0)
        elapsed = time.perf_counter() - start
        anonymous = watch.stop() if watch else 0
        process.returncode = os.waitstatus_to_exitcode(status)
        if process.returncode != 0:
            errors.seek(0)
            message = errors.read().decode(errors="replace")
            if not (process.returncode == 1 and NOT_SET_ON_DESKTOP in message):
                sys.exit(f"bench: {command[0]} failed ({process.returncode}): {message}")
        # The last line; a failed command's line comes before it.
        peak_kib = int(peak.read().decode().split()[-1])
    return elapsed, peak_kib * 1024, anonymous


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


def make_tree(tree, assets, mivodesk, city="", large_notices=False, shared=None):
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
    settings = f"[mivo]\r\n网吧名称={BAR_NAME}\r\n城市={city}\r\n"
    if shared is not None:
        settings += f"共享目录={shared}\r\n"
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


SAVE_PIECE = 1 << 20  # the composer writes its bitmap in pieces of about this size


def durable_save(folder, size):
    """Seconds for one save of size bytes as the composer saves its wallpaper: a new file beside
    the target, written piece by piece, flushed to the disk (fsync) and renamed over the target,
    which a file of the same size holds already (the last logon's wallpaper, freed by the rename).
    The bytes are not zeros, which a virtual disk may store without writing them."""
    piece = memoryview(os.urandom(SAVE_PIECE))
    temporary, target = folder / "floor-save.tmp", folder / "floor-save.bmp"
    if not target.exists() or target.stat().st_size != size:
        target.write_bytes(bytes(size))
    start = time.perf_counter()
    descriptor = os.open(temporary, os.O_WRONLY | os.O_CREAT | os.O_TRUNC | os.O_CLOEXEC, 0o600)
    try:
        left = size
        while left:
            left -= os.write(descriptor, piece[:min(left, SAVE_PIECE)])
        os.fsync(descriptor)
    finally:
        os.close(descriptor)
    os.rename(temporary, target)
    return time.perf_counter() - start


class SaveFloor:
    """The durable save's row: saves of size bytes timed inside this process, one before each
    mivodesk run (outside its timing), so that the floor sees the disk as the runs see it."""

    def __init__(self, folder, size):
        self.folder, self.size, self.times = folder, size, []

    def sample(self):
        self.times.append(durable_save(self.folder, self.size))

    def result(self):
        (self.folder / "floor-save.bmp").unlink(missing_ok=True)
        return Result(self.times, 0, 0)


def bmp_file_size(width, height):
    """The composer's wallpaper file: a 54-byte header and 4 bytes a pixel."""
    return 54 + width * height * 4


def bmp_size(path):
    header = path.read_bytes()[:26]
    width, height = struct.unpack("<ii", header[18:26])
    return width, abs(height)


class VirtualScreen:
    """An Xvfb display of the given size, for screens larger than the headless default. A desktop
    keeps its X server from resetting (its window manager and panels stay connected), which
    -noreset stands for; a bare server (reset=True) resets whenever its last client leaves."""

    def __init__(self, width, height, reset=False):
        self.number = 90 + os.getpid() % 400 + (400 if reset else 0)
        command = ["Xvfb", f":{self.number}", "-screen", "0", f"{width}x{height}x24", "-nolisten",
                   "tcp"]
        if not reset:
            # The reset takes the server about 0.2 s at 3840 x 2160; the next run would wait.
            command.append("-noreset")
        self.process = subprocess.Popen(command, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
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


class Result:
    """The timed runs of one row: wall times, highest peak resident memory, sampled anonymous
    memory."""

    def __init__(self, times, memory, anonymous):
        self.times = sorted(times)
        self.memory = memory
        self.anonymous = anonymous

    @property
    def median(self):
        return statistics.median(self.times)


class Floor:
    """A floor made of measured parts: its median is the sum of theirs."""

    def __init__(self, *parts):
        self.parts = parts

    @property
    def median(self):
        return sum(part.median for part in self.parts)


def median_run(command, runs, cwd=None, env=None, before=None):
    """The timed runs; the anonymous memory comes from one more run, so that the sampling does not
    take processor time from the timed ones."""
    results = [measure(command, cwd=cwd, env=env, before=before) for _ in range(runs)]
    _, _, anonymous = measure(command, cwd=cwd, env=env, watch_anonymous=True, before=before)
    return Result([r[0] for r in results], max(r[1] for r in results), anonymous)


def stand_in_setter(work):
    """A folder with a "feh" that takes any picture: the setter a bare X desktop is given."""
    folder = work / "setter"
    folder.mkdir(parents=True, exist_ok=True)
    feh = folder / "feh"
    feh.write_text("#!/bin/sh\nexit 0\n")
    feh.chmod(0o755)
    return folder


def composer_env(width, height, work, reset=False):
    """The environment and, for a size other than the headless one, the virtual screen with a
    stand-in setter on the PATH, so that the run sets its wallpaper and shows the desktop."""
    screen = None
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    if (width, height) != (1920, 1080):  # the composer's size without any display
        screen = VirtualScreen(width, height, reset)
        env = screen.env()
        env["PATH"] = f"{stand_in_setter(work)}:{env.get('PATH', '/usr/bin:/bin')}"
    # No desktop session: on a display the bare X route (feh) sets the picture.
    for key in ("XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "DBUS_SESSION_BUS_ADDRESS"):
        env.pop(key, None)
    return screen, env


def check_wallpaper(tree, width, height):
    produced = bmp_size(tree / "data" / "mivo.bmp")
    if (tree / "data" / "mivo.bmp").stat().st_size != bmp_file_size(width, height):
        sys.exit("bench: the wallpaper file is not the size the save floor is measured for")
    if produced != (width, height):
        sys.exit(f"bench: mivodesk made a {produced[0]} x {produced[1]} wallpaper, "
                 f"not {width} x {height}")


class SlowForecastServer:
    """A loopback forecast website that answers every request with the page after a delay."""

    def __init__(self, page, delay):
        body = page.read_bytes()
        self.requests = 0
        counting = threading.Lock()
        counter = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                with counting:
                    counter.requests += 1
                time.sleep(delay)
                self.send_response(200)
                self.send_header("Content-Type", "text/html; charset=utf-8")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def base_url(self):
        return f"http://127.0.0.1:{self.server.server_address[1]}"

    def close(self):
        self.server.shutdown()
        self.server.server_close()


def bench_screen(width, height, args, convert, assets, work):
    tree = work / f"tree-{width}x{height}"
    make_tree(tree, assets, args.mivodesk)
    cache = tree / "data" / "cache"

    save = SaveFloor(tree / "data", bmp_file_size(width, height))

    def clear_cache():
        save.sample()
        shutil.rmtree(cache, ignore_errors=True)

    screen, env = composer_env(width, height, work)
    rows = {}
    command = [str(tree / "mivodesk")]
    try:
        # Cold: no prepared background, as at the first logon; the run stores one at its end.
        rows["cold"] = median_run(command, args.runs, cwd=tree, env=env, before=clear_cache)
        check_wallpaper(tree, width, height)
        # Prepared: the entry the last cold run stored.
        rows["prepared"] = median_run(command, args.runs, cwd=tree, env=env, before=save.sample)
        check_wallpaper(tree, width, height)
        if screen is None:
            # The same prepared run with notice texts far larger than their panels.
            large_tree = work / f"tree-{width}x{height}-large-notices"
            make_tree(large_tree, assets, args.mivodesk, large_notices=True)
            shutil.copytree(cache, large_tree / "data" / "cache")
            rows["large_notices"] = median_run([str(large_tree / "mivodesk")], args.runs,
                                               cwd=large_tree, env=env)
        # The program's own start, on the same display.
        rows["start"] = median_run(command + ["--version"], args.runs, cwd=tree, env=env)
    finally:
        if screen:
            screen.close()
    if screen is not None:
        # A bare X server that resets whenever its last client leaves; each run is started once
        # the reset after the one before is over.
        bare, bare_env = composer_env(width, height, work, reset=True)
        try:
            def settle_and_clear():
                time.sleep(0.5)
                clear_cache()
            rows["cold_bare"] = median_run(command, args.runs, cwd=tree, env=bare_env,
                                           before=settle_and_clear)
        finally:
            bare.close()

    rows["magick"] = median_run(
        imagemagick_command(convert, assets, work / "magick.bmp", width, height, False),
        args.runs)
    rows["magick_hint"] = median_run(
        imagemagick_command(convert, assets, work / "magick-hint.bmp", width, height, True),
        args.runs)
    eighths = jpeg_scale_eighths(SOURCE_SIZE, (width, height))
    rows["decode"] = median_run(["djpeg", "-scale", f"{eighths}/8", "-bmp", "-outfile",
                                 os.devnull, str(assets / "big.jpg")], args.runs)
    # The wallpaper's own size, saved where the composer saves it.
    rows["save"] = save.result()
    return rows, eighths


def bench_weather(args, assets, work):
    """1920 x 1080 from the photo with the city set: the forecast server answers after 300 ms."""
    tree = work / "tree-weather"
    make_tree(tree, assets, args.mivodesk, city="福州")
    shutil.copy2(args.wmivo, tree / "data" / "wmivo")
    shutil.copytree(REPOSITORY / "demo" / "weatherpic", tree / "weatherpic",
                    ignore=shutil.ignore_patterns("*.py"))
    server = SlowForecastServer(REPOSITORY / "tests" / "fetcher" / "fixtures" / "fuzhou.html",
                                WEATHER_DELAY)
    _, env = composer_env(1920, 1080, work)
    env["MIVO_FORECAST_BASE_URL"] = server.base_url()
    try:
        weather = median_run([str(tree / "mivodesk")], args.runs, cwd=tree, env=env,
                             before=lambda: shutil.rmtree(tree / "data" / "cache",
                                                          ignore_errors=True))
        # The fetcher by itself against the same server: what the row above can't go below.
        fetcher = median_run([str(tree / "data" / "wmivo"), "福州"], args.runs, cwd=tree, env=env)
        return weather, fetcher
    finally:
        server.close()


SLOW_SHARE_DELAY_MS = 20  # what the slow share's server takes to answer each request


class SlowShare:
    """The tests' FUSE file system in its slow mode, over a folder: every request it is sent is
    answered SLOW_SHARE_DELAY_MS late, and the kernel caches nothing of it, as a share over a slow
    network whose client keeps nothing. None where it cannot be mounted."""

    def __init__(self, program, folder, mount_point):
        self.mount_point = mount_point
        mount_point.mkdir(parents=True, exist_ok=True)
        self.process = subprocess.Popen(
            [str(program), "--slow", str(SLOW_SHARE_DELAY_MS), str(folder), str(mount_point)],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.mounted = False
        for _ in range(100):
            with open("/proc/self/mountinfo") as mounts:
                if any(f" {mount_point} " in line for line in mounts):
                    self.mounted = True
                    break
            time.sleep(0.05)

    def close(self):
        self.process.kill()
        self.process.wait()
        subprocess.run(["fusermount3", "-u", "-z", str(self.mount_point)],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def bench_content(args, assets, work):
    """A logon whose background, banner, notice panel and notices come from the café's shared
    folder (a local folder standing in for the file server's, and the same folder reached through
    a slow share), against the same logon from the PC's own folders; cold (first logon: the
    picture copied and decoded) and with its prepared background."""
    rows = {}
    _, env = composer_env(1920, 1080, work)
    local = work / "tree-content-local"
    make_tree(local, assets, args.mivodesk)
    share = work / "content-share"
    if share.exists():
        shutil.rmtree(share)
    content = share / "内容"
    content.mkdir(parents=True)
    (content / "mivo.ini").write_bytes(f"[mivo]\r\n网吧名称={BAR_NAME}\r\n".encode("utf-8-sig"))
    shared = work / "tree-content-shared"
    make_tree(shared, assets, args.mivodesk, shared=str(share))
    for folder in ("desk", "bj", "gg", "info"):
        shutil.move(str(shared / folder), str(content / folder))
        (shared / folder).mkdir()  # the PC's own, empty: whatever is drawn comes from the share
    for name in ("gg.txt", "sf.txt"):
        shutil.move(str(shared / "data" / name), str(content / name))
    trees = [("local", local), ("shared", shared)]
    slow_share = None
    if args.hanging_share:
        slow_share = SlowShare(args.hanging_share, share, work / "content-slow-share")
        if slow_share.mounted:
            slow = work / "tree-content-slow"
            make_tree(slow, assets, args.mivodesk, shared=str(slow_share.mount_point))
            for folder in ("desk", "bj", "gg", "info"):
                shutil.rmtree(slow / folder)
                (slow / folder).mkdir()
            for name in ("gg.txt", "sf.txt"):
                (slow / "data" / name).unlink()
            trees.append(("slow", slow))
    try:
        for key, tree in trees:
            def clear(tree=tree):
                shutil.rmtree(tree / "data" / "cache", ignore_errors=True)
            rows[key + "_cold"] = median_run([str(tree / "mivodesk")], args.runs, cwd=tree,
                                             env=env, before=clear)
            check_wallpaper(tree, 1920, 1080)
            rows[key + "_prepared"] = median_run([str(tree / "mivodesk")], args.runs, cwd=tree,
                                                 env=env)
            check_wallpaper(tree, 1920, 1080)
            if key != "local":
                log = (tree / "data" / "mivo.log").read_text(encoding="utf-8").splitlines()[-1]
                if "内容/desk" not in log:
                    sys.exit(f"bench: the shared folder's background was not drawn ({key}): {log}")
    finally:
        if slow_share:
            slow_share.close()
    return rows


def report_content(rows):
    print("\nThe café's content: 1920 x 1080, background, banner, notices from the shared folder "
          "(a local folder standing in, and the same folder through a share that answers each "
          f"request {SLOW_SHARE_DELAY_MS} ms late) against the PC's own folders")
    print(f"  {'':52} {'min':>6} {'median':>6} {'max':>6}    {'peak RSS':>11} {'anonymous':>11}")
    names = [("local_cold", "mivodesk, local folders, cold"),
             ("shared_cold", "mivodesk, shared folder, cold (picture copied)"),
             ("slow_cold", f"mivodesk, slow share ({SLOW_SHARE_DELAY_MS} ms a request), cold"),
             ("local_prepared", "mivodesk, local folders, prepared background"),
             ("shared_prepared", "mivodesk, shared folder, prepared background"),
             ("slow_prepared", f"mivodesk, slow share ({SLOW_SHARE_DELAY_MS} ms a request), prepared")]
    for key, name in names:
        if key in rows:
            print_row(name, rows[key])
    if "slow_cold" not in rows:
        print("  (the slow share: not measured, no FUSE file system could be mounted, or no "
              "--hanging-share)")
    checks = [
        ("shared / local, cold", rows["shared_cold"].median / rows["local_cold"].median, None),
        ("shared / local, prepared",
         rows["shared_prepared"].median / rows["local_prepared"].median, None),
    ]
    if "slow_cold" in rows:
        checks += [
            ("slow share / local, cold", rows["slow_cold"].median / rows["local_cold"].median, None),
            ("slow share / local, prepared",
             rows["slow_prepared"].median / rows["local_prepared"].median, None),
        ]
    return print_checks(checks)


WAVE_COMPUTERS = 30


def logon_wave(folders, env):
    """Starts wmivo in every folder at once; the wall time from the common start to each end."""
    started = time.monotonic()
    processes = [subprocess.Popen([str(folder / "wmivo"), "福州"], cwd=folder, env=env,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                 for folder in folders]
    ended = []
    for process in processes:
        process.wait()
        ended.append(time.monotonic() - started)
    return ended


def bench_logon_wave(args, work):
    """30 PCs starting together against a site that answers after 300 ms: the requests the site
    gets and the slowest PC, without and with a shared folder (a local folder standing for the
    file server's share; a fresh one for each wave)."""
    runs = max(1, min(args.runs, 5))
    server = SlowForecastServer(REPOSITORY / "tests" / "fetcher" / "fixtures" / "fuzhou.html",
                                WEATHER_DELAY)
    # The site's address as a café sets it: the environment's address is this PC's alone and is
    # never published to the shared folder.
    env = dict(os.environ)
    results = {}
    try:
        for shared in (False, True):
            requests, slowest = [], []
            for run in range(runs):
                wave = work / f"wave-{'shared' if shared else 'alone'}-{run}"
                shutil.rmtree(wave, ignore_errors=True)
                share = wave / "share"
                share.mkdir(parents=True)
                folders = []
                for pc in range(WAVE_COMPUTERS):
                    folder = wave / f"pc{pc:02}"
                    folder.mkdir()
                    shutil.copy2(args.wmivo, folder / "wmivo")
                    settings = f"[mivo]\r\n错误提示=0\r\n天气网址={server.base_url()}\r\n"
                    if shared:
                        settings += f"共享目录={share}\r\n"
                    (folder / "mivo.ini").write_bytes(b"\xff\xfe" + settings.encode("utf-16-le"))
                    folders.append(folder)
                before = server.requests
                ended = logon_wave(folders, env)
                requests.append(server.requests - before)
                slowest.append(max(ended))
            results[shared] = (sorted(requests), sorted(slowest))
    finally:
        server.close()
    return results


def report_logon_wave(results):
    print(f"\nLogon wave: {WAVE_COMPUTERS} wmivo started at once, the site answering after "
          f"{WEATHER_DELAY * 1000:.0f} ms")
    print(f"  {'':40} {'requests (min, median, max)':>28}   {'slowest PC (min, median, max)':>30}")
    for shared, name in ((False, "without a shared folder"), (True, "with a shared folder")):
        requests, slowest = results[shared]
        middle = len(slowest) // 2
        print(f"  {name:40} {requests[0]:8} {requests[middle]:8} {requests[-1]:8}   "
              f"{slowest[0] * 1000:8.0f} {slowest[middle] * 1000:8.0f} {slowest[-1] * 1000:8.0f} ms")
    shared_requests = results[True][0]
    return print_checks([("requests of a shared wave (most)", shared_requests[-1], 1)])


def print_row(name, result):
    mb = 1024 * 1024
    times = result.times
    print(f"  {name:52} {times[0] * 1000:6.0f} {result.median * 1000:6.0f} "
          f"{times[-1] * 1000:6.0f} ms {result.memory / mb:7.1f} MiB {result.anonymous / mb:7.1f} MiB")


def print_checks(checks):
    failed = False
    for name, ratio, limit in checks:
        verdict = ""
        if limit is not None:
            verdict = f"(target <= {limit}: {'met' if ratio <= limit else 'MISSED'})"
            failed |= ratio > limit
        print(f"  {name:52} {ratio:7.2f}   {verdict}")
    return failed


def report(width, height, rows, eighths):
    canvas = width * height * 4
    mb = 1024 * 1024
    large = (width, height) != (1920, 1080)
    where = ("on an X display (Xvfb) with a stand-in setter" if large
             else "without a display (the headless size)")
    print(f"\n{width} x {height} (canvas {canvas / mb:.1f} MiB, JPEG decoded at {eighths}/8), {where}")
    print(f"  {'':52} {'min':>6} {'median':>6} {'max':>6}    {'peak RSS':>11} {'anonymous':>11}")
    names = [("cold", "mivodesk, cold (no prepared background)"),
             ("prepared", "mivodesk, prepared background"),
             ("magick", "ImageMagick convert"),
             ("magick_hint", "ImageMagick convert, jpeg:size hint"),
             ("start", "floor: mivodesk --version (the program's start)"),
             ("decode", f"floor: djpeg -scale {eighths}/8 -bmp (the decode)"),
             ("save", f"floor: durable save of {(canvas + 54) / mb:.1f} MiB (in process)")]
    if "large_notices" in rows:
        names.insert(2, ("large_notices",
                         f"mivodesk, prepared, {LARGE_NOTICE_BYTES // mb} MiB gg.txt and sf.txt"))
    if "cold_bare" in rows:
        names.insert(2, ("cold_bare", "mivodesk, cold, bare X server (resets when left)"))
    for key, name in names:
        print_row(name, rows[key])
    cold, prepared = rows["cold"], rows["prepared"]
    prepared_floor = Floor(rows["start"], rows["save"])
    cold_floor = Floor(rows["decode"], rows["save"])
    print(f"  floors: start + save {prepared_floor.median * 1000:.0f} ms, "
          f"decode + save {cold_floor.median * 1000:.0f} ms")
    extra = []
    if "large_notices" in rows:
        extra.append(("seconds added by the large notices",
                      rows["large_notices"].median - prepared.median, 1.0))
    if "cold_bare" in rows:
        extra.append(("cold, bare X server / (decode + save)",
                      rows["cold_bare"].median / cold_floor.median, 1.2))
    return print_checks([
        ("prepared / (start + save)", prepared.median / prepared_floor.median, 1.1),
        ("cold / (decode + save)", cold.median / cold_floor.median, 1.2 if large else 1.0),
    ] + extra + [
        ("cold time / ImageMagick", cold.median / rows["magick"].median, 0.25),
        ("cold time / ImageMagick with hint", cold.median / rows["magick_hint"].median, None),
        ("cold peak memory / canvas bytes", cold.memory / canvas, 1.3 if large else 3.0),
        ("cold anonymous memory / canvas bytes", cold.anonymous / canvas, None),
        ("prepared peak memory / canvas bytes", prepared.memory / canvas, None),
    ])


def report_weather(weather, fetcher, without):
    print(f"\n1920 x 1080 with weather (forecast server answers after "
          f"{WEATHER_DELAY * 1000:.0f} ms; cold background)")
    print_row("mivodesk with weather", weather)
    print_row("mivodesk without weather (cold, measured beside it)", without)
    print_row("wmivo alone, same server", fetcher)
    bound = max(WEATHER_DELAY, without.median)
    return print_checks([("time / longer of (server delay, without)", weather.median / bound,
                          1.15)])


WINE_SCREEN = (1024, 768)  # the screen of Wine's null display driver
ICON_POSITIONS = ["300,200", "300,300", "300,400", "400,200"]
WINLOGON = r"HKCU\Software\Microsoft\Windows NT\CurrentVersion\Winlogon"
VIEW_FILLED_BEFORE = 2.0  # seconds the ready icon view was filled before the first run
VIEW_LATE = 1.0  # seconds after the run's start that the late icon view is made
VIEW_SETTLE = 0.5  # how long the composer lets a new icon view's item count settle


class Wine:
    """The project's Wine environment (scripts/wine-env) in the folder given."""

    def __init__(self, root):
        script = f"mivo_wine_root='{root}'; . '{REPOSITORY / 'scripts' / 'wine-env'}'; env -0"
        output = subprocess.run(["sh", "-c", script], check=True, capture_output=True,
                                env=dict(os.environ)).stdout
        self.env = dict(item.split("=", 1) for item in output.decode().split("\0") if "=" in item)

    def command(self, program, *arguments):
        return ["wine", str(program), *arguments]

    def set_shell(self, shell):
        subprocess.run(["wine", "reg", "add", WINLOGON, "/v", "Shell", "/d", shell, "/f"],
                       env=self.env, check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)


class StandInShell:
    """The tests' stand-in for Explorer's desktop, its icon view made at once or after a delay."""

    def __init__(self, wine, program, view_after=None):
        command = wine.command(program, "progman", "mivo-bench-no-event")
        if view_after is not None:
            command.append(f"--view-after={int(view_after * 1000)}")
        self.process = subprocess.Popen(command + ICON_POSITIONS, env=wine.env,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def close(self):
        self.process.kill()
        self.process.wait()


def bench_windows(args, assets, work):
    """The Windows build under Wine at 1024 x 768, with a backdrop in ico/ so that the icon view
    is read: cold, prepared, Wine's start, and the prepared run with Explorer as the shell."""
    wine = Wine(args.wine_root)
    tree = work / "tree-windows"
    make_tree(tree, assets, args.windows_mivodesk)
    (tree / "mivodesk").rename(tree / "mivodesk.exe")
    shutil.copy2(assets / "logo.png", tree / "ico" / "backdrop.png")
    command = wine.command(tree / "mivodesk.exe")
    rows = {}
    rows["cold"] = median_run(command, args.runs, cwd=tree, env=wine.env,
                              before=lambda: shutil.rmtree(tree / "data" / "cache",
                                                           ignore_errors=True))
    check_wallpaper(tree, *WINE_SCREEN)
    # Wine's start, the prepared run and the prepared run with Explorer's view ready, in turn, so
    # that the machine's drift falls on all three alike; the stand-in desktop stays up throughout
    # (with the café's own shell declared it is not looked at).
    shell = StandInShell(wine, args.stand_in_shell)
    taken = {"start": [], "prepared": [], "view_ready": []}
    try:
        time.sleep(VIEW_FILLED_BEFORE)
        for _ in range(args.runs):
            wine.set_shell("cafe_shell.exe")
            taken["start"].append(measure(command + ["--version"], cwd=tree, env=wine.env))
            taken["prepared"].append(measure(command, cwd=tree, env=wine.env))
            wine.set_shell("explorer.exe")
            taken["view_ready"].append(measure(command, cwd=tree, env=wine.env))
    finally:
        shell.close()
        wine.set_shell("cafe_shell.exe")
    for key, results in taken.items():
        rows[key] = Result([r[0] for r in results], max(r[1] for r in results), 0)
    wine.set_shell("explorer.exe")
    try:
        late = []

        def late_shell():
            if late:
                late.pop().close()
            late.append(StandInShell(wine, args.stand_in_shell, view_after=VIEW_LATE))
        try:
            rows["view_late"] = median_run(command, args.runs, cwd=tree, env=wine.env,
                                           before=late_shell)
        finally:
            for shell in late:
                shell.close()
    finally:
        wine.set_shell("cafe_shell.exe")
    log = (tree / "data" / "mivo.log").read_text(encoding="utf-8", errors="replace")
    if "icon view" in log.splitlines()[-1]:
        sys.exit(f"bench: the late icon view was not found: {log.splitlines()[-1]}")
    return rows


def report_windows(rows):
    width, height = WINE_SCREEN
    print(f"\nWindows build under Wine, {width} x {height} (the null display driver), a backdrop "
          f"in ico/")
    print(f"  {'':52} {'min':>6} {'median':>6} {'max':>6}    {'peak RSS':>11} {'anonymous':>11}")
    names = [("cold", "mivodesk.exe, cold (no prepared background)"),
             ("prepared", "mivodesk.exe, prepared, the café's own shell"),
             ("view_ready", f"prepared, Explorer's icon view filled {VIEW_FILLED_BEFORE:.0f} s before"),
             ("view_late", f"prepared, Explorer's icon view made {VIEW_LATE:.0f} s into the run"),
             ("start", "floor: Wine's start (mivodesk.exe --version)")]
    for key, name in names:
        print_row(name, rows[key])
    start = rows["start"].median
    return print_checks([
        ("prepared - Wine's start (s)", rows["prepared"].median - start, 0.150),
        ("icon view ready - Wine's start (s)", rows["view_ready"].median - start, 0.150),
        ("icon view late - (delay + settle) - Wine's start (s)",
         rows["view_late"].median - VIEW_LATE - VIEW_SETTLE - start, None),
        ("cold - Wine's start (s)", rows["cold"].median - start, None),
    ])


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--mivodesk", type=Path, required=True)
    parser.add_argument("--wmivo", type=Path, required=True)
    parser.add_argument("--work", type=Path, required=True)
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--windows-mivodesk", type=Path,
                        help="the Windows build's mivodesk.exe, timed under Wine")
    parser.add_argument("--stand-in-shell", type=Path,
                        help="the tests' mivo_stand_in_shell.exe, for the icon view rows")
    parser.add_argument("--wine-root", type=Path, help="the Wine folder (scripts/wine-setup)")
    parser.add_argument("--hanging-share", type=Path,
                        help="the tests' mivo_hanging_share, for the slow share's content rows")
    parser.add_argument("--only", default="linux,weather,wave,content,windows",
                        help="the parts to run, of linux, weather, wave, content, windows")
    args = parser.parse_args()
    parts = set(args.only.split(","))
    args.mivodesk = args.mivodesk.resolve()
    args.wmivo = args.wmivo.resolve()
    args.work = args.work.resolve()
    if args.hanging_share:
        args.hanging_share = args.hanging_share.resolve()
    convert = imagemagick()
    args.work.mkdir(parents=True, exist_ok=True)
    assets = args.work / "assets"
    make_assets(assets, convert)
    print(f"Background: {SOURCE_SIZE[0]} x {SOURCE_SIZE[1]} JPEG, "
          f"{(assets / 'big.jpg').stat().st_size / 1024 / 1024:.1f} MiB; "
          f"{args.runs} runs each: minimum, median and maximum wall time, highest peak resident "
          f"memory (GNU time's %M), highest sampled anonymous memory; the floors are measured on "
          f"this machine in the same run")
    missed = False
    if "linux" in parts:
        results = {size: bench_screen(*size, args, convert, assets, args.work)
                   for size in SCREENS}
        for (width, height), (rows, eighths) in results.items():
            missed |= report(width, height, rows, eighths)
    if "weather" in parts:
        weather, fetcher = bench_weather(args, assets, args.work)
        # The cold run without weather, measured beside it.
        tree = args.work / "tree-1920x1080"
        make_tree(tree, assets, args.mivodesk)
        _, env = composer_env(1920, 1080, args.work)
        without = median_run([str(tree / "mivodesk")], args.runs, cwd=tree, env=env,
                             before=lambda: shutil.rmtree(tree / "data" / "cache",
                                                          ignore_errors=True))
        missed |= report_weather(weather, fetcher, without)
    if "wave" in parts:
        missed |= report_logon_wave(bench_logon_wave(args, args.work))
    if "content" in parts:
        missed |= report_content(bench_content(args, assets, args.work))
    if "windows" in parts:
        if args.windows_mivodesk and args.stand_in_shell and args.wine_root:
            args.windows_mivodesk = args.windows_mivodesk.resolve()
            args.stand_in_shell = args.stand_in_shell.resolve()
            args.wine_root = args.wine_root.resolve()
            missed |= report_windows(bench_windows(args, assets, args.work))
        else:
            print("\nWindows build: not timed (give --windows-mivodesk, --stand-in-shell and "
                  "--wine-root)")
    print("\nThe machine's load while this ran (1, 5, 15 minutes):", os.getloadavg())
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main())
