// Drives the Python module's flat functions with call sequences that the
// input decides, in an interpreter embedded here with _kelp linked in (the
// shadow module kelp.py is found through PYKELP_PATH, or the build folder
// this harness was configured with).
//
// Each input is read as a sequence of steps; each step takes one byte for
// the function (of every callable in _kelp but the class registration
// helpers, which would rewire the module's classes; a count byte 0xFD
// means the function 256 further on, its count in the byte after), one
// for the argument count (0 to 4) and one per argument, an index into a
// pool that holds ints, floats past single range, inf, NaN, None, text (a
// file name with a zero byte in it among them), an object of each wrapped
// class (vectors, rotations, views, screens, widgets, scene managers,
// scenes and nodes, file names, image records, node lists and their
// iterators, audio devices, float buffers), borrowed results, deleted
// objects and bare pointer objects. Results join the pool; some steps drop
// a pool entry or collect garbage, so owners die while what they lent
// lives on. Counts given to iterator steps are capped. Any Python
// exception is an answer; a crash, a sanitizer report or a SystemError (a
// wrapper that returned a result and an exception at once) is a finding.

#include "PythonModuleFuzz.h"

extern "C" PyObject* PyInit__kelp(void);

namespace {

const char* const driver = R"PY(
import array, gc, math, os, tempfile
import _kelp, kelp

FUNCTIONS = sorted(n for n in dir(_kelp)
                   if not n.startswith("__") and callable(getattr(_kelp, n))
                   and not n.endswith(("_swigregister", "_swiginit")))
FUNCTIONS = [getattr(_kelp, n) for n in FUNCTIONS]

# An iterator steps one element at a time: 2**31 steps take seconds under
# the sanitizers. The counts its functions are given are cut to STEPS, sign
# kept, so that an input goes on to further calls; counts beyond 64 bits
# still reach the conversions' overflow checks.
STEPS = 1 << 12

def capped(function):
    def call(*args):
        return function(*[max(-STEPS, min(STEPS, a)) if type(a) is int and abs(a) < 2 ** 64 else a
                          for a in args])
    return call

FUNCTIONS = [capped(f) if f.__name__.startswith("SwigPyIterator_") else f for f in FUNCTIONS]

FOLDER = tempfile.mkdtemp(prefix="pykelp_fuzz")
with open(os.path.join(FOLDER, "box.x3d"), "w") as out:
    out.write('<X3D><Scene><Group DEF="g"><Shape DEF="s"><Box/></Shape></Group></Scene></X3D>')

def pool():
    t = kelp.Transform()
    view = kelp.View()
    view.setTransform(kelp.Transform())
    deleted = [kelp.Vector3f(1.0), kelp.Quaternion(), kelp.Transform(), kelp.Viewport(2, 3),
               kelp.SFNodeVector(2), kelp.X3DNode(), kelp.Filename("a")]
    _kelp.delete_Vector3f(deleted[0])
    _kelp.delete_Quaternion(deleted[1])
    _kelp.delete_Transform(deleted[2])
    _kelp.delete_Viewport(deleted[3])
    _kelp.delete_SFNodeVector(deleted[4])
    _kelp.delete_X3DNode(deleted[5])
    _kelp.delete_Filename(deleted[6])
    vp = kelp.Viewport(640, 480)
    scene = kelp.X3D()
    scene.Load(kelp.Filename(FOLDER, "box.x3d"))
    node, group = kelp.X3DNode(), kelp.X3DGroupingNode()
    nodes = kelp.SFNodeVector([node, group, None])
    screen, widgets = kelp.Screen(), kelp.Widgets()
    screen.setWidgets(widgets)
    screen.setTransform(t)
    manager = kelp.SceneManager()
    manager.AddDrawable(scene)
    image = kelp.SFImage()
    return [0, 1, -1, 3, 2 ** 31, -2 ** 31 - 1, 2 ** 32, 2 ** 64, 0.5, -2.5, 1e39, -1e39,
            math.inf, -math.inf, math.nan, 3.4028234663852886e38, True, None, "x", b"\x00",
            "Box", "Group", FOLDER, "box.x3d",
            kelp.Vector4f(1.5), kelp.Vector3f(2.0), kelp.Vector2f(-1.0), kelp.Vector3d(1e300),
            kelp.Vector2d(0.25), kelp.Vector3i(7), kelp.Vector3i(0), kelp.Vector3i(2 ** 31 - 1),
            kelp.Quaternion(0.5, kelp.Vector3f(1.0)), kelp.Quaternion(1, 2, 3, 4),
            kelp.Position(1, 2, 3), t, t.getRotation(), t.getTranslation(), view,
            view.getTransform(), kelp.View(), vp, vp.x, vp.width, kelp.Viewport(),
            _kelp.new_Vector4f(), _kelp.new_Transform(), _kelp.new_Position(1, 2, 3),
            kelp.Vector3f, kelp.Quaternion,
            scene, scene.getRootNodes(), scene.getNode("s"), scene.getFilename(), node, group,
            kelp.X3DChildNode(), kelp.X3DBoundedObject(), nodes, nodes.begin(), nodes.end(),
            nodes.rbegin(), nodes.iterator(), kelp.SFNodeVector(), image, image.pixels,
            screen, widgets, manager, kelp.Filename("a/b.c"), kelp.SignalGenerator(),
            kelp.AudioSignalGenerator(), kelp.AudioSpectrum(64), kelp.AudioDevice(),
            array.array("f", [0.0] * 16), bytearray(8)] + deleted + [
            os.path.join(FOLDER, "box.x3d") + "\0.png"]

)PY" PYTHON_MODULE_FUZZ_STEPS;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    python_module_fuzz::start("_kelp", PyInit__kelp, driver);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return python_module_fuzz::play(data, size);
}
