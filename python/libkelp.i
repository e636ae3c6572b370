// The Python module `libkelp` (shadow classes) over `_libkelp` (flat
// functions), for scripts written against the older core library: its
// vectors, rotations, transforms, views, viewports, positions, screens and
// widgets, X3D scenes and file names, with a type table of its own. Built
// from the same interface files as `kelp`, with KELP_LIBKELP defined.
%module libkelp

%{
#include "kelp/Position.h"
#include "kelp/Quaternion.h"
#include "kelp/Transform.h"
#include "kelp/Vector.h"
#include "kelp/View.h"
#include "kelp/Viewport.h"
%}

%include "frame.i"
%include "vectors.i"
%include "rotations.i"
%include "views.i"
%include "filename.i"
%include "x3d.i"
%include "screens.i"
