// Drives the older Python module's flat functions (_libkelp) as
// pykelp_fuzz.cpp drives _kelp's: call sequences the input decides, over a
// pool of numbers, text, None, objects of each of its classes, objects of
// _kelp (which it must refuse: its type table is its own), borrowed
// results and deleted objects. A crash, a sanitizer report or a
// SystemError is a finding.

#include "PythonModuleFuzz.h"

extern "C" PyObject* PyInit__libkelp(void);

namespace {

const char* const driver = R"PY(
import gc, math
import _libkelp, libkelp

FUNCTIONS = sorted(n for n in dir(_libkelp)
                   if not n.startswith("__") and callable(getattr(_libkelp, n))
                   and not n.endswith(("_swigregister", "_swiginit")))
FUNCTIONS = [getattr(_libkelp, n) for n in FUNCTIONS]

def pool():
    t = libkelp.Transform()
    view = libkelp.View()
    view.setTransform(libkelp.Transform())
    deleted = [libkelp.Vector3f(1.0), libkelp.Quaternion(), libkelp.Transform(),
               libkelp.Screen(), libkelp.Filename("a")]
    _libkelp.delete_Vector3f(deleted[0])
    _libkelp.delete_Quaternion(deleted[1])
    _libkelp.delete_Transform(deleted[2])
    _libkelp.delete_Screen(deleted[3])
    _libkelp.delete_Filename(deleted[4])
    widgets = libkelp.Widgets()
    widgets.setTransform(t)
    vp = libkelp.Viewport(640, 480)
    return [0, 1, -1, 3, 2 ** 31, -2 ** 31 - 1, 2 ** 32, 2 ** 64, 0.5, -2.5, 1e39, -1e39,
            math.inf, -math.inf, math.nan, True, None, "x", b"\x00",
            libkelp.Vector4f(1.5), libkelp.Vector3f(2.0), libkelp.Vector2f(-1.0),
            libkelp.Vector3d(1e300), libkelp.Vector2d(0.25), libkelp.Vector3i(7),
            libkelp.Quaternion(1, 2, 3, 4), libkelp.Position(1, 2, 3), t, t.getRotation(),
            t.getTranslation(), view, vp, vp.x, libkelp.Viewport(), libkelp.Screen(), widgets,
            widgets.getTransform(), libkelp.X3D(), libkelp.Filename("a", "b.c"),
            _libkelp.new_Vector4f(), _libkelp.new_Transform()] + deleted

)PY" PYTHON_MODULE_FUZZ_STEPS;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    python_module_fuzz::start("_libkelp", PyInit__libkelp, driver);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return python_module_fuzz::play(data, size);
}
