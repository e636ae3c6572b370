"""What every flat function of _kelp shares: the method table, argument
checks and their messages, overload dispatch, None, NotImplemented,
ownership and the exceptions of the core library."""

import math
import unittest

import kelp
import _kelp
from kelptest import VECTOR_CLASSES, kelp_functions, run_isolated, main, PYTHON3_NAMES

def expected_functions():
    return kelp_functions()


class MethodTable(unittest.TestCase):
    def test_every_function_of_the_groups_is_there(self):
        groups = expected_functions()
        self.assertEqual(sum(len(g) for g in groups.values()), 355)
        for group, names in groups.items():
            for name in names:
                with self.subTest(name=name):
                    self.assertTrue(callable(getattr(_kelp, name, None)))

    def test_any_other_name_is_swigs_own(self):
        expected = {n for names in expected_functions().values() for n in names}
        for name in dir(_kelp):
            if name.startswith("__") or name in expected or name in PYTHON3_NAMES:
                continue
            with self.subTest(name=name):
                self.assertTrue(name.endswith("_swiginit") or name.startswith("SWIG_"), name)

    def test_constructors_return_the_bare_pointer_object_owned(self):
        raw = _kelp.new_Vector3f()
        self.assertEqual(type(raw).__name__, "SwigPyObject")
        self.assertTrue(raw.own())
        _kelp.delete_Vector3f(raw)


class Messages(unittest.TestCase):
    def check(self, error, text, function, *args):
        with self.assertRaises(error) as caught:
            function(*args)
        self.assertEqual(str(caught.exception), text)

    def test_argument_messages(self):
        q, t, vp = kelp.Quaternion(), kelp.Transform(), kelp.Viewport()
        v3 = "kelp::Vector< float,3 > const &"
        cases = [
            (TypeError, "in method 'Quaternion_rotate', argument 2 of type '%s'" % v3,
             _kelp.Quaternion_rotate, q, 1.0),
            (ValueError, "invalid null reference in method 'new_Quaternion', argument 2 of type '%s'" % v3,
             _kelp.new_Quaternion, 1.0, None),
            (OverflowError, "in method 'Transform_setScale', argument 2 of type 'float'",
             _kelp.Transform_setScale, t, 1e39),
            (OverflowError, "in method 'Transform_setScale', argument 2 of type 'float'",
             _kelp.Transform_setScale, t, math.inf),
            (OverflowError, "in method 'Transform_setScale', argument 2 of type 'float'",
             _kelp.Transform_setScale, t, -math.inf),
            (TypeError, "in method 'Viewport_x_set', argument 2 of type 'GLint'",
             _kelp.Viewport_x_set, vp, 5),
            (ValueError, "invalid null reference in method 'Viewport_x_set', argument 2 of type 'GLint'",
             _kelp.Viewport_x_set, vp, None),
            (TypeError, "in method 'Viewport_width_set', argument 2 of type 'GLsizei'",
             _kelp.Viewport_width_set, vp, vp.x),
            (ValueError, "invalid null reference in method 'Transform_setRotation', argument 2 of type 'kelp::Quaternion const &'",
             _kelp.Transform_setRotation, t, None),
            (ValueError, "invalid null reference in method 'Transform_setTranslation', argument 2 of type 'kelp::Position const &'",
             _kelp.Transform_setTranslation, t, None),
            (TypeError, "in method 'Transform_setTranslation', argument 2 of type 'kelp::Position const &'",
             _kelp.Transform_setTranslation, t, kelp.Vector3f()),
            (TypeError, "in method 'View_apply', argument 2 of type 'float'",
             _kelp.View_apply, kelp.View(), "1"),
            (TypeError, "in method 'Vector2d___setitem__', argument 3 of type 'double'",
             _kelp.Vector2d___setitem__, kelp.Vector2d(), 5, "x"),
            (IndexError, "Index out of range", _kelp.Vector2d___setitem__, kelp.Vector2d(), 5, 1.0),
            (TypeError, "in method 'Vector4f___getitem__', argument 2 of type 'int'",
             _kelp.Vector4f___getitem__, kelp.Vector4f(), 1.0),
            (OverflowError, "in method 'Vector3f___setitem__', argument 3 of type 'float'",
             _kelp.Vector3f___setitem__, kelp.Vector3f(), 0, math.inf),
            (TypeError, "in method 'Vector3i___setitem__', argument 3 of type 'int'",
             _kelp.Vector3i___setitem__, kelp.Vector3i(), 0, 1.5),
            (TypeError, "in method 'Vector2d_dot', argument 2 of type 'kelp::Vector< double,2 > const &'",
             _kelp.Vector2d_dot, kelp.Vector2d(), kelp.Vector3d()),
            (TypeError, "in method 'Vector4f___iadd__', argument 2 of type 'kelp::Vector< float,4 > const &'",
             _kelp.Vector4f___iadd__, kelp.Vector4f(), "x"),
        ]
        for error, text, function, *args in cases:
            with self.subTest(text=text):
                self.check(error, text, function, *args)

    def test_overload_failures_name_the_function_and_its_forms_in_order(self):
        prototypes = {
            "new_Quaternion": ["kelp::Quaternion::Quaternion()",
                               "kelp::Quaternion::Quaternion(float,kelp::Vector< float,3 > const &)",
                               "kelp::Quaternion::Quaternion(float,float,float,float)"],
            "new_Position": ["kelp::Position::Position(float,float,float)",
                             "kelp::Position::Position()"],
            "new_Viewport": ["kelp::Viewport::Viewport()",
                             "kelp::Viewport::Viewport(unsigned int,unsigned int)"],
            "new_Vector4f": ["kelp::Vector< float,4 >::Vector()",
                             "kelp::Vector< float,4 >::Vector(float)"],
            "new_Vector3i": ["kelp::Vector< int,3 >::Vector()",
                             "kelp::Vector< int,3 >::Vector(int)"],
        }
        calls = [("new_Quaternion", (1.0,)), ("new_Quaternion", (1.0, 2.0, 3.0)),
                 ("new_Quaternion", (1.0, 2.0, 3.0, math.inf)),
                 ("new_Position", (1.0, 2.0)), ("new_Viewport", (-1, 2)),
                 ("new_Viewport", (2, -1)), ("new_Viewport", (1,)), ("new_Viewport", (1.0, 2)),
                 ("new_Vector4f", (1e39,)), ("new_Vector4f", (1.0, 2.0)),
                 ("new_Vector3i", (1.5,))]
        for name, args in calls:
            with self.subTest(name=name, args=args):
                with self.assertRaises(TypeError) as caught:
                    getattr(_kelp, name)(*args)
                text = str(caught.exception)
                self.assertIn("'%s'" % name, text)
                lines = text.splitlines()
                start = lines.index("  Possible C/C++ prototypes are:") + 1
                listed = [line.strip() for line in lines[start:]]
                self.assertEqual(listed, prototypes[name])

    def test_constructor_forms(self):
        self.assertEqual(list(kelp.Vector3f(5)), [5.0, 5.0, 5.0])
        self.assertEqual(list(kelp.Quaternion(1.0, 2.0, 3.0, 4.0)), [1.0, 2.0, 3.0, 4.0])
        self.assertEqual(list(kelp.Position(1, 2, 3)), [1.0, 2.0, 3.0])
        self.assertEqual(list(kelp.Position()), [0.0, 0.0, 0.0])
        # A Position passes as the vector of the (angle, axis) form.
        q = kelp.Quaternion(math.pi, kelp.Position(0, 0, 2))
        self.assertAlmostEqual(q.z(), 1.0, places=6)


class Numbers(unittest.TestCase):
    def test_floats_take_nan_and_finite_values_and_refuse_infinities(self):
        v = kelp.Vector3f()
        v[0] = math.nan
        self.assertTrue(math.isnan(v[0]))
        v[1] = 3.4028234663852886e38
        self.assertEqual(v[1], 3.4028234663852886e38)
        v[2] = True
        self.assertEqual(v[2], 1.0)
        for bad in (math.inf, -math.inf, 1e39, -1e39):
            with self.assertRaises(OverflowError):
                v[0] = bad
        self.assertTrue(math.isnan(v[0]))

    def test_doubles_have_no_range_limit(self):
        v = kelp.Vector2d()
        v[0] = math.inf
        v[1] = 1e300
        self.assertEqual(list(v), [math.inf, 1e300])

    def test_components_and_items_are_numbers(self):
        for name, kind, size, _ in VECTOR_CLASSES:
            v = getattr(kelp, name)(2)
            expected = int if kind == "int" else float
            with self.subTest(name=name):
                self.assertIs(type(v.x()), expected)
                self.assertIs(type(v[0]), expected)
                self.assertIs(type(v.dot(v)), expected)
                self.assertIs(type(v.length()), expected)
                self.assertIs(type(len(v)), int)

    def test_integer_vectors_refuse_floats_and_out_of_range_ints(self):
        v = kelp.Vector3i()
        with self.assertRaises(TypeError):
            v[0] = 1.0
        with self.assertRaises(OverflowError):
            v[0] = 2 ** 31
        v[0] = -2 ** 31
        self.assertEqual(v[0], -2 ** 31)


class NoneAndNotImplemented(unittest.TestCase):
    def test_none_as_argument_one_is_a_type_error(self):
        cases = [("Vector3f_length", "kelp::Vector< float,3 > const *", ()),
                 ("Vector4f_x", "kelp::Vector< float,4 > *", ()),
                 ("Vector2d___getitem__", "kelp::Vector< double,2 > *", (0,)),
                 ("Vector3i___iadd__", "kelp::Vector< int,3 > *", (kelp.Vector3i(),)),
                 ("Quaternion_rotate", "kelp::Quaternion const *", (kelp.Vector3f(),)),
                 ("Transform_apply", "kelp::Transform *", ()),
                 ("Transform_getRotation", "kelp::Transform const *", ()),
                 ("View_apply", "kelp::View const *", (0.0,)),
                 ("Viewport_x_get", "kelp::Viewport *", ()),
                 ("Viewport_apply", "kelp::Viewport const *", ())]
        for name, declared, rest in cases:
            with self.subTest(name=name):
                with self.assertRaises(TypeError) as caught:
                    getattr(_kelp, name)(None, *rest)
                self.assertEqual(str(caught.exception),
                                 "in method '%s', argument 1 of type '%s'" % (name, declared))

    def test_delete_of_none_does_nothing(self):
        for name in ("Vector3f", "Quaternion", "Transform", "View", "Viewport", "Position"):
            self.assertIsNone(getattr(_kelp, "delete_" + name)(None))

    def test_product_answers_not_implemented_with_no_exception_set(self):
        v4, v3i = kelp.Vector4f(2.0), kelp.Vector3i(2)
        for function, args in [(_kelp.Vector4f___mul__, (v4, "x")),
                               (_kelp.Vector4f___mul__, (v4, 1e39)),
                               (_kelp.Vector4f___mul__, (v4, math.inf)),
                               (_kelp.Vector4f___mul__, (v4,)),
                               (_kelp.Vector4f___mul__, ()),
                               (_kelp.Vector2f___mul__, (v4, 1.0, 2.0)),
                               (_kelp.Vector4f___mul__, (kelp.View(), 2.0)),
                               (_kelp.Vector3i___mul__, (v3i, 2 ** 31)),
                               (_kelp.Vector3i___mul__, (v3i, 2.5)),
                               (_kelp.Vector4f___add__, (v4, 1.0)),
                               (_kelp.Vector3f___sub__, (kelp.Vector3f(), v4))]:
            with self.subTest(args=args):
                self.assertIs(function(*args), NotImplemented)
        self.assertEqual(list(_kelp.Vector3i___mul__(v3i, 2)), [4, 4, 4])
        self.assertEqual(list(_kelp.Vector4f___mul__(v4, 3)), [6.0] * 4)

    def test_python_raises_type_error_for_an_operand_of_no_form(self):
        v = kelp.Vector4f(1.0)
        with self.assertRaises(TypeError):
            v + 1.0
        with self.assertRaises(TypeError):
            v * "x"
        with self.assertRaises(TypeError):
            kelp.Quaternion() * kelp.Vector4f()

    def test_none_reaches_the_vector_form_of_the_product(self):
        with self.assertRaises(ValueError) as caught:
            _kelp.Vector4f___mul__(kelp.Vector4f(), None)
        self.assertEqual(str(caught.exception),
                         "invalid null reference in method 'Vector4f___mul__', argument 2 of "
                         "type 'kelp::Vector< float,4 > const &'")
        with self.assertRaises(ValueError):
            _kelp.Vector3f___add__(kelp.Vector3f(), None)

    def test_errors_other_than_no_form_reach_the_caller_of_an_operator(self):
        with self.assertRaises(ZeroDivisionError):
            kelp.Vector3i(4) / 0
        with self.assertRaises(OverflowError):
            kelp.Vector3f(1.0) / 1e39


class BaseTypes(unittest.TestCase):
    def test_position_passes_as_vector3f_and_quaternion_as_vector4f(self):
        p = kelp.Position(1, 2, 3)
        self.assertEqual(_kelp.Vector3f_x(p), 1.0)
        self.assertEqual(list(_kelp.Vector3f___add__(p, p)), [2.0, 4.0, 6.0])
        self.assertIs(type(_kelp.Vector3f___add__(p, p)), kelp.Vector3f)
        q = kelp.Quaternion(1, 2, 3, 4)
        self.assertEqual(_kelp.Vector4f_w(q), 4.0)
        self.assertEqual(kelp.Vector4f(1.0).dot(q), 10.0)

    def test_quaternion_does_not_pass_as_vector3f(self):
        with self.assertRaises(TypeError):
            _kelp.Vector3f_x(kelp.Quaternion())
        with self.assertRaises(TypeError):
            kelp.Quaternion().rotate(kelp.Quaternion())

    def test_no_base_of_a_base(self):
        with self.assertRaises(TypeError):
            _kelp.Quaternion_Angle(kelp.Vector4f())
        with self.assertRaises(TypeError):
            _kelp.Vector3d_x(kelp.Position())

    def test_an_object_deleted_through_any_base_is_destroyed_whole(self):
        # Every derived-to-base pair of the conversion table that has a
        # delete function. The generator's signal part does not start at its
        # address: deleted through it, free() was given a pointer it never
        # handed out and ended the interpreter (SIGABRT). ASan, in the
        # sanitizer build, sees any other partial or mismatched delete.
        pairs = [("AudioSignalGenerator", "SignalGenerator"), ("AudioSignalGenerator", "AudioDevice"),
                 ("AudioSpectrum", "AudioDevice"), ("Quaternion", "Vector4f"), ("Position", "Vector3f"),
                 ("X3DNode", "X3DAttributeContainer"), ("X3DChildNode", "X3DNode"),
                 ("X3DChildNode", "X3DAttributeContainer"),
                 ("X3DBoundedObject", "X3DAttributeContainer"),
                 ("X3DGroupingNode", "X3DChildNode"), ("X3DGroupingNode", "X3DBoundedObject"),
                 ("X3DGroupingNode", "X3DNode"), ("X3DGroupingNode", "X3DAttributeContainer")]
        out = run_isolated(self, """
            pairs = %r
            for made, base in pairs:
                thing = getattr(kelp, made)()
                getattr(_kelp, "delete_" + base)(thing)
                raw = getattr(_kelp, "new_" + made)()
                getattr(_kelp, "delete_" + base)(raw)
                print(made, base, thing.thisown, raw.own())
            generator = kelp.AudioSignalGenerator(440.0)
            generator.Start()
            _kelp.delete_SignalGenerator(generator)
            try:
                generator.GetFrequency()
            except TypeError as e:
                print(e)
        """ % pairs, KELP_AUDIO_BACKEND="loopback")
        self.assertEqual(out.splitlines(), ["%s %s False False" % pair for pair in pairs] + [
            "in method 'SignalGenerator_GetFrequency', argument 1 of type 'kelp::SignalGenerator *'"])


class Ownership(unittest.TestCase):
    def test_by_value_results_are_owned_and_outlive_their_source(self):
        q = kelp.Quaternion(0.5, kelp.Vector3f(1.0))
        results = [q.Axis(), q.rotate(kelp.Vector3f(1.0)), q.conjugate(), q * q,
                   kelp.Vector3f(1.0).normal(), kelp.Vector3f(1.0) + kelp.Vector3f(2.0)]
        for result in results:
            self.assertTrue(result.thisown)
        del q
        self.assertEqual(list(results[5]), [3.0, 3.0, 3.0])

    def test_in_place_operators_keep_argument_one_owned(self):
        a = kelp.Vector3f(1.0)
        b = a
        a += kelp.Vector3f(2.0)
        self.assertIsNot(a, b)
        self.assertEqual(list(b), [3.0, 3.0, 3.0])
        self.assertEqual(list(a), [3.0, 3.0, 3.0])
        self.assertTrue(a.thisown)
        self.assertTrue(b.thisown)
        for op in ("__iadd__", "__isub__", "__imul__", "__itruediv__"):
            v = kelp.Vector2d(6.0)
            arg = 2.0 if op in ("__imul__", "__itruediv__") else kelp.Vector2d(1.0)
            result = getattr(_kelp, "Vector2d_" + op)(v, arg)
            with self.subTest(op=op):
                self.assertTrue(v.thisown)
                self.assertEqual(list(result), list(v))
                self.assertTrue(result.thisown)

    def test_in_place_operator_with_a_refused_argument_leaves_argument_one_owned(self):
        v = kelp.Vector4f(1.0)
        with self.assertRaises(TypeError):
            _kelp.Vector4f___iadd__(v, "x")
        self.assertTrue(v.thisown)
        self.assertEqual(list(v), [1.0] * 4)

    def test_in_place_operators_do_not_leak(self):
        # Each owned copy is freed: a million additions in a child stay small.
        out = run_isolated(self, """
            import resource
            v, w = kelp.Vector4f(1.0), kelp.Vector4f(0.0)
            for i in range(20000):
                v += w
            before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
            for i in range(1000000):
                v += w
            after = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
            print(after - before)
            """)
        self.assertLess(int(out.strip()), 16 * 1024)

    def test_delete_destroys_only_what_it_owns_and_then_forgets(self):
        run_isolated(self, """
            v = kelp.Vector3f(1.0)
            _kelp.delete_Vector3f(v)
            assert not v.thisown
            for call in (lambda: v.length(), lambda: v[0], lambda: v.x()):
                try:
                    call()
                except TypeError as e:
                    assert "argument 1" in str(e), str(e)
                else:
                    raise AssertionError("a deleted vector answered")
            try:
                _kelp.delete_Vector3f(v)
            except ValueError:
                pass
            else:
                raise AssertionError("deleted twice")
            t = kelp.Transform()
            r = t.getRotation()
            try:
                _kelp.delete_Quaternion(r)
            except ValueError:
                pass
            else:
                raise AssertionError("a borrowed rotation was deleted")
            assert list(t.getRotation()) == [0.0, 0.0, 0.0, 1.0]
            raw = _kelp.new_Position()
            _kelp.delete_Position(raw)
            assert not raw.own()
            """)

    def test_borrowed_results_keep_their_owner_alive(self):
        run_isolated(self, """
            import gc
            r = kelp.Transform().getRotation()
            p = kelp.Transform().getTranslation()
            gc.collect()
            junk = [kelp.Transform() for i in range(1000)]
            r[0] = 0.25
            assert list(r) == [0.25, 0.0, 0.0, 1.0], list(r)
            assert list(p) == [0.0, 0.0, 0.0]
            t = kelp.Transform()
            r = t.getRotation()
            try:
                _kelp.delete_Transform(t)
            except ValueError:
                pass
            else:
                raise AssertionError("a transform with a borrowed rotation was deleted")
            del r
            gc.collect()
            _kelp.delete_Transform(t)
            """)

    def test_writing_a_borrowed_rotation_changes_the_transform(self):
        t = kelp.Transform()
        r = t.getRotation()
        self.assertFalse(r.thisown)
        _kelp.Vector4f___setitem__(r, 0, 0.5)
        self.assertEqual(t.getRotation()[0], 0.5)
        t.getTranslation()[2] = 7.0
        self.assertEqual(list(t.getTranslation()), [0.0, 0.0, 7.0])

    def test_a_view_keeps_its_transform_alive(self):
        run_isolated(self, """
            import gc
            view = kelp.View()
            view.setTransform(kelp.Transform())
            gc.collect()
            junk = [kelp.Transform() for i in range(1000)]
            t = view.getTransform()
            assert not t.thisown
            t.setScale(2.0)
            assert list(t.getRotation()) == [0.0, 0.0, 0.0, 1.0]
            held = kelp.Transform()
            view.setTransform(held)
            try:
                _kelp.delete_Transform(held)
            except ValueError:
                pass
            else:
                raise AssertionError("a transform in use by a view was deleted")
            view.setTransform(None)
            assert view.getTransform() is None
            _kelp.delete_Transform(held)
            raw = _kelp.new_View()
            _kelp.View_setTransform(raw, kelp.Transform())
            gc.collect()
            _kelp.Transform_setScale(_kelp.View_getTransform(raw), 3.0)
            _kelp.delete_View(raw)
            """)

    def test_a_borrowed_transform_keeps_the_transform_alive_after_the_view_lets_it_go(self):
        run_isolated(self, """
            import gc
            for forget in ("setTransform", "del view"):
                t = kelp.Transform()
                t.setTranslation(kelp.Position(1.0, 2.0, 3.0))
                view = kelp.View()
                view.setTransform(t)
                r = view.getTransform()
                if forget == "setTransform":
                    view.setTransform(None)
                else:
                    del view
                del t
                gc.collect()
                junk = [kelp.Transform() for i in range(1000)]
                assert r.getTranslation().x() == 1.0, (forget, r.getTranslation().x())
                r.setTranslation(kelp.Position(4.0, 5.0, 6.0))
                assert list(r.getTranslation()) == [4.0, 5.0, 6.0], forget
                try:
                    _kelp.delete_Transform(r)
                except ValueError:
                    pass
                else:
                    raise AssertionError("a borrowed transform was deleted")
            """)

    def test_getter_cells_are_freed_with_their_object(self):
        # No leak report at exit, and a million cells do not grow the process.
        out = run_isolated(self, """
            import resource
            vp = kelp.Viewport(3, 4)
            for i in range(20000):
                vp.width
            before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
            for i in range(1000000):
                cell = _kelp.Viewport_x_get(vp)
                cell = vp.height
            after = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
            print(after - before)
            """)
        self.assertLess(int(out.strip()), 16 * 1024)

    def test_cells_copy_values_between_fields_of_the_same_kind(self):
        a, b = kelp.Viewport(640, 480), kelp.Viewport()
        b.width = a.width
        b.height = a.height
        _kelp.Viewport_x_set(b, _kelp.Viewport_y_get(a))
        self.assertEqual(type(b.width).__name__, "SwigPyObject")
        with self.assertRaises(TypeError):
            b.width = a.x


if __name__ == "__main__":
    main()
