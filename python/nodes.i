// SFImage and SFNodeVector (the node list, a std::vector of node pointers
// that owns no node).

// The iterator's difference has two forms; SWIG 4.1's dispatch of a binary
// operator would answer NotImplemented with the failure still set. It
// raises the failure instead.
%feature("python:maybecall", "0") swig::SwigPyIterator::operator-;

// The iterator's in-place steps hand the iterator over to their result,
// as SWIG means them to (the vectors' own in-place operators keep
// argument 1 instead): without that both would own it.
%delobject swig::SwigPyIterator::operator+=;
%delobject swig::SwigPyIterator::operator-=;

%include <std_vector.i>


%{
#include <algorithm>
#include <functional>
#include <set>
#include <unordered_set>
#include <unistd.h>

namespace kelp_python {

typedef std::vector<kelp::X3DNode*> NodeVector;

// Node vectors that scripts have used and not deleted: an iterator's
// position is read only when it lies inside one of them.
static std::set<NodeVector*>& liveNodeVectors()
{
  static std::set<NodeVector*> live;
  return live;
}

static void checkPosition(kelp::X3DNode* const* where)
{
  const std::less<kelp::X3DNode* const*> before;
  for (NodeVector* vector : liveNodeVectors()) {
    kelp::X3DNode* const* first = vector->data();
    if (!before(where, first) && before(where, first + vector->size()))
      return;
  }
  throw std::out_of_range("iterator out of range: its vector changed or is gone");
}

// A count of elements of that size that could not fit in the machine's
// memory: refused before the vector allocates (and touches) any of it.
static bool beyondMemory(size_t count, size_t size)
{
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGESIZE);
  const double memory = pages > 0 && pageSize > 0 ? double(pages) * double(pageSize) : 1e12;
  return double(count) * double(size) > memory / 2.0;
}

// The graph records each node list holds (see Graph in x3d.i): one hold
// per record that a node of the list was handed out under, so that the
// nodes of a scene put in a list live as long as they are in it. Counted
// again from the list's items when it takes a node of a record it does
// not hold yet, which also lets go of the records of nodes that left it.
static std::unordered_map<NodeVector*, std::vector<PyObject*> >& vectorGraphs()
{
  static std::unordered_map<NodeVector*, std::vector<PyObject*> > held;
  return held;
}

static void releaseGraphs(NodeVector* vector)
{
  const auto held = vectorGraphs().find(vector);
  if (held == vectorGraphs().end())
    return;
  std::vector<PyObject*> ended;
  ended.swap(held->second);
  vectorGraphs().erase(held);
  endLoans(ended);
}

static void holdGraphs(NodeVector* vector)
{
  std::vector<PyObject*> records;
  std::unordered_set<PyObject*> seen;
  for (kelp::X3DNode* node : *vector) {
    const auto lent = lentNodes().find(node);
    if (lent != lentNodes().end() && seen.insert(lent->second).second) {
      Py_INCREF(lent->second);
      records.push_back(lent->second);
    }
  }
  releaseGraphs(vector);
  if (!records.empty())
    vectorGraphs()[vector] = std::move(records);
}

// The list took node.
static void holdGraphOf(NodeVector* vector, kelp::X3DNode* node)
{
  const auto lent = lentNodes().find(node);
  if (lent == lentNodes().end())
    return;
  const auto held = vectorGraphs().find(vector);
  if (held != vectorGraphs().end() &&
      std::find(held->second.begin(), held->second.end(), lent->second) != held->second.end())
    return;
  holdGraphs(vector);
}

// A constructor's argument 1 is no list.
template <class T>
static void holdGraphOf(T, kelp::X3DNode*)
{
}

}  // namespace kelp_python
%}

// ---- SFImage ---------------------------------------------------------------
// The pixel vector is handed out as the record's own (an opaque pointer);
// setting copies the given one. None as the pixels is refused.
//
// The pointer object keeps its record alive, and undeletable, while it
// lives: a bare pointer object carries no attribute, so the loan rides in
// its chain (`next`), on a pointer object of a type of its own that no
// function converts and that ends the loan when it goes.
%{
namespace kelp_python {

static PyObject* endChainedLoan(PyObject*, PyObject* object)
{
  SwigPyObject* keeper = SWIG_Python_GetSwigThis(object);
  if (keeper && keeper->ptr) {
    PyObject* loan = static_cast<PyObject*>(keeper->ptr);
    keeper->ptr = nullptr;
    Py_DECREF(loan);
  }
  Py_RETURN_NONE;
}

static PyMethodDef endChainedLoanMethod = {"end_loan", endChainedLoan, METH_O, nullptr};

static swig_type_info* chainedLoanType()
{
  static swig_type_info type = {"_p_kelp_python__Loan", "loan of the owner *", nullptr, nullptr,
                                nullptr, 0};
  if (!type.clientdata) {
    SwigPyClientData* data = static_cast<SwigPyClientData*>(calloc(1, sizeof(SwigPyClientData)));
    if (!data)
      return nullptr;
    data->destroy = PyCFunction_New(&endChainedLoanMethod, nullptr);
    if (!data->destroy) {
      free(data);
      return nullptr;
    }
    type.clientdata = data;
  }
  return &type;
}

// Ties a bare pointer object (result, made here and chained to nothing)
// to owner's Python object.
static void keepOwnerInChain(PyObject* result, PyObject* owner)
{
  if (result && !SwigPyObject_Check(result)) {
    keepOwner(result, owner);
    return;
  }
  SwigPyObject* wrapped = owner && owner != Py_None ? SWIG_Python_GetSwigThis(owner) : nullptr;
  if (!result || !wrapped || !wrapped->ptr || reinterpret_cast<SwigPyObject*>(result)->next)
    return;
  swig_type_info* type = chainedLoanType();
  PyObject* loan = type ? newLoan(wrapped->ptr, owner) : nullptr;
  PyObject* keeper = loan ? SwigPyObject_New(loan, type, SWIG_POINTER_OWN) : nullptr;
  if (!keeper) {
    Py_XDECREF(loan);
    PyErr_Clear();
    return;
  }
  reinterpret_cast<SwigPyObject*>(result)->next = keeper;
}

}  // namespace kelp_python
%}
%typemap(ret, noblock=1) std::vector<unsigned int>* pixels {
  kelp_python::keepOwnerInChain($result, swig_obj[0]);
}
%typemap(check, noblock=1) std::vector<unsigned int>* pixels {
  if (!$1) {
    %kelp_raise(PyExc_ValueError, "invalid null reference in method '" "$symname" "', argument " "$argnum" " of type '" "$type" "'");
  }
}
%{
static std::vector<unsigned int>* kelp_SFImage_pixels_get(kelp::SFImage* image) { return &image->pixels; }
static void kelp_SFImage_pixels_set(kelp::SFImage* image, std::vector<unsigned int>* pixels) { image->pixels = *pixels; }
%}

namespace kelp {
struct SFImage {
  unsigned int width;
  unsigned int height;
  unsigned char components;
};
}
%extend kelp::SFImage {
  std::vector<unsigned int>* pixels;
}

// ---- SFNodeVector --------------------------------------------------------
%fragment("SwigPyIterator_T");
%{
namespace kelp_python {

// An item of a node list: a borrowed node that holds its graph, if it was
// handed out of one.
static PyObject* nodeItem(kelp::X3DNode* node)
{
  PyObject* item = SWIG_NewPointerObj(node, SWIGTYPE_p_kelp__X3DNode, 0);
  lendLike(item, node, node);
  return item;
}

}  // namespace kelp_python

namespace swig {

// Open and closed iterators read their element only where a live vector
// holds it: never from the freed storage of a vector that grew or went.
typedef std::vector<kelp::X3DNode*>::iterator NodeIterator;
typedef std::reverse_iterator<NodeIterator> NodeReverseIterator;

template <>
PyObject* SwigPyForwardIteratorOpen_T<NodeIterator, kelp::X3DNode*, from_oper<kelp::X3DNode*> >::value() const
{
  kelp_python::checkPosition(&*base::current);
  return kelp_python::nodeItem(*base::current);
}

template <>
PyObject* SwigPyForwardIteratorOpen_T<NodeReverseIterator, kelp::X3DNode*, from_oper<kelp::X3DNode*> >::value() const
{
  kelp_python::checkPosition(&*base::current);
  return kelp_python::nodeItem(*base::current);
}

template <>
PyObject* SwigPyForwardIteratorClosed_T<NodeIterator, kelp::X3DNode*, from_oper<kelp::X3DNode*> >::value() const
{
  if (base::current == end)
    throw stop_iteration();
  kelp_python::checkPosition(&*base::current);
  return kelp_python::nodeItem(*base::current);
}

}  // namespace swig
%}

// Every vector a script uses is known as live until its deletion.
%typemap(check, noblock=1) std::vector<kelp::X3DNode*>* self {
  kelp_python::liveNodeVectors().insert($1);
}

// What a list takes of a scene's graph, it holds; what it hands out holds
// it too.
%typemap(argout, noblock=1) std::vector<kelp::X3DNode*>::value_type {
  kelp_python::holdGraphOf(arg1, $1);
}
%typemap(argout, noblock=1) const std::vector<kelp::X3DNode*>& {
  if (static_cast<const void*>(arg1) != static_cast<const void*>($1))
    kelp_python::holdGraphs(arg1);
}
%typemap(argout, noblock=1) std::vector<kelp::X3DNode*>& {
  kelp_python::holdGraphs(arg1);
  kelp_python::holdGraphs($1);
}
%typemap(ret, noblock=1) std::vector<kelp::X3DNode*>* {
  kelp_python::holdGraphs($1);
}
%typemap(ret, noblock=1) std::vector<kelp::X3DNode*>::value_type {
  kelp_python::lendLike($result, $1, $1);
}
%exception std::vector<kelp::X3DNode*>::clear {
  $action
  kelp_python::releaseGraphs(arg1);
}

// Counts beyond memory: MemoryError before anything changes.
%typemap(check, noblock=1) std::vector<kelp::X3DNode*>::size_type {
  if (kelp_python::beyondMemory($1, sizeof(kelp::X3DNode*))) {
    %kelp_raise(PyExc_MemoryError, "out of memory");
  }
}

// An iterator given to insert or erase must be a forward iterator of this
// very vector, inside it (the end allowed for insert).
%typemap(check, noblock=1) std::vector<kelp::X3DNode*>::iterator {
  {
    // Within [begin, end]; erase takes no end, and no range that runs
    // backwards.
    const std::less<kelp::X3DNode* const*> before;
    kelp::X3DNode* const* at = $1.base();
    kelp::X3DNode* const* first = arg1->data();
    kelp::X3DNode* const* last = first + arg1->size();
    const bool erasing = !strcmp("$symname", "SFNodeVector_erase");
    if (before(at, first) || before(last, at) || (erasing && $argnum == 2 && nobjs == 2 && at == last) ||
        ($argnum == 3 && before(at, arg2.base()))) {
      SWIG_exception_fail(SWIG_IndexError, "in method '" "$symname" "', argument " "$argnum" " is an iterator outside this vector");
    }
  }
}

// front and back of an empty vector have nothing to give.
%exception std::vector<kelp::X3DNode*>::front {
  if (arg1->empty()) {
    %kelp_raise(PyExc_IndexError, "front of an empty container");
  }
  $action
}
// pop_back of an empty vector does nothing (the standard vector's is
// undefined there).
%exception std::vector<kelp::X3DNode*>::pop_back {
  if (!arg1->empty()) {
    $action
  }
}
%exception std::vector<kelp::X3DNode*>::back {
  if (arg1->empty()) {
    %kelp_raise(PyExc_IndexError, "back of an empty container");
  }
  $action
}

// The bounds of a slice by index (__getslice__, __setslice__,
// __delslice__): negative bounds count from the length and must not then
// fall before the first element; a start may also be the length (setting
// there appends; __getslice__ refuses it), never past it; a stop past the
// length is clamped. Bounds out of range are refused before anything
// changes. Python's own slice syntax goes through __getitem__, __setitem__
// and __delitem__ with a slice, which clamp as Python's lists do.
%{
namespace kelp_python {
// Counts negative bounds from the length; false when one is out of range.
static bool fitSliceBounds(size_t length, std::ptrdiff_t& start, std::ptrdiff_t& stop)
{
  const std::ptrdiff_t size = static_cast<std::ptrdiff_t>(length);
  if (start < 0)
    start += size;
  if (stop < 0)
    stop += size;
  return start >= 0 && start <= size && stop >= 0;
}
}  // namespace kelp_python
%}
%typemap(check, noblock=1) std::vector<kelp::X3DNode*>::difference_type j {
  if (!kelp_python::fitSliceBounds(arg1->size(), arg2, $1)) {
    %kelp_raise(PyExc_IndexError, "index out of range");
  }
}

// A slice starts at an element: a start at the length, or any slice of an
// empty vector, is out of range; the stop is clamped to the length and
// raised to the start.
%ignore std::vector<kelp::X3DNode*>::__getslice__;
%rename(__getslice__) std::vector<kelp::X3DNode*>::sliceOf;
%newobject std::vector<kelp::X3DNode*>::sliceOf;
%extend std::vector<kelp::X3DNode*> {
  std::vector<kelp::X3DNode*>* sliceOf(std::vector<kelp::X3DNode*>::difference_type i,
                                       std::vector<kelp::X3DNode*>::difference_type j) {
    // Both bounds are counted from the length already (see j above).
    const std::ptrdiff_t size = static_cast<std::ptrdiff_t>($self->size());
    if (i >= size)
      throw std::out_of_range("index out of range");
    if (j > size)
      j = size;
    if (j < i)
      j = i;
    return new std::vector<kelp::X3DNode*>($self->begin() + i, $self->begin() + j);
  }
}

%template(SFNodeVector) std::vector<kelp::X3DNode*>;

%extend std::vector<kelp::X3DNode*> {
  ~vector<kelp::X3DNode*>() {
    kelp_python::liveNodeVectors().erase($self);
    kelp_python::releaseGraphs($self);
    delete $self;
  }
}
