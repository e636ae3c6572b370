// The embedding shared by the harnesses that drive a Python module's flat
// functions (pykelp_fuzz.cpp, pylibkelp_fuzz.cpp): an interpreter with the
// module linked in, the shadow module found through PYKELP_PATH or the
// build folder the harness was configured with, and a driver in Python
// whose run(data) plays one input. Audio runs on the null back end.
#pragma once

#include <Python.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// The embedded interpreter is never finalised and keeps its own allocations
// to the end. Its stacks stop at the interpreter (built without frame
// pointers), so this also hides a leak of ours made inside a call from
// Python: the module's unit tests measure those instead.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libpython3.11.so\n";
}

namespace python_module_fuzz {

inline PyObject*& runFunction()
{
    static PyObject* function = nullptr;
    return function;
}

[[noreturn]] inline void fail(const char* what)
{
    PyErr_Print();
    std::fprintf(stderr, "python module fuzz: %s\n", what);
    std::abort();
}

// Starts the interpreter with the module and loads the driver.
inline void start(const char* module, PyObject* (*init)(void), const char* driver)
{
    setenv("KELP_AUDIO_BACKEND", "null", 0);
    if (PyImport_AppendInittab(module, init) != 0)
        fail("cannot register the module");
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
        fail("the driver did not load (is the shadow module on PYKELP_PATH?)");
    Py_DECREF(done);
    runFunction() = PyDict_GetItemString(globals, "run");
    Py_XINCREF(runFunction());
    Py_DECREF(globals);
    if (!runFunction())
        fail("no run function");
}

// Plays one input.
inline int play(const uint8_t* data, size_t size)
{
    if (size > 4096)
        return 0;
    PyObject* bytes = PyBytes_FromStringAndSize(reinterpret_cast<const char*>(data),
                                                Py_ssize_t(size));
    if (!bytes)
        fail("out of memory");
    PyObject* result = PyObject_CallOneArg(runFunction(), bytes);
    Py_DECREF(bytes);
    if (!result)
        fail("a wrapper broke the interpreter's rules");
    Py_DECREF(result);
    return 0;
}

}  // namespace python_module_fuzz

// The step loop every driver shares: see pykelp_fuzz.cpp. POOL is the
// driver's own function that makes the pool of arguments.
#define PYTHON_MODULE_FUZZ_STEPS R"PY(
LIMIT = 96

def too_big(args):
    # Node lists can double themselves step by step; the harness stops
    # them long before memory runs out.
    for a in args:
        try:
            if type(a).__name__ == "SFNodeVector" and len(a) > 4096:
                return True
        except Exception:
            pass
    return False

def run(data):
    objects = pool()
    at = 0
    while at + 1 < len(data):
        op, count = data[at], data[at + 1]
        at += 2
        if count == 0xFD and len(FUNCTIONS) > 256 and at < len(data):
            # A function past the first 256: the count follows.
            op, count = op + 256, data[at]
            at += 1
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
        if too_big(args):
            continue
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
)PY"
