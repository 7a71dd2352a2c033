"""Exit 0 when the host's output PNG has an opaque pixel: the plug-in drew a page (it draws
nothing before its first page arrives). Exit 1 otherwise. Reads what ffgl-host writes: 8-bit
RGBA, every row with filter type 0 (None)."""
import struct
import sys
import zlib


def main():
    with open(sys.argv[1], "rb") as file:
        data = file.read()
    width = 0
    compressed = []
    at = 8
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, _, depth, colour = struct.unpack(">IIBB", body[:10])
            if depth != 8 or colour != 6:
                sys.exit("png-opaque: not 8-bit RGBA")
        elif kind == b"IDAT":
            compressed.append(body)
        at += 12 + length
    raw = zlib.decompress(b"".join(compressed))
    stride = width * 4 + 1
    for start in range(0, len(raw), stride):
        if raw[start] != 0:
            sys.exit("png-opaque: a row is filtered")
        if 255 in raw[start + 4:start + stride:4]:
            return 0
    return 1


if __name__ == "__main__":
    sys.exit(main())
