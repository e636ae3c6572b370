// Widgets, Screen and SceneManager. What a screen, widgets or scene
// manager holds (transform, widgets, drawables) stays alive, and cannot be
// deleted, while it is held.

%{
#include "kelp/SceneManager.h"
#include "kelp/Screen.h"
#include "kelp/Widgets.h"
#include "kelp/X3D.h"
%}

// Drawables are handed over as their base; the module has no class of it.
#ifndef KELP_LIBKELP
%types(kelp::X3D = kelp::Drawable);
#endif

%typemap(argout, noblock=1) kelp::Transform* heldTransform {
  kelp_python::hold(arg1, kelp_python::heldTransform, $input, true);
}
%typemap(argout, noblock=1) kelp::Widgets& heldWidgets {
  kelp_python::hold(arg1, kelp_python::heldWidgets, $input, true);
}
#ifndef KELP_LIBKELP
%{
namespace kelp_python {

// Holds held in the slot unless the slot holds it already (the same
// wrapped pointer): adding a thing twice takes one hold.
static void holdOnce(void* holder, int slot, PyObject* held)
{
  SwigPyObject* wrapped = held && held != Py_None ? SWIG_Python_GetSwigThis(held) : nullptr;
  if (!wrapped || !wrapped->ptr)
    return;
  const auto range = holdings().equal_range(std::make_pair(holder, slot));
  for (auto i = range.first; i != range.second; ++i)
    if (PyCapsule_GetPointer(i->second, loanName) == wrapped->ptr)
      return;
  hold(holder, slot, held, false);
}

}  // namespace kelp_python
%}
#endif
// The scene manager draws a drawable added twice once; it is held once.
%typemap(argout, noblock=1) kelp::Drawable* heldDrawable {
  if (arg2)
    kelp_python::holdOnce(arg1, kelp_python::heldDrawables, $input);
}
// Lent widgets keep their own Python object alive (a lent transform does
// too, as a view's).
%typemap(ret, noblock=1) kelp::Widgets* getWidgets {
  if (PyObject* owner = kelp_python::heldOwner(arg1, kelp_python::heldWidgets))
    kelp_python::keepOwner($result, owner);
}

namespace kelp {

class Drawable;
class Transform;
class View;

class Widgets {
public:
  Widgets();
  void Draw();
  void startRotationAt(float x, float y);
  void moveRotationAt(float x, float y);
  void endRotationAt(float x, float y);
  void setTransform(Transform* heldTransform);
#ifdef KELP_LIBKELP
  Transform* getTransform();
#endif
  %extend {
    // The call's own answer (whether the transform turned) is the C++
    // caller's; scripts redraw as they see fit.
    void OnIdle() { $self->OnIdle(); }
    ~Widgets() {
      kelp_python::releaseHolder($self);
      delete $self;
    }
  }
};

class Screen {
public:
  Screen();
  void SetViewport(Viewport viewport);
  void clear();
#ifdef KELP_LIBKELP
  void apply(const View& view);
  void init();
#else
  void applyView(const View& view);
  void applyTransform();
  void setTransform(Transform* heldTransform);
  Transform* getTransform();
  void setWidgets(Widgets& heldWidgets);
  Widgets* getWidgets();
#endif
  %extend {
    ~Screen() {
      kelp_python::releaseHolder($self);
      delete $self;
    }
  }
};

#ifndef KELP_LIBKELP
class SceneManager {
public:
  SceneManager();
  virtual void InitGL();
  void AddDrawable(Drawable* heldDrawable);
  void DrawScreen(const Screen& screen);
  void DrawScreen(const Screen& screen, const View& view);
  %extend {
    virtual ~SceneManager() {
      kelp_python::releaseHolder($self);
      delete $self;
    }
  }
};
#endif

}  // namespace kelp
