// The six vector classes: 25 flat functions each.

// In-place operators update argument 1 and hand back a new owned copy;
// argument 1 stays owned (SWIG would release it and leak the vector).
%cleardelobject *::operator +=;
%cleardelobject *::operator -=;
%cleardelobject *::operator *=;
%cleardelobject *::operator /=;

// C++ conveniences that are not part of the module.
%ignore kelp::Vector::component;
%ignore kelp::Vector::size;
%ignore kelp::Vector::operator T*;
%ignore kelp::Vector::operator const T*;
%ignore kelp::OutOfRange;
%ignore kelp::DivisionByZero;
%ignore kelp::Exception;
%ignore kelp::detail::add;
%ignore kelp::detail::subtract;
%ignore kelp::detail::multiply;
%ignore kelp::detail::divide;

// Item access counts from the end for a negative index, once; anything
// outside the vector is IndexError "Index out of range", nothing touched.
%extend kelp::Vector {
  T __getitem__(int i) { return $self->component(i < 0 ? i + $self->size() : i); }
  void __setitem__(int i, T value) { $self->component(i < 0 ? i + $self->size() : i) = value; }
  int __len__() { return $self->size(); }
}

%include "kelp/Vector.h"

%template(Vector4f) kelp::Vector<float, 4>;
%template(Vector3f) kelp::Vector<float, 3>;
%template(Vector2f) kelp::Vector<float, 2>;
%template(Vector3d) kelp::Vector<double, 3>;
%template(Vector2d) kelp::Vector<double, 2>;
%template(Vector3i) kelp::Vector<int, 3>;
