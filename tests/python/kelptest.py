"""Shared pieces of the kelp module tests: the six vector classes and a way
to run code that could crash the interpreter in a child process."""

import os
import subprocess
import sys
import textwrap
import unittest

import kelp
import _kelp

# Python class, element kind, size, the type as SWIG spells it in messages.
VECTOR_CLASSES = [
    ("Vector4f", "float", 4, "kelp::Vector< float,4 >"),
    ("Vector3f", "float", 3, "kelp::Vector< float,3 >"),
    ("Vector2f", "float", 2, "kelp::Vector< float,2 >"),
    ("Vector3d", "double", 3, "kelp::Vector< double,3 >"),
    ("Vector2d", "double", 2, "kelp::Vector< double,2 >"),
    ("Vector3i", "int", 3, "kelp::Vector< int,3 >"),
]

COMPONENT_NAMES = "xyzwrgba"

FLOAT_MAX = 3.4028234663852886e38


VECTOR_FUNCTIONS = [
    "new_{0}", "{0}___truediv__", "{0}___itruediv__", "{0}___mul__", "{0}___imul__",
    "{0}___add__", "{0}___iadd__", "{0}___sub__", "{0}___isub__", "{0}_normal", "{0}_dot",
    "{0}_length", "{0}_x", "{0}_y", "{0}_z", "{0}_w", "{0}_r", "{0}_g", "{0}_b", "{0}_a",
    "{0}___getitem__", "{0}___setitem__", "{0}___len__", "delete_{0}", "{0}_swigregister",
]


def _group(name, *members, new=True, delete=True):
    names = (["new_" + name] if new else []) + ["%s_%s" % (name, m) for m in members]
    return names + (["delete_" + name] if delete else []) + [name + "_swigregister"]


# What Python 3 or SWIG 4.1 add beside the groups: the truth value and the
# iterator protocol under their Python 3 names.
PYTHON3_NAMES = {"SFNodeVector___bool__", "SwigPyIterator___next__"}

KELP_GROUPS = {
    "Quaternion": _group("Quaternion", "apply", "Angle", "Axis", "rotate", "conjugate", "__mul__"),
    "Transform": _group("Transform", "apply", "Scale", "setScale", "setRotation", "getRotation",
                        "setTranslation", "getTranslation"),
    "View": _group("View", "apply", "setTransform", "getTransform"),
    "Viewport": _group("Viewport", "apply", *["%s_%s" % (field, way)
                                               for field in ("x", "y", "width", "height")
                                               for way in ("set", "get")]),
    "Position": _group("Position"),
    "SwigPyIterator": _group("SwigPyIterator", "value", "incr", "decr", "distance", "equal", "copy",
                             "next", "previous", "advance", "__eq__", "__ne__", "__iadd__",
                             "__isub__", "__add__", "__sub__", new=False),
    "SFImage": _group("SFImage", *["%s_%s" % (field, way)
                                   for field in ("width", "height", "components", "pixels")
                                   for way in ("set", "get")]),
    "SFNodeVector": _group("SFNodeVector", "iterator", "__nonzero__", "__len__", "pop",
                           "__getslice__", "__setslice__", "__delslice__", "__delitem__",
                           "__getitem__", "__setitem__", "append", "empty", "size", "swap",
                           "begin", "end", "rbegin", "rend", "clear", "get_allocator", "pop_back",
                           "erase", "push_back", "front", "back", "assign", "resize", "insert",
                           "reserve", "capacity"),
    "X3DAttributeContainer": _group("X3DAttributeContainer", "Load", new=False),
    "X3DNode": _group("X3DNode", "newNode", "Load", "Draw", "preDraw", "postDraw", "getTypeName",
                      "getGroupingNode"),
    "X3DBoundedObject": _group("X3DBoundedObject", "Load"),
    "X3DChildNode": _group("X3DChildNode"),
    "X3DGroupingNode": _group("X3DGroupingNode", "Load", "Draw", "getChildren"),
    "X3D": _group("X3D", "Draw", "Load", "getNode", "registerNode", "getShowNormals", "getFilename",
                  "getRootNodes"),
    "Widgets": _group("Widgets", "Draw", "startRotationAt", "moveRotationAt", "endRotationAt",
                      "setTransform", "OnIdle"),
    "Screen": _group("Screen", "SetViewport", "applyView", "applyTransform", "setTransform",
                     "getTransform", "clear", "setWidgets", "getWidgets"),
    "SceneManager": _group("SceneManager", "InitGL", "AddDrawable", "DrawScreen"),
    "AudioDevice": _group("AudioDevice", "GetDeviceCount", "PrintInfo"),
    "Filename": _group("Filename", "init", "getExt", "getPath", "getFullFilename",
                       "getFilenameFromPath", "getFilename", "getVolume", "size", "isEmpty"),
    "SignalGenerator": _group("SignalGenerator", "GetFrequency", "SetFrequency", "GetAmplitude",
                              "SetAmplitude", "GetSamplingFrequency", "SetSamplingFrequency",
                              "GetTimeLength", "SetTimeLength", "FillBuffer"),
    "AudioSignalGenerator": _group("AudioSignalGenerator", "Start"),
    "AudioSpectrum": _group("AudioSpectrum", "Draw", "Start", "SetBins", "SetScale", "GetBinCount",
                            "GetRMS"),
}


def kelp_functions():
    """The flat functions of _kelp by group."""
    groups = {name: [f.format(name) for f in VECTOR_FUNCTIONS] for name, *_ in VECTOR_CLASSES}
    groups.update(KELP_GROUPS)
    return groups


# The older module: its own four, and what it lacks of _kelp.
LIBKELP_OWN = {"View_getFov", "Screen_apply", "Screen_init", "Widgets_getTransform"}
LIBKELP_LACKS_GROUPS = ["SwigPyIterator", "SFImage", "SFNodeVector", "X3DAttributeContainer",
                        "X3DNode", "X3DBoundedObject", "X3DChildNode", "X3DGroupingNode",
                        "SceneManager", "AudioDevice", "SignalGenerator", "AudioSignalGenerator",
                        "AudioSpectrum"]
LIBKELP_LACKS_SINGLE = ["View_getTransform", "X3D_getRootNodes", "Screen_applyView",
                        "Screen_applyTransform", "Screen_setTransform", "Screen_getTransform",
                        "Screen_setWidgets", "Screen_getWidgets"]


def libkelp_lacks():
    groups = kelp_functions()
    return {n for g in LIBKELP_LACKS_GROUPS for n in groups[g]} | set(LIBKELP_LACKS_SINGLE)


def listed_prototypes(error):
    """The forms an overload failure lists, in its order."""
    lines = str(error).splitlines()
    start = lines.index("  Possible C/C++ prototypes are:") + 1
    return [line.strip() for line in lines[start:]]


def make_vector(name, values):
    vector = getattr(kelp, name)()
    for i, value in enumerate(values):
        vector[i] = value
    return vector


def run_isolated(test, code, **variables):
    """Runs code in a fresh interpreter that imports kelp the way a user
    would; a crash there fails the test instead of ending the run. Returns
    the child's standard output."""
    env = dict(os.environ)
    env.update(variables)
    if "ASAN_OPTIONS" in env:
        # Freed memory waits in quarantine under AddressSanitizer, which
        # would read as growth to the tests that measure the process.
        env["ASAN_OPTIONS"] += ":quarantine_size_mb=0:thread_local_quarantine_size_kb=0"
    child = subprocess.run(
        [sys.executable, "-c", "import kelp, _kelp\n" + textwrap.dedent(code)],
        env=env, capture_output=True, text=True, timeout=60)
    test.assertEqual(child.returncode, 0,
                     "child process failed (%d):\n%s%s" % (child.returncode, child.stdout,
                                                           child.stderr))
    test.assertNotIn("memory leak", child.stdout + child.stderr)
    return child.stdout


def main():
    unittest.main(verbosity=2)


class OffscreenGL:
    """A GLX pbuffer context on the test's X display (Xvfb under ctest),
    made current, with glReadPixels for reading the drawing back. ok is
    False, with why, when there is no display or no GLX."""

    def __init__(self, width, height):
        import ctypes
        import ctypes.util
        self.width, self.height = width, height
        self.ok, self.why = False, ""
        x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        gl = ctypes.CDLL(ctypes.util.find_library("GL") or "libGL.so.1")
        self._gl = gl
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XDefaultScreen.argtypes = [ctypes.c_void_p]
        display = x11.XOpenDisplay(None)
        if not display:
            self.why = "no X display"
            return
        gl.glXChooseFBConfig.restype = ctypes.POINTER(ctypes.c_void_p)
        gl.glXChooseFBConfig.argtypes = [ctypes.c_void_p, ctypes.c_int,
                                         ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int)]
        GLX_DRAWABLE_TYPE, GLX_PBUFFER_BIT, GLX_RENDER_TYPE, GLX_RGBA_BIT = 0x8010, 4, 0x8011, 1
        GLX_RED_SIZE, GLX_GREEN_SIZE, GLX_BLUE_SIZE, GLX_DEPTH_SIZE = 8, 9, 10, 12
        attributes = [GLX_DRAWABLE_TYPE, GLX_PBUFFER_BIT, GLX_RENDER_TYPE, GLX_RGBA_BIT,
                      GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8, GLX_DEPTH_SIZE, 16, 0]
        count = ctypes.c_int(0)
        configs = gl.glXChooseFBConfig(display, x11.XDefaultScreen(display),
                                       (ctypes.c_int * len(attributes))(*attributes),
                                       ctypes.byref(count))
        if not configs or count.value < 1:
            self.why = "no GLX frame-buffer configuration"
            return
        config = configs[0]
        gl.glXCreatePbuffer.restype = ctypes.c_ulong
        gl.glXCreatePbuffer.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.POINTER(ctypes.c_int)]
        GLX_PBUFFER_WIDTH, GLX_PBUFFER_HEIGHT = 0x8041, 0x8040
        size = [GLX_PBUFFER_WIDTH, width, GLX_PBUFFER_HEIGHT, height, 0]
        pbuffer = gl.glXCreatePbuffer(display, config, (ctypes.c_int * len(size))(*size))
        gl.glXCreateNewContext.restype = ctypes.c_void_p
        gl.glXCreateNewContext.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_int,
                                           ctypes.c_void_p, ctypes.c_int]
        GLX_RGBA_TYPE = 0x8014
        context = gl.glXCreateNewContext(display, config, GLX_RGBA_TYPE, None, 1)
        gl.glXMakeContextCurrent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong,
                                             ctypes.c_void_p]
        if not pbuffer or not context or not gl.glXMakeContextCurrent(display, pbuffer, pbuffer,
                                                                      context):
            self.why = "no GLX pbuffer context"
            return
        self.ok = True

    def pixels(self):
        """The drawing as rows of (r, g, b) from the bottom up."""
        import ctypes
        buffer = (ctypes.c_ubyte * (self.width * self.height * 4))()
        self._gl.glFinish()
        GL_RGBA, GL_UNSIGNED_BYTE = 0x1908, 0x1401
        self._gl.glReadPixels(0, 0, self.width, self.height, GL_RGBA, GL_UNSIGNED_BYTE, buffer)
        data = bytes(buffer)
        return [[tuple(data[(y * self.width + x) * 4:(y * self.width + x) * 4 + 3])
                 for x in range(self.width)] for y in range(self.height)]


BOX_SCENE = """<?xml version="1.0"?>
<X3D profile="Interchange" version="3.3"><Scene>
<Group DEF="group"><Shape DEF="box"><Appearance><Material diffuseColor="1 0 0" emissiveColor="1 0 0"/></Appearance>
<Box size="2 2 2"/></Shape><Transform DEF="moved" translation="0 0 -5"/></Group>
<Viewpoint DEF="eye" position="0 0 10"/>
</Scene></X3D>
"""
