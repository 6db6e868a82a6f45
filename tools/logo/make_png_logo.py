#!/usr/bin/python3
"""Draws the application's PNG logo: a metronome seen from the front, its pendulum swung to
the right, as a black shape on a transparent background.

The main window fills the image's shape with one colour, so only the alpha channel carries
the picture. The image is a little taller than wide, like the box it is laid out in.

    make_png_logo.py resources/logo.png
"""
import struct
import sys
import zlib

import numpy as np

WIDTH, HEIGHT = 130, 140
SUPERSAMPLING = 4


def inside_convex_polygon(x, y, corners):
    """True where (x, y) lies inside the convex polygon whose corners run counter-clockwise
    on screen (y pointing down)."""
    inside = np.ones_like(x, dtype=bool)
    for (x0, y0), (x1, y1) in zip(corners, corners[1:] + corners[:1]):
        inside &= (x1 - x0) * (y - y0) - (y1 - y0) * (x - x0) <= 0.0
    return inside


def inside_rounded_rectangle(x, y, left, top, right, bottom, radius):
    cx = np.clip(x, left + radius, right - radius)
    cy = np.clip(y, top + radius, bottom - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


def distance_to_segment(x, y, start, end):
    (x0, y0), (x1, y1) = start, end
    dx, dy = x1 - x0, y1 - y0
    t = np.clip(((x - x0) * dx + (y - y0) * dy) / (dx * dx + dy * dy), 0.0, 1.0)
    return np.hypot(x - (x0 + t * dx), y - (y0 + t * dy))


def metronome(x, y):
    plinth = inside_rounded_rectangle(x, y, 10.0, 120.0, 120.0, 136.0, 4.0)
    body = inside_convex_polygon(x, y, [(50.0, 8.0), (22.0, 122.0), (108.0, 122.0), (80.0, 8.0)])
    cap = inside_rounded_rectangle(x, y, 54.0, 3.0, 76.0, 12.0, 3.0)
    window = inside_convex_polygon(x, y, [(57.0, 24.0), (38.0, 106.0), (92.0, 106.0), (73.0, 24.0)])
    shape = (plinth | body | cap) & ~window

    pivot = (65.0, 100.0)
    tip = (103.0, 20.0)
    rod = distance_to_segment(x, y, pivot, tip) <= 2.6
    hub = np.hypot(x - pivot[0], y - pivot[1]) <= 6.0

    # The sliding weight: a short, thick stretch of the rod.
    weight_centre = np.array(pivot) + 0.42 * (np.array(tip) - np.array(pivot))
    direction = (np.array(tip) - np.array(pivot)) / np.hypot(*(np.array(tip) - np.array(pivot)))
    weight = distance_to_segment(x, y, tuple(weight_centre - 4.0 * direction),
                                 tuple(weight_centre + 4.0 * direction)) <= 6.0

    # The scale: short ticks on the window's back wall, left of the rod's swing.
    ticks = np.zeros_like(shape)
    for k in range(5):
        ty = 40.0 + 13.0 * k
        ticks |= (np.abs(y - ty) <= 1.2) & (x >= 58.0 - 0.23 * (ty - 24.0)) & (x <= 63.0)

    return shape | rod | hub | weight | ticks


def coverage():
    offsets = (np.arange(SUPERSAMPLING) + 0.5) / SUPERSAMPLING
    ys, xs = np.mgrid[0:HEIGHT, 0:WIDTH].astype(np.float64)
    total = np.zeros((HEIGHT, WIDTH))
    for oy in offsets:
        for ox in offsets:
            total += metronome(xs + ox, ys + oy)
    return total / (SUPERSAMPLING * SUPERSAMPLING)


def png_bytes(alpha):
    rgba = np.zeros((HEIGHT, WIDTH, 4), dtype=np.uint8)
    rgba[..., 3] = np.round(alpha * 255.0).astype(np.uint8)
    rows = b"".join(b"\x00" + rgba[row].tobytes() for row in range(HEIGHT))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)

    header = struct.pack(">IIBBBBB", WIDTH, HEIGHT, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b"")


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    with open(sys.argv[1], "wb") as output:
        output.write(png_bytes(coverage()))


if __name__ == "__main__":
    main()
