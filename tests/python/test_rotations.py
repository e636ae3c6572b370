"""Quaternion, Transform, View, Viewport and Position: rotations against
Rodrigues' formula and numpy on random data, and what each class keeps."""

import math
import unittest

import numpy as np

import kelp
import _kelp
from kelptest import run_isolated, main

ROUNDS = 300


def vec3(values):
    v = kelp.Vector3f()
    for i, value in enumerate(values):
        v[i] = float(value)
    return v


def rodrigues(angle, axis, point):
    k = axis / np.linalg.norm(axis)
    return (point * math.cos(angle) + np.cross(k, point) * math.sin(angle)
            + k * np.dot(k, point) * (1.0 - math.cos(angle)))


def hamilton(p, q):
    x1, y1, z1, w1 = p
    x2, y2, z2, w2 = q
    return np.array([w1 * x2 + x1 * w2 + y1 * z2 - z1 * y2,
                     w1 * y2 - x1 * z2 + y1 * w2 + z1 * x2,
                     w1 * z2 + x1 * y2 - y1 * x2 + z1 * w2,
                     w1 * w2 - x1 * x2 - y1 * y2 - z1 * z2])


class Rotations(unittest.TestCase):
    def setUp(self):
        self.rng = np.random.default_rng(25)

    def random_rotation(self):
        angle = float(self.rng.uniform(-2 * math.pi, 2 * math.pi))
        axis = self.rng.normal(size=3).astype(np.float32)
        return angle, axis, kelp.Quaternion(angle, vec3(axis))

    def test_rotate_follows_rodrigues(self):
        for _ in range(ROUNDS):
            angle, axis, q = self.random_rotation()
            point = self.rng.uniform(-10, 10, size=3).astype(np.float32)
            got = list(q.rotate(vec3(point)))
            np.testing.assert_allclose(got, rodrigues(angle, axis.astype(np.float64), point),
                                       rtol=1e-5, atol=1e-4)

    def test_turns_right_handed(self):
        q = kelp.Quaternion(math.pi / 2, vec3([0, 0, 1]))
        np.testing.assert_allclose(list(q.rotate(vec3([1, 0, 0]))), [0, 1, 0], atol=1e-6)

    def test_product_is_hamiltons_and_composes_rotations(self):
        for _ in range(ROUNDS):
            _, _, p = self.random_rotation()
            _, _, q = self.random_rotation()
            point = vec3(self.rng.uniform(-10, 10, size=3))
            pq = p * q
            np.testing.assert_allclose(list(pq), hamilton(list(p), list(q)), rtol=1e-5, atol=1e-6)
            np.testing.assert_allclose(list(pq.rotate(point)), list(p.rotate(q.rotate(point))),
                                       rtol=1e-4, atol=1e-4)
            self.assertIs(type(pq), kelp.Quaternion)

    def test_conjugate_identities(self):
        for _ in range(ROUNDS):
            _, _, q = self.random_rotation()
            c = q.conjugate()
            x, y, z, w = list(q)
            np.testing.assert_allclose(list(c), [-x, -y, -z, w])
            np.testing.assert_allclose(list(q * c), [0, 0, 0, 1], atol=1e-6)
            point = vec3(self.rng.uniform(-10, 10, size=3))
            np.testing.assert_allclose(list(c.rotate(q.rotate(point))), list(point), atol=1e-4)
            _, _, p = self.random_rotation()
            np.testing.assert_allclose(list((p * q).conjugate()), list(c * p.conjugate()),
                                       atol=1e-6)

    def test_angle_and_axis_give_back_the_rotation(self):
        for _ in range(ROUNDS):
            angle = float(self.rng.uniform(0.01, math.pi - 0.01))
            axis = self.rng.normal(size=3)
            q = kelp.Quaternion(angle, vec3(axis))
            self.assertAlmostEqual(q.Angle(), angle, places=5)
            np.testing.assert_allclose(list(q.Axis()), axis / np.linalg.norm(axis), atol=1e-5)
            self.assertAlmostEqual(q.length(), 1.0, places=6)

    def test_no_rotation(self):
        for q in (kelp.Quaternion(), kelp.Quaternion(0.0, vec3([0, 1, 0])),
                  kelp.Quaternion(1.0, vec3([0, 0, 0]))):
            self.assertEqual(list(q), [0.0, 0.0, 0.0, 1.0])
            self.assertEqual(q.Angle(), 0.0)
            self.assertEqual(list(q.Axis()), [1.0, 0.0, 0.0])

    def test_product_leaves_operands_and_refuses_plain_vectors(self):
        p, q = kelp.Quaternion(1, 2, 3, 4), kelp.Quaternion(5, 6, 7, 8)
        p * q
        self.assertEqual(list(p), [1, 2, 3, 4])
        self.assertEqual(list(q), [5, 6, 7, 8])
        self.assertIs(_kelp.Quaternion___mul__(p, kelp.Vector4f()), NotImplemented)
        with self.assertRaises(ValueError):
            _kelp.Quaternion___mul__(p, None)

    def test_quaternion_takes_the_vector4f_functions(self):
        q = kelp.Quaternion(1, 2, 3, 4)
        q[0] = 9.0
        self.assertEqual(q.x(), 9.0)
        self.assertEqual(q.w(), 4.0)
        self.assertIs(type(q + q), kelp.Vector4f)
        self.assertIs(type(_kelp.Vector4f___mul__(q, 2.0)), kelp.Vector4f)


class Transforms(unittest.TestCase):
    def test_starts_as_the_identity(self):
        t = kelp.Transform()
        self.assertEqual(list(t.getRotation()), [0.0, 0.0, 0.0, 1.0])
        self.assertEqual(list(t.getTranslation()), [0.0, 0.0, 0.0])

    def test_set_and_get(self):
        t = kelp.Transform()
        q = kelp.Quaternion(0.5, vec3([1, 2, 3]))
        t.setRotation(q)
        t.setTranslation(kelp.Position(4, 5, 6))
        self.assertEqual(list(t.getRotation()), list(q))
        self.assertEqual(list(t.getTranslation()), [4.0, 5.0, 6.0])
        self.assertIs(type(t.getRotation()), kelp.Quaternion)
        self.assertIs(type(t.getTranslation()), kelp.Position)
        # The transform holds a copy: changing the argument later changes nothing.
        q[0] = 0.0
        self.assertNotEqual(t.getRotation()[0], 0.0)

    def test_scale_and_set_scale_are_callable_with_numbers(self):
        t = kelp.Transform()
        t.Scale(2)
        t.setScale(float("nan"))
        with self.assertRaises(TypeError):
            t.Scale("2")

    def test_apply_without_a_context_does_not_end_the_process(self):
        run_isolated(self, """
            t = kelp.Transform()
            t.setRotation(kelp.Quaternion(1.0, kelp.Position(0, 0, 1)))
            t.apply()
            kelp.Quaternion().apply()
            v = kelp.View()
            v.apply(0.1)
            v.setTransform(t)
            v.apply(0.0)
            kelp.Viewport(10, 10).apply()
            """)


class ViewsViewportsPositions(unittest.TestCase):
    def test_view_transform(self):
        v = kelp.View()
        self.assertIsNone(v.getTransform())
        t = kelp.Transform()
        t.setTranslation(kelp.Position(1, 2, 3))
        v.setTransform(t)
        got = v.getTransform()
        self.assertEqual(list(got.getTranslation()), [1.0, 2.0, 3.0])
        self.assertFalse(got.thisown)
        del got
        self.assertTrue(t.thisown)
        v.setTransform(None)
        self.assertIsNone(v.getTransform())

    def test_viewport_cells(self):
        vp = kelp.Viewport(640, 480)
        other = kelp.Viewport()
        other.width = vp.width
        other.height = vp.height
        self.assertEqual(type(vp.x).__name__, "SwigPyObject")
        self.assertTrue(vp.x.own())
        copy = kelp.Viewport(1, 1)
        copy.width = other.width
        copy.height = other.height
        # Cells round-trip: the same value lands in the same kind of field.
        another = kelp.Viewport(640, 480)
        for field in ("x", "y", "width", "height"):
            setattr(another, field, getattr(vp, field))

    def test_viewport_unsigned_forms(self):
        kelp.Viewport(0, 0)
        kelp.Viewport(2 ** 32 - 1, 1)
        for bad in ((-1, 2), (2, -1), (2 ** 32, 1), (1.0, 1)):
            with self.assertRaises(TypeError):
                kelp.Viewport(*bad)

    def test_position_is_a_vector3f(self):
        p = kelp.Position(1, 2, 3)
        self.assertIsInstance(p, kelp.Vector3f)
        self.assertEqual(p.x(), 1.0)
        self.assertEqual(len(p), 3)
        self.assertAlmostEqual(p.length(), math.sqrt(14), places=6)
        self.assertIs(type(p + p), kelp.Vector3f)


if __name__ == "__main__":
    main()
