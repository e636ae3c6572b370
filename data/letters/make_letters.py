#!/usr/bin/python3
"""Draws the letters of the viewer's 3-D text: one small DXF drawing per
character, written to scripts/dxf/ (the application folder's dxf/).

Each letter is a set of strokes on a grid 4 units wide and 6 high (descenders
go to -2); every stroke becomes solid 3DFACE quads of a fixed pen width, so
the letters are filled shapes in the x-y plane, one unit tall for a capital.
Run from the clone's top folder: python3 data/letters/make_letters.py
(needs python3-ezdxf; `make test` only reads the committed files).
"""
import os
import sys

import ezdxf

SCALE = 1.0 / 6.0  # grid units to letter units: a capital is 1 tall
PEN = 0.7          # stroke width in grid units

# Strokes: polylines of grid points "x,y x,y ...", separated by "|".
STROKES = {
    '0': "0,0 4,0 4,6 0,6 0,0|0,0 4,6",
    '1': "1,5 2,6 2,0|1,0 3,0",
    '2': "0,5 1,6 3,6 4,5 4,4 0,0 4,0",
    '3': "0,6 4,6 2,4 3,4 4,3 4,1 3,0 0,0",
    '4': "3,0 3,6 0,2 4,2",
    '5': "4,6 0,6 0,3 3,3 4,2 4,1 3,0 0,0",
    '6': "4,6 1,6 0,5 0,0 4,0 4,3 0,3",
    '7': "0,6 4,6 1,0",
    '8': "0,0 4,0 4,6 0,6 0,0|0,3 4,3",
    '9': "0,0 3,0 4,1 4,6 0,6 0,3 4,3",
    'A': "0,0 2,6 4,0|1,2 3,2",
    'B': "0,0 0,6 3,6 4,5 4,4 3,3 0,3|3,3 4,2 4,1 3,0 0,0",
    'C': "4,6 0,6 0,0 4,0",
    'D': "0,0 0,6 3,6 4,5 4,1 3,0 0,0",
    'E': "4,6 0,6 0,0 4,0|0,3 3,3",
    'F': "4,6 0,6 0,0|0,3 3,3",
    'G': "4,6 0,6 0,0 4,0 4,3 2,3",
    'H': "0,0 0,6|4,0 4,6|0,3 4,3",
    'I': "1,6 3,6|2,6 2,0|1,0 3,0",
    'J': "1,6 4,6|3,6 3,1 2,0 1,0 0,1",
    'K': "0,0 0,6|4,6 0,2|1,3 4,0",
    'L': "0,6 0,0 4,0",
    'M': "0,0 0,6 2,3 4,6 4,0",
    'N': "0,0 0,6 4,0 4,6",
    'O': "0,0 4,0 4,6 0,6 0,0",
    'P': "0,0 0,6 4,6 4,3 0,3",
    'Q': "0,0 4,0 4,6 0,6 0,0|2,2 4,-1",
    'R': "0,0 0,6 4,6 4,3 0,3|1,3 4,0",
    'S': "4,6 0,6 0,3 4,3 4,0 0,0",
    'T': "0,6 4,6|2,6 2,0",
    'U': "0,6 0,0 4,0 4,6",
    'V': "0,6 2,0 4,6",
    'W': "0,6 1,0 2,3 3,0 4,6",
    'X': "0,0 4,6|0,6 4,0",
    'Y': "0,6 2,3 4,6|2,3 2,0",
    'Z': "0,6 4,6 0,0 4,0",
    'a': "0,4 3,4 3,0 0,0 0,2 3,2",
    'b': "0,6 0,0 3,0 3,4 0,4",
    'c': "3,4 0,4 0,0 3,0",
    'd': "3,6 3,0 0,0 0,4 3,4",
    'e': "0,2 3,2 3,4 0,4 0,0 3,0",
    'f': "3,6 1,6 1,0|0,3 2,3",
    'g': "3,4 0,4 0,0 3,0|3,4 3,-2 0,-2",
    'h': "0,6 0,0|0,4 3,4 3,0",
    'i': "1,4 1,0|1,5 1,6",
    'j': "2,4 2,-2 0,-2|2,5 2,6",
    'k': "0,6 0,0|3,4 0,1|1,2 3,0",
    'l': "1,6 1,0 2,0",
    'm': "0,0 0,4 4,4 4,0|2,4 2,0",
    'n': "0,0 0,4 3,4 3,0",
    'o': "0,0 3,0 3,4 0,4 0,0",
    'p': "0,-2 0,4 3,4 3,0 0,0",
    'q': "3,-2 3,4 0,4 0,0 3,0",
    'r': "0,0 0,4|0,3 1,4 3,4",
    's': "3,4 0,4 0,2 3,2 3,0 0,0",
    't': "1,6 1,0 3,0|0,4 3,4",
    'u': "0,4 0,0 3,0 3,4",
    'v': "0,4 1.5,0 3,4",
    'w': "0,4 1,0 2,2 3,0 4,4",
    'x': "0,0 3,4|0,4 3,0",
    'y': "0,4 1.5,0|3,4 0,-2",
    'z': "0,4 3,4 0,0 3,0",
    '!': "1,6 1,2|1,1 1,0",
    '"': "1,6 1,4|3,6 3,4",
    '#': "1,0 1,6|3,0 3,6|0,2 4,2|0,4 4,4",
    '$': "4,5 0,5 0,3 4,3 4,1 0,1|2,6 2,0",
    '%': "0,0 4,6|0,6 1,6 1,5 0,5 0,6|3,1 4,1 4,0 3,0 3,1",
    '&': "4,0 0,5 1,6 2,5 0,2 0,0 2,0 4,2",
    "'": "1,6 1,4",
    '`': "1,6 2,5",
    '(': "2,6 1,5 1,1 2,0",
    ')': "1,6 2,5 2,1 1,0",
    '*': "0,3 4,3|2,1 2,5|0,1 4,5|0,5 4,1",
    '+': "0,3 4,3|2,1 2,5",
    ',': "1,1 1,0 0,-1",
    '-': "0,3 4,3",
    '.': "1,1 1,0",
    '/': "0,0 4,6",
    ':': "1,4 1,3|1,1 1,0",
    ';': "1,4 1,3|1,1 1,0 0,-1",
    '<': "4,5 0,3 4,1",
    '=': "0,2 4,2|0,4 4,4",
    '>': "0,5 4,3 0,1",
    '?': "0,5 1,6 3,6 4,5 4,4 2,3 2,2|2,1 2,0",
    '@': "3,2 1,2 1,4 3,4 3,1 4,1 4,6 0,6 0,0 4,0",
    '[': "2,6 1,6 1,0 2,0",
    ']': "1,6 2,6 2,0 1,0",
    '\\': "0,6 4,0",
    '^': "1,4 2,6 3,4",
    '_': "0,-1 4,-1",
    '{': "3,6 2,6 2,4 1,3 2,2 2,0 3,0",
    '|': "2,-1 2,6",
    '}': "1,6 2,6 2,4 3,3 2,2 2,0 1,0",
    '~': "0,3 1,4 3,3 4,4",
}

PUNCTUATION = {
    '!': "exclamation", '"': "dblquote", '#': "hash", '$': "dollar", '%': "percent",
    '&': "amp", "'": "quote39", '`': "quote96", '(': "openp", ')': "closep",
    '*': "asterix", '+': "plus", ',': "comma", '-': "minus", '.': "period",
    '/': "slash", ':': "colon", ';': "semicolon", '<': "lessthan", '=': "equal",
    '>': "greaterthan", '?': "question", '@': "at", '[': "openb", ']': "closeb",
    '\\': "backslash", '^': "caret", '_': "underscore", '{': "opens", '|': "pipe",
    '}': "closes", '~': "tilde",
}


def file_name(c):
    if c.isdigit() or c.islower():
        return c + ".dxf"
    if c.isupper():
        return c + "M.dxf"
    return PUNCTUATION[c] + ".dxf"


def stroke_faces(a, b):
    """The quad of a pen stroke from a to b, square-ended, in letter units."""
    (x0, y0), (x1, y1) = a, b
    dx, dy = x1 - x0, y1 - y0
    length = (dx * dx + dy * dy) ** 0.5
    ux, uy = dx / length, dy / length
    h = PEN / 2
    # Extend by half the pen at both ends so joints close.
    x0, y0, x1, y1 = x0 - ux * h, y0 - uy * h, x1 + ux * h, y1 + uy * h
    nx, ny = -uy * h, ux * h
    quad = [(x0 + nx, y0 + ny), (x1 + nx, y1 + ny), (x1 - nx, y1 - ny), (x0 - nx, y0 - ny)]
    # Shift right by half the pen so no letter starts left of 0.
    return [((x + h) * SCALE, (y + h) * SCALE, 0.0) for x, y in quad]


def write_letter(c, folder):
    doc = ezdxf.new("R12")
    space = doc.modelspace()
    for stroke in STROKES[c].split("|"):
        points = [tuple(float(v) for v in p.split(",")) for p in stroke.split()]
        for a, b in zip(points, points[1:]):
            space.add_3dface(stroke_faces(a, b))
    # The writer leaves the header's extents inverted (1e20 to -1e20): the
    # reader then takes the box of the faces, which sets the advance.
    doc.saveas(os.path.join(folder, file_name(c)))


def main():
    top = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    folder = os.path.join(top, "scripts", "dxf")
    os.makedirs(folder, exist_ok=True)
    for c in sorted(STROKES):
        write_letter(c, folder)
    print("%d letters in %s" % (len(STROKES), folder), file=sys.stderr)


if __name__ == "__main__":
    main()
