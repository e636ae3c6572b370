#!/usr/bin/python3
"""Prints the colours (#rrggbb) of pixels of an X window as the X server
shows them: xpixel.py WINDOW-ID X Y [X Y ...]. End-to-end tests read a
widget's picture with it where GL cannot read back what a swap showed.
A window that another client's window covers in part (test runs sharing
one X server) is raised and reads as "none", as a window off the screen.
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
    # Xlib's XWindowAttributes, as far as the map state.
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int),
                ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("border_width", ctypes.c_int), ("depth", ctypes.c_int),
                ("visual", ctypes.c_void_p), ("root", ctypes.c_ulong),
                ("c_class", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int),
                ("backing_planes", ctypes.c_ulong), ("backing_pixel", ctypes.c_ulong),
                ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong),
                ("map_installed", ctypes.c_int), ("map_state", ctypes.c_int),
                ("rest", ctypes.c_char * 256)]


x11.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong,
                                     ctypes.POINTER(WindowAttributes)]
x11.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                           ctypes.POINTER(ctypes.c_ulong),
                           ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                           ctypes.POINTER(ctypes.c_uint)]
x11.XTranslateCoordinates.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong,
                                      ctypes.c_int, ctypes.c_int,
                                      ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int),
                                      ctypes.POINTER(ctypes.c_ulong)]
x11.XRaiseWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
x11.XFree.argtypes = [ctypes.c_void_p]

# The bits of a window's id that name its client (Xvfb's 256 clients).
CLIENT_BITS = ~0x1FFFFF
IS_VIEWABLE = 2


def children(display, window):
    """The window's parent and its children, lowest in the stack first."""
    root, parent = ctypes.c_ulong(), ctypes.c_ulong()
    kids = ctypes.POINTER(ctypes.c_ulong)()
    count = ctypes.c_uint()
    if not x11.XQueryTree(display, window, ctypes.byref(root), ctypes.byref(parent),
                          ctypes.byref(kids), ctypes.byref(count)):
        return root.value, 0, []
    found = [kids[i] for i in range(count.value)]
    if kids:
        x11.XFree(kids)
    return root.value, parent.value, found


def covered(display, window):
    """Whether another client's window lies over part of this one, as on
    an X server that several test runs share: what it shows there is the
    other's. Its top-level window is raised, so that a later look, once
    the program has drawn the part uncovered, finds it whole."""
    root, parent, _ = children(display, window)
    top = window
    while parent and parent != root:
        top = parent
        _, parent, _ = children(display, top)
    attributes = WindowAttributes()
    x11.XGetWindowAttributes(display, window, ctypes.byref(attributes))
    left, upper, dummy = ctypes.c_int(), ctypes.c_int(), ctypes.c_ulong()
    x11.XTranslateCoordinates(display, window, root, 0, 0, ctypes.byref(left),
                              ctypes.byref(upper), ctypes.byref(dummy))
    x0, y0 = left.value, upper.value
    x1, y1 = x0 + attributes.width, y0 + attributes.height
    _, _, stack = children(display, root)
    above = stack[stack.index(top) + 1:] if top in stack else []
    for other in above:
        if (other & CLIENT_BITS) == (top & CLIENT_BITS):
            continue
        seen = WindowAttributes()
        if not x11.XGetWindowAttributes(display, other, ctypes.byref(seen)):
            continue
        if seen.map_state != IS_VIEWABLE:
            continue
        width = seen.width + 2 * seen.border_width
        height = seen.height + 2 * seen.border_width
        if seen.x < x1 and x0 < seen.x + width and seen.y < y1 and y0 < seen.y + height:
            x11.XRaiseWindow(display, top)
            x11.XSync(display, 0)
            return True
    return False

Z_PIXMAP = 2
ALL_PLANES = 0xFFFFFFFF


def main():
    display = x11.XOpenDisplay(None)
    if not display:
        print("no display")
        return 1
    window = int(sys.argv[1], 0)
    words = sys.argv[2:]
    hidden = covered(display, window)
    if words[:1] == ["-every"]:
        if hidden:
            print("covered")
            return 1
        return print_every(display, window, int(words[1]))
    if hidden:
        print(" ".join("none" for _ in words[0::2]))
        return 0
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
