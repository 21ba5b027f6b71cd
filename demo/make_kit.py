#!/usr/bin/env python3
"""Makes mivo's demo kit: the asset folders and data files that mivodesk composes a wallpaper from.

make_kit.py <output folder> --ini-encoding utf-8|utf-16le --cjpeg <cjpeg program>

The settings sample is written in the encoding its target's profile reader understands: UTF-8 on
Linux; UTF-16LE with a byte-order mark on Windows, whose profile functions would otherwise read it
in the ANSI code page and lose the Chinese keys.
"""

import argparse
import math
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pictures  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))


def background(width, height, top, bottom, sun):
    """A vertical gradient from top to bottom colour with a soft glowing disc: PPM bytes."""
    sx, sy, radius = sun
    rows = []
    for y in range(height):
        t = y / (height - 1)
        base = [round(a + (b - a) * t) for a, b in zip(top, bottom)]
        row = bytearray(base * width)
        dy = y - sy
        if abs(dy) < radius * 2:
            for x in range(max(0, sx - 2 * radius), min(width, sx + 2 * radius)):
                d = math.hypot(x - sx, dy) / radius
                glow = max(0.0, 1.0 - d * d / 4) if d > 1 else 1.0
                for c in range(3):
                    i = x * 3 + c
                    row[i] = round(row[i] + (255 - row[i]) * glow * 0.85)
        rows.append(bytes(row))
    return b"P6\n%d %d\n255\n" % (width, height) + b"".join(rows)


def write_jpeg(cjpeg, ppm, path):
    with tempfile.NamedTemporaryFile(suffix=".ppm", delete=False) as temporary:
        temporary.write(ppm)
    try:
        subprocess.run([cjpeg, "-quality", "88", "-outfile", path, temporary.name], check=True)
    finally:
        os.unlink(temporary.name)


def panel(width, height, radius, rgba, border=None):
    image = pictures.Image(width, height)
    if border:
        image.fill_rounded(0, 0, width, height, radius, border)
        image.fill_rounded(2, 2, width - 2, height - 2, max(radius - 2, 0), rgba)
    else:
        image.fill_rounded(0, 0, width, height, radius, rgba)
    return image


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as file:
        file.write(data)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("output")
    parser.add_argument("--ini-encoding", choices=["utf-8", "utf-16le"], required=True)
    parser.add_argument("--cjpeg", default="cjpeg")
    args = parser.parse_args()
    out = args.output
    if os.path.isdir(out):
        shutil.rmtree(out)

    os.makedirs(os.path.join(out, "desk"))
    write_jpeg(args.cjpeg, background(1600, 900, (24, 60, 120), (190, 120, 150), (1150, 260, 70)),
               os.path.join(out, "desk", "dawn.jpg"))
    write_jpeg(args.cjpeg, background(1600, 900, (10, 30, 50), (30, 110, 120), (400, 200, 40)),
               os.path.join(out, "desk", "night.jpg"))

    write(os.path.join(out, "ico", "backdrop.png"),
          panel(72, 72, 10, (255, 255, 255, 60), (255, 255, 255, 110)).png())
    write(os.path.join(out, "icobig", "backdrop.png"),
          panel(104, 104, 14, (255, 255, 255, 60), (255, 255, 255, 110)).png())
    write(os.path.join(out, "info", "info.png"), info_picture().png())
    write(os.path.join(out, "bj", "banner.png"),
          panel(600, 60, 12, (20, 40, 90, 200), (255, 200, 80, 230)).png())
    write(os.path.join(out, "gg", "notice.png"),
          panel(300, 200, 12, (0, 0, 0, 150), (255, 255, 255, 120)).png())

    # The notice texts carry a UTF-8 byte-order mark, so both targets read their Chinese.
    for name in ("gg.txt", "sf.txt"):
        with open(os.path.join(HERE, "data", name), encoding="utf-8") as file:
            text = file.read()
        write(os.path.join(out, "data", name), "\ufeff".encode("utf-8") +
              text.replace("\n", "\r\n").encode("utf-8"))

    with open(os.path.join(HERE, "data", "mivo.ini"), encoding="utf-8") as file:
        settings = file.read().replace("\n", "\r\n")
    if args.ini_encoding == "utf-16le":
        write(os.path.join(out, "data", "mivo.ini"), b"\xff\xfe" + settings.encode("utf-16-le"))
    else:
        write(os.path.join(out, "data", "mivo.ini"), settings.encode("utf-8"))

    # The logo folder: put oem.png here for the café's own logo, or nooem.png for none.
    os.makedirs(os.path.join(out, "mivo"), exist_ok=True)


def info_picture():
    """The info picture: a translucent card with the logo's "mivo" on it."""
    image = panel(240, 120, 14, (255, 255, 255, 170), (230, 120, 20, 220))
    image.text(48, 32, "mivo", 6, (230, 120, 20, 255))
    return image


if __name__ == "__main__":
    main()
