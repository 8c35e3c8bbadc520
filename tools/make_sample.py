#!/usr/bin/env python3
"""Writes samples/greeting.vtx from samples/greeting.txt.

A deliberately small greedy packer, independent of the C++ compressor, so the
bundled sample does not depend on the code it is meant to check. Literals and
overlapping matches both occur in the text.
"""
import pathlib
import sys

DISTANCE_BITS = 8
LENGTH_BITS = 4


class BitWriter:
    """Fields go into 32-bit words from bit 0 up; a field that straddles two
    words keeps its high part in the old word. Words are big-endian."""

    def __init__(self):
        self.out = bytearray()
        self.word = 0
        self.used = 0

    def field(self, value, width):
        value &= (1 << width) - 1
        if width <= 32 - self.used:
            self.word |= value << self.used
            self.used += width
            return
        room = 32 - self.used
        self.word |= (value >> (width - room)) << self.used
        self.out += self.word.to_bytes(4, "big")
        self.word = value & ((1 << (width - room)) - 1)
        self.used = width - room

    def finish(self):
        if self.used:
            self.out += self.word.to_bytes(4, "big")
        return bytes(self.out)


def pack(data):
    writer = BitWriter()
    max_distance = 1 << DISTANCE_BITS
    max_length = (1 << LENGTH_BITS) + 1
    i = 0
    while i < len(data):
        best_length, best_distance = 0, 0
        for distance in range(1, min(i, max_distance) + 1):
            length = 0
            limit = min(max_length, len(data) - i)
            while length < limit and data[i + length - distance] == data[i + length]:
                length += 1
            if length > best_length:
                best_length, best_distance = length, distance
        if best_length >= 2:
            writer.field(0, 1)
            writer.field(best_distance - 1, DISTANCE_BITS)
            writer.field(best_length - 2, LENGTH_BITS)
            i += best_length
        else:
            writer.field(1, 1)
            writer.field(data[i], 8)
            i += 1
    size = len(data)
    header = b"Vortanix" + bytes([0, size >> 16 & 255, size >> 8 & 255, size & 255,
                                  DISTANCE_BITS, LENGTH_BITS, 0, 0])
    body = header + writer.finish()
    return body + bytes(max(0, 48 - len(body)))


def main():
    root = pathlib.Path(__file__).resolve().parent.parent
    text = (root / "samples" / "greeting.txt").read_bytes()
    if len(text) > 0xFFFFFF:
        sys.exit("sample too large")
    (root / "samples" / "greeting.vtx").write_bytes(pack(text))


if __name__ == "__main__":
    main()
