// View, Viewport and Position.

%typemap(argout, noblock=1) kelp::Transform* newTransform {
  kelp_python::hold(arg1, kelp_python::heldTransform, $input, true);
}
// The lent transform keeps its own Python object alive, not the view's: the
// view may let the transform go (setTransform(None)) while the result lives.
%typemap(ret, noblock=1) kelp::Transform* getTransform {
  if (PyObject* owner = kelp_python::heldOwner(arg1, kelp_python::heldTransform))
    kelp_python::keepOwner($result, owner);
  else
    kelp_python::keepOwner($result, swig_obj[0]);
}

// The field of view is set by the scripts' older module only as the view's
// own reading; the module of today keeps apply's eye offset.
%ignore kelp::View::setFov;
#ifdef KELP_LIBKELP
%ignore kelp::View::apply(float) const;
%ignore kelp::View::getTransform;
#else
%ignore kelp::View::getFov;
%ignore kelp::View::apply() const;
#endif

%extend kelp::View {
  ~View() {
    kelp_python::releaseHolder($self);
    delete $self;
  }
}

%include "kelp/View.h"
%include "kelp/Viewport.h"
