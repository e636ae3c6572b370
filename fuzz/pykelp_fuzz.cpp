// Drives the Python module's flat functions with call sequences that the
// input decides, in an interpreter embedded here with _kelp linked in (the
// shadow module kelp.py is found through PYKELP_PATH, or the build folder
// this harness was configured with).
//
// Each input is read as a sequence of steps; each step takes one byte for
// the function (of every callable in _kelp but the class registration
// helpers, which would rewire the module's classes), one for the argument
// count (0 to 4) and one per argument, an index into a pool that holds
// ints, floats past single range, inf, NaN, None, text, an object of each
// wrapped class, borrowed results, deleted objects and bare pointer objects.
// Results join the pool; some steps drop a pool entry or collect garbage,
// so owners die while what they lent lives on. Any Python exception is an
// answer; a crash, a sanitizer report or a SystemError (a wrapper that
// returned a result and an exception at once) is a finding.

#include <Python.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" PyObject* PyInit__kelp(void);

// The embedded interpreter is never finalised and keeps its own allocations
// to the end. Its stacks stop at the interpreter (built without frame
// pointers), so this also hides a leak of ours made inside a call from
// Python: the module's unit tests measure those instead.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libpython3.11.so\n";
}

namespace {

const char* const driver = R"PY(
import gc, math
import _kelp, kelp

FUNCTIONS = sorted(n for n in dir(_kelp)
                   if not n.startswith("__") and callable(getattr(_kelp, n))
                   and not n.endswith(("_swigregister", "_swiginit")))
FUNCTIONS = [getattr(_kelp, n) for n in FUNCTIONS]

def pool():
    t = kelp.Transform()
    view = kelp.View()
    view.setTransform(kelp.Transform())
    deleted = [kelp.Vector3f(1.0), kelp.Quaternion(), kelp.Transform(), kelp.Viewport(2, 3)]
    _kelp.delete_Vector3f(deleted[0])
    _kelp.delete_Quaternion(deleted[1])
    _kelp.delete_Transform(deleted[2])
    _kelp.delete_Viewport(deleted[3])
    vp = kelp.Viewport(640, 480)
    return [0, 1, -1, 3, 2 ** 31, -2 ** 31 - 1, 2 ** 32, 2 ** 64, 0.5, -2.5, 1e39, -1e39,
            math.inf, -math.inf, math.nan, 3.4028234663852886e38, True, None, "x", b"\x00",
            kelp.Vector4f(1.5), kelp.Vector3f(2.0), kelp.Vector2f(-1.0), kelp.Vector3d(1e300),
            kelp.Vector2d(0.25), kelp.Vector3i(7), kelp.Vector3i(0), kelp.Vector3i(2 ** 31 - 1),
            kelp.Quaternion(0.5, kelp.Vector3f(1.0)), kelp.Quaternion(1, 2, 3, 4),
            kelp.Position(1, 2, 3), t, t.getRotation(), t.getTranslation(), view,
            view.getTransform(), kelp.View(), vp, vp.x, vp.width, kelp.Viewport(),
            _kelp.new_Vector4f(), _kelp.new_Transform(), _kelp.new_Position(1, 2, 3),
            kelp.Vector3f, kelp.Quaternion] + deleted

LIMIT = 96

def run(data):
    objects = pool()
    at = 0
    while at + 1 < len(data):
        op, count = data[at], data[at + 1]
        at += 2
        if count == 0xFF:
            if objects:
                del objects[op % len(objects)]
            continue
        if count == 0xFE:
            gc.collect()
            continue
        count %= 5
        args = [objects[b % len(objects)] for b in data[at:at + count]] if objects else []
        at += count
        try:
            result = FUNCTIONS[op % len(FUNCTIONS)](*args)
        except SystemError:
            raise
        except Exception:
            continue
        if result is not None and result is not NotImplemented:
            if len(objects) >= LIMIT:
                objects[op % LIMIT] = result
            else:
                objects.append(result)
    del objects
    gc.collect()
)PY";

PyObject* runFunction = nullptr;

void fail(const char* what)
{
    PyErr_Print();
    std::fprintf(stderr, "pykelp_fuzz: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (PyImport_AppendInittab("_kelp", PyInit__kelp) != 0)
        fail("cannot register _kelp");
    Py_InitializeEx(0);
    PyObject* sysPath = PySys_GetObject("path");
    const char* shadow = std::getenv("PYKELP_PATH");
#ifdef PYKELP_SHADOW_DIR
    if (!shadow)
        shadow = PYKELP_SHADOW_DIR;
#endif
    if (shadow) {
        PyObject* folder = PyUnicode_DecodeFSDefault(shadow);
        if (!folder || PyList_Insert(sysPath, 0, folder) != 0)
            fail("cannot extend sys.path");
        Py_DECREF(folder);
    }
    PyObject* globals = PyDict_New();
    PyDict_SetItemString(globals, "__builtins__", PyEval_GetBuiltins());
    PyObject* done = PyRun_String(driver, Py_file_input, globals, globals);
    if (!done)
        fail("the driver did not load (is kelp.py on PYKELP_PATH?)");
    Py_DECREF(done);
    runFunction = PyDict_GetItemString(globals, "run");
    Py_XINCREF(runFunction);
    Py_DECREF(globals);
    if (!runFunction)
        fail("no run function");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096)
        return 0;
    PyObject* bytes = PyBytes_FromStringAndSize(reinterpret_cast<const char*>(data),
                                                Py_ssize_t(size));
    if (!bytes)
        fail("out of memory");
    PyObject* result = PyObject_CallOneArg(runFunction, bytes);
    Py_DECREF(bytes);
    if (!result)
        fail("a wrapper broke the interpreter's rules");
    Py_DECREF(result);
    return 0;
}
