"""What a raw RGB shot of the viewer shows: lit pixels, colours and the ramp index of the colour.

Usage: picture.py FILE   (FILE: 8-bit RGB, pixel by pixel)
Prints "LIT COLOURS INDEX".
"""
import collections
import sys


def expand(v):
    return (v << 2) | (v >> 4)


def ramp():
    """The viewer's palette entries 1-255 as the window shows them, colour -> first index."""
    entries = {}
    for i in range(1, 256):
        if i <= 63:
            c = (0, i, 63 - i)
        elif i <= 126:
            c = (i - 64, 63, 0)
        elif i <= 190:
            c = (63, 190 - i, 0)
        elif i <= 254:
            c = (254 - i, 0, i - 191)
        else:
            c = (0, 0, 63)
        entries.setdefault(tuple(expand(v) for v in c), i)
    return entries


def main():
    data = open(sys.argv[1], "rb").read()
    counts = collections.Counter(zip(data[0::3], data[1::3], data[2::3]))
    counts.pop((0, 0, 0), None)
    index = -1
    if len(counts) == 1:
        index = ramp().get(next(iter(counts)), -1)
    print(sum(counts.values()), len(counts), index)


main()
