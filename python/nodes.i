// SFImage and SFNodeVector (the node list, a std::vector of node pointers
// that owns no node but holds, while a node is in it, the Python object
// that keeps the node alive).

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

// The element an iterator reads: the one at where (or, for a reverse
// iterator, the one just before where), if a live vector holds it.
static kelp::X3DNode* elementAt(kelp::X3DNode* const* where, bool before = false)
{
  const std::less<kelp::X3DNode* const*> less;
  for (NodeVector* vector : liveNodeVectors()) {
    kelp::X3DNode* const* first = vector->data();
    kelp::X3DNode* const* last = first + vector->size();
    if (before ? less(first, where) && !less(last, where) : !less(where, first) && less(where, last))
      return before ? where[-1] : *where;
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

// What node lists hold. A list holds each node in it while the node is in
// it, through a loan of the node on the Python object that keeps the node
// alive (its keeper): the record of the graph it was handed out of (see
// Graph in x3d.i), else the Python object it was given as (the node's own,
// which owns it, or a borrowed one, which holds its owner). So the node
// lives, and cannot be deleted, while any list holds it; a node copied
// from one list to another keeps the keeper it has. The count of places
// is kept per list and in all, so that taking and giving back one node
// costs no pass over the list.
struct Listed {
  long places = 0;
  PyObject* loan = nullptr;
};

static std::unordered_map<kelp::X3DNode*, Listed>& listedNodes()
{
  static std::unordered_map<kelp::X3DNode*, Listed> kept;
  return kept;
}

typedef std::unordered_map<kelp::X3DNode*, long> Places;

static std::unordered_map<NodeVector*, Places>& listPlaces()
{
  static std::unordered_map<NodeVector*, Places> places;
  return places;
}

// The Python object whose node a list takes keeps it.
static PyObject* keeperOf(kelp::X3DNode* node, PyObject* given)
{
  const auto lent = lentNodes().find(node);
  return lent != lentNodes().end() ? lent->second : given;
}

// Changes the count of node's places in vector by change; loans no
// longer needed are put in ended, to be given up once the tables are
// settled (that may run any Python code).
static void countPlaces(NodeVector* vector, kelp::X3DNode* node, long change,
                        std::vector<PyObject*>& ended)
{
  if (!node || change == 0)
    return;
  Places& places = listPlaces()[vector];
  if ((places[node] += change) <= 0)
    places.erase(node);
  if (places.empty())
    listPlaces().erase(vector);
  Listed& kept = listedNodes()[node];
  kept.places += change;
  if (!kept.loan && kept.places > 0) {
    if (PyObject* keeper = keeperOf(node, nullptr))
      if (!(kept.loan = newLoan(node, keeper)))
        PyErr_Clear();
  }
  if (kept.places <= 0) {
    if (kept.loan)
      ended.push_back(kept.loan);
    listedNodes().erase(node);
  }
}

// Nodes offered to a list during one call (the nodes given, the items of a
// sequence given): each is kept by what offered it from the offer on, and
// let go at the end of the call if no list took it.
class Offers {
public:
  Offers() = default;
  Offers(const Offers&) = delete;
  Offers& operator=(const Offers&) = delete;
  ~Offers()
  {
    std::vector<PyObject*> ended;
    for (kelp::X3DNode* node : nodes) {
      const auto kept = listedNodes().find(node);
      if (kept != listedNodes().end() && kept->second.places <= 0) {
        if (kept->second.loan)
          ended.push_back(kept->second.loan);
        listedNodes().erase(kept);
      }
    }
    endLoans(ended);
  }

  void offer(kelp::X3DNode* node, PyObject* given)
  {
    if (!node)
      return;
    Listed& kept = listedNodes()[node];
    nodes.push_back(node);
    if (!kept.loan && given && given != Py_None)
      if (!(kept.loan = newLoan(node, keeperOf(node, given))))
        PyErr_Clear();
  }

  // The items of a sequence given as a list's content (an SFNodeVector
  // given holds its own).
  void offerItems(PyObject* sequence)
  {
    void* vector = nullptr;
    if (SWIG_IsOK(SWIG_ConvertPtr(sequence, &vector, SWIGTYPE_p_std__vectorT_kelp__X3DNode_p_std__allocatorT_kelp__X3DNode_p_t_t, 0)))
      return;
    PyObject* items = PySequence_Fast(sequence, "");
    if (!items) {
      PyErr_Clear();
      return;
    }
    const Py_ssize_t count = PySequence_Fast_GET_SIZE(items);
    for (Py_ssize_t i = 0; i < count; ++i) {
      PyObject* item = PySequence_Fast_GET_ITEM(items, i);
      void* node = nullptr;
      if (SWIG_IsOK(SWIG_ConvertPtr(item, &node, SWIGTYPE_p_kelp__X3DNode, 0)))
        offer(static_cast<kelp::X3DNode*>(node), item);
    }
    Py_DECREF(items);
  }

  // __setitem__ with an index: the node it replaces, if the index is in
  // range (the call refuses it otherwise and changes nothing).
  void replacing(NodeVector* vector, std::ptrdiff_t index)
  {
    const std::ptrdiff_t size = static_cast<std::ptrdiff_t>(vector->size());
    if (index < 0)
      index += size;
    if (index >= 0 && index < size)
      replaced = (*vector)[size_t(index)];
  }
  template <class V, class T>
  void replacing(V, T)
  {
  }

  // After the call that took node: append and push_back add it, an
  // index's __setitem__ puts it in the place of the one it replaced (the
  // other calls count their list's places again).
  void placed(NodeVector* vector, kelp::X3DNode* node, const char* name);
  template <class T>
  void placed(T, kelp::X3DNode*, const char*)
  {
  }

private:
  kelp::X3DNode* replaced = nullptr;
  std::vector<kelp::X3DNode*> nodes;
};

// The list took node in one more place, or gave node back from one.
static void takePlace(NodeVector* vector, kelp::X3DNode* node)
{
  std::vector<PyObject*> ended;
  countPlaces(vector, node, 1, ended);
  endLoans(ended);
}

static void givePlace(NodeVector* vector, kelp::X3DNode* node)
{
  std::vector<PyObject*> ended;
  countPlaces(vector, node, -1, ended);
  endLoans(ended);
}

void Offers::placed(NodeVector* vector, kelp::X3DNode* node, const char* name)
{
  if (!strcmp(name, "SFNodeVector_append") || !strcmp(name, "SFNodeVector_push_back")) {
    takePlace(vector, node);
  } else if (!strcmp(name, "SFNodeVector___setitem__")) {
    takePlace(vector, node);
    givePlace(vector, replaced);
  }
}

// The list's places counted again from its items (after a change of any
// shape), or all given back (the list is cleared or goes).
static void settlePlaces(NodeVector* vector, bool empty)
{
  Places now;
  if (!empty)
    for (kelp::X3DNode* node : *vector)
      if (node)
        ++now[node];
  Places before;
  const auto listed = listPlaces().find(vector);
  if (listed != listPlaces().end())
    before = listed->second;
  std::vector<PyObject*> ended;
  // Taken places first: a node that only moved keeps its loan.
  for (const auto& place : now) {
    const auto had = before.find(place.first);
    countPlaces(vector, place.first, place.second - (had == before.end() ? 0 : had->second), ended);
  }
  for (const auto& place : before)
    if (!now.count(place.first))
      countPlaces(vector, place.first, -place.second, ended);
  endLoans(ended);
}

// swap: the two lists exchange their places.
static void swapPlaces(NodeVector* one, NodeVector* other)
{
  if (one == other)
    return;
  Places first, second;
  auto& table = listPlaces();
  if (table.count(one))
    first.swap(table[one]);
  if (table.count(other))
    second.swap(table[other]);
  table.erase(one);
  table.erase(other);
  if (!second.empty())
    table[one].swap(second);
  if (!first.empty())
    table[other].swap(first);
}

// The calls of the vector's that may change any of its items: their
// places are counted again after them (decided as the wrapper compiles).
constexpr bool sameName(const char* one, const char* other)
{
  while (*one && *one == *other) {
    ++one;
    ++other;
  }
  return *one == *other;
}

constexpr bool reshapes(const char* name)
{
  return sameName(name, "SFNodeVector___setslice__") || sameName(name, "SFNodeVector___delslice__") ||
         sameName(name, "SFNodeVector___delitem__") || sameName(name, "SFNodeVector_erase") ||
         sameName(name, "SFNodeVector_resize") || sameName(name, "SFNodeVector_assign") ||
         sameName(name, "SFNodeVector_insert");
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
// handed out of one, or else the keeper the lists hold it by.
static PyObject* nodeItem(kelp::X3DNode* node)
{
  PyObject* item = SWIG_NewPointerObj(node, SWIGTYPE_p_kelp__X3DNode, 0);
  lendLike(item, node, node);
  const auto kept = listedNodes().find(node);
  if (kept != listedNodes().end() && kept->second.loan && !lentNodes().count(node))
    keepOwner(item, static_cast<PyObject*>(PyCapsule_GetContext(kept->second.loan)));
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
  return kelp_python::nodeItem(kelp_python::elementAt(base::current.base()));
}

// A reverse iterator reads the element before its base, which an empty
// vector does not have (its base may be no address at all).
template <>
PyObject* SwigPyForwardIteratorOpen_T<NodeReverseIterator, kelp::X3DNode*, from_oper<kelp::X3DNode*> >::value() const
{
  return kelp_python::nodeItem(kelp_python::elementAt(base::current.base().base(), true));
}

// An open iterator steps without an end: the position is kept as an
// address counted in whole elements, never an element read, so a step
// off its vector (or from an empty vector's no address) only leaves it
// where value() refuses to read.
static NodeIterator movedBy(NodeIterator at, std::ptrdiff_t count)
{
  const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(at.base()) +
                                 static_cast<std::uintptr_t>(count) * sizeof(kelp::X3DNode*);
  return NodeIterator(reinterpret_cast<kelp::X3DNode**>(address));
}

template <>
SwigPyIterator* SwigPyForwardIteratorOpen_T<NodeIterator, kelp::X3DNode*, from_oper<kelp::X3DNode*> >::incr(size_t n)
{
  base::current = movedBy(base::current, static_cast<std::ptrdiff_t>(n));
  return this;
}

template <>
SwigPyIterator* SwigPyIteratorOpen_T<NodeIterator, kelp::X3DNode*, from_oper<kelp::X3DNode*> >::decr(size_t n)
{
  base::current = movedBy(base::current, -static_cast<std::ptrdiff_t>(n));
  return this;
}

template <>
SwigPyIterator* SwigPyForwardIteratorOpen_T<NodeReverseIterator, kelp::X3DNode*, from_oper<kelp::X3DNode*> >::incr(size_t n)
{
  base::current = NodeReverseIterator(movedBy(base::current.base(), -static_cast<std::ptrdiff_t>(n)));
  return this;
}

template <>
SwigPyIterator* SwigPyIteratorOpen_T<NodeReverseIterator, kelp::X3DNode*, from_oper<kelp::X3DNode*> >::decr(size_t n)
{
  base::current = NodeReverseIterator(movedBy(base::current.base(), static_cast<std::ptrdiff_t>(n)));
  return this;
}

template <>
PyObject* SwigPyForwardIteratorClosed_T<NodeIterator, kelp::X3DNode*, from_oper<kelp::X3DNode*> >::value() const
{
  if (base::current == end)
    throw stop_iteration();
  return kelp_python::nodeItem(kelp_python::elementAt(base::current.base()));
}

}  // namespace swig
%}

// Every vector a script uses is known as live until its deletion.
%typemap(check, noblock=1) std::vector<kelp::X3DNode*>* self {
  kelp_python::liveNodeVectors().insert($1);
}

// What a list takes, it holds (see Listed above); what it hands out holds
// the same. Nodes given are offered before the call, and the list's places
// counted after it: by the node itself where one is added or replaced,
// from the list's items where the call may change any of them.
%typemap(check, noblock=1) std::vector<kelp::X3DNode*>::value_type (kelp_python::Offers offers) {
  offers.offer($1, swig_obj[$argnum - 1]);
  if (!strcmp("$symname", "SFNodeVector___setitem__"))
    offers.replacing(arg1, arg2);
}
%typemap(argout, noblock=1) std::vector<kelp::X3DNode*>::value_type {
  offers$argnum.placed(arg1, $1, "$symname");
}
%typemap(check, noblock=1) const std::vector<kelp::X3DNode*>& (kelp_python::Offers offers) {
  offers.offerItems(swig_obj[$argnum - 1]);
}
%typemap(argout, noblock=1) std::vector<kelp::X3DNode*>* self {
  if constexpr (kelp_python::reshapes("$symname"))
    kelp_python::settlePlaces($1, false);
}
%typemap(argout, noblock=1) PySliceObject* {
  kelp_python::settlePlaces(arg1, false);
}
%typemap(argout, noblock=1) std::vector<kelp::X3DNode*>& {
  kelp_python::swapPlaces(arg1, $1);
}
// (A list's content given by constant reference is taken through the
// offers above, not swapped.)
%typemap(argout) const std::vector<kelp::X3DNode*>& ""
// A new list (made, copied, a slice of another): its places from its items.
%typemap(ret, noblock=1) std::vector<kelp::X3DNode*>* {
  kelp_python::settlePlaces($1, false);
}
%typemap(out, noblock=1) std::vector<kelp::X3DNode*>::value_type {
  $result = kelp_python::nodeItem($1);
}
// pop gives its place back once its item holds the keeper.
%typemap(ret, noblock=1) std::vector<kelp::X3DNode*>::value_type {
  if (!strcmp("$symname", "SFNodeVector_pop"))
    kelp_python::givePlace(arg1, $1);
}
%exception std::vector<kelp::X3DNode*>::clear {
  $action
  kelp_python::settlePlaces(arg1, true);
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
    kelp::X3DNode* last = arg1->back();
    $action
    kelp_python::givePlace(arg1, last);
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
    kelp_python::settlePlaces($self, true);
    delete $self;
  }
}
