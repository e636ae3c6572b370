"""SFImage records and SFNodeVector node lists: a full sequence of
borrowed nodes, with its index rules, iterators that never read freed
memory, and counts beyond memory refused."""

import unittest

import kelp
import _kelp
from kelptest import run_isolated, main


def nodes(count):
    return [kelp.X3DNode() for _ in range(count)]


def ids(vector):
    return [None if item is None else int(item.this) for item in vector]


class Images(unittest.TestCase):
    def test_a_new_record_holds_zeros_and_fields_keep_their_ranges(self):
        image = kelp.SFImage()
        self.assertEqual((image.width, image.height, image.components), (0, 0, 0))
        image.width, image.height, image.components = 2**32 - 1, 7, 255
        self.assertEqual((image.width, image.height, image.components), (2**32 - 1, 7, 255))
        cases = [
            (OverflowError, "in method 'SFImage_components_set', argument 2 of type 'unsigned char'",
             _kelp.SFImage_components_set, image, 256),
            (OverflowError, "in method 'SFImage_width_set', argument 2 of type 'unsigned int'",
             _kelp.SFImage_width_set, image, -1),
            (TypeError, "in method 'SFImage_height_set', argument 2 of type 'unsigned int'",
             _kelp.SFImage_height_set, image, 1.0),
            (TypeError, "in method 'SFImage_width_get', argument 1 of type 'kelp::SFImage *'",
             _kelp.SFImage_width_get, None),
            (TypeError, "in method 'SFImage_pixels_set', argument 1 of type 'kelp::SFImage *'",
             _kelp.SFImage_pixels_set, None, image.pixels),
        ]
        for error, text, function, *args in cases:
            with self.subTest(text=text):
                with self.assertRaises(error) as caught:
                    function(*args)
                self.assertEqual(str(caught.exception), text)
        self.assertEqual(image.components, 255)  # unchanged by the refusals
        with self.assertRaises(ValueError):
            image.pixels = None

    def test_pixels_are_copied_not_shared(self):
        run_isolated(self, """
            first, second = kelp.SFImage(), kelp.SFImage()
            second.pixels = first.pixels
            pixels = first.pixels
            del first  # its pixel vector goes with it; the copy stays
            import gc; gc.collect()
            third = kelp.SFImage()
            third.pixels = second.pixels
            print("ok")
        """)

    def test_the_pixel_vector_keeps_its_record(self):
        # Handed out with no tie to its record, the pixel vector of a record
        # that went was read from freed memory: once texts had taken that
        # memory, copying it raised MemoryError for a made-up length.
        out = run_isolated(self, """
            import gc
            def pixels_of_a_record_that_goes():
                return kelp.SFImage().pixels
            target = kelp.SFImage()
            target.pixels = kelp.SFImage().pixels
            held = pixels_of_a_record_that_goes()
            gc.collect()
            text = "".join(chr(65 + i) for i in range(39))
            filler = [kelp.Filename(text) for i in range(2000)]
            target.pixels = held
            print(_kelp.SFImage_width_get(target))
            # The record cannot be deleted while its pixels are held, and can
            # once they are let go.
            image = kelp.SFImage()
            pixels = image.pixels
            try:
                _kelp.delete_SFImage(image)
            except ValueError as e:
                print(e)
            del pixels
            _kelp.delete_SFImage(image)
            print("deleted")
        """)
        self.assertEqual(out.splitlines(), [
            "0",
            "in method 'delete_SFImage', argument 1 of type 'kelp::SFImage *' is still in use",
            "deleted"])


class NodesInLists(unittest.TestCase):
    def test_a_list_holds_the_nodes_put_in_it_every_way(self):
        # The list kept only the node's address: once the node's own Python
        # object went, Draw read freed memory and died by SIGSEGV.
        out = run_isolated(self, """
            import gc
            Group = kelp.X3DGroupingNode
            lists = {}
            lists["constructor"] = kelp.SFNodeVector([Group()])
            lists["append"] = kelp.SFNodeVector()
            lists["append"].append(Group())
            lists["push_back"] = kelp.SFNodeVector()
            lists["push_back"].push_back(Group())
            lists["item"] = kelp.SFNodeVector(1)
            lists["item"][0] = Group()
            lists["count and node"] = kelp.SFNodeVector(2, Group())
            lists["resize"] = kelp.SFNodeVector()
            lists["resize"].resize(2, Group())
            lists["insert"] = kelp.SFNodeVector()
            lists["insert"].insert(lists["insert"].begin(), Group())
            lists["assign"] = kelp.SFNodeVector()
            lists["assign"].assign(2, Group())
            lists["slice set"] = kelp.SFNodeVector(1)
            lists["slice set"][0:1] = [Group()]
            lists["copy"] = kelp.SFNodeVector(kelp.SFNodeVector([Group()]))
            lists["slice"] = kelp.SFNodeVector([Group(), Group()])[0:1]
            items = kelp.SFNodeVector([Group()])
            item = items[0]
            del items
            gc.collect()
            filler = [kelp.X3DNode() for i in range(500)] + [kelp.Filename("x" * 40)] * 200
            for way, nodes in lists.items():
                for node in nodes:
                    node.Draw()
                print(way, " ".join(node.getTypeName() for node in nodes))
            item.Draw()
            print("item", item.getTypeName())
        """, MALLOC_PERTURB_="165")
        self.assertEqual(out.splitlines(), [
            "constructor X3DGroupingNode", "append X3DGroupingNode", "push_back X3DGroupingNode",
            "item X3DGroupingNode", "count and node X3DGroupingNode X3DGroupingNode",
            "resize X3DGroupingNode X3DGroupingNode", "insert X3DGroupingNode",
            "assign X3DGroupingNode X3DGroupingNode", "slice set X3DGroupingNode",
            "copy X3DGroupingNode", "slice X3DGroupingNode", "item X3DGroupingNode"])

    def test_a_node_in_a_list_cannot_be_deleted_until_every_list_lets_go(self):
        # Each way a node leaves a list; the node is in use until it has left
        # every place of every list.
        leaving = [
            ("pop", lambda v: v.pop()),
            ("pop_back", lambda v: v.pop_back()),
            ("del item", lambda v: v.__delitem__(-1)),
            ("del slice", lambda v: v.__delitem__(slice(0, None))),
            ("delslice", lambda v: _kelp.SFNodeVector___delslice__(v, 0, len(v))),
            ("setslice", lambda v: _kelp.SFNodeVector___setslice__(v, 0, len(v), [None])),
            ("set item", lambda v: v.__setitem__(-1, None)),
            ("erase", lambda v: v.erase(v.begin() + 1 if len(v) > 1 else v.begin())),
            ("resize", lambda v: v.resize(len(v) - 1)),
            ("assign", lambda v: v.assign(1, None)),
            ("clear", lambda v: v.clear()),
            ("swap", lambda v: v.swap(kelp.SFNodeVector())),
            ("delete", lambda v: _kelp.delete_SFNodeVector(v)),
        ]
        for way, leave in leaving:
            with self.subTest(way=way):
                node, other = kelp.X3DNode(), kelp.X3DNode()
                v = kelp.SFNodeVector([other, node])
                w = kelp.SFNodeVector()
                w.append(node)
                for holder in (v, w):
                    with self.assertRaises(ValueError) as caught:
                        _kelp.delete_X3DNode(node)
                    self.assertEqual(str(caught.exception), "in method 'delete_X3DNode', argument 1 of "
                                     "type 'kelp::X3DNode *' is still in use")
                    leave(holder)
                _kelp.delete_X3DNode(node)
                self.assertFalse(node.thisown)


class Sequences(unittest.TestCase):
    def setUp(self):
        self.items = nodes(4)
        self.vector = kelp.SFNodeVector(self.items)

    def test_items_are_the_nodes_given_or_none(self):
        self.assertEqual(ids(self.vector), ids(self.items))
        self.assertEqual(len(self.vector), 4)
        self.assertTrue(self.vector)
        self.assertEqual(list(kelp.SFNodeVector(3)), [None, None, None])
        self.assertFalse(kelp.SFNodeVector())
        item = self.vector[0]
        self.assertIsInstance(item, kelp.X3DNode)
        self.assertFalse(item.this.own())
        # A grouping node passes as a node.
        group = kelp.X3DGroupingNode()
        self.vector.append(group)
        self.assertEqual(self.vector[-1].getTypeName(), "X3DGroupingNode")

    def test_index_rules(self):
        v, n = self.vector, len(self.vector)
        self.assertEqual(int(v[-1].this), int(self.items[-1].this))
        for index in (n, -n - 1):
            with self.subTest(index=index):
                with self.assertRaises(IndexError) as caught:
                    _kelp.SFNodeVector___getitem__(v, index)
                self.assertEqual(str(caught.exception), "index out of range")
        with self.assertRaises(IndexError) as caught:
            _kelp.SFNodeVector___getslice__(v, n, n)
        self.assertEqual(str(caught.exception), "index out of range")
        with self.assertRaises(IndexError):
            _kelp.SFNodeVector___getslice__(kelp.SFNodeVector(), 0, 0)
        self.assertEqual(len(_kelp.SFNodeVector___getslice__(v, 2, 1)), 0)
        self.assertEqual(len(_kelp.SFNodeVector___getslice__(v, 1, 1)), 0)
        self.assertEqual(ids(_kelp.SFNodeVector___getslice__(v, 1, 100)), ids(self.items[1:]))
        # Setting a slice at the length appends.
        extra = nodes(2)
        _kelp.SFNodeVector___setslice__(v, n, n, extra)
        self.assertEqual(ids(v), ids(self.items + extra))
        _kelp.SFNodeVector___delslice__(v, n, n + 2)
        _kelp.SFNodeVector___setslice__(v, 1, 3, [None])
        self.assertEqual(ids(v), [int(self.items[0].this), None, int(self.items[3].this)])
        _kelp.SFNodeVector___delitem__(v, -1)
        _kelp.SFNodeVector___setitem__(v, 1, self.items[2])
        self.assertEqual(ids(v), ids([self.items[0], self.items[2]]))
        with self.assertRaises(TypeError):
            _kelp.SFNodeVector___setslice__(v, 0, 1, [self.items[0], "not a node"])
        self.assertEqual(len(v), 2)  # unchanged

    def test_slice_bounds_out_of_range_are_refused_and_change_nothing(self):
        # Clamped as Python's slices are, these deleted the first node,
        # overwrote it, appended and inserted.
        v = kelp.SFNodeVector(self.items[:3])
        before = ids(v)
        cases = [
            (_kelp.SFNodeVector___delslice__, (-99, 1)), (_kelp.SFNodeVector___delslice__, (4, 5)),
            (_kelp.SFNodeVector___delslice__, (1, -99)),
            (_kelp.SFNodeVector___setslice__, (-99, 1, [None])),
            (_kelp.SFNodeVector___setslice__, (99, 100, [None])),
            (_kelp.SFNodeVector___setslice__, (1, -99, [None])),
            (_kelp.SFNodeVector___setslice__, (-4, 0)), (_kelp.SFNodeVector___setslice__, (4, 4)),
        ]
        for function, args in cases:
            with self.subTest(function=function.__name__, args=args):
                with self.assertRaises(IndexError) as caught:
                    function(v, *args)
                self.assertEqual(str(caught.exception), "index out of range")
                self.assertEqual(ids(v), before)
        # Bounds in range: a negative start or stop counts from the length, a
        # stop past it is clamped, a start at it appends.
        _kelp.SFNodeVector___setslice__(v, -3, 99, [None])
        self.assertEqual(ids(v), [None])
        _kelp.SFNodeVector___setslice__(v, 1, 1, self.items[:2])
        _kelp.SFNodeVector___delslice__(v, -3, -2)
        self.assertEqual(ids(v), ids(self.items[:2]))
        # Python's own slices clamp, as a list's do.
        v[-99:1] = []
        self.assertEqual(ids(v), ids(self.items[1:2]))
        v[99:100] = [None]
        del v[-99:-98]
        self.assertEqual(ids(v), ids(self.items[1:2]) + [None])

    def test_pop_front_back_on_empty(self):
        empty = kelp.SFNodeVector()
        for function, text in ((_kelp.SFNodeVector_pop, "pop from empty container"),
                               (_kelp.SFNodeVector_front, "front of an empty container"),
                               (_kelp.SFNodeVector_back, "back of an empty container")):
            with self.subTest(function=function.__name__):
                with self.assertRaises(IndexError) as caught:
                    function(empty)
                self.assertEqual(str(caught.exception), text)
        empty.pop_back()  # nothing
        self.assertEqual(int(self.vector.pop().this), int(self.items[3].this))
        self.assertEqual(int(self.vector.front().this), int(self.items[0].this))
        self.assertEqual(int(self.vector.back().this), int(self.items[2].this))

    def test_vector_operations(self):
        v = self.vector
        other = kelp.SFNodeVector(nodes(1))
        v.swap(other)
        self.assertEqual((len(v), len(other)), (1, 4))
        v.assign(3, self.items[1])
        self.assertEqual(ids(v), [int(self.items[1].this)] * 3)
        v.resize(5)
        self.assertEqual(ids(v)[3:], [None, None])
        v.resize(6, self.items[0])
        self.assertEqual(int(v[5].this), int(self.items[0].this))
        v.reserve(100)
        self.assertGreaterEqual(v.capacity(), 100)
        self.assertEqual(v.size(), 6)
        self.assertFalse(v.empty())
        v.clear()
        self.assertTrue(v.empty())
        # Clearing leaves the nodes alone.
        self.assertEqual(self.items[1].getTypeName(), "X3DNode")
        with self.assertRaises(ValueError) as caught:
            v.swap(None)
        self.assertEqual(str(caught.exception),
                         "invalid null reference in method 'SFNodeVector_swap', argument 2 of type "
                         "'std::vector< kelp::X3DNode * > &'")

    def test_overload_failures(self):
        cases = [("new_SFNodeVector", (-1,)), ("new_SFNodeVector", (["x"],)),
                 ("SFNodeVector_resize", (self.vector, 1.5)),
                 ("SFNodeVector_erase", (self.vector, 3)),
                 ("SFNodeVector_insert", (self.vector, self.vector.rbegin(), None))]
        for name, args in cases:
            with self.subTest(name=name, args=args):
                with self.assertRaises(TypeError) as caught:
                    getattr(_kelp, name)(*args)
                self.assertIn("Possible C/C++ prototypes are:", str(caught.exception))

    def test_iterators_insert_and_erase(self):
        v = self.vector
        self.assertEqual(ids(list(v.iterator())), ids(self.items))
        self.assertEqual(ids(v), ids(self.items))
        it = v.begin()
        self.assertEqual(int(it.value().this), int(self.items[0].this))
        added = kelp.X3DNode()
        at = v.insert(v.end(), added)
        self.assertEqual(int(at.value().this), int(added.this))
        v.insert(v.begin(), 2, None)
        self.assertEqual(ids(v)[:2], [None, None])
        after = v.erase(v.begin())
        self.assertIsNone(after.value())
        v.erase(v.begin(), v.begin() + 1)
        self.assertEqual(ids(v), ids(self.items + [added]))
        self.assertEqual(int(v.rbegin().value().this), int(added.this))

    def test_foreign_and_stale_iterators_are_refused(self):
        v, other = self.vector, kelp.SFNodeVector(nodes(2))
        cases = [
            (IndexError, lambda: v.erase(other.begin())),
            (IndexError, lambda: v.insert(other.begin(), None)),
            (IndexError, lambda: v.erase(v.end())),
            (IndexError, lambda: v.erase(v.begin() + 2, v.begin() + 1)),
        ]
        for error, call in cases:
            with self.subTest():
                with self.assertRaises(error):
                    call()
        self.assertEqual(len(v), 4)
        self.assertEqual(len(other), 2)
        # An open iterator of a vector that grew (new storage) reads nothing.
        it = v.begin()
        closed = v.iterator()
        v.reserve(v.capacity() * 4 + 64)
        with self.assertRaises(IndexError):
            it.value()
        with self.assertRaises(IndexError):
            next(closed)

    def test_open_iterators_stepped_off_their_list_read_nothing(self):
        # An empty list has no storage: its iterators stood at no address,
        # and stepping back from one, or reading a reverse one, moved a null
        # pointer (undefined behaviour, reported by UBSan in the walk).
        empty, v = kelp.SFNodeVector(), kelp.SFNodeVector(self.items[:2])
        for vector in (empty, v):
            for make, steps in ((vector.begin, (-1, -3, 1)), (vector.end, (1, -1)),
                                (vector.rbegin, (1, -1, 5)), (vector.rend, (-1, 1))):
                it = make()
                for step in steps:
                    with self.subTest(vector=len(vector), make=make.__name__, step=step):
                        if step > 0:
                            it += step
                        else:
                            it -= -step
                        try:
                            item = it.value()
                        except IndexError as e:
                            self.assertIn("iterator out of range", str(e))
                        else:
                            self.assertIn(int(item.this), ids(v))
        it = v.rbegin()
        self.assertEqual(int(it.value().this), int(self.items[1].this))
        it += 1
        self.assertEqual(int(it.value().this), int(self.items[0].this))
        it += 1
        with self.assertRaises(IndexError):
            it.value()

    def test_in_place_steps_hand_the_iterator_to_their_result(self):
        # Both owning it, the iterator would be deleted twice (ASan).
        run_isolated(self, """
            import gc
            v = kelp.SFNodeVector([kelp.X3DNode(), None, kelp.X3DNode()])
            for make in (v.begin, v.end, v.rbegin, v.iterator):
                it = make()
                stepped = _kelp.SwigPyIterator___iadd__(it, 1) if make != v.end else it
                back = _kelp.SwigPyIterator___isub__(stepped, 1)
                del it, stepped
                gc.collect()
                back = None
                gc.collect()
            it = v.begin()
            it += 2
            assert it.value() is not None
            it -= 1
            assert it.value() is None
            print("ok")
        """)

    def test_in_place_steps_of_no_iterator_are_refused(self):
        # None, or an iterator already deleted, as argument 1 died by
        # SIGSEGV (found by the module's fuzz harness).
        out = run_isolated(self, """
            v = kelp.SFNodeVector(2)
            gone = v.begin()
            _kelp.delete_SwigPyIterator(gone)
            for function in (_kelp.SwigPyIterator___iadd__, _kelp.SwigPyIterator___isub__):
                for it in (None, gone):
                    try:
                        function(it, 1)
                    except TypeError as e:
                        print(e)
        """)
        self.assertEqual(out.splitlines(), [
            "in method 'SwigPyIterator___iadd__', argument 1 of type 'swig::SwigPyIterator *'"] * 2 + [
            "in method 'SwigPyIterator___isub__', argument 1 of type 'swig::SwigPyIterator *'"] * 2)

    def test_iterators_keep_their_vector_and_see_its_deletion(self):
        run_isolated(self, """
            import gc
            v = kelp.SFNodeVector([kelp.X3DNode()])
            it = v.begin()
            closed = v.iterator()
            del v
            gc.collect()
            assert it.value() is not None  # the vector lives on
            v = kelp.SFNodeVector(2)
            it = v.begin()
            _kelp.delete_SFNodeVector(v)
            try:
                it.value()
            except IndexError:
                print("refused")
        """)

    def test_counts_beyond_memory_are_memory_errors_and_change_nothing(self):
        v = self.vector
        huge = 2**62
        for function, args in ((v.reserve, (huge,)), (v.resize, (huge,)),
                               (v.assign, (huge, None)), (v.insert, (v.begin(), huge, None)),
                               (kelp.SFNodeVector, (huge,)), (v.resize, (2**35,))):
            with self.subTest(function=function, args=args):
                with self.assertRaises(MemoryError):
                    function(*args)
                self.assertEqual(ids(v), ids(self.items))

    def test_none_as_the_vector(self):
        for name in ("SFNodeVector_size", "SFNodeVector_append", "SFNodeVector___len__"):
            with self.subTest(name=name):
                with self.assertRaises(TypeError):
                    getattr(_kelp, name)(*([None] + ([None] if name.endswith("append") else [])))
        with self.assertRaises(ValueError) as caught:
            _kelp.new_SFNodeVector(None)
        self.assertIn("invalid null reference in method 'new_SFNodeVector', argument 1", str(caught.exception))


if __name__ == "__main__":
    main()
