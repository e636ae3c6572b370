// View, Viewport and Position.

%{
namespace kelp_python {

// The transform each view holds, kept alive (and undeletable) while the
// view holds it.
static std::unordered_map<void*, PyObject*>& heldTransforms()
{
  static std::unordered_map<void*, PyObject*> table;
  return table;
}

static void releaseTransform(void* view)
{
  const auto found = heldTransforms().find(view);
  if (found == heldTransforms().end())
    return;
  PyObject* loan = found->second;
  heldTransforms().erase(found);
  Py_DECREF(loan);
}

static void holdTransform(void* view, PyObject* transform)
{
  releaseTransform(view);
  if (transform == Py_None)
    return;
  SwigPyObject* wrapped = SWIG_Python_GetSwigThis(transform);
  if (!wrapped || !wrapped->ptr)
    return;
  if (PyObject* loan = newLoan(wrapped->ptr, transform))
    heldTransforms()[view] = loan;
  else
    PyErr_Clear();
}

// The Python object of the transform the view holds: what really owns the
// transform getTransform lends. Null when the view holds none.
static PyObject* heldTransformOwner(void* view)
{
  const auto found = heldTransforms().find(view);
  if (found == heldTransforms().end())
    return nullptr;
  return static_cast<PyObject*>(PyCapsule_GetContext(found->second));
}

}  // namespace kelp_python
%}

%typemap(argout, noblock=1) kelp::Transform* newTransform {
  kelp_python::holdTransform(arg1, $input);
}
// The lent transform keeps its own Python object alive, not the view's: the
// view may let the transform go (setTransform(None)) while the result lives.
%typemap(ret, noblock=1) kelp::Transform* getTransform {
  if (PyObject* owner = kelp_python::heldTransformOwner(arg1))
    kelp_python::keepOwner($result, owner);
  else
    kelp_python::keepOwner($result, swig_obj[0]);
}

%extend kelp::View {
  ~View() {
    kelp_python::releaseTransform($self);
    delete $self;
  }
}

%include "kelp/View.h"
%include "kelp/Viewport.h"
