"""Decodes the PNG files a browser's screenshot gives (8 bits per sample,
grey, grey with alpha, RGB or RGBA, not interlaced) into pixels, so that a
test can tell a drawn page from a blank one.
"""

import struct
import zlib

_SAMPLES = {0: 1, 2: 3, 4: 2, 6: 4}  # colour type: samples per pixel


class Image:
    def __init__(self, width, height, samples, rows):
        self.width = width
        self.height = height
        self.samples = samples
        self.rows = rows  # one bytes object per row, without filter bytes

    def pixel(self, x, y):
        """The pixel's samples as a tuple (alpha included when present)."""
        start = x * self.samples
        return tuple(self.rows[y][start:start + self.samples])

    def colours(self, left, top, right, bottom):
        """The set of distinct pixels in the box, clipped to the image."""
        left, top = max(0, int(left)), max(0, int(top))
        right, bottom = min(self.width, int(right)), min(self.height, int(bottom))
        found = set()
        for y in range(top, bottom):
            row = self.rows[y]
            for x in range(left, right):
                start = x * self.samples
                found.add(row[start:start + self.samples])
        return found


def decode(data):
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG file")
    at, header, compressed = 8, None, []
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if len(body) != length:
            raise ValueError("PNG chunk %r cut short" % kind)
        if zlib.crc32(kind + body) != struct.unpack(">I", data[at + 8 + length:at + 12 + length])[0]:
            raise ValueError("PNG chunk %r fails its check" % kind)
        at += 12 + length
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            compressed.append(body)
        elif kind == b"IEND":
            break
    if header is None:
        raise ValueError("PNG file without a header")
    width, height, depth, colour, _compression, _filter, interlace = header
    if depth != 8 or colour not in _SAMPLES or interlace:
        raise ValueError("PNG of depth %d, colour type %d, interlace %d is not read here" % (depth, colour, interlace))
    samples = _SAMPLES[colour]
    raw = zlib.decompress(b"".join(compressed))
    stride = width * samples
    if len(raw) != height * (stride + 1):
        raise ValueError("PNG image data of %d bytes for %dx%d" % (len(raw), width, height))
    rows, previous = [], bytes(stride)
    for y in range(height):
        start = y * (stride + 1)
        row = _unfilter(raw[start], bytearray(raw[start + 1:start + 1 + stride]), previous, samples)
        rows.append(bytes(row))
        previous = row
    return Image(width, height, samples, rows)


def _unfilter(kind, row, previous, samples):
    if kind == 0:
        return row
    if kind == 1:
        for i in range(samples, len(row)):
            row[i] = (row[i] + row[i - samples]) & 0xFF
    elif kind == 2:
        for i in range(len(row)):
            row[i] = (row[i] + previous[i]) & 0xFF
    elif kind == 3:
        for i in range(len(row)):
            left = row[i - samples] if i >= samples else 0
            row[i] = (row[i] + ((left + previous[i]) >> 1)) & 0xFF
    elif kind == 4:
        for i in range(len(row)):
            a = row[i - samples] if i >= samples else 0
            b = previous[i]
            c = previous[i - samples] if i >= samples else 0
            p = a + b - c
            pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
            predictor = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
            row[i] = (row[i] + predictor) & 0xFF
    else:
        raise ValueError("PNG filter type %d" % kind)
    return row
