"""Reads the 8-bit PNGs the tests meet: palette pixels (as the programs and render write them),
RGB, and RGBA (a browser canvas's, whose alpha is dropped). Not interlaced."""
import struct
import zlib


def decode(path):
    """(width, height, colour type, RGB bytes) of the PNG at `path`; ValueError for any other
    kind of PNG, or for a file that is none."""
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("%s: not a PNG" % path)
    at, chunks, palette = 8, [], b""
    width = height = depth = colour_type = interlace = None
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        at += 12 + length
        if kind == b"IHDR":
            width, height, depth, colour_type, _, _, interlace = struct.unpack(">IIBBBBB", body)
        elif kind == b"PLTE":
            palette = body
        elif kind == b"IDAT":
            chunks.append(body)
    if depth != 8 or colour_type not in (2, 3, 6) or interlace != 0:
        raise ValueError("%s: not 8-bit palette, RGB or RGBA pixels" % path)
    per_pixel = {2: 3, 3: 1, 6: 4}[colour_type]
    raw, stride = zlib.decompress(b"".join(chunks)), width * per_pixel
    rows, previous = [], bytearray(stride)
    for y in range(height):
        at = y * (stride + 1)
        kind, line = raw[at], bytearray(raw[at + 1:at + 1 + stride])
        for i in range(stride):
            left = line[i - per_pixel] if i >= per_pixel else 0
            up, corner = previous[i], previous[i - per_pixel] if i >= per_pixel else 0
            if kind == 1:
                line[i] = (line[i] + left) & 255
            elif kind == 2:
                line[i] = (line[i] + up) & 255
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                near = left if pa <= pb and pa <= pc else up if pb <= pc else corner
                line[i] = (line[i] + near) & 255
        rows.append(bytes(line))
        previous = line
    pixels = b"".join(rows)
    if colour_type == 3:
        pixels = b"".join(palette[i * 3:i * 3 + 3] for i in pixels)
    elif colour_type == 6:
        pixels = bytes(v for i, v in enumerate(pixels) if i % 4 != 3)
    return width, height, colour_type, pixels
