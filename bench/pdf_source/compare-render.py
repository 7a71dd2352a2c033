"""Compares the page on the host's output PNG with the engine's own render of that page at the
size drawn: prints the mean absolute difference per channel (0..255) and the sharpness ratio,
the energy (sum of squares) of the differences between neighbouring pixels against the
engine's (a resampled copy is smoother: below 1; the engine's own pixels give 1).
Usage: compare-render.py ENGINE.so OUTPUT.png FILE.pdf PAGE
The output is FIT: the page lies centred at the size it covers, its corner on whole pixels
counted from the top-left."""
import ctypes
import math
import sys

from host_png import read_rows


def render(engine_path, pdf, page_index, width, height):
    """The engine's render over white, as the plug-in asks for it: rows of R, G, B, A."""
    engine = ctypes.CDLL(engine_path)
    engine.FPDF_LoadDocument.restype = ctypes.c_void_p
    engine.FPDF_LoadPage.restype = ctypes.c_void_p
    engine.FPDF_LoadPage.argtypes = [ctypes.c_void_p, ctypes.c_int]
    engine.FPDF_GetPageWidth.restype = ctypes.c_double
    engine.FPDF_GetPageWidth.argtypes = [ctypes.c_void_p]
    engine.FPDF_GetPageHeight.restype = ctypes.c_double
    engine.FPDF_GetPageHeight.argtypes = [ctypes.c_void_p]
    engine.FPDFBitmap_Create.restype = ctypes.c_void_p
    engine.FPDFBitmap_FillRect.argtypes = [ctypes.c_void_p] + [ctypes.c_int] * 4 + [ctypes.c_uint]
    engine.FPDF_RenderPageBitmap.argtypes = [ctypes.c_void_p, ctypes.c_void_p] + [ctypes.c_int] * 6
    engine.FPDFBitmap_GetBuffer.restype = ctypes.c_void_p
    engine.FPDFBitmap_GetBuffer.argtypes = [ctypes.c_void_p]
    engine.FPDFBitmap_GetStride.argtypes = [ctypes.c_void_p]
    engine.FPDF_InitLibrary()
    document = engine.FPDF_LoadDocument(pdf.encode(), None)
    page = engine.FPDF_LoadPage(document, page_index)
    points = engine.FPDF_GetPageWidth(page), engine.FPDF_GetPageHeight(page)
    scale = min(width / points[0], height / points[1])
    size = [max(1, int(math.floor(side * scale + 0.5))) for side in points]
    bitmap = engine.FPDFBitmap_Create(size[0], size[1], 1)
    engine.FPDFBitmap_FillRect(bitmap, 0, 0, size[0], size[1], 0xFFFFFFFF)
    engine.FPDF_RenderPageBitmap(bitmap, page, 0, 0, size[0], size[1], 0, 1)
    stride = engine.FPDFBitmap_GetStride(bitmap)
    buffer = ctypes.string_at(engine.FPDFBitmap_GetBuffer(bitmap), stride * size[1])
    rows = []
    for y in range(size[1]):
        bgra = bytearray(buffer[y * stride:y * stride + size[0] * 4])
        bgra[0::4], bgra[2::4] = bgra[2::4], bgra[0::4]
        rows.append(bytes(bgra))
    return size, rows


def energy(rows, width):
    total = 0
    for y, row in enumerate(rows):
        above = rows[y - 1] if y > 0 else None
        for x in range(width * 4):
            if x % 4 == 3:
                continue
            if x >= 4:
                total += (row[x] - row[x - 4]) ** 2
            if above is not None:
                total += (row[x] - above[x]) ** 2
    return total


def main():
    engine_path, png, pdf, page = sys.argv[1:5]
    width, height, output = read_rows(png)
    (page_width, page_height), reference = render(engine_path, pdf, int(page) - 1, width, height)
    left = (width - page_width) // 2
    top = (height - page_height) // 2
    shown = [row[left * 4:(left + page_width) * 4] for row in output[top:top + page_height]]
    difference = 0
    for a, b in zip(shown, reference):
        difference += sum(abs(a[x] - b[x]) for x in range(len(a)) if x % 4 != 3)
    mad = difference / (3 * page_width * page_height)
    sharpness = energy(shown, page_width) / max(1, energy(reference, page_width))
    print(f"{width}x{height} FIT page {page} ({page_width}x{page_height} at {left},{top}): "
          f"mad {mad:.3f}, sharpness {sharpness:.3f}")


if __name__ == "__main__":
    main()
