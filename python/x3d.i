// The X3D scene graph: the scene and the node kinds. Nodes the graph hands
// out are borrowed (they keep the Python object they came from alive, and
// the graph they belong to: see Graph below); node lists are tuples of them.

%{
#include <unordered_set>

#include "kelp/X3D.h"
#include "kelp/X3DNode.h"
#include "kelp/Xml.h"

namespace kelp_python {

// Python's own open() refuses such a name: the file system would read it
// only up to the zero byte, which names another file.
static bool holdsZeroByte(const kelp::Filename& name)
{
  return name.getFullFilename().find('\0') != std::string::npos;
}

}  // namespace kelp_python
%}

#ifdef KELP_LIBKELP
// The older module hands out no node of a scene and holds no named node.
%{
namespace kelp_python {
static void retireGraph(kelp::X3D*) {}
static void releaseNames(kelp::X3D*) {}
}  // namespace kelp_python
%}
#else
%{
namespace kelp_python {

// A scene's graph as Python holds it. Every node handed out of a scene's
// graph (and every node list holding one) holds the graph's record, which
// holds the scene: nodes reach it while they draw, so it stays alive and
// cannot be deleted. When the scene loads another file, the nodes of the
// graph it lets go of that Python may still reach are kept by the record,
// and freed with it once nothing in Python holds it.
struct Graph {
  kelp::X3D* scene = nullptr;
  PyObject* sceneLoan = nullptr;
  std::vector<kelp::X3DNode::Ptr> kept;
  std::unordered_set<kelp::X3DNode*> keptNodes;
  // The nodes handed out under this record.
  std::vector<kelp::X3DNode*> lent;
};

static const char* const graphName = "kelp.graph";

// The record of each scene's present graph, and the record each node
// handed out belongs to; both borrowed (the Python objects own records).
static std::unordered_map<kelp::X3D*, PyObject*>& presentGraphs()
{
  static std::unordered_map<kelp::X3D*, PyObject*> table;
  return table;
}

static std::unordered_map<kelp::X3DNode*, PyObject*>& lentNodes()
{
  static std::unordered_map<kelp::X3DNode*, PyObject*> table;
  return table;
}

static Graph* graphOf(PyObject* record)
{
  return static_cast<Graph*>(PyCapsule_GetPointer(record, graphName));
}

static void endGraph(PyObject* record)
{
  Graph* graph = graphOf(record);
  if (!graph) {
    PyErr_Clear();
    return;
  }
  for (kelp::X3DNode* node : graph->lent) {
    const auto found = lentNodes().find(node);
    if (found != lentNodes().end() && found->second == record)
      lentNodes().erase(found);
  }
  const auto present = presentGraphs().find(graph->scene);
  if (present != presentGraphs().end() && present->second == record)
    presentGraphs().erase(present);
  // The kept nodes go first: they may reach the scene until then.
  PyObject* loan = graph->sceneLoan;
  delete graph;
  Py_XDECREF(loan);
}

// A new reference to the record of the scene's present graph, made when
// none is held; null (no error set) when none can be made.
static PyObject* presentGraph(kelp::X3D* scene, PyObject* sceneObject)
{
  const auto present = presentGraphs().find(scene);
  if (present != presentGraphs().end()) {
    Py_INCREF(present->second);
    return present->second;
  }
  Graph* graph = new Graph;
  graph->scene = scene;
  PyObject* record = PyCapsule_New(graph, graphName, endGraph);
  if (!record) {
    delete graph;
    PyErr_Clear();
    return nullptr;
  }
  graph->sceneLoan = newLoan(scene, sceneObject);
  if (!graph->sceneLoan) {
    PyErr_Clear();
    Py_DECREF(record);
    return nullptr;
  }
  presentGraphs()[scene] = record;
  return record;
}

// The node handed out as result belongs to the record's graph: result
// holds the record.
static void lendNode(PyObject* result, kelp::X3DNode* node, PyObject* record)
{
  if (!result || result == Py_None || !node || !record || SwigPyObject_Check(result))
    return;
  PyObject*& owner = lentNodes()[node];
  if (owner != record) {
    owner = record;
    graphOf(record)->lent.push_back(node);
  }
  if (PyObject_SetAttrString(result, "_graph", record) != 0)
    PyErr_Clear();
}

// A node reached from another (its child, parent or made node, or an
// item of a node list) belongs to that one's graph, if it was handed out
// of one.
static void lendLike(PyObject* result, kelp::X3DNode* node, kelp::X3DNode* from)
{
  const auto found = lentNodes().find(from);
  if (found != lentNodes().end())
    lendNode(result, node, found->second);
}

// A new reference to the record of what a node list comes from: the
// scene's present graph, or the graph the group was handed out of (null
// when none).
static PyObject* graphRecord(kelp::X3D* scene, PyObject* sceneObject)
{
  return presentGraph(scene, sceneObject);
}

static PyObject* graphRecord(kelp::X3DNode* group, PyObject*)
{
  const auto found = lentNodes().find(group);
  if (found == lentNodes().end())
    return nullptr;
  Py_INCREF(found->second);
  return found->second;
}

static void keepNode(Graph* graph, const kelp::X3DNode::Ptr& node)
{
  if (node && graph->keptNodes.insert(node.get()).second)
    graph->kept.push_back(node);
}

// Names the script gave nodes (registerNode): the node's Python object is
// held, and cannot be deleted, while the scene names it, one hold per
// scene and name.
static std::map<std::pair<kelp::X3D*, std::string>, PyObject*>& givenNames()
{
  static std::map<std::pair<kelp::X3D*, std::string>, PyObject*> table;
  return table;
}

// The Python object a given name holds, null when the name was not given.
static PyObject* namedObject(kelp::X3D* scene, const std::string& name)
{
  const auto found = givenNames().find(std::make_pair(scene, name));
  return found == givenNames().end() ? nullptr
                                     : static_cast<PyObject*>(PyCapsule_GetContext(found->second));
}

// The scene is about to let go of its graph: the record of it, if Python
// holds one, keeps the root nodes and every named node from here on. Every
// other node of the graph hangs below one of them (a named node no parent
// took, such as a group read into a shape, is kept by its name alone), and
// so does every node a script reached: a child, a parent, a node made.
static void retireGraph(kelp::X3D* scene)
{
  const auto present = presentGraphs().find(scene);
  if (present == presentGraphs().end())
    return;
  Graph* graph = graphOf(present->second);
  presentGraphs().erase(present);
  if (!graph) {
    PyErr_Clear();
    return;
  }
  for (const kelp::X3DNode::Ptr& root : scene->getRootNodes())
    keepNode(graph, root);
  for (const auto& named : scene->getNamedNodes())
    if (!namedObject(scene, named.first))
      keepNode(graph, named.second);
}

// Before a name is given again: a node of the scene's own graph that only
// the name kept (or that nodes Python holds hang below) stays with the
// graph's record, if Python holds one.
static void keepRenamed(kelp::X3D* scene, const std::string& name)
{
  if (namedObject(scene, name))
    return;
  const auto present = presentGraphs().find(scene);
  if (present == presentGraphs().end())
    return;
  if (Graph* graph = graphOf(present->second))
    keepNode(graph, scene->getNodeHandle(name));
  else
    PyErr_Clear();
}

// The name now holds node (None: nothing); what it held before is let go.
static void giveName(kelp::X3D* scene, const std::string& name, PyObject* node)
{
  const auto key = std::make_pair(scene, name);
  PyObject* before = nullptr;
  const auto found = givenNames().find(key);
  if (found != givenNames().end()) {
    before = found->second;
    givenNames().erase(found);
  }
  SwigPyObject* wrapped = node && node != Py_None ? SWIG_Python_GetSwigThis(node) : nullptr;
  if (wrapped && wrapped->ptr) {
    if (PyObject* loan = newLoan(wrapped->ptr, node))
      givenNames()[key] = loan;
    else
      PyErr_Clear();
  }
  Py_XDECREF(before);
}

// The scene forgets every name (it loads another file, or goes).
static void releaseNames(kelp::X3D* scene)
{
  std::vector<PyObject*> ended;
  auto i = givenNames().lower_bound(std::make_pair(scene, std::string()));
  while (i != givenNames().end() && i->first.first == scene) {
    ended.push_back(i->second);
    i = givenNames().erase(i);
  }
  endLoans(ended);
}

// The node a name answers: one the script named keeps that node's Python
// object; one of the scene's own graph keeps the scene and the graph.
static void lendNamed(PyObject* result, kelp::X3DNode* node, kelp::X3D* scene,
                      const std::string& name, PyObject* sceneObject)
{
  if (!node)
    return;
  PyObject* named = namedObject(scene, name);
  SwigPyObject* wrapped = named ? SWIG_Python_GetSwigThis(named) : nullptr;
  if (wrapped && wrapped->ptr == static_cast<void*>(node)) {
    keepOwner(result, named);
    lendLike(result, node, node);
    return;
  }
  keepOwner(result, sceneObject);
  if (PyObject* record = presentGraph(scene, sceneObject)) {
    lendNode(result, node, record);
    Py_DECREF(record);
  }
}

}  // namespace kelp_python
%}
#endif

namespace kelp {
#ifdef KELP_LIBKELP
// Cells of their own in the older module, not a string and a node pointer.
%{
namespace kelp_python {
template <class T>
static PyObject* freeTypedCell(PyObject*, PyObject* object)
{
  SwigPyObject* cell = SWIG_Python_GetSwigThis(object);
  if (cell && cell->ptr) {
    delete static_cast<T*>(cell->ptr);
    cell->ptr = nullptr;
  }
  Py_RETURN_NONE;
}
static PyMethodDef freeNodeCell = {"free_cell", freeTypedCell<kelp::SFNode>, METH_O, nullptr};
static PyMethodDef freeStringCell = {"free_cell", freeTypedCell<kelp::SFString>, METH_O, nullptr};
static void giveCellDestructor(swig_type_info* type, PyMethodDef* method)
{
  SwigPyClientData* data = static_cast<SwigPyClientData*>(calloc(1, sizeof(SwigPyClientData)));
  if (!data)
    return;
  data->destroy = PyCFunction_New(method, nullptr);
  type->clientdata = data;
}
}  // namespace kelp_python
%}
%init %{
  kelp_python::giveCellDestructor(SWIGTYPE_p_kelp__SFNode, &kelp_python::freeNodeCell);
  kelp_python::giveCellDestructor(SWIGTYPE_p_kelp__SFString, &kelp_python::freeStringCell);
%}
#endif
}

// Node lists: a tuple of borrowed nodes, in order; empty when none. A
// scene's root nodes hold its graph, a group's children the group's.
%typemap(out, noblock=1) const std::vector<kelp::X3DNode*>& getChildren, const std::vector<kelp::X3DNode*>& getRootNodes {
  {
    const std::vector<kelp::X3DNode*> nodes(*$1);
    if (nodes.size() > size_t(PY_SSIZE_T_MAX)) {
      %kelp_raise(PyExc_OverflowError, "sequence size not valid in python");
    }
    $result = PyTuple_New(Py_ssize_t(nodes.size()));
    if (!$result)
      SWIG_fail;
    PyObject* record = kelp_python::graphRecord(arg1, swig_obj[0]);
    for (size_t i = 0; i < nodes.size(); ++i) {
      PyObject* item = SWIG_NewPointerObj(nodes[i], SWIGTYPE_p_kelp__X3DNode, 0);
      kelp_python::keepOwner(item, swig_obj[0]);
      kelp_python::lendNode(item, nodes[i], record);
      PyTuple_SET_ITEM($result, Py_ssize_t(i), item);
    }
    Py_XDECREF(record);
  }
}

%typemap(ret, noblock=1) kelp::X3DNode* newNode, kelp::X3DGroupingNode* getGroupingNode {
  kelp_python::keepOwner($result, swig_obj[0]);
  kelp_python::lendLike($result, $1, arg1);
}
%typemap(ret, noblock=1) kelp::X3DNode* getNode {
  kelp_python::lendNamed($result, $1, arg1, arg2, swig_obj[0]);
}
// A node named in a scene stays alive, and undeletable, while the scene
// names it.
%typemap(check, noblock=1) kelp::SFNode heldNode {
  kelp_python::keepRenamed(arg1, arg2);
}
%typemap(argout, noblock=1) kelp::SFNode heldNode {
  kelp_python::giveName(arg1, arg2, arg3 ? $input : nullptr);
}
// A name with a zero byte in it is refused, and the scene stays as it was.
// Otherwise the scene lets go of its graph and its names.
%typemap(check, noblock=1) kelp::Filename name {
  if (kelp_python::holdsZeroByte($1)) {
    %kelp_raise(PyExc_ValueError, "embedded null byte");
  }
  kelp_python::retireGraph(arg1);
  kelp_python::releaseNames(arg1);
}

namespace kelp {

class Xml;
class X3D;
class X3DNode;
class X3DGroupingNode;
#ifndef KELP_LIBKELP
typedef std::string SFString;
typedef X3DNode* SFNode;
#endif

%nodefaultctor X3DAttributeContainer;
#ifndef KELP_LIBKELP
class X3DAttributeContainer {
public:
  virtual ~X3DAttributeContainer();
  virtual void Load(Xml& xml, X3D* scene) = 0;
};

class X3DNode : public X3DAttributeContainer {
public:
  X3DNode();
  virtual ~X3DNode();
  virtual void Load(Xml& xml, X3D* scene);
  %extend {
    // A node of that type with its default fields, kept by this node.
    kelp::X3DNode* newNode(std::string typeName) { return $self->makeNode(typeName); }
    std::string getTypeName() { return $self->getTypeName(); }
    void Draw() { $self->Draw(); }
  }
  bool preDraw();
  virtual void postDraw();
  X3DGroupingNode* getGroupingNode();
};

class X3DBoundedObject : public X3DAttributeContainer {
public:
  X3DBoundedObject();
  virtual ~X3DBoundedObject();
  virtual void Load(Xml& xml, X3D* scene);
};

class X3DChildNode : public X3DNode {
public:
  X3DChildNode();
  virtual ~X3DChildNode();
};

class X3DGroupingNode : public X3DChildNode, public X3DBoundedObject {
public:
  X3DGroupingNode();
  virtual ~X3DGroupingNode();
  virtual void Load(Xml& xml, X3D* scene);
  virtual void Draw();
  const std::vector<kelp::X3DNode*>& getChildren();
};
#endif

#ifndef KELP_LIBKELP
// A node deleted through any of its bases is destroyed as what it was made.
%kelp_destroyed_whole(kelp::X3DNode, SWIGTYPE_p_kelp__X3DNode)
%kelp_destroyed_whole(kelp::X3DChildNode, SWIGTYPE_p_kelp__X3DChildNode)
%kelp_destroyed_whole(kelp::X3DBoundedObject, SWIGTYPE_p_kelp__X3DBoundedObject)
%kelp_destroyed_whole(kelp::X3DGroupingNode, SWIGTYPE_p_kelp__X3DGroupingNode)
#endif

class X3D {
public:
  X3D();
  %extend {
    virtual ~X3D() {
      kelp_python::releaseHolder($self);
      kelp_python::releaseNames($self);
      delete $self;
    }
  }
  virtual void Draw();
  bool Load(Filename name);
#ifdef KELP_LIBKELP
  %extend {
    kelp::SFNode getNode(kelp::SFString name) { return $self->getNode(name); }
    void registerNode(kelp::SFString name, kelp::SFNode node) { $self->registerNode(name, node); }
  }
#else
  X3DNode* getNode(SFString name);
  void registerNode(SFString name, SFNode heldNode);
  %extend {
    const std::vector<kelp::X3DNode*>& getRootNodes() { return $self->getRootNodeList(); }
  }
#endif
  bool getShowNormals();
  Filename getFilename();
};

}  // namespace kelp
