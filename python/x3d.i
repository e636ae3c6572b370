// The X3D scene graph: the scene and the node kinds. Nodes the graph hands
// out are borrowed (they keep the Python object they came from alive);
// node lists are tuples of them.

%{
#include "kelp/X3D.h"
#include "kelp/X3DNode.h"
#include "kelp/Xml.h"
%}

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

// Node lists: a tuple of borrowed nodes, in order; empty when none.
%typemap(out, noblock=1) const std::vector<kelp::X3DNode*>& getChildren, const std::vector<kelp::X3DNode*>& getRootNodes {
  {
    const std::vector<kelp::X3DNode*> nodes(*$1);
    if (nodes.size() > size_t(PY_SSIZE_T_MAX)) {
      %kelp_raise(PyExc_OverflowError, "sequence size not valid in python");
    }
    $result = PyTuple_New(Py_ssize_t(nodes.size()));
    if (!$result)
      SWIG_fail;
    for (size_t i = 0; i < nodes.size(); ++i) {
      PyObject* item = SWIG_NewPointerObj(nodes[i], SWIGTYPE_p_kelp__X3DNode, 0);
      kelp_python::keepOwner(item, swig_obj[0]);
      PyTuple_SET_ITEM($result, Py_ssize_t(i), item);
    }
  }
}

%typemap(ret, noblock=1) kelp::X3DNode* newNode, kelp::X3DNode* getNode, kelp::X3DGroupingNode* getGroupingNode {
  kelp_python::keepOwner($result, swig_obj[0]);
}
// A node named in a scene stays alive, and undeletable, while the scene is.
%typemap(argout, noblock=1) kelp::SFNode heldNode {
  if (arg3)
    kelp_python::hold(arg1, kelp_python::heldNodes, $input, false);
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

class X3D {
public:
  X3D();
  %extend {
    virtual ~X3D() {
      kelp_python::releaseHolder($self);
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
