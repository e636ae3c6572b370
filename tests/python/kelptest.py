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


def make_vector(name, values):
    vector = getattr(kelp, name)()
    for i, value in enumerate(values):
        vector[i] = value
    return vector


def run_isolated(test, code):
    """Runs code in a fresh interpreter that imports kelp the way a user
    would; a crash there fails the test instead of ending the run. Returns
    the child's standard output."""
    env = dict(os.environ)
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
