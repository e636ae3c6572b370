// The Python module `kelp` (shadow classes) over `_kelp` (flat functions):
// the core library's vectors, rotations, transforms, views, viewports and
// positions.
%module kelp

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
