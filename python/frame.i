// What every flat function shares beyond SWIG's defaults: the exceptions of
// the core library, floats that refuse infinities, None through overload
// dispatch for references, a live object as argument 1, destruction of owned
// objects only, and borrowed results that keep their owner alive.

%{
#include <cfloat>
#include <cmath>
#include <climits>
#include <map>
#include <new>
#include <stdexcept>
#include <unordered_map>
#include <utility>
#include <vector>
%}

// SWIG 4.1's binary operators turn whatever reaches their fail label into
// NotImplemented, clearing the exception. Only an operand that matches no
// form should answer NotImplemented, so the errors that must reach the
// caller (null references, overflow, the core library's exceptions) return
// at once instead. Nothing is allocated before them that fail would free.
%define %kelp_raise(type, message)
  do { PyErr_SetString(type, message); return NULL; } while (0)
%enddef

// Exceptions of the core library become Python exceptions; a thrown C
// string is an IndexError carrying it.
%exception {
  try {
    $action
  } catch (const kelp::DivisionByZero& e) {
    %kelp_raise(PyExc_ZeroDivisionError, e.what());
  } catch (const kelp::OutOfRange& e) {
    %kelp_raise(PyExc_IndexError, e.what());
  } catch (const char* text) {
    %kelp_raise(PyExc_IndexError, text);
  } catch (const std::out_of_range& e) {
    %kelp_raise(PyExc_IndexError, e.what());
  } catch (const std::invalid_argument& e) {
    %kelp_raise(PyExc_ValueError, e.what());
  } catch (const std::bad_alloc&) {
    %kelp_raise(PyExc_MemoryError, "out of memory");
  } catch (const std::length_error&) {
    %kelp_raise(PyExc_MemoryError, "out of memory");
  }
}

// ---- single-precision floats -------------------------------------------
// Any real number within single range, NaN included; ±inf and values past
// the largest float are an OverflowError (SWIG lets infinities through).
%fragment("kelp_AsFloat", "header", fragment=SWIG_AsVal_frag(double)) {
SWIGINTERN int kelp_AsFloat(PyObject* object, float* value) {
  double number = 0.0;
  int result = SWIG_AsVal_double(object, &number);
  if (!SWIG_IsOK(result))
    return result;
  if (!std::isnan(number) && (number < -FLT_MAX || number > FLT_MAX))
    return SWIG_OverflowError;
  if (value)
    *value = static_cast<float>(number);
  return result;
}
}

%typemap(in, noblock=1, fragment="kelp_AsFloat") float (float converted, int code = 0) {
  code = kelp_AsFloat($input, &converted);
  if (code == SWIG_OverflowError) {
    %kelp_raise(PyExc_OverflowError, %argfail_fmt("$ltype", $symname, $argnum));
  }
  if (!SWIG_IsOK(code)) {
    %argument_fail(code, "$ltype", $symname, $argnum);
  }
  $1 = converted;
}
%typemap(typecheck, precedence=SWIG_TYPECHECK_FLOAT, noblock=1, fragment="kelp_AsFloat") float {
  $1 = SWIG_IsOK(kelp_AsFloat($input, 0));
}

// Components and items are numbers, not pointers into the vector.
%typemap(out, noblock=1) float &, double & { $result = PyFloat_FromDouble(*$1); }
%typemap(out, noblock=1) int & { $result = PyLong_FromLong(*$1); }

// ---- references ----------------------------------------------------------
#ifdef KELP_LIBKELP
// The older module: None fails overload dispatch for a reference or a
// value, and a null one is a TypeError.
%define %kelp_null_reference(text)
  %kelp_raise(PyExc_TypeError, text)
%enddef
%typemap(typecheck, precedence=SWIG_TYPECHECK_POINTER, noblock=1) SWIGTYPE &, const SWIGTYPE &, SWIGTYPE {
  {
    void* vptr = 0;
    $1 = SWIG_CheckState(SWIG_ConvertPtr($input, &vptr, $descriptor, SWIG_POINTER_NO_NULL)) && vptr;
  }
}
%typemap(in, noblock=1) SWIGTYPE (void *argp = 0, int res = 0) {
  res = SWIG_ConvertPtr($input, &argp, $&descriptor, 0);
  if (!SWIG_IsOK(res)) {
    %argument_fail(res, "$type", $symname, $argnum);
  }
  if (!argp) {
    %kelp_null_reference(%argnullref_fmt("$type", $symname, $argnum));
  }
  $1 = *(%reinterpret_cast(argp, $&ltype));
}
#else
// None passes overload dispatch for a reference; the chosen form then raises
// the null-reference ValueError of its argument.
%define %kelp_null_reference(text)
  %kelp_raise(PyExc_ValueError, text)
%enddef
%typemap(typecheck, precedence=SWIG_TYPECHECK_POINTER, noblock=1) SWIGTYPE &, const SWIGTYPE & {
  $1 = SWIG_CheckState(SWIG_ConvertPtr($input, 0, $descriptor, 0));
}
#endif
%typemap(in, noblock=1) SWIGTYPE & (void *argp = 0, int res = 0), const SWIGTYPE & (void *argp = 0, int res = 0) {
  res = SWIG_ConvertPtr($input, &argp, $descriptor, 0);
  if (!SWIG_IsOK(res)) {
    %argument_fail(res, "$type", $symname, $argnum);
  }
  if (!argp) {
    %kelp_null_reference(%argnullref_fmt("$type", $symname, $argnum));
  }
  $1 = %reinterpret_cast(argp, $ltype);
}

// ---- argument 1 ------------------------------------------------------------
// A method needs a live object: None, or an object whose pointer was already
// released, is argument 1's TypeError. A destructor destroys only what its
// Python object owns and then clears the pointer; None does nothing; an
// object something else still holds or lends is refused with ValueError.
// The other methods that take argument 1 over (an iterator's in-place
// steps) need a live one as every method does.
%typemap(in, noblock=1) SWIGTYPE *self (void *argp = 0, int res = 0, kelp_python::Whole whole) {
  if ($disown) {
    res = SWIG_ConvertPtr($input, &argp, $descriptor, 0);
    if (SWIG_IsOK(res) && !argp && strncmp("$symname", "delete_", 7) != 0)
      res = SWIG_TypeError;
    if (SWIG_IsOK(res) && argp) {
      // Lent under its own address or under the one it is deleted as (a
      // base part that does not start at the object's address).
      SwigPyObject* held = SWIG_Python_GetSwigThis($input);
      if (kelp_python::isLent(argp) || (held && held->ptr && kelp_python::isLent(held->ptr))) {
        SWIG_exception_fail(SWIG_ValueError, "in method '" "$symname" "', argument " "$argnum" " of type '" "$type" "' is still in use");
      }
    }
    if (SWIG_IsOK(res) && argp && strncmp("$symname", "delete_", 7) == 0)
      whole = kelp_python::wholeOf($input, $descriptor);
    if (SWIG_IsOK(res))
      res = SWIG_ConvertPtr($input, &argp, $descriptor, SWIG_POINTER_RELEASE);
    if (res == SWIG_ERROR_RELEASE_NOT_OWNED) {
      SWIG_exception_fail(SWIG_ValueError, "in method '" "$symname" "', argument " "$argnum" " of type '" "$type" "' is not owned by this object");
    }
    if (SWIG_IsOK(res) && whole.destroy) {
      whole.destroy(whole.object);
      return SWIG_Py_Void();
    }
  } else {
    res = SWIG_ConvertPtr($input, &argp, $descriptor, 0);
    if (SWIG_IsOK(res) && !argp)
      res = SWIG_TypeError;
  }
  if (!SWIG_IsOK(res)) {
    %argument_fail(res, "$type", $symname, $argnum);
  }
  $1 = %reinterpret_cast(argp, $ltype);
}

%{
namespace kelp_python {

// How many Python objects borrow from each core-library object (a borrowed
// result, or a view that holds a transform). Such an object cannot be
// destroyed through delete_ while the count is above zero.
static std::unordered_map<void*, long>& loans()
{
  static std::unordered_map<void*, long> table;
  return table;
}

static bool isLent(void* lender)
{
  const auto found = loans().find(lender);
  return found != loans().end() && found->second > 0;
}

static const char* const loanName = "kelp.loan";

static void endLoan(PyObject* capsule)
{
  void* lender = PyCapsule_GetPointer(capsule, loanName);
  auto found = loans().find(lender);
  if (found != loans().end() && --found->second <= 0)
    loans().erase(found);
  PyObject* owner = static_cast<PyObject*>(PyCapsule_GetContext(capsule));
  Py_XDECREF(owner);
}

// A loan of lender (the core-library object that owner's Python object
// wraps): while it lives, owner stays alive and lender cannot be deleted.
static PyObject* newLoan(void* lender, PyObject* owner)
{
  PyObject* capsule = PyCapsule_New(lender, loanName, endLoan);
  if (!capsule)
    return nullptr;
  Py_INCREF(owner);
  PyCapsule_SetContext(capsule, owner);
  ++loans()[lender];
  return capsule;
}

// Ties a borrowed result to its owner. Results that are shadow instances
// carry the loan; a bare pointer object (no class registered) cannot.
static void keepOwner(PyObject* result, PyObject* owner)
{
  if (!result || result == Py_None || !owner || owner == Py_None)
    return;
  SwigPyObject* wrapped = SWIG_Python_GetSwigThis(owner);
  if (!wrapped || !wrapped->ptr || SwigPyObject_Check(result))
    return;
  PyObject* loan = newLoan(wrapped->ptr, owner);
  if (!loan) {
    PyErr_Clear();
    return;
  }
  if (PyObject_SetAttrString(result, "_owner", loan) != 0)
    PyErr_Clear();
  Py_DECREF(loan);
}

// What a core-library object holds of objects that Python owns (a
// screen's transform and widgets, a scene manager's drawables): one loan
// per held object and slot, so that each stays alive and undeletable while
// held. Released when the holder lets go or is destroyed.
typedef std::multimap<std::pair<void*, int>, PyObject*> Holdings;

static Holdings& holdings()
{
  static Holdings table;
  return table;
}

// Loans are given up only after the table is settled: ending one may
// destroy objects whose own destructors release their holdings.
static void endLoans(std::vector<PyObject*>& ended)
{
  for (PyObject* loan : ended)
    Py_DECREF(loan);
}

static void releaseSlot(void* holder, int slot)
{
  std::vector<PyObject*> ended;
  const auto range = holdings().equal_range(std::make_pair(holder, slot));
  for (auto i = range.first; i != range.second; ++i)
    ended.push_back(i->second);
  holdings().erase(range.first, range.second);
  endLoans(ended);
}

static void releaseHolder(void* holder)
{
  std::vector<PyObject*> ended;
  auto i = holdings().lower_bound(std::make_pair(holder, INT_MIN));
  while (i != holdings().end() && i->first.first == holder) {
    ended.push_back(i->second);
    i = holdings().erase(i);
  }
  endLoans(ended);
}

// Holds held (None holds nothing); replace first lets go of the slot.
static void hold(void* holder, int slot, PyObject* held, bool replace)
{
  PyObject* loan = nullptr;
  if (held && held != Py_None) {
    SwigPyObject* wrapped = SWIG_Python_GetSwigThis(held);
    if (wrapped && wrapped->ptr) {
      loan = newLoan(wrapped->ptr, held);
      if (!loan)
        PyErr_Clear();
    }
  }
  if (replace)
    releaseSlot(holder, slot);
  if (loan)
    holdings().insert(std::make_pair(std::make_pair(holder, slot), loan));
}

// Drops the loan of one held object (the pointer its Python object wraps).
static void releaseHeld(void* holder, int slot, void* held)
{
  std::vector<PyObject*> ended;
  const auto range = holdings().equal_range(std::make_pair(holder, slot));
  for (auto i = range.first; i != range.second;) {
    if (PyCapsule_GetPointer(i->second, loanName) == held) {
      ended.push_back(i->second);
      i = holdings().erase(i);
    } else {
      ++i;
    }
  }
  endLoans(ended);
}

// The Python object held in the slot, null when none.
static PyObject* heldOwner(void* holder, int slot)
{
  const auto found = holdings().find(std::make_pair(holder, slot));
  if (found == holdings().end())
    return nullptr;
  return static_cast<PyObject*>(PyCapsule_GetContext(found->second));
}

enum HeldSlot { heldTransform = 1, heldWidgets, heldDrawables };

}  // namespace kelp_python
%}

// ---- deletion through a base ----------------------------------------------
// An object made as one class and deleted through the destructor of one of
// its bases (delete_SignalGenerator of an audio signal generator) is
// destroyed whole, through its own class: a base that does not start at
// the object's address, or has no virtual destructor, would free what was
// never allocated or leave the rest of the object behind. Each derived
// class registers its destruction (%kelp_destroyed_whole).
%{
namespace kelp_python {

typedef void (*Destroyer)(void*);

static std::unordered_map<swig_type_info*, Destroyer>& wholeDestroyers()
{
  static std::unordered_map<swig_type_info*, Destroyer> table;
  return table;
}

template <class T>
static void destroyAs(void* object)
{
  delete static_cast<T*>(object);
}

// An object to destroy and how.
struct Whole {
  void* object = nullptr;
  Destroyer destroy = nullptr;
};

// What deleting object, converted to asType, destroys through a class of
// its own: nothing (destroy null) when it was made as asType, or as a
// class that registered no destruction.
static Whole wholeOf(PyObject* object, swig_type_info* asType)
{
  Whole whole;
  for (SwigPyObject* part = SWIG_Python_GetSwigThis(object); part;
       part = reinterpret_cast<SwigPyObject*>(part->next)) {
    if (part->ty == asType)
      break;
    if (SWIG_TypeCheckStruct(part->ty, asType)) {
      const auto found = wholeDestroyers().find(part->ty);
      if (found != wholeDestroyers().end()) {
        whole.object = part->ptr;
        whole.destroy = found->second;
      }
      break;
    }
  }
  return whole;
}

}  // namespace kelp_python
%}

%define %kelp_destroyed_whole(TYPE, DESCRIPTOR)
%init %{
  kelp_python::wholeDestroyers()[DESCRIPTOR] = kelp_python::destroyAs<TYPE>;
%}
%enddef

// ---- 32-bit cells --------------------------------------------------------
// GLint and GLsizei stay opaque: getters hand out a new owned cell, freed
// with its Python object.
%{
namespace kelp_python {

static PyObject* freeCell(PyObject*, PyObject* object)
{
  SwigPyObject* cell = SWIG_Python_GetSwigThis(object);
  if (cell && cell->ptr) {
    delete static_cast<GLint*>(cell->ptr);
    cell->ptr = nullptr;
  }
  Py_RETURN_NONE;
}

static PyMethodDef freeCellMethod = {"free_cell", freeCell, METH_O, nullptr};

static void giveCellsADestructor(swig_type_info* type)
{
  static_assert(sizeof(GLint) == sizeof(GLsizei), "both cells are 32-bit ints");
  SwigPyClientData* data = static_cast<SwigPyClientData*>(calloc(1, sizeof(SwigPyClientData)));
  if (!data)
    return;
  data->destroy = PyCFunction_New(&freeCellMethod, nullptr);
  data->delargs = 0;
  type->clientdata = data;
}

}  // namespace kelp_python
%}

%typemap(out, noblock=1) GLint, GLsizei {
  $result = SWIG_NewPointerObj(new $1_ltype($1), $&descriptor, SWIG_POINTER_OWN | SWIG_POINTER_NOSHADOW);
}

%init %{
  kelp_python::giveCellsADestructor(SWIGTYPE_p_GLint);
  kelp_python::giveCellsADestructor(SWIGTYPE_p_GLsizei);
%}

#ifdef KELP_LIBKELP
// The older module keeps the first class registered for a type.
%{
namespace kelp_python {
static void registerFirst(swig_type_info* type, SwigPyClientData* data)
{
  if (type->clientdata) {
    SwigPyClientData_Del(data);
    return;
  }
  SWIG_TypeNewClientData(type, data);
}
}  // namespace kelp_python
#define SWIG_TypeNewClientData(type, data) kelp_python::registerFirst(type, data)
%}
#endif

// A module's type records are shared only with modules of its own table:
// a pointer object made by a module of another table (whose records carry
// the same names, as _kelp's and _libkelp's do) is refused as of no type.
%{
namespace kelp_python {
static int convertOwnType(PyObject* object, void** pointer, swig_type_info* type, int flags)
{
  if (object && object != Py_None) {
    SwigPyObject* wrapped = SWIG_Python_GetSwigThis(object);
    if (wrapped && wrapped->ty != type) {
      bool ours = false;
      for (size_t i = 0; i < swig_module.size && !ours; ++i)
        ours = swig_module.types[i] == wrapped->ty;
      if (!ours)
        return SWIG_ERROR;
    }
  }
  return SWIG_Python_ConvertPtrAndOwn(object, pointer, type, flags, 0);
}
}  // namespace kelp_python
#undef SWIG_ConvertPtr
#define SWIG_ConvertPtr(object, pointer, type, flags) kelp_python::convertOwnType(object, pointer, type, flags)
%}
