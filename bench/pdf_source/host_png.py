"""Reads the PNG files ffgl-host writes: 8-bit RGBA, every row with filter type 0 (None)."""
import struct
import zlib


def read_rows(path):
    """The picture's width, height and rows (R, G, B, A bytes), the top row first."""
    with open(path, "rb") as file:
        data = file.read()
    width = height = 0
    compressed = []
    at = 8
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            if depth != 8 or colour != 6:
                raise ValueError(f"{path}: not 8-bit RGBA")
        elif kind == b"IDAT":
            compressed.append(body)
        at += 12 + length
    raw = zlib.decompress(b"".join(compressed))
    stride = width * 4 + 1
    rows = []
    for y in range(height):
        if raw[y * stride] != 0:
            raise ValueError(f"{path}: row {y} is filtered")
        rows.append(raw[y * stride + 1:(y + 1) * stride])
    return width, height, rows
