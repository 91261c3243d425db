#!/usr/bin/env python3
"""Draws kivo.exe's icon (resource 101): a mint disc on the app's dark card, as an .ico file."""
import sys

from PIL import Image, ImageDraw

SIZE = 256
CARD = (17, 24, 32, 255)
MINT = (61, 220, 151, 255)

image = Image.new("RGBA", (SIZE, SIZE), (0, 0, 0, 0))
draw = ImageDraw.Draw(image)
draw.rounded_rectangle((8, 8, SIZE - 8, SIZE - 8), radius=56, fill=CARD)
draw.ellipse((64, 64, SIZE - 64, SIZE - 64), outline=MINT, width=22)
draw.ellipse((112, 112, SIZE - 112, SIZE - 112), fill=MINT)
image.save(sys.argv[1], sizes=[(16, 16), (32, 32), (48, 48), (256, 256)])
