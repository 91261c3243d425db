"""Turns a flag SVG into an SVG that any SVG renderer draws right.

Many flag files rely on clip paths and markers that simple renderers skip; the flag is
rendered once by librsvg and embedded as a picture in a plain SVG of the same shape.
"""

import argparse
import base64
import os
import subprocess
import tempfile


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("source")
    parser.add_argument("output")
    parser.add_argument("--rsvg", required=True)
    parser.add_argument("--width", type=int, default=160)
    args = parser.parse_args()

    height = args.width * 3 // 4
    with tempfile.TemporaryDirectory() as folder:
        png = os.path.join(folder, "flag.png")
        subprocess.run(
            [args.rsvg, "-w", str(args.width), "-h", str(height), "-o", png, args.source],
            check=True)
        with open(png, "rb") as file:
            data = base64.b64encode(file.read()).decode("ascii")

    svg = (
        '<svg xmlns="http://www.w3.org/2000/svg" '
        'xmlns:xlink="http://www.w3.org/1999/xlink" '
        f'width="{args.width}" height="{height}" viewBox="0 0 {args.width} {height}">'
        f'<image width="{args.width}" height="{height}" '
        f'xlink:href="data:image/png;base64,{data}"/></svg>\n')
    with open(args.output, "w", encoding="ascii") as file:
        file.write(svg)


if __name__ == "__main__":
    main()
