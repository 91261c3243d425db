"""Renders an SVG at each icon size and packs the pictures into one .ico file.

Each size is rendered from the vector source rather than scaled from the largest, so the
16-pixel picture stays as sharp as the 48-pixel one. Pictures up to --largest-bitmap pixels
are stored as 32-bit bitmaps, which the client reads without an image decoder; larger ones as
PNG.
"""

import argparse
import os
import struct
import subprocess
import tempfile

from PIL import Image


def bitmap_entry(picture):
    """A 32-bit BGRA bitmap with its (empty) AND mask, rows bottom-up, as .ico stores it."""
    width, height = picture.size
    header = struct.pack("<IiiHHIIiiII", 40, width, height * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    rows = []
    pixels = picture.tobytes("raw", "BGRA")
    for y in reversed(range(height)):
        rows.append(pixels[y * width * 4:(y + 1) * width * 4])
    mask_row = b"\0" * (((width + 31) // 32) * 4)
    return header + b"".join(rows) + mask_row * height


def png_entry(path):
    with open(path, "rb") as file:
        return file.read()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("source")
    parser.add_argument("output")
    parser.add_argument("--rsvg", required=True)
    parser.add_argument("--sizes", default="16,24,32,48,64,256")
    parser.add_argument("--largest-bitmap", type=int, default=64)
    args = parser.parse_args()

    sizes = sorted(int(size) for size in args.sizes.split(","))
    entries = []
    with tempfile.TemporaryDirectory() as folder:
        for size in sizes:
            png = os.path.join(folder, f"{size}.png")
            subprocess.run(
                [args.rsvg, "-w", str(size), "-h", str(size), "-o", png, args.source],
                check=True)
            if size <= args.largest_bitmap:
                with Image.open(png) as picture:
                    entries.append((size, bitmap_entry(picture.convert("RGBA"))))
            else:
                entries.append((size, png_entry(png)))

    directory = struct.pack("<HHH", 0, 1, len(entries))
    offset = len(directory) + 16 * len(entries)
    data = b""
    for size, entry in entries:
        side = 0 if size >= 256 else size
        directory += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(entry), offset)
        offset += len(entry)
        data += entry
    with open(args.output, "wb") as out:
        out.write(directory + data)


if __name__ == "__main__":
    main()
