// The Python module `kelp` (shadow classes) over `_kelp` (flat functions):
// the core library's vectors, rotations, transforms, views, viewports,
// positions, screens and scene manager, the X3D scene graph, file names,
// node lists and audio.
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
%include "filename.i"
%include "x3d.i"
%include "nodes.i"
%include "screens.i"
%include "audio.i"
