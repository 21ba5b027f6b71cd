#!/usr/bin/env python3
"""Draws the weather panel's pictures of the demo kit into the folder given (default: beside this
script): the panel background "bk.png", "无图.png" for a day without a condition, and one 48 x 48
pictogram per condition text of the weather website, named after the text.

Plain Python 3: shapes are sampled 4 x 4 per pixel and blended with straight alpha; the PNG
writer uses zlib. Run it again after changing a picture and commit the output.
"""

import math
import os
import struct
import sys
import zlib

SIZE = 48
SAMPLES = 4  # per pixel and axis

SUN = (255, 196, 40, 255)
SUN_RAY = (255, 170, 30, 255)
CLOUD = (245, 248, 252, 255)
GREY_CLOUD = (170, 178, 190, 255)
DARK_CLOUD = (110, 118, 132, 255)
RAIN = (70, 150, 255, 255)
SNOW = (225, 240, 255, 255)
BOLT = (255, 220, 0, 255)
HAIL = (200, 230, 255, 255)
FOG = (200, 205, 210, 230)
DUST = (205, 160, 90, 255)
SAND = (185, 125, 55, 255)
HAZE = (170, 150, 120, 220)


class Picture:
    """RGBA pixels with straight alpha, transparent at first."""

    def __init__(self, width, height):
        self.width = width
        self.height = height
        self.pixels = [[0.0, 0.0, 0.0, 0.0] for _ in range(width * height)]

    def blend(self, x, y, rgba, coverage):
        """Puts the colour over the pixel with the given share of the pixel covered."""
        if not (0 <= x < self.width and 0 <= y < self.height) or coverage <= 0:
            return
        pixel = self.pixels[y * self.width + x]
        alpha = rgba[3] / 255 * coverage
        out_alpha = alpha + pixel[3] * (1 - alpha)
        for i in range(3):
            pixel[i] = ((rgba[i] * alpha + pixel[i] * pixel[3] * (1 - alpha)) / out_alpha
                        if out_alpha > 0 else 0)
        pixel[3] = out_alpha

    def fill(self, inside, box, rgba):
        """Fills the shape whose test inside(x, y) holds, within box = (left, top, right, bottom)."""
        left, top, right, bottom = (int(math.floor(box[0])), int(math.floor(box[1])),
                                    int(math.ceil(box[2])), int(math.ceil(box[3])))
        step = 1 / SAMPLES
        for y in range(max(top, 0), min(bottom + 1, self.height)):
            for x in range(max(left, 0), min(right + 1, self.width)):
                hits = sum(1 for sy in range(SAMPLES) for sx in range(SAMPLES)
                           if inside(x + (sx + 0.5) * step, y + (sy + 0.5) * step))
                self.blend(x, y, rgba, hits / (SAMPLES * SAMPLES))

    def png(self):
        rows = bytearray()
        for y in range(self.height):
            rows.append(0)
            for x in range(self.width):
                r, g, b, a = self.pixels[y * self.width + x]
                rows += bytes((round(r), round(g), round(b), round(a * 255)))

        def chunk(kind, data):
            return (struct.pack(">I", len(data)) + kind + data +
                    struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

        header = struct.pack(">IIBBBBB", self.width, self.height, 8, 6, 0, 0, 0)
        return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
                chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b""))


# Shapes.

def disc(picture, cx, cy, r, rgba):
    picture.fill(lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r,
                 (cx - r, cy - r, cx + r, cy + r), rgba)


def segment(picture, x0, y0, x1, y1, width, rgba):
    """A stroke with round ends."""
    r = width / 2
    dx, dy = x1 - x0, y1 - y0
    length2 = dx * dx + dy * dy or 1e-9

    def inside(x, y):
        t = max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / length2))
        px, py = x0 + t * dx - x, y0 + t * dy - y
        return px * px + py * py <= r * r

    picture.fill(inside, (min(x0, x1) - r, min(y0, y1) - r, max(x0, x1) + r, max(y0, y1) + r),
                 rgba)


def polygon(picture, points, rgba):
    def inside(x, y):
        result = False
        j = len(points) - 1
        for i, (xi, yi) in enumerate(points):
            xj, yj = points[j]
            if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                result = not result
            j = i
        return result

    xs = [p[0] for p in points]
    ys = [p[1] for p in points]
    picture.fill(inside, (min(xs), min(ys), max(xs), max(ys)), rgba)


def rounded_rect(picture, left, top, right, bottom, radius, rgba):
    def inside(x, y):
        cx = min(max(x, left + radius), right - radius)
        cy = min(max(y, top + radius), bottom - radius)
        return left <= x <= right and top <= y <= bottom and \
            (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius

    picture.fill(inside, (left, top, right, bottom), rgba)


# Pictogram parts.

def sun(picture, cx, cy, r):
    for i in range(8):
        angle = i * math.pi / 4
        segment(picture, cx + math.cos(angle) * (r + 3), cy + math.sin(angle) * (r + 3),
                cx + math.cos(angle) * (r + 7), cy + math.sin(angle) * (r + 7), 2.5, SUN_RAY)
    disc(picture, cx, cy, r, SUN)


def cloud(picture, colour, top=8):
    """A cloud over the upper part of the picture; its base lies at top + 20."""
    base = top + 20
    for cx, cy, r in ((15, base - 6, 7), (24, base - 11, 10), (34, base - 7, 8)):
        disc(picture, cx, cy, r, colour)
    rounded_rect(picture, 8, base - 9, 42, base, 4.5, colour)


def drops(picture, count, top=31):
    """Slanted rain strokes below the cloud, spread over the width."""
    for i in range(count):
        x = 24 + (i - (count - 1) / 2) * min(7, 30 / max(count - 1, 1))
        y = top + (i % 2) * 4
        segment(picture, x + 2, y, x - 1, y + 7, 2.6, RAIN)


def flake(picture, cx, cy):
    for k in range(3):
        angle = k * math.pi / 3
        dx, dy = math.cos(angle) * 3.5, math.sin(angle) * 3.5
        segment(picture, cx - dx, cy - dy, cx + dx, cy + dy, 1.6, SNOW)


def flakes(picture, count, top=33):
    for i in range(count):
        flake(picture, 24 + (i - (count - 1) / 2) * min(9, 30 / max(count - 1, 1)),
              top + (i % 2) * 6)


def bolt(picture):
    polygon(picture, [(26, 24), (17, 37), (23, 37), (19, 47), (31, 32), (25, 32), (30, 24)], BOLT)


def hail(picture):
    for cx, cy in ((12, 38), (38, 36), (34, 45)):
        disc(picture, cx, cy, 2.6, HAIL)


def fog(picture, top=26):
    for i, (left, right) in enumerate(((8, 40), (5, 43), (10, 38))):
        segment(picture, left, top + i * 7, right, top + i * 7, 3.2, FOG)


def dust(picture, colour, count=12):
    for i in range(count):
        cx = 7 + (i * 13) % 35
        cy = 30 + (i * 7) % 15
        disc(picture, cx, cy, 1.8, colour)


def swirl(picture, colour, top=12):
    for i, (left, right) in enumerate(((6, 34), (12, 42), (6, 38), (14, 40))):
        y = top + i * 8
        segment(picture, left, y, right, y, 3.0, colour)
        disc(picture, right, y - 2.5, 2.5, colour)


# Each condition: what its pictogram is made of.

RAIN_COUNT = {"小": 2, "中": 3, "大": 4, "暴": 5, "大暴": 6, "特大暴": 7}
SNOW_COUNT = {"小": 2, "中": 3, "大": 4, "暴": 5}


def rain_count(text):
    """The heavier end of a range like "小到中雨" decides how many drops fall."""
    heaviest = text.replace("雨", "").split("到")[-1]
    return RAIN_COUNT.get(heaviest, 3)


def snow_count(text):
    heaviest = text.replace("雪", "").split("到")[-1]
    return SNOW_COUNT.get(heaviest, 3)


def draw_condition(text):
    picture = Picture(SIZE, SIZE)
    if text == "晴":
        sun(picture, 24, 24, 10)
    elif text == "多云":
        sun(picture, 17, 15, 8)
        cloud(picture, CLOUD, top=17)
    elif text == "阴":
        cloud(picture, GREY_CLOUD, top=4)
        cloud(picture, DARK_CLOUD, top=16)
    elif text == "阵雨":
        sun(picture, 15, 12, 7)
        cloud(picture, CLOUD)
        drops(picture, 3)
    elif text.startswith("雷阵雨"):
        cloud(picture, DARK_CLOUD)
        bolt(picture)
        drops(picture, 2, top=32)
        if "冰雹" in text:
            hail(picture)
    elif text == "雨夹雪":
        cloud(picture, GREY_CLOUD)
        for x in (13, 31):
            segment(picture, x + 2, 32, x - 1, 40, 2.6, RAIN)
        for x in (22, 40):
            flake(picture, x, 38)
    elif text == "冻雨":
        cloud(picture, GREY_CLOUD)
        drops(picture, 3)
        hail(picture)
    elif text.endswith("雨"):
        cloud(picture, GREY_CLOUD if rain_count(text) <= 3 else DARK_CLOUD)
        drops(picture, rain_count(text))
    elif text == "阵雪":
        sun(picture, 15, 12, 7)
        cloud(picture, CLOUD)
        flakes(picture, 3)
    elif text.endswith("雪"):
        cloud(picture, GREY_CLOUD)
        flakes(picture, snow_count(text))
    elif text == "雾":
        cloud(picture, GREY_CLOUD, top=2)
        fog(picture)
    elif text == "霾":
        sun(picture, 24, 15, 7)
        fog(picture, top=28)
        dust(picture, HAZE, count=6)
    elif text == "浮尘":
        dust(picture, DUST, count=16)
        disc(picture, 24, 14, 7, (230, 190, 120, 200))
    elif text == "扬沙":
        swirl(picture, DUST)
    elif text in ("沙尘暴", "强沙尘暴"):
        swirl(picture, SAND)
        dust(picture, SAND, count=10 if text == "沙尘暴" else 18)
    else:
        raise ValueError("no pictogram for " + text)
    return picture


def draw_no_picture():
    """A grey question mark: the day has no condition to show."""
    picture = Picture(SIZE, SIZE)
    grey = (185, 190, 198, 255)
    centre_x, centre_y, r = 24, 18, 9
    steps = 24
    points = [(centre_x + r * math.cos(math.pi * (1.0 - 1.5 * i / steps)),
               centre_y - r * math.sin(math.pi * (1.0 - 1.5 * i / steps))) for i in range(steps + 1)]
    for (x0, y0), (x1, y1) in zip(points, points[1:]):
        segment(picture, x0, y0, x1, y1, 4.5, grey)
    segment(picture, points[-1][0], points[-1][1], 24, 33, 4.5, grey)
    disc(picture, 24, 41, 3, grey)
    return picture


def draw_background():
    """240 x 180: a translucent dark-blue plate with faint rules between the three days; wide
    enough that a heading and a two-character city share the first line."""
    picture = Picture(240, 180)
    rounded_rect(picture, 0, 0, 239.99, 179.99, 10, (20, 40, 70, 185))
    for y in (59.5, 117.5):
        segment(picture, 14, y, 226, y, 1.0, (255, 255, 255, 60))
    return picture


# The condition texts of the weather website, in its own order.
CONDITIONS = [
    "晴", "多云", "阴", "阵雨", "雷阵雨", "雷阵雨伴有冰雹", "雨夹雪", "小雨", "中雨", "大雨", "暴雨",
    "大暴雨", "特大暴雨", "阵雪", "小雪", "中雪", "大雪", "暴雪", "雾", "冻雨", "沙尘暴", "小到中雨",
    "中到大雨", "大到暴雨", "暴雨到大暴雨", "大暴雨到特大暴雨", "小到中雪", "中到大雪", "大到暴雪", "浮尘",
    "扬沙", "强沙尘暴", "霾",
]


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    pictures = {"bk": draw_background(), "无图": draw_no_picture()}
    for text in CONDITIONS:
        pictures[text] = draw_condition(text)
    for name, picture in pictures.items():
        with open(os.path.join(folder, name + ".png"), "wb") as file:
            file.write(picture.png())
    return 0


if __name__ == "__main__":
    sys.exit(main())
