#!/usr/bin/python3
"""Prints the colours (#rrggbb) of pixels of an X window as the X server
shows them: xpixel.py WINDOW-ID X Y [X Y ...]. End-to-end tests read a
widget's picture with it where GL cannot read back what a swap showed.
xpixel.py WINDOW-ID -every STEP prints the whole window, every STEP-th
pixel of every STEP-th row, as a Tcl list of rows of such words."""
import ctypes
import sys

x11 = ctypes.CDLL("libX11.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XGetImage.restype = ctypes.c_void_p
x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                          ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
x11.XGetPixel.restype = ctypes.c_ulong
x11.XGetPixel.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
x11.XDestroyImage = None  # a macro in Xlib; the process ends right after
x11.XCloseDisplay.argtypes = [ctypes.c_void_p]


class WindowAttributes(ctypes.Structure):
    # The leading fields of Xlib's XWindowAttributes, up to the size.
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int),
                ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("rest", ctypes.c_char * 256)]


x11.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong,
                                     ctypes.POINTER(WindowAttributes)]

Z_PIXMAP = 2
ALL_PLANES = 0xFFFFFFFF


def main():
    display = x11.XOpenDisplay(None)
    if not display:
        print("no display")
        return 1
    window = int(sys.argv[1], 0)
    words = sys.argv[2:]
    if words[:1] == ["-every"]:
        return print_every(display, window, int(words[1]))
    colours = []
    for x, y in zip(words[0::2], words[1::2]):
        image = x11.XGetImage(display, window, int(x), int(y), 1, 1, ALL_PLANES, Z_PIXMAP)
        if not image:
            colours.append("none")
            continue
        pixel = x11.XGetPixel(image, 0, 0)
        colours.append("#%06x" % (pixel & 0xFFFFFF))
    print(" ".join(colours))
    x11.XCloseDisplay(display)
    return 0


def print_every(display, window, step):
    # One request for the whole window; a window not wholly on the screen
    # cannot be read this way.
    attributes = WindowAttributes()
    x11.XGetWindowAttributes(display, window, ctypes.byref(attributes))
    width, height = attributes.width, attributes.height
    image = x11.XGetImage(display, window, 0, 0, width, height, ALL_PLANES, Z_PIXMAP)
    if not image:
        print("no picture")
        return 1
    rows = []
    for y in range(0, height, step):
        row = ["#%06x" % (x11.XGetPixel(image, x, y) & 0xFFFFFF) for x in range(0, width, step)]
        rows.append("{" + " ".join(row) + "}")
    print(" ".join(rows))
    x11.XCloseDisplay(display)
    return 0


if __name__ == "__main__":
    sys.exit(main())
