#!/usr/bin/env python3
"""Draws the pictures of the purchase-recommendation form (panel backgrounds, radio marks) into
reader/Resources/read, and the success mark of the registration page into reader/Resources/login. Plain Python, no imaging library; the PNG files are kept in the repository."""
import math
import os
import struct
import zlib

RESOURCES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "reader", "Resources")
OUT = os.path.join(RESOURCES, "read")


def write_png(name, width, height, pixel, folder=None):
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            rows.extend(pixel(x, y))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b"")
    with open(os.path.join(folder or OUT, name), "wb") as f:
        f.write(png)


def panel(name, width, height, radius=4):
    def pixel(x, y):
        cx = min(max(x, radius), width - 1 - radius)
        cy = min(max(y, radius), height - 1 - radius)
        d = math.hypot(x - cx, y - cy)
        if d > radius:
            return (0, 0, 0, 0)
        edge = x in (0, width - 1) or y in (0, height - 1) or d > radius - 1
        return (0xdd, 0xdd, 0xdd, 255) if edge else (255, 255, 255, 255)

    write_png(name, width, height, pixel)


def radio(name, ring, dot):
    def pixel(x, y):
        d = math.hypot(x - 7.5, y - 7.5)
        if d > 7.0:
            return (0, 0, 0, 0)
        if d > 6.0:
            return ring + (255,)
        if dot and d < 3.5:
            return dot + (255,)
        return (255, 255, 255, 255)

    write_png(name, 16, 16, pixel)


panel("purchase.png", 336, 300)
panel("purchase_ext.png", 336, 400)
radio("check.png", (0xbb, 0xbb, 0xbb), None)
radio("checked.png", (0xff, 0x58, 0x4c), (0xff, 0x58, 0x4c))


def segment_distance(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - ax - t * dx, py - ay - t * dy)


def success(name, size=76):
    centre = (size - 1) / 2.0

    def pixel(x, y):
        d = math.hypot(x - centre, y - centre)
        if d > centre:
            return (0, 0, 0, 0)
        tick = min(segment_distance(x, y, 20, 39, 32, 51), segment_distance(x, y, 32, 51, 56, 26))
        if tick < 3.5:
            return (255, 255, 255, 255)
        return (0x6b, 0xc4, 0x68, 255)

    write_png(name, size, size, pixel, os.path.join(RESOURCES, "login"))


success("success.png")
