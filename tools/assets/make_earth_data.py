"""Makes the globe's second texture from the packaged day and night images.

Same projection and size as the day image (equirectangular, longitude -180 at the left,
north at the top). Channels:
  red    city lights: the night image's brightness, its faint noise floor cut away
  green  water: 1 over sea and lakes, 0 over land and ice, edges softened by a pixel
  blue   unused (0)
"""

import argparse

import numpy as np
from PIL import Image, ImageFilter


def city_lights(night):
    level = night.astype(np.float32).mean(axis=2) / 255.0
    floor = 0.04
    lights = np.clip((level - floor) / (1.0 - floor), 0.0, 1.0) ** 0.8
    return (lights * 255.0 + 0.5).astype(np.uint8)


def water(day):
    r, g, b = (day[..., i].astype(np.int32) for i in range(3))
    # Open sea is deep blue; shallow shelves are blue-green; ice and clouds are near white.
    sea = (b - r > 35) & (b + 12 >= g) & (r < 110)
    mask = Image.fromarray(np.where(sea, 255, 0).astype(np.uint8))
    return np.asarray(mask.filter(ImageFilter.GaussianBlur(1.0)))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("day")
    parser.add_argument("night")
    parser.add_argument("output")
    args = parser.parse_args()

    day = np.asarray(Image.open(args.day).convert("RGB"))
    night = Image.open(args.night).convert("RGB")
    if night.size != (day.shape[1], day.shape[0]):
        night = night.resize((day.shape[1], day.shape[0]), Image.BILINEAR)
    night = np.asarray(night)

    data = np.zeros(day.shape, dtype=np.uint8)
    data[..., 0] = city_lights(night)
    data[..., 1] = water(day)
    Image.fromarray(data, "RGB").save(args.output, optimize=True)


if __name__ == "__main__":
    main()
