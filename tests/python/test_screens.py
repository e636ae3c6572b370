"""Widgets, Screen and SceneManager: their messages, what a screen, widgets
or scene manager holds, and a scene manager's drawing read back."""

import os
import tempfile
import unittest

import kelp
import _kelp
from kelptest import listed_prototypes, BOX_SCENE, OffscreenGL, run_isolated, main


def box_scene(test):
    folder = tempfile.TemporaryDirectory()
    test.addCleanup(folder.cleanup)
    path = os.path.join(folder.name, "box.x3d")
    with open(path, "w") as out:
        out.write(BOX_SCENE)
    scene = kelp.X3D()
    test.assertTrue(scene.Load(kelp.Filename(folder.name, "box.x3d")))
    return scene


class Messages(unittest.TestCase):
    def test_argument_and_overload_failures(self):
        w, s, m = kelp.Widgets(), kelp.Screen(), kelp.SceneManager()
        cases = [
            (TypeError, "in method 'Widgets_startRotationAt', argument 3 of type 'float'",
             _kelp.Widgets_startRotationAt, w, 1.0, "y"),
            (OverflowError, "in method 'Widgets_moveRotationAt', argument 2 of type 'float'",
             _kelp.Widgets_moveRotationAt, w, 1e39, 0.0),
            (ValueError, "invalid null reference in method 'Screen_setWidgets', argument 2 of type 'kelp::Widgets &'",
             _kelp.Screen_setWidgets, s, None),
            (ValueError, "invalid null reference in method 'Screen_SetViewport', argument 2 of type 'kelp::Viewport'",
             _kelp.Screen_SetViewport, s, None),
            (TypeError, "in method 'SceneManager_AddDrawable', argument 2 of type 'kelp::Drawable *'",
             _kelp.SceneManager_AddDrawable, m, s),
            (TypeError, "in method 'Screen_applyView', argument 2 of type 'kelp::View const &'",
             _kelp.Screen_applyView, s, w),
            (ValueError, "invalid null reference in method 'SceneManager_DrawScreen', argument 2 of type 'kelp::Screen const &'",
             _kelp.SceneManager_DrawScreen, m, None),
            (ValueError, "invalid null reference in method 'SceneManager_DrawScreen', argument 3 of type 'kelp::View const &'",
             _kelp.SceneManager_DrawScreen, m, s, None),
            (TypeError, "in method 'Widgets_Draw', argument 1 of type 'kelp::Widgets *'",
             _kelp.Widgets_Draw, None),
        ]
        for error, text, function, *args in cases:
            with self.subTest(text=text):
                with self.assertRaises(error) as caught:
                    function(*args)
                self.assertEqual(str(caught.exception), text)

    def test_draw_screen_with_one_argument_lists_both_forms(self):
        with self.assertRaises(TypeError) as caught:
            _kelp.SceneManager_DrawScreen(kelp.SceneManager())
        self.assertIn("'SceneManager_DrawScreen'", str(caught.exception))
        self.assertEqual(listed_prototypes(caught.exception),
                         ["kelp::SceneManager::DrawScreen(kelp::Screen const &)",
                          "kelp::SceneManager::DrawScreen(kelp::Screen const &,kelp::View const &)"])

    def test_drawables_are_scenes_and_spectra(self):
        manager = kelp.SceneManager()
        manager.AddDrawable(kelp.X3D())
        manager.AddDrawable(kelp.AudioSpectrum(64))
        manager.AddDrawable(None)  # nothing


class Holding(unittest.TestCase):
    def test_a_screen_keeps_its_transform_and_widgets_and_hands_them_back(self):
        screen, transform, widgets = kelp.Screen(), kelp.Transform(), kelp.Widgets()
        self.assertIsNone(screen.getTransform())
        self.assertIsNone(screen.getWidgets())
        screen.setTransform(transform)
        screen.setWidgets(widgets)
        self.assertEqual(int(screen.getTransform().this), int(transform.this))
        self.assertEqual(int(screen.getWidgets().this), int(widgets.this))
        self.assertFalse(screen.getTransform().this.own())
        # Held things cannot be deleted; let go, they can.
        for function, held in ((_kelp.delete_Transform, transform), (_kelp.delete_Widgets, widgets)):
            with self.assertRaises(ValueError) as caught:
                function(held)
            self.assertIn("still in use", str(caught.exception))
        screen.setTransform(None)
        self.assertIsNone(screen.getTransform())
        _kelp.delete_Transform(transform)

    def test_held_objects_outlive_their_names(self):
        # Dropping every name but the holder's leaves what it holds usable:
        # ASan sees any read of freed memory.
        run_isolated(self, """
            import gc
            screen, widgets, manager = kelp.Screen(), kelp.Widgets(), kelp.SceneManager()
            transform = kelp.Transform()
            transform.setScale(3.0)
            screen.setTransform(transform)
            widgets.setTransform(transform)
            screen.setWidgets(kelp.Widgets())
            manager.AddDrawable(kelp.X3D())
            manager.AddDrawable(kelp.AudioSpectrum(128))
            del transform
            gc.collect()
            widgets.startRotationAt(0.0, 0.0)
            widgets.moveRotationAt(0.3, 0.1)
            widgets.endRotationAt(0.3, 0.1)
            assert screen.getWidgets() is not None
            print(screen.getTransform().getRotation().Angle() > 0)
            del screen, widgets, manager
            gc.collect()
        """)

    def test_a_drawable_added_again_is_held_once(self):
        # Each add took one more hold: 9.5 MB for 100,000 adds.
        out = run_isolated(self, """
            import resource
            manager, scene, spectrum = kelp.SceneManager(), kelp.X3D(), kelp.AudioSpectrum(64)
            for i in range(20000):
                manager.AddDrawable(scene)
            before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
            for i in range(250000):
                manager.AddDrawable(scene)
                manager.AddDrawable(spectrum)
            after = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
            # Held all the same: neither can be deleted while the manager is.
            for function, held in ((_kelp.delete_X3D, scene), (_kelp.delete_AudioSpectrum, spectrum)):
                try:
                    function(held)
                    raise AssertionError("deleted while held")
                except ValueError:
                    pass
            del manager
            _kelp.delete_X3D(scene)
            print(after - before)
        """)
        self.assertLess(int(out.strip()), 16 * 1024)

    def test_set_viewport_copies(self):
        screen, viewport = kelp.Screen(), kelp.Viewport(40, 30)
        screen.SetViewport(viewport)
        _kelp.delete_Viewport(viewport)  # nothing of it stays in the screen
        screen.SetViewport(kelp.Viewport())

    def test_widgets_turn_their_transform_and_on_idle_answers_none(self):
        widgets, transform = kelp.Widgets(), kelp.Transform()
        widgets.setTransform(transform)
        widgets.startRotationAt(0.0, 0.0)
        widgets.moveRotationAt(0.0, 0.5)
        self.assertIsNone(widgets.OnIdle())
        axis = transform.getRotation().Axis()
        self.assertAlmostEqual(axis.x(), -1.0, places=5)
        widgets.endRotationAt(0.0, 0.5)
        widgets.setTransform(None)
        widgets.startRotationAt(0.0, 0.0)
        widgets.moveRotationAt(0.5, 0.5)  # bound to nothing: nothing turns


class Drawing(unittest.TestCase):
    def setUp(self):
        self.gl = OffscreenGL(64, 48)
        if not self.gl.ok:
            self.skipTest(self.gl.why)

    def test_a_scene_manager_draws_an_x3d_box_at_the_viewport_centre(self):
        scene = box_scene(self)
        manager, screen = kelp.SceneManager(), kelp.Screen()
        manager.InitGL()
        manager.AddDrawable(scene)
        screen.SetViewport(kelp.Viewport(64, 48))
        camera = kelp.Transform()
        camera.setTranslation(kelp.Position(0.0, 0.0, 10.0))
        view = kelp.View()
        view.setTransform(camera)
        manager.DrawScreen(screen, view)
        rows = self.gl.pixels()
        red, _, blue = rows[24][32]
        self.assertGreater(red, 150)
        self.assertLess(blue, 60)
        self.assertEqual(rows[2][2], (0, 0, 0))
        # Without a view the camera is at the origin, inside the box.
        manager.DrawScreen(screen)
        # The screen's transform moves the scene to the right.
        shift = kelp.Transform()
        shift.setTranslation(kelp.Position(3.0, 0.0, 0.0))
        screen.setTransform(shift)
        manager.DrawScreen(screen, view)
        rows = self.gl.pixels()
        self.assertLess(rows[24][32][0], 20)
        self.assertGreater(rows[24][46][0], 150)

    def test_gl_calls_of_screens_and_widgets_run(self):
        screen, widgets = kelp.Screen(), kelp.Widgets()
        screen.SetViewport(kelp.Viewport(64, 48))
        screen.clear()
        screen.applyView(kelp.View())
        screen.applyTransform()
        widgets.startRotationAt(0.1, 0.1)
        widgets.Draw()
        kelp.AudioSpectrum(64).Draw()


if __name__ == "__main__":
    main()
