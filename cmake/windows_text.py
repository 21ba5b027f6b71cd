#!/usr/bin/env python3
"""Writes a UTF-8 text file the way Windows' own tools want it.

windows_text.py cmd|notepad|utf16 INPUT OUTPUT

cmd:     CR LF line ends (cmd misreads labels in files with LF line ends), in the Chinese code
         page GBK, which cmd reads a script in on a Chinese Windows. Fails unless every character
         outside ASCII is one of GB2312, whose two bytes both lie above ASCII: under any other
         code page cmd then still finds no quote, caret, percent sign, ampersand or other sign of
         its own inside the Chinese text and runs the script the same; only that text looks
         garbled there.
notepad: CR LF line ends, UTF-8 with a byte-order mark (a text that Notepad on every Windows
         shows right, whatever its language).
utf16:   CR LF line ends, UTF-16LE with a byte-order mark (Task Scheduler's XML, as it exports it).
"""

import sys


def cmd_bytes(text, source):
    for number, line in enumerate(text.split("\r\n"), 1):
        for character in line:
            if character.isascii():
                continue
            try:
                encoded = character.encode("gbk")
            except UnicodeEncodeError:
                encoded = b""
            if len(encoded) != 2 or min(encoded) < 0xA1:
                sys.exit("windows_text.py: %s:%d: %r is not a GB2312 character, which cmd would "
                         "misread outside a Chinese Windows" % (source, number, character))
    return text.encode("gbk")


def main():
    if len(sys.argv) != 4 or sys.argv[1] not in ("cmd", "notepad", "utf16"):
        sys.exit("usage: windows_text.py cmd|notepad|utf16 INPUT OUTPUT")
    mode, source, target = sys.argv[1:4]
    with open(source, encoding="utf-8", newline="") as file:
        text = file.read().replace("\r\n", "\n").replace("\n", "\r\n")
    if mode == "utf16":
        data = b"\xff\xfe" + text.encode("utf-16-le")
    elif mode == "cmd":
        data = cmd_bytes(text, source)
    else:
        data = b"\xef\xbb\xbf" + text.lstrip("\ufeff").encode("utf-8")
    with open(target, "wb") as file:
        file.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main())
