"""Renders an SVG at each icon size and packs the pictures into one .ico file.

Each size is rendered from the vector source rather than scaled from the largest, so the
16-pixel picture stays as sharp as the 48-pixel one.
"""

import argparse
import os
import subprocess
import tempfile

from PIL import Image


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("source")
    parser.add_argument("output")
    parser.add_argument("--rsvg", required=True)
    parser.add_argument("--sizes", default="16,24,32,48,64,256")
    args = parser.parse_args()

    sizes = sorted(int(size) for size in args.sizes.split(","))
    with tempfile.TemporaryDirectory() as folder:
        pictures = []
        for size in sizes:
            png = os.path.join(folder, f"{size}.png")
            subprocess.run(
                [args.rsvg, "-w", str(size), "-h", str(size), "-o", png, args.source],
                check=True)
            with Image.open(png) as picture:
                pictures.append(picture.convert("RGBA"))
        largest = pictures[-1]
        largest.save(args.output, format="ICO", sizes=[(s, s) for s in sizes],
                     append_images=pictures[:-1])


if __name__ == "__main__":
    main()
