#!/usr/bin/env python3
"""Writes the C++ source that holds the composer's built-in logo as PNG bytes."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pictures  # noqa: E402


def main():
    output = sys.argv[1]
    data = pictures.mivo_logo().png()
    lines = []
    for start in range(0, len(data), 16):
        lines.append("    " + ", ".join("0x%02X" % b for b in data[start:start + 16]) + ",")
    source = """// Made by demo/make_logo.py at build time; not edited by hand.
#include "composer/builtin_logo.hpp"

namespace mivo::composer {
namespace {

constexpr std::uint8_t kLogoPng[] = {
%s
};

}  // namespace

std::span<const std::uint8_t> BuiltInLogoPng() { return kLogoPng; }

platform::Picture BuiltInLogo() { return platform::Picture::FromPngBytes(kLogoPng); }

}  // namespace mivo::composer
""" % "\n".join(lines)
    with open(output, "w", encoding="utf-8") as file:
        file.write(source)


if __name__ == "__main__":
    main()
