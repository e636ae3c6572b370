// Quaternion and Transform.

%ignore kelp::Transform::getScale;

// Borrowed results keep their owner's Python object alive.
%typemap(ret, noblock=1) const kelp::Quaternion& getRotation, const kelp::Position& getTranslation {
  kelp_python::keepOwner($result, swig_obj[0]);
}

%include "kelp/Quaternion.h"
%include "kelp/Position.h"
%include "kelp/Transform.h"

// A rotation or position deleted as the vector it derives from is destroyed
// as what it is.
%kelp_destroyed_whole(kelp::Quaternion, SWIGTYPE_p_kelp__Quaternion)
%kelp_destroyed_whole(kelp::Position, SWIGTYPE_p_kelp__Position)
