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

}  // namespace kelp_python
%}

%typemap(argout, noblock=1) kelp::Transform* newTransform {
  kelp_python::holdTransform(arg1, $input);
}
%typemap(ret, noblock=1) kelp::Transform* getTransform {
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
