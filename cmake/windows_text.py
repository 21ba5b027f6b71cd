#!/usr/bin/env python3
"""Writes a UTF-8 text file the way Windows' own tools want it.

windows_text.py crlf|utf16 INPUT OUTPUT

crlf:  CR LF line ends, UTF-8 (cmd scripts: cmd misreads labels in files with LF line ends).
utf16: CR LF line ends, UTF-16LE with a byte-order mark (Task Scheduler's XML, as it exports it).
"""

import sys


def main():
    mode, source, target = sys.argv[1:4]
    with open(source, encoding="utf-8", newline="") as file:
        text = file.read().replace("\r\n", "\n").replace("\n", "\r\n")
    data = b"\xff\xfe" + text.encode("utf-16-le") if mode == "utf16" else text.encode("utf-8")
    with open(target, "wb") as file:
        file.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main())
