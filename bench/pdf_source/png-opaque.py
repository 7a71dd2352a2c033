"""Exit 0 when the host's output PNG has an opaque pixel: the plug-in drew a page (it draws
nothing before its first page arrives). Exit 1 otherwise."""
import sys

from host_png import read_rows


def main():
    _, _, rows = read_rows(sys.argv[1])
    return 0 if any(255 in row[3::4] for row in rows) else 1


if __name__ == "__main__":
    sys.exit(main())
