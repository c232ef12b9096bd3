#!/usr/bin/env python3
"""Writes the icon set under data/icons/xpm/ (run by hand; the output is committed).

Generic actions are converted from the public-domain Tango icon theme
(Debian package tango-icon-theme, /usr/share/icons/Tango); the D symbols, the
debugger glyphs and the other IDE-specific pictures are drawn here in the same
style: a 1-pixel darker outline, a lighter upper half and white letters.

Every file is 16 x 16 with one character per pixel, colours only as "c #rrggbb"
or "c None", and the header line ends in a comma, which is the subset the
program's reader accepts.  Needs python3 and ImageMagick's `convert`.

    python3 tools/make_icons.py [output-folder]
"""

import os
import subprocess
import sys

TANGO = "/usr/share/icons/Tango"
N = 16

# Pixel characters: printable, never the quote or backslash, and none that
# could read as the start of a C comment.
CHARS = ".#abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+@$%&=-;:>,<!~^()[]{}|'`_?"
MAX_COLOURS = 48


# ----------------------------------------------------------------------------
# canvas


class Canvas:
    def __init__(self):
        self.px = [[None] * N for _ in range(N)]  # (r, g, b, a) or None

    def get(self, x, y):
        if 0 <= x < N and 0 <= y < N:
            return self.px[y][x]
        return None

    def put(self, x, y, c):
        if not (0 <= x < N and 0 <= y < N) or c is None:
            return
        if len(c) == 3:
            c = (c[0], c[1], c[2], 255)
        a = c[3] / 255.0
        old = self.px[y][x]
        if a >= 1.0 or old is None:
            if a > 0:
                self.px[y][x] = c
            return
        oa = old[3] / 255.0
        na = a + oa * (1 - a)
        mix = tuple(int(round((c[i] * a + old[i] * oa * (1 - a)) / na)) for i in range(3))
        self.px[y][x] = mix + (int(round(na * 255)),)

    def blit(self, other, dx=0, dy=0):
        for y in range(N):
            for x in range(N):
                c = other.get(x, y)
                if c is not None:
                    self.put(x + dx, y + dy, c)
        return self

    def clear_rect(self, x0, y0, x1, y1):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                if 0 <= x < N and 0 <= y < N:
                    self.px[y][x] = None


def hexc(s):
    s = s.lstrip("#")
    return (int(s[0:2], 16), int(s[2:4], 16), int(s[4:6], 16), 255)


def shade(c, f):
    """f > 0 lightens toward white, f < 0 darkens toward black."""
    if f >= 0:
        return tuple(int(c[i] + (255 - c[i]) * f) for i in range(3)) + (255,)
    return tuple(int(c[i] * (1 + f)) for i in range(3)) + (255,)


WHITE = (255, 255, 255, 255)
BLACK = hexc("2e3436")
RED = hexc("cc0000")
GREEN = hexc("4e9a06")
LGREEN = hexc("73d216")
BLUE = hexc("3465a4")
DBLUE = hexc("204a87")
ORANGE = hexc("f57900")
YELLOW = hexc("edd400")
BROWN = hexc("8f5902")
LBROWN = hexc("c17d11")
PURPLE = hexc("75507b")
GREY = hexc("888a85")
LGREY = hexc("d3d7cf")
TEAL = hexc("06989a")
GOLD = hexc("c4a000")


# ----------------------------------------------------------------------------
# sources


def _rgba(path, size=None):
    args = ["convert", path, "-background", "none"]
    if size:
        args += ["-resize", "%dx%d" % (size, size)]
    args += ["-depth", "8", "rgba:-"]
    return subprocess.run(args, check=True, capture_output=True).stdout


def tango(name, size=None, at=(0, 0)):
    """A Tango icon, optionally scaled down (from its 22-pixel form) to `size`."""
    if size:
        path = os.path.join(TANGO, "22x22", name + ".png")
        if not os.path.exists(path):
            path = os.path.join(TANGO, "16x16", name + ".png")
    else:
        path = os.path.join(TANGO, "16x16", name + ".png")
        size = 16
    data = _rgba(path, size if size != 16 else None)
    cv = Canvas()
    for y in range(size):
        for x in range(size):
            i = (y * size + x) * 4
            r, g, b, a = data[i : i + 4]
            if a:
                cv.put(x + at[0], y + at[1], (r, g, b, a))
    return cv


# ----------------------------------------------------------------------------
# drawing


def rect(cv, x0, y0, x1, y1, c):
    for y in range(y0, y1 + 1):
        for x in range(x0, x1 + 1):
            cv.put(x, y, c)


def line(cv, x0, y0, x1, y1, c):
    dx, dy = abs(x1 - x0), -abs(y1 - y0)
    sx, sy = (1 if x0 < x1 else -1), (1 if y0 < y1 else -1)
    err = dx + dy
    while True:
        cv.put(x0, y0, c)
        if x0 == x1 and y0 == y1:
            break
        e2 = 2 * err
        if e2 >= dy:
            err += dy
            x0 += sx
        if e2 <= dx:
            err += dx
            y0 += sy


def shape_fill(cv, inside, c, outline=True, x0=0, y0=0, x1=N - 1, y1=N - 1):
    """Fills the pixels for which inside(x, y) holds, Tango-style: a darker
    border, a lighter upper half."""
    pts = [(x, y) for y in range(y0, y1 + 1) for x in range(x0, x1 + 1) if inside(x, y)]
    s = set(pts)
    if not pts:
        return
    top = min(p[1] for p in pts)
    bot = max(p[1] for p in pts)
    mid = (top + bot) / 2.0
    for x, y in pts:
        edge = any((x + dx, y + dy) not in s for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)))
        if outline and edge:
            cv.put(x, y, shade(c, -0.45))
        elif y < mid:
            cv.put(x, y, shade(c, 0.25))
        else:
            cv.put(x, y, c)


def rounded(cv, x0, y0, x1, y1, c, r=2, outline=True):
    def inside(x, y):
        if not (x0 <= x <= x1 and y0 <= y <= y1):
            return False
        for cx, cy in ((x0 + r, y0 + r), (x1 - r, y0 + r), (x0 + r, y1 - r), (x1 - r, y1 - r)):
            if (x < x0 + r or x > x1 - r) and (y < y0 + r or y > y1 - r):
                if abs(x - cx) <= r and abs(y - cy) <= r:
                    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r + 1
        return True

    shape_fill(cv, inside, c, outline)


def circle(cv, cx, cy, r, c, outline=True):
    shape_fill(cv, lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r + r * 0.8, c, outline)


def diamond(cv, cx, cy, r, c, outline=True):
    shape_fill(cv, lambda x, y: abs(x - cx) + abs(y - cy) <= r, c, outline)


def polygon(cv, pts, c, outline=True):
    def inside(x, y):
        px, py = x + 0.5, y + 0.5
        ins = False
        j = len(pts) - 1
        for i in range(len(pts)):
            xi, yi = pts[i]
            xj, yj = pts[j]
            if (yi > py) != (yj > py) and px < (xj - xi) * (py - yi) / (yj - yi) + xi:
                ins = not ins
            j = i
        return ins

    shape_fill(cv, inside, c, outline)


# 5 x 7 letters for the badges.
FONT = {
    "A": ["01110", "10001", "10001", "11111", "10001", "10001", "10001"],
    "C": ["01110", "10001", "10000", "10000", "10000", "10001", "01110"],
    "D": ["11110", "10001", "10001", "10001", "10001", "10001", "11110"],
    "E": ["11111", "10000", "10000", "11110", "10000", "10000", "11111"],
    "F": ["11111", "10000", "10000", "11110", "10000", "10000", "10000"],
    "I": ["11111", "00100", "00100", "00100", "00100", "00100", "11111"],
    "M": ["10001", "11011", "10101", "10101", "10001", "10001", "10001"],
    "N": ["10001", "11001", "10101", "10011", "10001", "10001", "10001"],
    "O": ["01110", "10001", "10001", "10001", "10001", "10001", "01110"],
    "P": ["11110", "10001", "10001", "11110", "10000", "10000", "10000"],
    "S": ["01111", "10000", "10000", "01110", "00001", "00001", "11110"],
    "T": ["11111", "00100", "00100", "00100", "00100", "00100", "00100"],
    "U": ["10001", "10001", "10001", "10001", "10001", "10001", "01110"],
    "V": ["10001", "10001", "10001", "10001", "01010", "01010", "00100"],
    "a": ["00000", "00000", "01110", "00001", "01111", "10001", "01111"],
    "b": ["10000", "10000", "11110", "10001", "10001", "10001", "11110"],
    "e": ["00000", "00000", "01110", "10001", "11111", "10000", "01110"],
    "i": ["00100", "00000", "01100", "00100", "00100", "00100", "01110"],
    "p": ["00000", "00000", "11110", "10001", "11110", "10000", "10000"],
    "0": ["01110", "10001", "10011", "10101", "11001", "10001", "01110"],
    "1": ["00100", "01100", "00100", "00100", "00100", "00100", "01110"],
    "2": ["01110", "10001", "00001", "00010", "00100", "01000", "11111"],
    "3": ["11110", "00001", "00001", "01110", "00001", "00001", "11110"],
    "4": ["00010", "00110", "01010", "10010", "11111", "00010", "00010"],
    "6": ["00110", "01000", "10000", "11110", "10001", "10001", "01110"],
    "~": ["00000", "00000", "01000", "10101", "00010", "00000", "00000"],
    "*": ["00000", "10101", "01110", "11111", "01110", "10101", "00000"],
    "#": ["01010", "01010", "11111", "01010", "11111", "01010", "01010"],
    "&": ["01100", "10010", "10100", "01000", "10101", "10010", "01101"],
    "?": ["01110", "10001", "00001", "00010", "00100", "00000", "00100"],
    "@": ["01110", "10001", "10111", "10101", "10111", "10000", "01111"],
    "{": ["00011", "00100", "00100", "01000", "00100", "00100", "00011"],
    "}": ["11000", "00100", "00100", "00010", "00100", "00100", "11000"],
    "/": ["00001", "00010", "00010", "00100", "01000", "01000", "10000"],
    "+": ["00000", "00100", "00100", "11111", "00100", "00100", "00000"],
}

# 3 x 5 letters for the small captions on documents.
SMALL = {
    "D": ["110", "101", "101", "101", "110"],
    "I": ["111", "010", "010", "010", "111"],
    "3": ["111", "001", "011", "001", "111"],
    "2": ["110", "001", "010", "100", "111"],
    "6": ["011", "100", "111", "101", "111"],
    "4": ["101", "101", "111", "001", "001"],
    "1": ["010", "110", "010", "010", "111"],
}


def text(cv, s, x, y, c, font=FONT, gap=1):
    for ch in s:
        g = font[ch]
        for gy, row in enumerate(g):
            for gx, bit in enumerate(row):
                if bit == "1":
                    cv.put(x + gx, y + gy, c)
        x += len(g[0]) + gap


def text_width(s, font=FONT, gap=1):
    return sum(len(font[ch][0]) for ch in s) + gap * (len(s) - 1)


def centred_text(cv, s, cx, cy, c, font=FONT):
    w = text_width(s, font)
    h = len(font[s[0]])
    text(cv, s, int(round(cx - w / 2.0)), int(round(cy - h / 2.0)), c, font)


# ----------------------------------------------------------------------------
# D symbols: shape by kind, letter inside, protection mark at the corner


def mark_private(cv):
    cv.clear_rect(10, 10, 15, 15)
    rounded(cv, 11, 11, 15, 15, RED, r=0)


def mark_protected(cv):
    cv.clear_rect(9, 9, 15, 15)
    diamond(cv, 12, 12, 3, YELLOW)


def protect(cv, prot):
    if prot == "private":
        mark_private(cv)
    elif prot == "protected":
        mark_protected(cv)
    return cv


def badge(letter, c, prot=None, hollow=False):
    cv = Canvas()
    if hollow:
        rounded(cv, 1, 1, 14, 14, WHITE, r=3)
        outline_only(cv, c)
        centred_text(cv, letter, 7.5, 7.5, shade(c, -0.2))
    else:
        rounded(cv, 1, 1, 14, 14, c, r=3)
        centred_text(cv, letter, 7.5, 7.5, WHITE)
    return protect(cv, prot)


def outline_only(cv, c):
    # repaint the border of what is drawn in a strong colour (for the debug_spec and version_spec forms)
    for y in range(N):
        for x in range(N):
            if cv.get(x, y) is None:
                continue
            edge = any(cv.get(x + dx, y + dy) is None for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)))
            if edge:
                cv.px[y][x] = c


def roundel(letter, c, prot=None):
    cv = Canvas()
    circle(cv, 7.5, 7.5, 6.5, c)
    centred_text(cv, letter, 7.5, 7.5, WHITE)
    return protect(cv, prot)


def gem(c, prot=None, letter=None, array=False, small=False):
    cv = Canvas()
    r = 4 if (array or small) else 6
    diamond(cv, 7, 7, r, c)
    if letter:
        centred_text(cv, letter, 7.5, 7.5, WHITE, SMALL if letter in SMALL else FONT)
    if array:
        for x0, d in ((0, 1), (15, -1)):
            line(cv, x0, 2, x0, 12, BLACK)
            cv.put(x0 + d, 2, BLACK)
            cv.put(x0 + d, 12, BLACK)
    return protect(cv, prot)


# ----------------------------------------------------------------------------
# generic pictures


def document():
    """A white page with a folded corner."""
    cv = Canvas()
    polygon(cv, [(2, 0), (9.5, 0), (14, 4.5), (14, 16), (2, 16)], WHITE)
    for y in range(N):
        for x in range(N):
            c = cv.get(x, y)
            if c is not None and c[0] < 200:
                cv.px[y][x] = GREY
    line(cv, 9, 0, 9, 4, GREY)
    line(cv, 9, 4, 13, 4, GREY)
    for y in range(1, 4):
        for x in range(10, 10 + y):
            cv.put(x, y, LGREY)
    return cv


def doc_text(s, c):
    cv = document()
    for y in (3, 5):
        line(cv, 4, y, 8, y, LGREY)
    w = text_width(s, FONT)
    rounded(cv, 3, 7, 3 + max(w + 2, 9), 15, c, r=1)
    text(cv, s, 5, 8, WHITE)
    return cv


def lines_doc():
    cv = document()
    for y in (4, 6, 8, 10, 12):
        line(cv, 4, y, 11 if y > 4 else 8, y, GREY)
    return cv


def arrow(cv, direction, x, y, c, size=5):
    """A filled arrow head with a short shaft, pointing in `direction`, its
    box at (x, y) of `size` by `size`."""
    h = size // 2
    if direction == "right":
        pts = [(x, y + h - 1), (x + h, y + h - 1), (x + h, y - 1), (x + size + 1, y + h + 0.5), (x + h, y + size + 2), (x + h, y + h + 2), (x, y + h + 2)]
    elif direction == "left":
        pts = [(x + size + 1, y + h - 1), (x + h + 1, y + h - 1), (x + h + 1, y - 1), (x, y + h + 0.5), (x + h + 1, y + size + 2), (x + h + 1, y + h + 2), (x + size + 1, y + h + 2)]
    elif direction == "down":
        pts = [(x + h - 1, y), (x + h + 2, y), (x + h + 2, y + h), (x + size + 2, y + h), (x + h + 0.5, y + size + 1), (x - 1, y + h), (x + h - 1, y + h)]
    else:
        pts = [(x + h - 1, y + size + 1), (x + h + 2, y + size + 1), (x + h + 2, y + h + 1), (x + size + 2, y + h + 1), (x + h + 0.5, y), (x - 1, y + h + 1), (x + h - 1, y + h + 1)]
    polygon(cv, pts, c)
    return cv


def cross(cv, x0, y0, size, c):
    dark = shade(c, -0.4)
    for i in range(size):
        for d in (-1, 1):
            cv.put(x0 + i + d, y0 + i, dark)
            cv.put(x0 + size - 1 - i + d, y0 + i, dark)
    for i in range(size):
        cv.put(x0 + i, y0 + i, c)
        cv.put(x0 + size - 1 - i, y0 + i, c)
    return cv


def play(cv, x0, y0, h, c):
    polygon(cv, [(x0, y0), (x0 + h * 0.85, y0 + h / 2.0), (x0, y0 + h)], c)
    return cv


def bookmark(extra=None):
    cv = Canvas()
    polygon(cv, [(3, 0), (12, 0), (12, 15), (7.5, 10.5), (3, 15)], BLUE)
    if extra == "next":
        arrow(cv, "down", 9, 8, LGREEN, 5)
    elif extra == "prev":
        arrow(cv, "up", 9, 7, LGREEN, 5)
    elif extra == "clear":
        cv.clear_rect(8, 8, 15, 15)
        cross(cv, 9, 9, 6, RED)
    elif extra == "toggle":
        cv.clear_rect(9, 9, 15, 15)
        rect(cv, 10, 12, 15, 12, GREEN)
        rect(cv, 12, 10, 13, 14, GREEN)
        rect(cv, 10, 12, 15, 13, GREEN)
    return cv


def folder_d(open_=False):
    cv = tango("status/folder-open" if open_ else "places/folder")
    cv.clear_rect(8, 8, 15, 15)
    rounded(cv, 8, 8, 15, 15, RED, r=1)
    text(cv, "D", 10, 9, WHITE, SMALL)
    cv.put(10, 14, None)
    return cv


def tree_list():
    cv = Canvas()
    line(cv, 2, 3, 2, 13, GREY)
    for y, c, w in ((3, ORANGE, 0), (8, LGREEN, 3), (13, BLUE, 3)):
        line(cv, 2, y, 2 + w, y, GREY)
        rounded(cv, 3 + w, y - 2, 7 + w, y + 2, c, r=1)
        line(cv, 9 + w, y, 14, y, BLACK)
    return cv


def tabs(marks):
    """Three tabs; a red cross on those listed in `marks`."""
    cv = Canvas()
    for i, x in enumerate((0, 5, 10)):
        rounded(cv, x, 4, x + 5, 12, LGREY if i != 0 else WHITE, r=1)
    rect(cv, 0, 12, 15, 13, GREY)
    for i in marks:
        cross(cv, [0, 5, 10][i] + 1, 6, 4, RED)
    return cv


def door(open_=False):
    cv = Canvas()
    rect(cv, 3, 1, 12, 15, BROWN)
    rect(cv, 4, 2, 11, 15, BLACK if open_ else LBROWN)
    if open_:
        polygon(cv, [(4, 2), (8, 4), (8, 15.5), (4, 15.5)], LBROWN)
        cv.put(7, 9, YELLOW)
    else:
        rect(cv, 5, 3, 10, 7, shade(LBROWN, 0.2))
        rect(cv, 5, 9, 10, 14, shade(LBROWN, 0.2))
        cv.put(10, 8, YELLOW)
        cv.put(9, 8, YELLOW)
    return cv


def book():
    cv = Canvas()
    rounded(cv, 2, 1, 13, 14, DBLUE, r=1)
    rect(cv, 4, 12, 13, 14, WHITE)
    line(cv, 4, 12, 13, 12, LGREY)
    line(cv, 3, 1, 3, 14, shade(DBLUE, -0.4))
    rect(cv, 6, 4, 11, 6, shade(DBLUE, 0.5))
    return cv


def fold_box(sign, count=1):
    cv = Canvas()
    boxes = [(2, 2)] if count == 1 else [(1, 1), (6, 6)]
    if count == 1:
        line(cv, 7, 11, 7, 15, GREY)
        line(cv, 7, 13, 13, 13, GREY)
    for x, y in boxes:
        rect(cv, x, y, x + 8, y + 8, GREY)
        rect(cv, x + 1, y + 1, x + 7, y + 7, WHITE)
        line(cv, x + 2, y + 4, x + 6, y + 4, BLACK)
        if sign == "+":
            line(cv, x + 4, y + 2, x + 4, y + 6, BLACK)
    return cv


def chip(s, c):
    cv = Canvas()
    for x in range(3, 13, 2):
        cv.put(x, 0, GREY)
        cv.put(x, 15, GREY)
    rounded(cv, 1, 1, 14, 14, c, r=2)
    centred_text(cv, s, 7.5, 7.5, WHITE)
    return cv


def words(s, under=None, c=BLACK):
    cv = Canvas()
    centred_text(cv, s, 7.5, 6, c)
    if under == "bracket":
        line(cv, 1, 12, 14, 12, BLUE)
        line(cv, 1, 10, 1, 12, BLUE)
        line(cv, 14, 10, 14, 12, BLUE)
    elif under == "dotted":
        for x in range(1, 15, 2):
            cv.put(x, 12, GREY)
    return cv


def show_prot(kinds):
    cv = Canvas()
    circle(cv, 4, 4, 3, LGREEN)
    if "p" in kinds:
        diamond(cv, 11, 4, 3, YELLOW)
    else:
        diamond(cv, 11, 4, 3, LGREY)
    if "r" in kinds:
        rounded(cv, 1, 9, 7, 15, RED, r=0)
    else:
        rounded(cv, 1, 9, 7, 15, LGREY, r=0)
    line(cv, 9, 12, 15, 12, BLACK)
    return cv


def note(state=None):
    cv = Canvas()
    polygon(cv, [(1, 1), (15, 1), (15, 10), (7, 10), (3, 14), (4, 10), (1, 10)], YELLOW)
    for y in (4, 7):
        line(cv, 4, y, 12, y, shade(YELLOW, -0.55))
    if state == "hide":
        for x in range(1, 16):
            for y in range(16):
                c = cv.get(x, y)
                if c:
                    g = (c[0] + c[1] + c[2]) // 3
                    cv.px[y][x] = (g, g, g, 255)
    elif state == "remove":
        cv.clear_rect(8, 8, 15, 15)
        cross(cv, 9, 9, 6, RED)
    return cv


def swatch():
    cv = Canvas()
    rounded(cv, 1, 1, 14, 14, BLACK, r=2)
    rect(cv, 2, 2, 7, 7, RED)
    rect(cv, 8, 2, 13, 7, YELLOW)
    rect(cv, 2, 8, 7, 13, LGREEN)
    rect(cv, 8, 8, 13, 13, BLUE)
    return cv


def comment(on=True):
    cv = Canvas()
    text(cv, "/", 0, 1, GREEN if on else GREY)
    text(cv, "/", 4, 1, GREEN if on else GREY)
    for y in (3, 6):
        line(cv, 10, y, 15, y, GREY)
    line(cv, 1, 10, 15, 10, BLACK)
    line(cv, 1, 13, 11, 13, BLACK)
    if not on:
        line(cv, 0, 8, 9, 0, RED)
    return cv


def line_numbers():
    cv = Canvas()
    rect(cv, 0, 0, 6, 15, LGREY)
    text(cv, "1", 1, 0, BLACK, SMALL)
    text(cv, "2", 1, 5, BLACK, SMALL)
    text(cv, "3", 1, 10, BLACK, SMALL)
    for y in (2, 7, 12):
        line(cv, 8, y, 15 if y != 7 else 12, y, BLUE)
    return cv


def bug(extra=None):
    cv = Canvas()
    for y in (5, 8, 11):
        line(cv, 1, y - 1, 4, y, BLACK)
        line(cv, 11, y, 14, y - 1, BLACK)
    line(cv, 5, 0, 6, 2, BLACK)
    line(cv, 10, 0, 9, 2, BLACK)
    circle(cv, 7.5, 3.5, 2, BLACK)
    shape_fill(cv, lambda x, y: ((x - 7.5) / 4.6) ** 2 + ((y - 9) / 5.6) ** 2 <= 1, RED)
    line(cv, 7, 5, 7, 14, shade(RED, -0.5))
    line(cv, 8, 5, 8, 14, shade(RED, -0.5))
    if extra == "run":
        cv.clear_rect(9, 8, 15, 15)
        play(cv, 10, 8, 7, LGREEN)
    elif extra == "build":
        cv.clear_rect(7, 7, 15, 15)
        cv.blit(tango("categories/applications-development", 9), 7, 7)
    return cv


def step_glyph(kind):
    cv = Canvas()
    for y in (3, 8, 13):
        line(cv, 8, y, 15, y, GREY)
    if kind == "step":  # into the call
        line(cv, 3, 0, 3, 6, BLUE)
        arrow(cv, "right", 1, 6, BLUE, 5)
    elif kind == "over":
        line(cv, 2, 12, 2, 4, BLUE)
        line(cv, 2, 3, 5, 1, BLUE)
        line(cv, 5, 1, 9, 1, BLUE)
        arrow(cv, "down", 8, 2, BLUE, 5)
        cv.clear_rect(8, 8, 15, 8)
    elif kind == "return":
        line(cv, 3, 14, 3, 5, BLUE)
        arrow(cv, "up", 1, 0, BLUE, 5)
    elif kind == "until":
        line(cv, 3, 1, 3, 9, BLUE)
        arrow(cv, "down", 1, 7, BLUE, 5)
        line(cv, 8, 13, 15, 13, RED)
        line(cv, 8, 14, 15, 14, RED)
    return cv


def frames(root=False):
    cv = Canvas()
    if root:
        cv.blit(tango("emblems/emblem-system"))
        return cv
    for i, c in enumerate((LGREY, shade(BLUE, 0.5), BLUE)):
        rounded(cv, 1 + i * 2, 1 + i * 4, 14 - (2 - i) * 0, 5 + i * 4, c, r=1)
    return cv


def delta():
    cv = Canvas()
    polygon(cv, [(8, 1), (15.5, 14.5), (0.5, 14.5)], ORANGE)
    rect(cv, 7, 5, 8, 10, WHITE)
    rect(cv, 7, 12, 8, 13, WHITE)
    return cv


def compose(*layers):
    cv = Canvas()
    for layer in layers:
        cv.blit(layer)
    return cv


def corner(base, top, x0, y0, clear=True):
    cv = Canvas()
    cv.blit(base)
    if clear:
        for y in range(N):
            for x in range(N):
                if top.get(x, y) is not None:
                    # clear a one-pixel ring around the overlay so it stands out
                    for dx in (-1, 0, 1):
                        for dy in (-1, 0, 1):
                            if x + dx >= x0 and y + dy >= y0:
                                xx, yy = x + dx, y + dy
                                if 0 <= xx < N and 0 <= yy < N:
                                    cv.px[yy][xx] = None
    cv.blit(top)
    return cv


def small_arrow(direction, c=LGREEN, at=(9, 9)):
    return arrow(Canvas(), direction, at[0], at[1], c, 5)


def small_play(at=(9, 8)):
    return play(Canvas(), at[0], at[1], 7, LGREEN)


# ----------------------------------------------------------------------------
# the set


def icon_set():
    T = tango
    s = {}
    # generic actions converted from Tango
    for name, src in {
        "txt": "mimetypes/text-x-generic",
        "saveas": "actions/document-save-as",
        "goto": "actions/go-jump",
        "search": "actions/edit-find",
        "message": "apps/internet-group-chat",
        "help": "apps/help-browser",
        "tools": "categories/applications-system",
        "toolitem": "emblems/emblem-system",
        "properties": "actions/document-properties",
        "preference": "categories/preferences-system",
        "information": "status/dialog-information",
        "fullscreen": "actions/view-fullscreen",
        "folder": "places/folder",
        "folder_open": "status/folder-open",
        "selectall": "actions/edit-select-all",
        "newfile": "actions/document-new",
        "openfile": "actions/document-open",
        "save": "actions/document-save",
        "undo": "actions/edit-undo",
        "redo": "actions/edit-redo",
        "clear": "actions/edit-clear",
        "cut": "actions/edit-cut",
        "copy": "actions/edit-copy",
        "paste": "actions/edit-paste",
        "build": "categories/applications-development",
        "console": "apps/utilities-terminal",
        "gui": "apps/preferences-system-windows",
        "refresh": "actions/view-refresh",
        "down": "actions/go-down",
        "up": "actions/go-up",
        "remove": "actions/edit-delete",
        "write": "apps/accessories-text-editor",
        "custom_option": "categories/preferences-desktop",
    }.items():
        s[name] = T(src)

    # composed from Tango pieces and drawn marks
    s["openprj"] = corner(T("actions/document-open"), folder_badge(), 8, 8)
    s["savetabs"] = corner(T("actions/document-save"), mini_tabs(), 7, 9)
    s["saveall"] = compose(T("actions/document-save", 12, (0, 0)), T("actions/document-save", 12, (4, 4)))
    s["findnext"] = corner(T("actions/edit-find"), small_arrow("right", BLUE, (8, 8)), 8, 8)
    s["findprev"] = corner(T("actions/edit-find"), small_arrow("left", BLUE, (8, 8)), 8, 8)
    s["findfiles"] = compose(T("places/folder", 13, (0, 0)), T("actions/edit-find", 11, (5, 5)))
    s["compile"] = compose(lines_doc(), T("emblems/emblem-system", 10, (6, 6)))
    s["buildrun"] = corner(T("categories/applications-development"), small_play(), 9, 8)
    s["rebuild"] = corner(T("categories/applications-development"), T("actions/view-refresh", 9, (7, 7)), 7, 7)
    s["fbedit"] = corner(T("places/folder"), small_arrow("down", LGREEN, (9, 8)), 9, 8)
    s["prjexplorer"] = compose(T("places/folder", 10, (0, 0)), tree_lines(), T("mimetypes/text-x-generic", 9, (7, 7)))
    s["goto_member"] = corner(roundel("F", GREEN), small_arrow("right", BLUE, (8, 8)), 8, 8)
    s["shift_l_edit"] = corner(lines_doc(), small_arrow("right", BLUE, (8, 8)), 8, 8)

    # drawn
    s["run"] = play(Canvas(), 3, 1, 14, LGREEN)
    s["quickrun"] = play(play(Canvas(), 0, 2, 12, LGREEN), 7, 2, 12, LGREEN)
    s["d"] = doc_text("D", RED)
    s["bi"] = doc_text("DI", BLUE)
    s["colormark"] = swatch()
    s["outline"] = tree_list()
    s["type"] = badge("T", PURPLE)
    s["comment"] = comment(True)
    s["uncomment"] = comment(False)
    s["collapse"] = fold_box("-")
    s["collapse1"] = fold_box("+")
    s["collapse2"] = fold_box("-", 2)
    s["importall"] = corner(badge("i", LBROWN), small_arrow("down", LGREEN, (9, 8)), 9, 8)
    s["manual"] = book()
    s["casesensitive"] = words("Aa")
    s["close"] = cross(Canvas(), 3, 3, 10, RED)
    s["32"] = chip("32", DBLUE)
    s["64"] = chip("64", GREEN)
    s["show_pr"] = show_prot("pr")
    s["show_p"] = show_prot("p")
    s["show_r"] = show_prot("r")
    s["show_nopr"] = show_prot("")
    s["wholeword"] = words("ab", "bracket")
    s["notwholeword"] = words("ab", "dotted")
    s["show_linenum"] = line_numbers()
    s["removeothers"] = tabs([1, 2])
    s["removeright"] = tabs([2])
    s["removeall"] = tabs([0, 1, 2])
    s["annotate"] = note()
    s["annotatehide"] = note("hide")
    s["annotate_removeall"] = note("remove")
    s["door"] = door(False)
    s["door_open"] = door(True)
    s["prjfolder"] = folder_d(False)
    s["prjfolderopen"] = folder_d(True)
    s["mark_toggle"] = bookmark("toggle")
    s["mark_next"] = bookmark("next")
    s["mark_prev"] = bookmark("prev")
    s["mark_clear"] = bookmark("clear")
    s["bookmark"] = bookmark()

    dbg = {
        "left": T("actions/go-previous"),
        "right": T("actions/go-next"),
        "until": step_glyph("until"),
        "step": step_glyph("step"),
        "over": step_glyph("over"),
        "return": step_glyph("return"),
        "bt0": frames(True),
        "bt1": frames(False),
        "stop": stop_square(),
        "resume": resume(),
        "add": T("actions/list-add"),
        "clear": T("places/user-trash"),
        "at": roundel("@", BLUE),
        "star": star(),
        "change": delta(),
        "debug": bug(),
        "debug_run": bug("run"),
        "debug_build": bug("build"),
    }

    out = {}
    for prot in ("private", "protected", None):
        suf = "_" + prot if prot else ""
        out["fun" + (suf or "_public")] = roundel("F", GREEN, prot)
        out["sub" + (suf or "_public")] = roundel("S", TEAL, prot)
        out["funptr" + (suf or "_public")] = roundel("*", GOLD, prot)
        out["variable" + suf] = gem(BLUE, prot)
        out["variable_array" + suf] = gem(BLUE, prot, array=True)
        out["variable_array" + suf + "_D"] = gem(BLUE, prot, array=True)
        out["class" + suf] = badge("C", ORANGE, prot)
        out["struct" + suf] = badge("S", BLUE, prot)
        out["union" + suf] = badge("U", TEAL, prot)
        out["enum" + suf] = badge("E", GOLD, prot)
    out["interface"] = badge("I", PURPLE)
    out["template"] = badge("T", GREEN)
    out["alias"] = badge("A", GREY)
    out["namespace"] = badge("N", GREY)
    out["module"] = badge("M", BROWN)
    out["import"] = badge("i", LBROWN)
    out["import_private"] = badge("i", LBROWN, "private")
    out["scope"] = badge("{", GREY)
    out["anonymous"] = badge("?", GREY)
    out["debug"] = badge("D", RED)
    out["debug_spec"] = badge("D", RED, hollow=True)
    out["version"] = badge("V", DBLUE)
    out["version_spec"] = badge("V", DBLUE, hollow=True)
    out["ctor"] = roundel("+", GREEN)
    out["dtor"] = roundel("~", GREEN)
    out["operator"] = roundel("O", GREEN)
    out["property"] = roundel("P", PURPLE)
    out["property_var"] = gem(PURPLE, letter="P")
    out["enum_member"] = gem(GOLD, small=True)
    out["parameter"] = gem(shade(BLUE, 0.45), small=True)
    out["normal"] = circle_only(GREY)
    out["define_var"] = gem(RED, small=True)
    out["define_fun"] = roundel("#", RED)
    return s, dbg, out


def stop_square():
    cv = Canvas()
    rounded(cv, 2, 2, 13, 13, RED, r=2)
    return cv


def star():
    import math

    pts = []
    for i in range(10):
        r = 7.5 if i % 2 == 0 else 3.2
        a = -math.pi / 2 + i * math.pi / 5
        pts.append((8 + r * math.cos(a), 8.5 + r * math.sin(a)))
    cv = Canvas()
    polygon(cv, pts, YELLOW)
    return cv


def circle_only(c):
    cv = Canvas()
    circle(cv, 7.5, 7.5, 3.5, c)
    return cv


def resume():
    cv = Canvas()
    rect(cv, 2, 3, 4, 12, BLUE)
    line(cv, 2, 3, 2, 12, shade(BLUE, -0.45))
    play(cv, 6, 2, 12, LGREEN)
    return cv


def folder_badge():
    cv = Canvas()
    rounded(cv, 8, 8, 15, 15, RED, r=1)
    text(cv, "D", 10, 9, WHITE, SMALL)
    return cv


def mini_tabs():
    cv = Canvas()
    rounded(cv, 7, 10, 11, 15, WHITE, r=1)
    rounded(cv, 11, 10, 15, 15, LGREY, r=1)
    return cv


def tree_lines():
    cv = Canvas()
    line(cv, 3, 10, 3, 11, GREY)
    line(cv, 3, 11, 6, 11, GREY)
    return cv


# ----------------------------------------------------------------------------
# quantising and writing


def quantise(colours, limit):
    """Median cut: maps each colour to one of at most `limit` colours."""
    uniq = sorted(set(colours))
    if len(uniq) <= limit:
        return {c: c for c in uniq}
    boxes = [uniq]
    while len(boxes) < limit:
        boxes.sort(key=lambda b: max(max(c[i] for c in b) - min(c[i] for c in b) for i in range(3)) if len(b) > 1 else -1)
        box = boxes.pop()
        if len(box) < 2:
            boxes.append(box)
            break
        ch = max(range(3), key=lambda i: max(c[i] for c in box) - min(c[i] for c in box))
        box.sort(key=lambda c: c[ch])
        m = len(box) // 2
        boxes += [box[:m], box[m:]]
    mapping = {}
    for box in boxes:
        avg = tuple(sum(c[i] for c in box) // len(box) for i in range(3))
        for c in box:
            mapping[c] = avg
    return mapping


def to_xpm(cv, name):
    pixels = []
    for y in range(N):
        row = []
        for x in range(N):
            c = cv.get(x, y)
            row.append(None if c is None or c[3] < 110 else (c[0], c[1], c[2]))
        pixels.append(row)
    opaque = [c for row in pixels for c in row if c is not None]
    mapping = quantise(opaque, MAX_COLOURS)
    palette = []
    for row in pixels:
        for c in row:
            v = None if c is None else mapping[c]
            if v not in palette:
                palette.append(v)
    palette.sort(key=lambda v: (v is not None, v or (0, 0, 0)))
    chars = {v: CHARS[i] for i, v in enumerate(palette)}
    ident = "".join(ch if ch.isalnum() else "_" for ch in name)
    out = ["/* XPM */", "static const char *%s_xpm[] = {" % ident, '"%d %d %d 1",' % (N, N, len(palette))]
    for v in palette:
        out.append('"%s c %s",' % (chars[v], "None" if v is None else "#%02x%02x%02x" % v))
    rows = ['"%s"' % "".join(chars[None if c is None else mapping[c]] for c in row) for row in pixels]
    out += [r + "," for r in rows[:-1]] + [rows[-1] + "};"]
    return "\n".join(out) + "\n"


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "icons", "xpm")
    main_set, debug_set, outline_set = icon_set()
    count = 0
    for sub, images in (("", main_set), ("debug", debug_set), ("outline", outline_set)):
        folder = os.path.join(root, sub)
        os.makedirs(folder, exist_ok=True)
        for name, cv in sorted(images.items()):
            with open(os.path.join(folder, name + ".xpm"), "w", encoding="ascii") as f:
                f.write(to_xpm(cv, name))
            count += 1
    print("%d icons written under %s" % (count, os.path.normpath(root)))


if __name__ == "__main__":
    main()
