// A random walk over the objects of both Python modules (_kelp and
// _libkelp, linked in here; their shadow modules are found through
// PYKELP_PATH or the build folder this harness was configured with), as a
// script would take them: the input's bytes choose each step and what it
// works on.
//
// Steps make objects of every class (nodes of each kind, scenes, node
// lists of each form, image records, transforms, views, screens, widgets,
// scene managers, file names, rotations, positions, viewports, audio
// devices and generators, and the older module's classes); lend what they
// hand out (root nodes, named nodes, children, parents, made nodes, items,
// slices, pops and iterators of lists, rotations, translations, held
// transforms and widgets, pixel vectors, file names); hold objects in
// others (views', screens' and widgets' transforms, screens' widgets,
// scene managers' drawables, names given with registerNode, pixels
// copied, nodes put in lists every way); load scenes again (other files,
// a broken one, a missing one); change lists (swaps, copies, slices set
// and deleted, erases, resizes, assignments, clears); iterate; delete
// any object through any delete function; drop objects and collect
// garbage; and use what is still held (draw, names, lengths). Python
// exceptions are answers; a crash, a sanitizer report or a SystemError is
// a finding.

#include "PythonModuleFuzz.h"

// Turns raw bytes into a program of operations on two Python extension modules, aimed at objects
// that lend, hold and delete one another. Setup registers the second module and hands the driver
// script to the shared support code, and after that each input goes to the same support code. In
// the script, run builds a Walk and loops: one byte picks a step, and the step draws further bytes
// through the walk for its own choices. Steps find their objects in the walk's list and put new
// ones there, so what a byte means depends on what earlier steps left. The list is emptied when
// the bytes run out, while the interpreter and the folder of scene files serve later inputs too.
extern "C" PyObject* PyInit__kelp(void);
// Python derives the name of an init function from the module name: PyInit_ followed by _libkelp
// gives the double underscore. The declaration needs C linkage, because the init function is
// exported under its plain, unmangled name and would not be found at link time otherwise. Linking
// it in covers only the native half: the script also imports libkelp, the shadow module, which
// must still be found as a Python file.
extern "C" PyObject* PyInit__libkelp(void);

namespace {

// The raw string keeps quotes and backslashes as written and ends at the first closing parenthesis
// followed by PY and a quote, so the script must not contain that sequence. Its top level does the
// one-time work: imports, scene files and the tables that bytes index. Nothing there calls run.
// Indexes are taken modulo the table length, so adding or reordering entries in STEPS, LENDS or
// forms changes what saved inputs do. A deleted object stays in the walk's list on purpose of
// later steps meeting it again; LIMIT and LONGEST bound the list of objects and the growth of node
// lists.
const char* const driver = R"PY(
import gc, os, tempfile
import _kelp, kelp, _libkelp, libkelp

FOLDER = tempfile.mkdtemp(prefix="pykelp_walk")
SCENES = {
    "box.x3d": '<X3D><Scene><Group DEF="group"><Shape DEF="box"><Box/></Shape>'
               '<Transform DEF="moved"><Shape USE="box"/><Group DEF="inner"><Shape><Cone/></Shape>'
               '</Group></Transform></Group><Viewpoint DEF="eye"/>'
               # A shape takes no group: the first is kept by its name alone,
               # the second goes, its named child stays.
               '<Shape DEF="shape"><Group DEF="left"><Group><Shape DEF="in"><Box/></Shape>'
               '</Group></Group><Group><Shape DEF="lone"/></Group></Shape></Scene></X3D>',
    "other.x3d": '<X3D><Scene><Transform DEF="t"><Shape DEF="s"><Sphere/></Shape>'
                 '<Group DEF="group"/></Transform><Switch DEF="x" whichChoice="0">'
                 '<Group USE="group"/></Switch></Scene></X3D>',
    "broken.x3d": '<X3D><Scene><Group DEF="g"><Shape USE="nobody"/><Group DEF="box">',
}
for name, text in SCENES.items():
    with open(os.path.join(FOLDER, name), "w") as out:
        out.write(text)
FILES = ["box.x3d", "other.x3d", "broken.x3d", "missing.x3d"]
NAMES = ["group", "box", "moved", "inner", "eye", "t", "s", "x", "g", "mine", "shape", "left",
         "in", "lone"]
TYPES = ["Box", "Group", "Transform", "Shape", "Sphere", "Switch", "NoSuchType", ""]

LIMIT = 48        # objects the walk holds at once
LONGEST = 256     # a list past this takes nothing more

DELETES = sorted(n for n in dir(_kelp) if n.startswith("delete_"))
DELETES = [getattr(_kelp, n) for n in DELETES] + [
    getattr(_libkelp, n) for n in sorted(dir(_libkelp)) if n.startswith("delete_")]


class Done(Exception):
    pass


class Walk:
    def __init__(self, data):
        self.data, self.at, self.objects = data, 0, []

    def byte(self):
        if self.at >= len(self.data):
            raise Done
        self.at += 1
        return self.data[self.at - 1]

    def small(self, low, high):
        return low + self.byte() % (high - low + 1)

    def keep(self, *results):
        for result in results:
            if result is None or isinstance(result, (bool, int, float, str)):
                continue
            if len(self.objects) >= LIMIT:
                self.objects[self.byte() % LIMIT] = result
            else:
                self.objects.append(result)

    def any(self):
        return self.objects[self.byte() % len(self.objects)] if self.objects else None

    def pick(self, *kinds):
        found = [o for o in self.objects if isinstance(o, kinds)]
        return found[self.byte() % len(found)] if found else None

    def node(self):
        # A node of the walk, or None (a list takes None as an element).
        return None if self.byte() % 5 == 0 else self.pick(kelp.X3DNode)

    def nodes(self):
        return [self.node() for _ in range(self.small(0, 4))]

    def lists(self):
        return self.pick(kelp.SFNodeVector)


def make(w):
    forms = [
        kelp.X3DNode, kelp.X3DChildNode, kelp.X3DGroupingNode, kelp.X3DBoundedObject, kelp.X3D,
        kelp.SFNodeVector, lambda: kelp.SFNodeVector(w.small(0, 3)),
        lambda: kelp.SFNodeVector(w.nodes()), lambda: kelp.SFNodeVector(w.small(0, 3), w.node()),
        lambda: kelp.SFNodeVector(w.lists()), kelp.SFImage, kelp.Transform, kelp.View,
        kelp.Screen, kelp.Widgets, kelp.SceneManager, lambda: kelp.Filename("a/b.c"),
        kelp.Quaternion, lambda: kelp.Position(1, 2, 3), lambda: kelp.Vector3f(1.0),
        lambda: kelp.Viewport(4, 3), lambda: kelp.AudioSignalGenerator(440.0),
        lambda: kelp.AudioSpectrum(64), kelp.SignalGenerator, kelp.AudioDevice,
        _kelp.new_X3DNode, _kelp.new_X3DGroupingNode, libkelp.X3D, libkelp.Transform,
        libkelp.View, libkelp.Screen, libkelp.Widgets, lambda: libkelp.Filename("a"),
    ]
    w.keep(forms[w.byte() % len(forms)]())


def load(w):
    scene = w.pick(kelp.X3D, libkelp.X3D)
    if scene is not None:
        module = kelp if isinstance(scene, kelp.X3D) else libkelp
        scene.Load(module.Filename(FOLDER, FILES[w.byte() % len(FILES)]))


def one(result):
    return (result,)


def child(w, group):
    children = group.getChildren()
    return one(children[w.byte() % len(children)]) if children else ()


# What a step lends: the kinds of object it takes and what it hands out.
LENDS = [
    ((kelp.X3D,), lambda w, scene: scene.getRootNodes()[:3]),
    ((kelp.X3D,), lambda w, scene: one(scene.getNode(NAMES[w.byte() % len(NAMES)]))),
    ((kelp.X3DNode,), lambda w, node: one(node.getGroupingNode())),
    ((kelp.X3DGroupingNode,), child),
    ((kelp.X3DNode,), lambda w, node: one(node.newNode(TYPES[w.byte() % len(TYPES)]))),
    ((kelp.SFNodeVector,), lambda w, v: one(v[w.small(-4, 4)])),
    ((kelp.SFNodeVector,), lambda w, v: one(v.front() if w.byte() % 2 else v.back())),
    ((kelp.SFNodeVector,), lambda w, v: one(v.pop())),
    ((kelp.SFNodeVector,), lambda w, v: one(v[w.small(-4, 4):w.small(-4, 4)])),
    ((kelp.SFNodeVector,),
     lambda w, v: one(_kelp.SFNodeVector___getslice__(v, w.small(-4, 4), w.small(-4, 4)))),
    ((kelp.SFNodeVector,),
     lambda w, v: one([v.begin, v.end, v.rbegin, v.rend, v.iterator][w.byte() % 5]())),
    ((kelp.SFNodeVector,), lambda w, v: list(v)[:3]),
    ((kelp.SFNodeVector,), lambda w, v: one(kelp.SFNodeVector(v))),
    ((kelp.SFNodeVector,), lambda w, v: one(v.erase(v.begin()))),
    ((kelp.SwigPyIterator,), lambda w, it: one(it.value())),
    ((kelp.Transform,), lambda w, t: one(t.getRotation() if w.byte() % 2 else t.getTranslation())),
    ((kelp.View,), lambda w, view: one(view.getTransform())),
    ((kelp.Screen,),
     lambda w, screen: one(screen.getTransform() if w.byte() % 2 else screen.getWidgets())),
    ((kelp.SFImage,), lambda w, image: one(image.pixels)),
    ((kelp.X3D, libkelp.X3D), lambda w, scene: one(scene.getFilename())),
    ((libkelp.Widgets,), lambda w, widgets: one(widgets.getTransform())),
    ((libkelp.Transform,), lambda w, t: one(t.getRotation())),
]


def lend(w):
    kinds, lending = LENDS[w.byte() % len(LENDS)]
    thing = w.pick(*kinds)
    if thing is not None:
        w.keep(*lending(w, thing))


def hold(w):
    way = w.byte() % 9
    transform = None if w.byte() % 4 == 0 else w.pick(kelp.Transform)
    if way == 0:
        view = w.pick(kelp.View)
        if view is not None:
            view.setTransform(transform)
    elif way == 1:
        screen = w.pick(kelp.Screen)
        if screen is not None:
            screen.setTransform(transform)
    elif way == 2:
        widgets = w.pick(kelp.Widgets)
        if widgets is not None:
            widgets.setTransform(transform)
    elif way == 3:
        screen, widgets = w.pick(kelp.Screen), w.pick(kelp.Widgets)
        if screen is not None and widgets is not None:
            screen.setWidgets(widgets)
    elif way == 4:
        manager, drawable = w.pick(kelp.SceneManager), w.pick(kelp.X3D, kelp.AudioSpectrum)
        if manager is not None and drawable is not None:
            manager.AddDrawable(drawable)
    elif way == 5:
        scene = w.pick(kelp.X3D)
        if scene is not None:
            scene.registerNode(NAMES[w.byte() % len(NAMES)], w.node())
    elif way == 6:
        image, pixels = w.pick(kelp.SFImage), w.pick(type(kelp.SFImage().pixels))
        if image is not None and pixels is not None:
            image.pixels = pixels
    elif way == 7:
        widgets, t = w.pick(libkelp.Widgets), w.pick(libkelp.Transform)
        if widgets is not None:
            widgets.setTransform(t)
    else:
        view, t = w.pick(libkelp.View), w.pick(libkelp.Transform)
        if view is not None and t is not None:
            view.setTransform(t)


def change(w):
    v = w.lists()
    if v is None:
        return
    way = w.byte() % 20
    if len(v) > LONGEST and way < 12:
        return
    if way == 0:
        v.append(w.node())
    elif way == 1:
        v.push_back(w.node())
    elif way == 2:
        v.insert(v.begin() if w.byte() % 2 else v.end(), w.node())
    elif way == 3:
        v.insert(v.begin(), w.small(0, 3), w.node())
    elif way == 4:
        v[w.small(-4, 4)] = w.node()
    elif way == 5:
        v[w.small(-4, 4):w.small(-4, 4)] = w.nodes()
    elif way == 6:
        _kelp.SFNodeVector___setslice__(v, w.small(-4, 4), w.small(-4, 4), w.nodes())
    elif way == 7:
        _kelp.SFNodeVector___setslice__(v, w.small(-4, 4), w.small(-4, 4), w.lists())
    elif way == 8:
        v.resize(w.small(0, 6), w.node())
    elif way == 9:
        v.resize(w.small(0, 6))
    elif way == 10:
        v.assign(w.small(0, 4), w.node())
    elif way == 11:
        v.reserve(w.small(0, 64))
    elif way == 12:
        _kelp.SFNodeVector___delslice__(v, w.small(-4, 4), w.small(-4, 4))
    elif way == 13:
        del v[w.small(-4, 4):w.small(-4, 4)]
    elif way == 14:
        del v[w.small(-4, 4)]
    elif way == 15:
        v.erase(v.begin(), v.end() if w.byte() % 2 else v.begin())
    elif way == 16:
        other = w.lists()
        if other is not None:
            v.swap(other)
    elif way == 17:
        v.clear()
    elif way == 18:
        v.pop_back()
    else:
        w.keep(v.pop())


def iterate(w):
    way = w.byte() % 4
    if way == 0:
        v = w.lists()
        if v is not None:
            for item in v:
                if item is not None:
                    item.getTypeName()
    elif way == 1:
        it = w.pick(kelp.SwigPyIterator)
        if it is not None:
            for _ in range(w.small(0, 3)):
                w.keep(next(it))
    elif way == 2:
        it = w.pick(kelp.SwigPyIterator)
        if it is not None:
            step = w.small(-2, 2)
            if step > 0:
                it += step
            elif step < 0:
                it -= -step
    else:
        it = w.pick(kelp.SwigPyIterator)
        if it is not None:
            w.keep(it.copy())


def deletes_of(thing):
    # The delete functions of the object's class and of its bases.
    found = []
    for kind in type(thing).__mro__:
        module = {"kelp": _kelp, "libkelp": _libkelp}.get(kind.__module__)
        if module is not None and hasattr(module, "delete_" + kind.__name__):
            found.append(getattr(module, "delete_" + kind.__name__))
    return found


def delete(w):
    # Mostly through its own class or a base, now and then through any.
    thing = w.any()
    if thing is not None:
        own = deletes_of(thing)
        if own and w.byte() % 4:
            own[w.byte() % len(own)](thing)
        else:
            DELETES[w.byte() % len(DELETES)](thing)


def drop(w):
    if w.objects:
        del w.objects[w.byte() % len(w.objects)]


def collect(w):
    gc.collect()


def use(thing):
    if isinstance(thing, kelp.X3DNode):
        thing.getTypeName()
        thing.preDraw()
        thing.Draw()
        thing.postDraw()
        thing.getGroupingNode()
        if isinstance(thing, kelp.X3DGroupingNode):
            thing.getChildren()
    elif isinstance(thing, (kelp.X3D, libkelp.X3D)):
        thing.Draw()
        thing.getShowNormals()
        thing.getFilename().getFullFilename()
        if isinstance(thing, kelp.X3D):
            for node in thing.getRootNodes():
                node.getTypeName()
    elif isinstance(thing, kelp.SFNodeVector):
        for item in thing:
            if item is not None:
                item.getTypeName()
        thing.capacity()
    elif isinstance(thing, kelp.SFImage):
        copy = kelp.SFImage()
        copy.pixels = thing.pixels
        (thing.width, thing.height, thing.components)
    elif isinstance(thing, type(kelp.SFImage().pixels)):
        kelp.SFImage().pixels = thing
    elif isinstance(thing, kelp.SwigPyIterator):
        thing.value()
    elif isinstance(thing, (kelp.Transform, libkelp.Transform)):
        list(thing.getRotation())
        thing.Scale()
    elif isinstance(thing, (kelp.Vector4f, kelp.Vector3f, libkelp.Vector4f, libkelp.Vector3f)):
        thing.length()
    elif isinstance(thing, (kelp.View, libkelp.View)):
        thing.apply()
    elif isinstance(thing, kelp.Screen):
        t = thing.getTransform()
        if t is not None:
            t.Scale()
        thing.getWidgets()
    elif isinstance(thing, (kelp.Widgets, libkelp.Widgets)):
        thing.OnIdle()
    elif isinstance(thing, kelp.SceneManager):
        thing.DrawScreen(kelp.Screen())
    elif isinstance(thing, (kelp.Filename, libkelp.Filename)):
        thing.getFullFilename()
    elif isinstance(thing, kelp.SignalGenerator):
        thing.SetFrequency(thing.GetFrequency())
    elif isinstance(thing, kelp.AudioSpectrum):
        thing.GetRMS()


def use_one(w):
    thing = w.any()
    if thing is not None:
        use(thing)


def use_all(w):
    for thing in list(w.objects):
        try:
            use(thing)
        except SystemError:
            raise
        except Exception:
            pass


STEPS = [make, make, make, load, lend, lend, lend, hold, hold, change, change, change, iterate,
         delete, delete, drop, collect, use_one, use_all]


def run(data):
    w = Walk(data)
    try:
        while True:
            step = STEPS[w.byte() % len(STEPS)]
            try:
                step(w)
            except (SystemError, Done):
                raise
            except Exception:
                pass
    except Done:
        pass
    w.objects.clear()
    del w
    gc.collect()

)PY";

}  // namespace

// libFuzzer calls this hook once, before it runs the first input, so the cost of starting Python
// and importing the modules is paid once per process. The parameters, pointers to the argument
// count and argument list, stay unnamed because nothing here reads or changes the command line.
// The two calls inside must keep their order: the table of built-in modules can only be extended
// before the interpreter is initialized.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Adds the module to Python's table of built-in modules, which lets import _libkelp reach the
    // linked-in init function instead of searching for a shared library. The string must equal the
    // name the script imports. The call returns 0 on success and -1 when the table cannot be
    // enlarged. Going on after a failure would be pointless, since the script imports _libkelp at
    // its top and uses classes of libkelp while building LENDS, before any walk begins.
    if (PyImport_AppendInittab("_libkelp", PyInit__libkelp) != 0)
        python_module_fuzz::fail("cannot register the older module");
    // The call takes a single module name and init function, which is why the other module is
    // registered separately above. The script's top level has to have run before run can be
    // called, as the steps rely on FOLDER, the files written there and the list of delete
    // functions. That list is sorted by name within each module, _kelp first, so the same byte
    // selects the same function in every process of one build.
    python_module_fuzz::start("_kelp", PyInit__kelp, driver);
    // Zero is the value libFuzzer expects from this hook. A failed registration is not reported
    // through it but goes to the fail call above.
    return 0;
}

// The bytes belong to libFuzzer: they must not be changed and are valid only during this call.
// There is no size limit here; the length itself bounds the number of steps, since every turn of
// the loop in run takes at least one byte. An empty input is fine for run: the first byte request
// raises Done, and only the final cleanup and garbage collection follow. As an example, the bytes
// 0, 4, 3, 0, 1 pick make, then the X3D form, then load, then the only scene held, then other.x3d;
// the next request ends the walk.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The result goes straight back to libFuzzer, where 0 is the normal answer and -1 asks it to
    // keep the input out of the corpus. In run, ordinary Python exceptions end just the step that
    // raised them, and Done ends the walk. SystemError is raised again by the inner handler and
    // not caught by the outer one, so it leaves run as an exception. Widening either handler would
    // hide that finding. A signed choice such as small(-4, 4) maps byte 200 to -2, because 200
    // modulo 9 is 2.
    return python_module_fuzz::play(data, size);
}
