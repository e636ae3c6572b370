"""The older module _libkelp: its method table, a type table of its own,
its dispatch and null references, first registration, its own four
functions and the classes it shares with _kelp."""

import unittest

import kelp
import _kelp
import libkelp
import _libkelp
from kelptest import LIBKELP_OWN, kelp_functions, libkelp_lacks, run_isolated, main


class MethodTable(unittest.TestCase):
    def test_its_228_functions_are_kelps_less_131_and_its_own_four(self):
        kelp_names = {n for names in kelp_functions().values() for n in names}
        lacks = libkelp_lacks()
        self.assertEqual(len(lacks), 131)
        names = {n for n in dir(_libkelp)
                 if not n.startswith("__") and not n.endswith("_swiginit") and not n.startswith("SWIG")}
        self.assertEqual(len(names), 228)
        self.assertEqual(names - kelp_names, LIBKELP_OWN)
        self.assertEqual(names & lacks, set())
        self.assertEqual((kelp_names - lacks) | LIBKELP_OWN, names)

    def test_objects_of_kelp_are_of_no_type_here(self):
        for function, args in ((_libkelp.Vector3f_x, (kelp.Vector3f(),)),
                               (_libkelp.Transform_setRotation, (libkelp.Transform(), kelp.Quaternion())),
                               (_libkelp.X3D_Load, (libkelp.X3D(), kelp.Filename("a")))):
            with self.subTest(function=function.__name__):
                with self.assertRaises(TypeError):
                    function(*args)
        # And the other way round.
        with self.assertRaises(TypeError):
            _kelp.Vector3f_x(libkelp.Vector3f())


class Behaviours(unittest.TestCase):
    def test_none_fails_dispatch_and_null_references_are_type_errors(self):
        with self.assertRaises(TypeError) as caught:
            _libkelp.new_Quaternion(1.0, None)
        self.assertIn("Possible C/C++ prototypes are:", str(caught.exception))
        cases = [
            ("invalid null reference in method 'Screen_SetViewport', argument 2 of type 'kelp::Viewport'",
             _libkelp.Screen_SetViewport, libkelp.Screen(), None),
            ("invalid null reference in method 'Screen_apply', argument 2 of type 'kelp::View const &'",
             _libkelp.Screen_apply, libkelp.Screen(), None),
            ("invalid null reference in method 'X3D_Load', argument 2 of type 'kelp::Filename'",
             _libkelp.X3D_Load, libkelp.X3D(), None),
            ("invalid null reference in method 'Quaternion_rotate', argument 2 of type 'kelp::Vector< float,3 > const &'",
             _libkelp.Quaternion_rotate, libkelp.Quaternion(), None),
        ]
        for text, function, *args in cases:
            with self.subTest(text=text):
                with self.assertRaises(TypeError) as caught:
                    function(*args)
                self.assertEqual(str(caught.exception), text)

    def test_view_apply_takes_the_view_only_and_fov_is_read(self):
        view = libkelp.View()
        with self.assertRaises(TypeError):
            _libkelp.View_apply(view, 1.0)
        self.assertEqual(_libkelp.View_getFov(view), 45.0)
        self.assertFalse(hasattr(_libkelp, "View_getTransform"))

    def test_widgets_get_transform_returns_the_set_transform_or_none(self):
        widgets, transform = libkelp.Widgets(), libkelp.Transform()
        self.assertIsNone(widgets.getTransform())
        widgets.setTransform(transform)
        given = widgets.getTransform()
        self.assertEqual(int(given.this), int(transform.this))
        self.assertFalse(given.thisown)
        widgets.setTransform(None)
        self.assertIsNone(widgets.getTransform())
        self.assertIsNone(widgets.OnIdle())

    def test_a_second_registration_leaves_the_first_class(self):
        out = run_isolated(self, """
            import libkelp, _libkelp
            class Other(libkelp.Vector3f):
                pass
            _libkelp.Vector3f_swigregister(Other)
            print(type(libkelp.Vector3f(1.0) + libkelp.Vector3f(2.0)).__name__)
            # In _kelp the last registration wins.
            class Mine(kelp.Vector3f):
                pass
            _kelp.Vector3f_swigregister(Mine)
            print(type(kelp.Vector3f(1.0) + kelp.Vector3f(2.0)).__name__)
        """)
        self.assertEqual(out.split(), ["Vector3f", "Mine"])

    def test_filename_forms_reach_the_two_string_constructor(self):
        self.assertEqual(libkelp.Filename().getFullFilename(), "")
        self.assertEqual(libkelp.Filename("a/b.c").getFullFilename(), "a/b.c")
        self.assertEqual(libkelp.Filename("a", "b.c").getFullFilename(), "a/b.c")
        with self.assertRaises(TypeError):
            _libkelp.new_Filename("a", "b", "c")

    def test_x3d_names_are_cells(self):
        scene = libkelp.X3D()
        for function, args, position, declared in (
                (_libkelp.X3D_getNode, (scene, "name"), 2, "kelp::SFString"),
                (_libkelp.X3D_registerNode, (scene, "name", None), 2, "kelp::SFString")):
            with self.subTest(function=function.__name__):
                with self.assertRaises(TypeError) as caught:
                    function(*args)
                self.assertEqual(str(caught.exception), "in method '%s', argument %d of type '%s'"
                                 % (function.__name__, position, declared))
        self.assertFalse(hasattr(_libkelp, "X3D_getRootNodes"))
        self.assertFalse(scene.getShowNormals())
        self.assertEqual(scene.getFilename().getFullFilename(), "")

    def test_screens_and_vectors(self):
        screen = libkelp.Screen()
        screen.SetViewport(libkelp.Viewport(4, 4))
        self.assertFalse(hasattr(_libkelp, "Screen_setWidgets"))
        v = libkelp.Vector3f(1.0)
        with self.assertRaises(IndexError):
            v.w()
        with self.assertRaises(IndexError):
            libkelp.Vector2f().z()
        w = libkelp.Vector3f(2.0)
        v += w
        self.assertTrue(v.thisown)
        self.assertEqual(list(v), [3.0, 3.0, 3.0])
        t = libkelp.Transform()
        t.setScale(2.0)
        t.Scale(1.5)
        t.getRotation()[0] = 1.0
        self.assertEqual(t.getRotation()[0], 1.0)


if __name__ == "__main__":
    main()
