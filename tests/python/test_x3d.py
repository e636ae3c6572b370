"""The X3D scene graph and file names: loading through a Filename, node
lists as tuples of borrowed nodes, the node kinds and their conversions,
registration of names, and the messages."""

import os
import tempfile
import unittest

import kelp
import _kelp
import libkelp
from kelptest import listed_prototypes, BOX_SCENE, run_isolated, main


class Filenames(unittest.TestCase):
    def test_forms_and_parts(self):
        cases = [
            ((), "", "", "", ""),
            (("data/scenes/box.x3d",), "data/scenes/box.x3d", "data/scenes", "box.x3d", "x3d"),
            (("data/scenes", "box.x3d"), "data/scenes/box.x3d", "data/scenes", "box.x3d", "x3d"),
            (("", "a.b.c"), "a.b.c", "", "a.b.c", "c"),
            (("a\0b", "c"), "a\0b/c", "a\0b", "c", ""),
        ]
        for args, full, path, name, ext in cases:
            with self.subTest(args=args):
                f = kelp.Filename(*args)
                self.assertEqual(f.getFullFilename(), full)
                self.assertEqual(f.getPath(), path)
                self.assertEqual(f.getFilename(), name)
                self.assertEqual(f.getExt(), ext)
                self.assertEqual(f.getVolume(), "")
                self.assertEqual(f.size(), len(full))
                self.assertEqual(f.isEmpty(), not full)

    def test_init_remakes_the_same_object(self):
        f = kelp.Filename("old.txt")
        before = int(f.this)
        f.init("new", "name.x3d")
        self.assertEqual(int(f.this), before)
        self.assertEqual(f.getFullFilename(), "new/name.x3d")
        self.assertEqual(f.getFilenameFromPath("a/b/c.d"), "c.d")

    def test_messages(self):
        f = kelp.Filename()
        cases = [
            ("in method 'Filename_init', argument 3 of type 'std::string'", _kelp.Filename_init, f, "a", None),
            ("in method 'Filename_init', argument 2 of type 'std::string'", _kelp.Filename_init, f, 1, "a"),
            ("in method 'new_Filename', argument 1 of type 'std::string'", _kelp.new_Filename, None),
            ("in method 'Filename_getFilenameFromPath', argument 2 of type 'std::string'",
             _kelp.Filename_getFilenameFromPath, f, None),
            ("in method 'Filename_getExt', argument 1 of type 'kelp::Filename *'", _kelp.Filename_getExt, None),
        ]
        for text, function, *args in cases:
            with self.subTest(text=text):
                with self.assertRaises(TypeError) as caught:
                    function(*args)
                self.assertEqual(str(caught.exception), text)
        for args in (("a", "b", "c"), (1,)):
            with self.subTest(args=args):
                with self.assertRaises(TypeError) as caught:
                    _kelp.new_Filename(*args)
                self.assertEqual(listed_prototypes(caught.exception),
                                 ["kelp::Filename::Filename(std::string,std::string)",
                                  "kelp::Filename::Filename(std::string)",
                                  "kelp::Filename::Filename()"])


class Scenes(unittest.TestCase):
    def setUp(self):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        self.folder = folder.name
        with open(os.path.join(self.folder, "box.x3d"), "w") as out:
            out.write(BOX_SCENE)

    def loaded(self):
        scene = kelp.X3D()
        name = kelp.Filename(self.folder, "box.x3d")
        self.assertTrue(scene.Load(name))
        return scene

    def test_load_takes_a_copy_of_the_name_and_gives_one_back(self):
        scene = kelp.X3D()
        name = kelp.Filename(self.folder, "box.x3d")
        self.assertTrue(scene.Load(name))
        name.init(self.folder, "other.x3d")
        given = scene.getFilename()
        self.assertTrue(given.this.own())
        self.assertEqual(given.getFullFilename(), os.path.join(self.folder, "box.x3d"))
        del given
        self.assertFalse(scene.Load(kelp.Filename(self.folder, "missing.x3d")))
        self.assertEqual(scene.getRootNodes(), ())
        with self.assertRaises(TypeError) as caught:
            _kelp.X3D_Load(scene, os.path.join(self.folder, "box.x3d"))
        self.assertEqual(str(caught.exception), "in method 'X3D_Load', argument 2 of type 'kelp::Filename'")
        with self.assertRaises(ValueError) as caught:
            _kelp.X3D_Load(scene, None)
        self.assertEqual(str(caught.exception),
                         "invalid null reference in method 'X3D_Load', argument 2 of type 'kelp::Filename'")

    def test_node_lists_are_tuples_of_borrowed_nodes(self):
        scene = self.loaded()
        roots = scene.getRootNodes()
        self.assertIsInstance(roots, tuple)
        self.assertEqual([n.getTypeName() for n in roots], ["Group", "Viewpoint"])
        self.assertFalse(roots[0].this.own())
        group = scene.getNode("group")
        self.assertEqual(int(group.this), int(roots[0].this))
        self.assertIsNone(scene.getNode("nobody"))
        self.assertIsNone(roots[0].getGroupingNode())
        # The group's children, through a grouping node made here.
        made = kelp.X3DGroupingNode()
        self.assertEqual(made.getChildren(), ())
        box = scene.getNode("box")
        parent = box.getGroupingNode()
        self.assertIsInstance(parent, kelp.X3DGroupingNode)
        children = parent.getChildren()
        self.assertEqual([c.getTypeName() for c in children], ["Shape", "Transform"])
        self.assertFalse(scene.getShowNormals())
        # Borrowed nodes keep the scene alive; it cannot be deleted under them.
        with self.assertRaises(ValueError):
            _kelp.delete_X3D(scene)
        del roots, group, box, parent, children
        _kelp.delete_X3D(scene)

    def test_borrowed_nodes_outlive_the_scene_name(self):
        run_isolated(self, """
            import gc
            scene = kelp.X3D()
            scene.Load(kelp.Filename(%r, "box.x3d"))
            roots = scene.getRootNodes()
            node = scene.getNode("box")
            del scene
            gc.collect()
            print(roots[0].getTypeName(), node.getTypeName())
        """ % self.folder)

    def test_nodes_kept_through_a_reload_live_while_python_holds_them(self):
        # Root nodes, a named node, a group's children and nodes that only a
        # node list holds, of a scene that then loads another file (three
        # times), and of a scene dropped while a list holds its nodes. Freed
        # under Python, Draw() died by SIGSEGV and the type names were read
        # from freed memory.
        with open(os.path.join(self.folder, "other.x3d"), "w") as out:
            out.write('<X3D><Scene><Transform DEF="t"><Shape><Sphere/></Shape></Transform></Scene></X3D>')
        out = run_isolated(self, """
            import gc
            folder = %r
            scene = kelp.X3D()
            scene.Load(kelp.Filename(folder, "box.x3d"))
            roots = scene.getRootNodes()
            named = scene.getNode("box")
            children = named.getGroupingNode().getChildren()
            listed = kelp.SFNodeVector(scene.getRootNodes() + (scene.getNode("moved"),))
            made = scene.getNode("moved").newNode("Box")
            lone = kelp.X3D()
            lone.Load(kelp.Filename(folder, "box.x3d"))
            lone_listed = kelp.SFNodeVector()
            lone_listed.append(lone.getNode("box"))
            del lone
            gc.collect()
            for i in range(3):
                assert scene.Load(kelp.Filename(folder, "other.x3d"))
            gc.collect()
            # What was freed would be handed out again here.
            filler = [kelp.X3DGroupingNode() for i in range(500)] + [kelp.Filename("x" * 40)] * 200
            kept = list(roots) + [named] + list(children) + list(listed) + [made, lone_listed[0]]
            for node in kept:
                node.Draw()
            print(" ".join(node.getTypeName() for node in kept))
            print(" ".join(node.getTypeName() for node in scene.getRootNodes()))
            print(" ".join(node.getTypeName() for node in named.getGroupingNode().getChildren()))
            # Once nothing holds the old nodes, nothing holds the scene.
            del roots, named, children, listed, made, kept, node
            lone_listed.clear()
            gc.collect()
            _kelp.delete_X3D(scene)
            print("deleted")
        """ % self.folder)
        self.assertEqual(out.splitlines(), [
            "Group Viewpoint Shape Shape Transform Group Viewpoint Transform Box Shape",
            "Transform", "Shape Transform", "deleted"])

    def test_nodes_reached_below_a_group_no_parent_took_live_while_python_holds_them(self):
        # A shape takes no group: "left" is kept by its name alone, the
        # unnamed group is freed at once. "lone" named the freed group as its
        # parent, and a node reached below "left" was freed with it when the
        # scene loaded another file or the name was given to nothing; Draw
        # and getTypeName then read freed memory.
        with open(os.path.join(self.folder, "left.x3d"), "w") as out:
            out.write('<X3D><Scene><Shape DEF="shape"><Group DEF="left"><Group><Shape DEF="in"><Box/>'
                      '</Shape></Group></Group><Group><Shape DEF="lone"/></Group></Shape></Scene></X3D>')
        out = run_isolated(self, """
            import gc
            folder = %r
            for way in ("load", "name"):
                scene = kelp.X3D()
                scene.Load(kelp.Filename(folder, "left.x3d"))
                print(scene.getNode("lone").getGroupingNode())
                parent = scene.getNode("in").getGroupingNode()
                child = parent.getChildren()[0]
                made = parent.newNode("Box")
                if way == "load":
                    for i in range(3):
                        scene.Load(kelp.Filename(folder, "box.x3d"))
                else:
                    scene.registerNode("left", None)
                    scene.registerNode("in", None)
                gc.collect()
                filler = [kelp.X3DGroupingNode() for i in range(500)] + [kelp.Filename("x" * 40)] * 200
                for node in (parent, child, made):
                    node.Draw()
                print(way, parent.getTypeName(), child.getTypeName(), made.getTypeName(),
                      child.getGroupingNode().getTypeName())
        """ % self.folder, MALLOC_PERTURB_="165")
        self.assertEqual(out.splitlines(), ["None", "load Group Shape Box Group",
                                            "None", "name Group Shape Box Group"])

    def test_register_node_names_a_node_and_keeps_it(self):
        scene = kelp.X3D()
        node = kelp.X3DNode()
        scene.registerNode("mine", node)
        self.assertEqual(int(scene.getNode("mine").this), int(node.this))
        scene.registerNode("none", None)
        self.assertIsNone(scene.getNode("none"))
        with self.assertRaises(ValueError):
            _kelp.delete_X3DNode(node)  # the scene names it
        # A name given to another node, or erased, or a load of another
        # file, lets go of the node it held.
        other, third = kelp.X3DNode(), kelp.X3DNode()
        scene.registerNode("mine", other)
        scene.registerNode("also", third)
        _kelp.delete_X3DNode(node)
        with self.assertRaises(ValueError):
            _kelp.delete_X3DNode(other)
        named = scene.getNode("mine")
        scene.registerNode("mine", None)
        self.assertIsNone(scene.getNode("mine"))
        with self.assertRaises(ValueError):
            _kelp.delete_X3DNode(other)  # the node the name answered holds it
        del named
        _kelp.delete_X3DNode(other)
        self.assertFalse(scene.Load(kelp.Filename(self.folder, "missing.x3d")))
        _kelp.delete_X3DNode(third)
        node = kelp.X3DNode()
        cases = [
            ("in method 'X3D_registerNode', argument 3 of type 'kelp::SFNode'",
             _kelp.X3D_registerNode, scene, "x", kelp.Filename()),
            ("in method 'X3D_registerNode', argument 2 of type 'kelp::SFString'",
             _kelp.X3D_registerNode, scene, None, node),
            ("in method 'X3D_getNode', argument 2 of type 'kelp::SFString'", _kelp.X3D_getNode, scene, 3),
            ("in method 'X3DNode_newNode', argument 2 of type 'std::string'", _kelp.X3DNode_newNode, node, None),
        ]
        for text, function, *args in cases:
            with self.subTest(text=text):
                with self.assertRaises(TypeError) as caught:
                    function(*args)
                self.assertEqual(str(caught.exception), text)


    def test_giving_one_name_again_and_again_keeps_one_node(self):
        # Each node given the name was kept for good: 40 to 50 MB.
        out = run_isolated(self, """
            import resource
            scene = kelp.X3D()
            for i in range(20000):
                scene.registerNode("n", kelp.X3DNode())
            before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
            for i in range(100000):
                scene.registerNode("n", kelp.X3DNode())
            after = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
            print(after - before)
        """)
        self.assertLess(int(out.strip()), 16 * 1024)

    def test_a_name_with_a_zero_byte_is_refused_and_changes_nothing(self):
        # Cut at the zero byte, the name loaded box.x3d while it said png.
        name = os.path.join(self.folder, "box.x3d") + "\0.png"
        for module in (kelp, libkelp):
            with self.subTest(module=module.__name__):
                scene = module.X3D()
                self.assertTrue(scene.Load(module.Filename(self.folder, "box.x3d")))
                given = module.Filename(name)
                self.assertEqual(given.getExt(), "png")
                with self.assertRaises(ValueError) as caught:
                    scene.Load(given)
                self.assertEqual(str(caught.exception), "embedded null byte")
                self.assertEqual(scene.getFilename().getFullFilename(),
                                 os.path.join(self.folder, "box.x3d"))
                if module is kelp:
                    self.assertEqual([n.getTypeName() for n in scene.getRootNodes()],
                                     ["Group", "Viewpoint"])


class NodeKinds(unittest.TestCase):
    def test_child_nodes_answer_as_nodes(self):
        plain, child = kelp.X3DNode(), kelp.X3DChildNode()
        for node in (plain, child):
            self.assertEqual(_kelp.X3DNode_getTypeName(node), "X3DNode")
            self.assertTrue(_kelp.X3DNode_preDraw(node))
            self.assertIsNone(_kelp.X3DNode_Draw(node))
            self.assertIsNone(_kelp.X3DNode_postDraw(node))
            self.assertIsNone(_kelp.X3DNode_getGroupingNode(node))

    def test_new_node_makes_a_kept_node_or_none(self):
        maker = kelp.X3DNode()
        box = maker.newNode("Box")
        self.assertEqual(box.getTypeName(), "Box")
        self.assertFalse(box.this.own())
        group = maker.newNode("Group")
        self.assertEqual(group.getTypeName(), "Group")
        for name in ("NoSuchType", "", "a b", "<Box/>", "Box/><Box"):
            with self.subTest(name=name):
                self.assertIsNone(maker.newNode(name))
        with self.assertRaises(ValueError):
            _kelp.delete_X3DNode(box)  # borrowed from its maker

    def test_grouping_nodes_convert_to_every_base(self):
        group = kelp.X3DGroupingNode()
        self.assertEqual(_kelp.X3DNode_getTypeName(group), "X3DGroupingNode")
        _kelp.X3DNode_Draw(group)
        _kelp.X3DGroupingNode_Draw(group)
        # Load needs a cursor no function of the module makes: None is the
        # null-reference error of each of the four.
        for function in (_kelp.X3DAttributeContainer_Load, _kelp.X3DNode_Load,
                         _kelp.X3DBoundedObject_Load, _kelp.X3DGroupingNode_Load):
            with self.subTest(function=function.__name__):
                with self.assertRaises(ValueError) as caught:
                    function(group, None, None)
                self.assertEqual(str(caught.exception),
                                 "invalid null reference in method '%s', argument 2 of type 'kelp::Xml &'"
                                 % function.__name__)
        with self.assertRaises(TypeError) as caught:
            _kelp.X3DGroupingNode_Draw(kelp.X3DNode())
        self.assertEqual(str(caught.exception),
                         "in method 'X3DGroupingNode_Draw', argument 1 of type 'kelp::X3DGroupingNode *'")

    def test_deleting_through_a_base_destroys_the_whole_object(self):
        # ASan in the sanitizer build sees a partial or mismatched delete.
        run_isolated(self, """
            group = kelp.X3DGroupingNode()
            _kelp.delete_X3DBoundedObject(group)
            child = kelp.X3DChildNode()
            _kelp.delete_X3DAttributeContainer(child)
            node = kelp.X3DNode()
            node.newNode("Box")
            _kelp.delete_X3DNode(node)
            scene = kelp.X3D()
            _kelp.delete_X3D(scene)
            bounded = kelp.X3DBoundedObject()
            _kelp.delete_X3DBoundedObject(bounded)
            print("ok")
        """)


if __name__ == "__main__":
    main()
