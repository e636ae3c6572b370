"""The six vector classes: maths against numpy on random data, item and
component access, the in-place operators and integer division by zero."""

import math
import random
import unittest

import numpy as np

import kelp
import _kelp
from kelptest import COMPONENT_NAMES, VECTOR_CLASSES, make_vector, run_isolated, main

ROUNDS = 200


def random_values(kind, size, rng):
    if kind == "int":
        return [rng.randint(-1000, 1000) for _ in range(size)]
    return [rng.uniform(-100.0, 100.0) for _ in range(size)]


def as_array(kind, values):
    return np.array(values, dtype={"float": np.float32, "double": np.float64,
                                   "int": np.int64}[kind])


class Maths(unittest.TestCase):
    def assert_close(self, kind, got, want):
        got = np.asarray(got, dtype=np.float64)
        want = np.asarray(want, dtype=np.float64)
        if kind == "float":
            np.testing.assert_allclose(got, want, rtol=2e-6, atol=1e-4)
        elif kind == "double":
            np.testing.assert_allclose(got, want, rtol=1e-13, atol=1e-11)
        else:
            np.testing.assert_array_equal(got, want)

    def test_against_numpy(self):
        rng = random.Random(25)
        for name, kind, size, _ in VECTOR_CLASSES:
            for _ in range(ROUNDS):
                a_values = random_values(kind, size, rng)
                b_values = random_values(kind, size, rng)
                a, b = make_vector(name, a_values), make_vector(name, b_values)
                na = as_array(kind, list(a))
                nb = as_array(kind, list(b))
                s = rng.randint(1, 9) if kind == "int" else rng.uniform(0.5, 10.0)
                if kind == "float":
                    s = float(np.float32(s))
                with self.subTest(name=name, a=a_values, b=b_values):
                    self.assert_close(kind, list(a + b), na + nb)
                    self.assert_close(kind, list(a - b), na - nb)
                    self.assert_close(kind, list(a * b), na * nb)
                    self.assert_close(kind, list(a * s), na * s)
                    if kind == "int":
                        # C division truncates toward zero.
                        self.assert_close(kind, list(a / s), np.trunc(na / s))
                    else:
                        self.assert_close(kind, list(a / s), na / s)
                    self.assert_close(kind, a.dot(b), np.dot(na, nb))
                    length = np.linalg.norm(na.astype(np.float64))
                    if kind == "int":
                        self.assertEqual(a.length(), int(length))
                    else:
                        self.assert_close(kind, a.length(), length)
                        self.assert_close(kind, list(a.normal()), na / length)

    def test_zero_vector_normal_is_zero(self):
        for name, kind, size, _ in VECTOR_CLASSES:
            with self.subTest(name=name):
                self.assertEqual(list(getattr(kelp, name)().normal()), [0] * size)

    def test_integer_normal_divides_by_the_truncated_length(self):
        self.assertEqual(list(kelp.Vector3i(0).normal()), [0, 0, 0])
        v = make_vector("Vector3i", [0, 0, 7])
        self.assertEqual(list(v.normal()), [0, 0, 1])

    def test_results_leave_the_operands_unchanged(self):
        a, b = kelp.Vector3d(3.0), kelp.Vector3d(1.0)
        for result in (a + b, a - b, a * b, a * 2.0, a / 2.0, a.normal()):
            self.assertIsNot(result, a)
        self.assertEqual(list(a), [3.0] * 3)
        self.assertEqual(list(b), [1.0] * 3)


class Items(unittest.TestCase):
    def test_negative_indices_count_from_the_end_once(self):
        for name, kind, size, _ in VECTOR_CLASSES:
            v = make_vector(name, list(range(1, size + 1)))
            with self.subTest(name=name):
                self.assertEqual(v[-1], size)
                self.assertEqual(v[-size], 1)
                self.assertEqual(len(v), size)
                for bad in (size, -size - 1, 2 ** 31 - 1, -2 ** 31):
                    with self.assertRaises(IndexError) as caught:
                        v[bad]
                    self.assertEqual(str(caught.exception), "Index out of range")
                    with self.assertRaises(IndexError):
                        v[bad] = 0
                self.assertEqual(list(v), list(range(1, size + 1)))
                v[-1] = 9
                self.assertEqual(v[size - 1], 9)

    def test_named_components(self):
        for name, kind, size, _ in VECTOR_CLASSES:
            v = make_vector(name, list(range(1, size + 1)))
            for index, component in enumerate(COMPONENT_NAMES):
                with self.subTest(name=name, component=component):
                    slot = index % 4
                    reader = getattr(v, component)
                    if slot < size:
                        self.assertEqual(reader(), slot + 1)
                    else:
                        with self.assertRaises(IndexError) as caught:
                            reader()
                        self.assertEqual(str(caught.exception), "Index out of range")

    def test_components_beyond_the_size_do_not_end_the_process(self):
        run_isolated(self, """
            for call in (_kelp.Vector2f_z, _kelp.Vector2f_a, _kelp.Vector3f_w, _kelp.Vector3d_a,
                         _kelp.Vector2d_b, _kelp.Vector3i_w):
                cls = getattr(kelp, call.__name__.split("_")[0])
                try:
                    call(cls())
                except IndexError:
                    pass
                else:
                    raise AssertionError(call.__name__)
            """)

    def test_a_read_component_is_a_copy(self):
        v = kelp.Vector3f(1.0)
        x = v.x()
        x += 5
        self.assertEqual(v.x(), 1.0)

    def test_long_index_that_fits_is_accepted(self):
        self.assertEqual(_kelp.Vector4f___getitem__(kelp.Vector4f(2.0), 3), 2.0)


class InPlace(unittest.TestCase):
    def test_compound_operators_update_and_return_the_new_value(self):
        rng = random.Random(7)
        for name, kind, size, _ in VECTOR_CLASSES:
            values = random_values(kind, size, rng)
            other = random_values(kind, size, rng)
            scalar = 3
            cases = [("__iadd__", make_vector(name, other), lambda a: a + as_array(kind, other)),
                     ("__isub__", make_vector(name, other), lambda a: a - as_array(kind, other)),
                     ("__imul__", scalar, lambda a: a * scalar),
                     ("__itruediv__", scalar,
                      (lambda a: np.trunc(a / scalar)) if kind == "int" else (lambda a: a / scalar))]
            for op, argument, expected in cases:
                v = make_vector(name, values)
                want = expected(as_array(kind, list(v)))
                result = getattr(_kelp, "%s_%s" % (name, op))(v, argument)
                with self.subTest(name=name, op=op):
                    np.testing.assert_allclose(list(v), want, rtol=1e-6)
                    self.assertEqual(list(result), list(v))
                    self.assertIsNot(result, v)

    def test_python_operators_rebind_the_name(self):
        v = kelp.Vector2f(4.0)
        alias = v
        v /= 2.0
        v *= 3.0
        v -= kelp.Vector2f(1.0)
        self.assertEqual(list(v), [5.0, 5.0])
        # Only the first update reached the old object; the name moved on.
        self.assertEqual(list(alias), [2.0, 2.0])

    def test_integer_division_by_zero_raises_and_leaves_the_vector(self):
        run_isolated(self, """
            v = kelp.Vector3i(6)
            for call in (lambda: v / 0, lambda: _kelp.Vector3i___itruediv__(v, 0)):
                try:
                    call()
                except ZeroDivisionError:
                    pass
                else:
                    raise AssertionError("no ZeroDivisionError")
            assert list(v) == [6, 6, 6], list(v)
            assert v.thisown
            """)

    def test_float_division_by_zero_is_ieee(self):
        v = kelp.Vector2f(1.0) / 0.0
        self.assertEqual(list(v), [math.inf, math.inf])

    def test_integer_overflow_wraps(self):
        v = kelp.Vector3i(2 ** 31 - 1)
        self.assertEqual((v + kelp.Vector3i(1))[0], -2 ** 31)
        self.assertEqual((kelp.Vector3i(-2 ** 31) / -1)[0], -2 ** 31)
        self.assertEqual(v.length(), 2 ** 31 - 1)


if __name__ == "__main__":
    main()
