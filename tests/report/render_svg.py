#!/usr/bin/env python3
"""Checks an SVG picture the way a reader would see it.

render_svg.py SVG PNG [#rrggbb ...]
Parses SVG as XML, renders it to PNG with rsvg-convert, decodes the PNG (8-bit RGB or
RGBA, as rsvg-convert writes it) and prints
  size WIDTH HEIGHT
  inked COUNT                  pixels that are not white (or transparent)
  colour #rrggbb COUNT X0 X1 Y0 Y1   pixels of exactly that colour and their bounding box
                                     (X1, Y1 inclusive; -1 when there are none)
Exit status 2 when the SVG is not well-formed XML, 3 when rendering fails.
"""
import struct
import subprocess
import sys
import xml.dom.minidom
import zlib


def read_png(path):
    data = open(path, 'rb').read()
    if data[:8] != b'\x89PNG\r\n\x1a\n':
        raise ValueError('not a PNG file')
    pos, idat = 8, b''
    while pos < len(data):
        length, kind = struct.unpack('>I4s', data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b'IHDR':
            width, height, depth, ctype, _, _, interlace = struct.unpack('>IIBBBBB', body)
            if depth != 8 or ctype not in (2, 6) or interlace != 0:
                raise ValueError('unsupported PNG layout %d %d %d' % (depth, ctype, interlace))
            bpp = 4 if ctype == 6 else 3
        elif kind == b'IDAT':
            idat += body
        elif kind == b'IEND':
            break
    raw = zlib.decompress(idat)
    stride = width * bpp
    rows, prev, i = [], bytearray(stride), 0
    for _ in range(height):
        kind, line = raw[i], bytearray(raw[i + 1:i + 1 + stride])
        i += 1 + stride
        for x in range(stride):
            a = line[x - bpp] if x >= bpp else 0
            b = prev[x]
            c = prev[x - bpp] if x >= bpp else 0
            if kind == 1:
                line[x] = (line[x] + a) & 255
            elif kind == 2:
                line[x] = (line[x] + b) & 255
            elif kind == 3:
                line[x] = (line[x] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line))
        prev = line
    return width, height, bpp, rows


def main():
    svg, png, colours = sys.argv[1], sys.argv[2], sys.argv[3:]
    try:
        xml.dom.minidom.parse(svg)
    except Exception as error:  # any parse failure
        print('not well-formed XML: %s' % error)
        return 2
    result = subprocess.run(['rsvg-convert', '-o', png, svg], capture_output=True, text=True)
    if result.returncode != 0:
        print('rsvg-convert failed: %s' % result.stderr.strip())
        return 3
    width, height, bpp, rows = read_png(png)
    wanted = {tuple(int(c[k:k + 2], 16) for k in (1, 3, 5)): c for c in colours}
    boxes = {c: [0, -1, -1, -1, -1] for c in colours}
    inked = 0
    for y, row in enumerate(rows):
        for x in range(width):
            pixel = row[x * bpp:x * bpp + 3]
            if bpp == 4 and row[x * bpp + 3] == 0:
                continue
            if min(pixel) < 250:
                inked += 1
            colour = wanted.get(tuple(pixel))
            if colour is not None and (bpp == 3 or row[x * bpp + 3] == 255):
                box = boxes[colour]
                if box[0] == 0:
                    box[1:] = [x, x, y, y]
                box[0] += 1
                box[1], box[2] = min(box[1], x), max(box[2], x)
                box[3], box[4] = min(box[3], y), max(box[4], y)
    print('size %d %d' % (width, height))
    print('inked %d' % inked)
    for colour in colours:
        print('colour %s %d %d %d %d %d' % ((colour,) + tuple(boxes[colour])))
    return 0


if __name__ == '__main__':
    sys.exit(main())
