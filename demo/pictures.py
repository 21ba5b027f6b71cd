"""Small RGBA pictures in plain Python: the built-in logo and the demo kit are drawn with this."""

import struct
import zlib

# 5 x 7 glyphs, one string of five "#"/"." cells per row.
GLYPHS = {
    "m": [".....", ".....", "##.#.", "#.#.#", "#.#.#", "#.#.#", "#.#.#"],
    "i": ["..#..", ".....", ".##..", "..#..", "..#..", "..#..", ".###."],
    "v": [".....", ".....", "#...#", "#...#", "#...#", ".#.#.", "..#.."],
    "o": [".....", ".....", ".###.", "#...#", "#...#", "#...#", ".###."],
}


class Image:
    """An RGBA picture with straight alpha, every pixel transparent at first."""

    def __init__(self, width, height):
        self.width = width
        self.height = height
        self.pixels = bytearray(width * height * 4)

    def put(self, x, y, rgba):
        if 0 <= x < self.width and 0 <= y < self.height:
            i = (y * self.width + x) * 4
            self.pixels[i:i + 4] = bytes(rgba)

    def fill_rounded(self, left, top, right, bottom, radius, rgba):
        """Fills the rectangle (right and bottom outside) with its corners rounded off."""
        for y in range(top, bottom):
            for x in range(left, right):
                cx = min(max(x, left + radius), right - 1 - radius)
                cy = min(max(y, top + radius), bottom - 1 - radius)
                if (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius:
                    self.put(x, y, rgba)

    def text(self, x, y, word, scale, rgba):
        """Draws the word in the 5 x 7 glyphs, each cell scale x scale pixels, one column apart."""
        for glyph in word:
            for row, cells in enumerate(GLYPHS[glyph]):
                for column, cell in enumerate(cells):
                    if cell == "#":
                        for dy in range(scale):
                            for dx in range(scale):
                                self.put(x + column * scale + dx, y + row * scale + dy, rgba)
            x += 6 * scale

    def png(self):
        """The picture as PNG bytes: 8-bit RGBA, no interlace."""
        rows = b"".join(
            b"\0" + bytes(self.pixels[y * self.width * 4:(y + 1) * self.width * 4])
            for y in range(self.height))

        def chunk(kind, data):
            return (struct.pack(">I", len(data)) + kind + data +
                    struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

        header = struct.pack(">IIBBBBB", self.width, self.height, 8, 6, 0, 0, 0)
        return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
                chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


def mivo_logo():
    """The built-in 51 x 26 logo: "mivo" in white on a translucent orange plate."""
    logo = Image(51, 26)
    logo.fill_rounded(0, 0, 51, 26, 6, (230, 120, 20, 190))
    logo.text(2, 6, "mivo", 2, (255, 255, 255, 255))
    return logo
