// The six vector classes: 25 flat functions each.

// In-place operators update argument 1 and hand back a new owned copy;
// argument 1 stays owned (SWIG would release it and leak the vector).
%cleardelobject *::operator +=;
%cleardelobject *::operator -=;
%cleardelobject *::operator *=;
%cleardelobject *::operator /=;

// The product answers NotImplemented, with no exception set, for whatever
// matches neither the vector form nor the scalar form, a wrong argument
// count included: SWIG 4.1's overload dispatch would return NotImplemented
// with the count's TypeError still set. So it is written here, trying the
// vector form first as the dispatch would (None reaches it and raises the
// null-reference ValueError).
%ignore kelp::Vector::operator*;

%fragment("kelp_AsFloat");
%fragment(SWIG_AsVal_frag(double));
%fragment(SWIG_AsVal_frag(int));
%{
namespace kelp_python {

static PyObject* notImplemented()
{
  Py_INCREF(Py_NotImplemented);
  return Py_NotImplemented;
}

template <class T, int N>
static PyObject* vectorProduct(PyObject* args, swig_type_info* type, int (*asElement)(PyObject*, T*),
                               const char* nullReference)
{
  if (!PyTuple_Check(args) || PyTuple_GET_SIZE(args) != 2)
    return notImplemented();
  void* self = nullptr;
  if (!SWIG_IsOK(SWIG_ConvertPtr(PyTuple_GET_ITEM(args, 0), &self, type, 0)) || !self)
    return notImplemented();
  const kelp::Vector<T, N>& vector = *static_cast<kelp::Vector<T, N>*>(self);
  PyObject* operand = PyTuple_GET_ITEM(args, 1);
  void* other = nullptr;
  kelp::Vector<T, N> result;
  T scalar;
  if (SWIG_IsOK(SWIG_ConvertPtr(operand, &other, type, 0))) {
    if (!other) {
      PyErr_SetString(PyExc_ValueError, nullReference);
      return nullptr;
    }
    result = vector * *static_cast<kelp::Vector<T, N>*>(other);
  } else if (SWIG_IsOK(asElement(operand, &scalar))) {
    result = vector * scalar;
  } else {
    return notImplemented();
  }
  return SWIG_Python_NewPointerObj(nullptr, new kelp::Vector<T, N>(result), type, SWIG_POINTER_OWN);
}

}  // namespace kelp_python

#define KELP_PYTHON_PRODUCT(Class, T, N, type, asElement, declared)                               \
  static PyObject* kelp_python_##Class##_product(PyObject*, PyObject* args)                      \
  {                                                                                              \
    return kelp_python::vectorProduct<T, N>(args, type, asElement,                               \
        "invalid null reference in method '" #Class "___mul__', argument 2 of type '" declared    \
        " const &'");                                                                            \
  }
KELP_PYTHON_PRODUCT(Vector4f, float, 4, SWIGTYPE_p_kelp__VectorT_float_4_t, kelp_AsFloat, "kelp::Vector< float,4 >")
KELP_PYTHON_PRODUCT(Vector3f, float, 3, SWIGTYPE_p_kelp__VectorT_float_3_t, kelp_AsFloat, "kelp::Vector< float,3 >")
KELP_PYTHON_PRODUCT(Vector2f, float, 2, SWIGTYPE_p_kelp__VectorT_float_2_t, kelp_AsFloat, "kelp::Vector< float,2 >")
KELP_PYTHON_PRODUCT(Vector3d, double, 3, SWIGTYPE_p_kelp__VectorT_double_3_t, SWIG_AsVal_double, "kelp::Vector< double,3 >")
KELP_PYTHON_PRODUCT(Vector2d, double, 2, SWIGTYPE_p_kelp__VectorT_double_2_t, SWIG_AsVal_double, "kelp::Vector< double,2 >")
KELP_PYTHON_PRODUCT(Vector3i, int, 3, SWIGTYPE_p_kelp__VectorT_int_3_t, SWIG_AsVal_int, "kelp::Vector< int,3 >")
%}

// The flat module by the name this shadow module imported it under.
%pythoncode %{
_flat_module = _libkelp if "_libkelp" in globals() else _kelp
%}

%define %kelp_vector_product(Class, N_T, N_N)
%native(Class ## ___mul__) PyObject* kelp_python_ ## Class ## _product(PyObject*, PyObject*);
%extend kelp::Vector<N_T, N_N> {
%pythoncode %{
    __mul__ = _swig_new_instance_method(getattr(_flat_module, "Class" "___mul__"))
%}
}
%enddef

// C++ conveniences that are not part of the module.
%ignore kelp::Vector::component;
%ignore kelp::Vector::operator=;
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

%kelp_vector_product(Vector4f, float, 4)
%kelp_vector_product(Vector3f, float, 3)
%kelp_vector_product(Vector2f, float, 2)
%kelp_vector_product(Vector3d, double, 3)
%kelp_vector_product(Vector2d, double, 2)
%kelp_vector_product(Vector3i, int, 3)

%template(Vector4f) kelp::Vector<float, 4>;
%template(Vector3f) kelp::Vector<float, 3>;
%template(Vector2f) kelp::Vector<float, 2>;
%template(Vector3d) kelp::Vector<double, 3>;
%template(Vector2d) kelp::Vector<double, 2>;
%template(Vector3i) kelp::Vector<int, 3>;
