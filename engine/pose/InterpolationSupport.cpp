/*
 * Places wrappers on keyframe data that a subclass owns, and keeps them in step as the data
 * change. Each item holds a list of its wrappers and cached splines over the subclass's arrays.
 * locate turns a wrapper's index into item, keyframe and position; refreshWrapper reads the data
 * there into the wrapper, and storeWrapper writes the wrapper's position back. Inserting and
 * deleting change the data first, then the items or splines, then the indexes of the wrappers
 * behind. Moving a wrapper may run scripts that delete wrappers or this object, so watches are
 * tested after such calls.
 */
#include "engine/pose/InterpolationSupport.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "engine/events/Event.h"
#include "engine/events/EventType.h"
#include "engine/events/InputMediator.h"
#include "utilities/SmartValue.h"

using namespace PoseMask;

namespace {

// The position of a wrapper's own record: what a refresh sets.
constexpr std::uint32_t OWN_POSITION = CURRENT | POSITION;

// Inside the keyframes 0 .. count - 1; NaN is outside.
bool inside(double t, int count) { return t >= 0 && t <= count - 1; }

// Overloads give the Borrowing template one name for setters that differ between spline types.
void pointAt(Spline3D& spline, const double* data, int n) { spline.setPoints(data, n); }
void pointAt(Spline1D& spline, const float* data, int n) { spline.setValues(data, n); }
void pointAt(Spline1DInverse& spline, const float* data, int n) { spline.setValues(data, n); }

// (1 - f) a[i] + f a[i + 1] with i = t truncated, f = t - i, reading
// `width` values per keyframe; t must lie inside the keyframes.
template <class Real>
double linear(const Real* data, int width, int component, double t) {
    // For t = 2.25 this gives i = 2 and f = 0.25, hence 0.75 of keyframe 2 plus 0.25 of keyframe
    // 3.
    const int i = static_cast<int>(t);
    const double f = t - i;
    const double a = data[i * width + component];
    // On a whole keyframe the next one is not read: at the last there is none, and a NaN neighbour
    // would spoil the sum even with weight 0.
    if (f == 0)
        return a;
    return (1 - f) * a + f * data[(i + 1) * width + component];
}

}  // namespace

// Builds the spline on first use and later re-points it only if the array's address or length
// differs. A value changed in place goes unnoticed here, so whoever changes one must call
// pointChanged or valueChanged.
template <class Spline, class Real>
Spline* InterpolationSupport::Borrowing<Spline, Real>::over(const Real* data, int n) {
    if (!spline) {
        spline = std::make_unique<Spline>(data, n);
    } else if (data != from || n != count) {
        pointAt(*spline, data, n);
    }
    from = data;
    count = n;
    return spline.get();
}

// Re-points without comparing, because an insertion or deletion can shift values inside the same
// buffer. A spline that was never asked for is not built.
template <class Spline, class Real>
void InterpolationSupport::Borrowing<Spline, Real>::repoint(const Real* data, int n) {
    if (!spline)
        return;
    pointAt(*spline, data, n);
    from = data;
    count = n;
}

InterpolationSupport::InterpolationSupport() { setItemCount(1); }

InterpolationSupport::~InterpolationSupport() { detachAllWrappers(); }

void InterpolationSupport::detachAllWrappers() {
    for (int item = 0; item < static_cast<int>(items.size()); ++item)
        detachItem(item);
}

// Lets go of the wrappers of one item, looping over a copy of the list and dropping the list
// itself last. The item must be a valid place in items.
void InterpolationSupport::detachItem(int item) {
    std::unique_ptr<PosableWrapperList>& list = items[static_cast<size_t>(item)].wrappers;
    if (!list)
        return;
    // Detaching runs no scripts, and asks the subclass nothing (this may
    // run from a destructor, when the keyframe data are gone).
    const std::vector<PosableStateWrapper*> members = list->wrappers();
    for (PosableStateWrapper* wrapper : members) {
        const int selected = wrapper->getSelectedAttribute();
        // The wrapper held one count on the acquired attribute; it is given back here, since the
        // wrapper will no longer know this support.
        if (selected >= 0 && selected == acquiredAttribute)
            releaseAttribute(selected);
        wrapper->forgetSupport();
    }
    list.reset();
}

// ---------------------------------------------------------------------------
// Items and lists

void InterpolationSupport::setItemCount(int n) {
    if (n < 0 || n == itemCount)
        return;
    // Items about to vanish release their wrappers before the array shrinks: going from 5 to 3
    // detaches items 3 and 4. A negative count changes nothing.
    for (int item = n; item < static_cast<int>(items.size()); ++item)
        detachItem(item);
    items.resize(static_cast<size_t>(n));
    itemCount = n;
}

void InterpolationSupport::prepareAttributeSplines() { attributeSplinesPrepared = true; }

// Reads index dimension 0 as the keyframe, 1 as the method and 2 as the item. It fails only for a
// null wrapper or an item out of range; a position off the keyframes still succeeds, so callers
// check that themselves. where.item is set even when the range check fails, and refreshWrapper
// relies on it.
bool InterpolationSupport::locate(PosableStateWrapper* wrapper, Position& where, int& count) {
    count = 0;
    if (!wrapper)
        return false;
    where.item = wrapper->getIndexInteger(2);
    where.cubic = wrapper->indexIs(1, "cubic_spline");
    where.end = wrapper->indexIs(0, "end");
    if (where.item < 0 || where.item >= itemCount)
        return false;
    count = getKeyframeCount(where.item);
    if (count < 0)
        count = 0;
    // "end" means the last keyframe, which is -1 when the item has none.
    if (where.end) {
        where.keyframe = count - 1;
        where.t = count - 1;
    } else {
        where.keyframe = wrapper->getIndexInteger(0);
        where.t = wrapper->getIndexFloat(0);
    }
    return true;
}

// Finds the list for the item the wrapper's index names, or null. With noCreate the wrapper must
// already be a member; otherwise a missing list is created, but the wrapper is not added to it.
PosableWrapperList* InterpolationSupport::findWrapperList(PosableStateWrapper* wrapper,
                                                          bool noCreate, bool ignoreRange) {
    Position where;
    int count;
    if (!locate(wrapper, where, count))
        return nullptr;
    if (!ignoreRange && !inside(where.t, count))
        return nullptr;
    std::unique_ptr<PosableWrapperList>& list = items[static_cast<size_t>(where.item)].wrappers;
    if (!list) {
        if (noCreate)
            return nullptr;
        list = std::make_unique<PosableWrapperList>();
    }
    if (noCreate && !list->contains(wrapper))
        return nullptr;
    return list.get();
}

// Returns watches instead of plain pointers, so that callers can test each wrapper again after
// scripts have run. An item out of range gives an empty result.
std::vector<Watch<PosableStateWrapper>> InterpolationSupport::wrappersOf(int item) {
    std::vector<Watch<PosableStateWrapper>> watched;
    if (item < 0 || item >= static_cast<int>(items.size()))
        return watched;
    if (const PosableWrapperList* list = items[static_cast<size_t>(item)].wrappers.get())
        watched.assign(list->wrappers().begin(), list->wrappers().end());
    return watched;
}

// Gathers the wrappers of all items before moving the first, so that the lists may change during
// the moves. The support is compared again each time, as a script may have moved a wrapper
// elsewhere.
void InterpolationSupport::handWrappersTo(PosableWrapperSupport* successor) {
    if (!successor || successor == this)
        return;
    std::vector<Watch<PosableStateWrapper>> all;
    for (int item = 0; item < static_cast<int>(items.size()); ++item) {
        std::vector<Watch<PosableStateWrapper>> some = wrappersOf(item);
        all.insert(all.end(), some.begin(), some.end());
    }
    // Each move refreshes the wrapper, whose listeners may run scripts.
    for (Watch<PosableStateWrapper>& wrapper : all)
        if (wrapper && wrapper->getSupport() == this)
            wrapper->moveTo(successor);
}

// True for "end" and for whole positions only: 3.0 names an entry, 3.5 lies between two. Whether
// the keyframe exists is not checked.
bool InterpolationSupport::hasEntry(PosableStateWrapper* wrapper) {
    if (!wrapper)
        return false;
    if (wrapper->indexIs(0, "end"))
        return true;
    return static_cast<double>(wrapper->getIndexFloat(0)) ==
           static_cast<double>(wrapper->getIndexInteger(0));
}

// ---------------------------------------------------------------------------
// Poses

void InterpolationSupport::raiseBounds(PosableStateWrapper* wrapper, int modifier) {
    InputMediator::getUser()->trigger(getInterpolationBoundsEventType(),
                                      EventValue(static_cast<const Addressable*>(wrapper)),
                                      EventValue(modifier));
}

// Keyframe points are relative to the owner's position: with the owner at x = 100, a stored 5
// places the wrapper at 105, and storing 107 writes 7. Without an owner or a position the base is
// zero.
void InterpolationSupport::ownerPosition(std::uint32_t mask, double base[3]) {
    base[0] = base[1] = base[2] = 0;
    PosableStateBase* owner = getOwnerPosableState();
    const double* position = owner ? owner->getPosition(mask & (POSITION | CLASSES)) : nullptr;
    if (position)
        for (int i = 0; i < 3; ++i)
            base[i] = position[i];
}

// Sets the wrapper's current position from the keyframes. The mask goes both ways: it comes in as
// the request and is set to 0 when the position cannot be worked out.
void InterpolationSupport::refreshWrapper(PosableStateWrapper* wrapper, std::uint32_t& mask) {
    if (!wrapper)
        return;
    // A REFRESH request gains the position bits; any other is cut down to them.
    if (mask & REFRESH)
        mask |= OWN_POSITION;
    else
        mask &= OWN_POSITION;

    Position where;
    int count;
    if (!locate(wrapper, where, count)) {
        // An item outside the data: beyond the last one, or before the first.
        mask = 0;
        raiseBounds(wrapper, where.item >= itemCount ? 2 : 0);
        return;
    }
    if (where.end) {
        // The index change makes the wrapper ask again.
        wrapper->setIndexInteger(count - 1, 0);
        return;
    }
    if (!inside(where.t, count)) {
        mask = 0;
        // Sends 2 only for a position past the end of the last item, and 0 for the rest, NaN
        // included.
        raiseBounds(wrapper, where.t > 0 && where.item == itemCount - 1 ? 2 : 0);
        return;
    }
    const double* points = getKeyframePoints(where.item);
    if (!points) {
        mask = 0;
        return;
    }
    double base[3];
    ownerPosition(OWN_POSITION, base);

    double at[3];
    bool placed = false;
    if (where.cubic)
        placed = items[static_cast<size_t>(where.item)].positions.over(points, count)->evaluate(
            where.t, at);
    // Linear blending serves the non-cubic method and also steps in when the spline cannot
    // evaluate.
    if (!placed)
        for (int c = 0; c < 3; ++c)
            at[c] = linear(points, 3, c, where.t);

    Watch<PosableStateWrapper> watched(wrapper);
    wrapper->beginSupportUpdate();
    wrapper->setPositionXYZ(at[0] + base[0], at[1] + base[1], at[2] + base[2], mask);
    // Listeners of the new position may have deleted the wrapper, so the update is closed only if
    // it still exists.
    if (watched)
        wrapper->endSupportUpdate();
}

// Writes the wrapper's position into its keyframe. Only a whole keyframe can take it: 2.5 is
// refused, while "end" passes because locate gives it a whole position. A refusal sets the mask to
// 0.
void InterpolationSupport::storeWrapper(PosableStateWrapper* wrapper, std::uint32_t& mask) {
    Position where;
    int count;
    if (!locate(wrapper, where, count) || where.keyframe < 0 || where.keyframe >= count ||
        where.t != where.keyframe) {
        mask = 0;
        return;
    }
    const double* position = wrapper->getPosition(mask);
    if (!position) {
        mask = 0;
        return;
    }
    double base[3];
    ownerPosition(mask, base);
    const double value[3] = {position[0] - base[0], position[1] - base[1], position[2] - base[2]};
    if (!setKeyframePoint(where.keyframe, value, mask, where.item)) {
        mask = 0;
        return;
    }
    ItemCache& cache = items[static_cast<size_t>(where.item)];
    // The array's address and length are unchanged, so over would not notice the new point; the
    // spline has to be told.
    if (cache.positions.spline && (mask & POSITION))
        cache.positions.spline->pointChanged(where.keyframe);
}

bool InterpolationSupport::setKeyframePoint(int k, const double point[3], std::uint32_t& mask,
                                            int item) {
    if (item < 0 || item >= itemCount || k < 0 || k >= getKeyframeCount(item))
        return false;
    double* points = getKeyframePoints(item);
    if (!points)
        return false;
    double* keyframe = points + 3 * static_cast<size_t>(k);
    // Only the axes named in the mask are written, so a request for X leaves the keyframe's y and
    // z as they were.
    if (mask & X) keyframe[0] = point[0];
    if (mask & Y) keyframe[1] = point[1];
    if (mask & Z) keyframe[2] = point[2];
    // The value class stays: the other wrappers of the entry are refreshed
    // with this mask, and a position request without a class finds no
    // record to set.
    mask &= POSITION | CLASSES;
    return true;
}

// ---------------------------------------------------------------------------
// Attributes

Spline1D* InterpolationSupport::attributeSpline(int item, int attribute, int count, bool create) {
    // Without create this only looks up an existing spline and neither builds nor re-points one.
    // With create the array grows to reach the attribute: number 4 makes five entries, of which
    // unused ones hold no spline.
    if (attribute < 0 || item < 0 || item >= static_cast<int>(items.size()))
        return nullptr;
    std::vector<Borrowing<Spline1D, float>>& splines = items[static_cast<size_t>(item)].attributes;
    if (attribute >= static_cast<int>(splines.size())) {
        if (!create)
            return nullptr;
        splines.resize(static_cast<size_t>(attribute) + 1);
    }
    Borrowing<Spline1D, float>& entry = splines[static_cast<size_t>(attribute)];
    if (!create)
        return entry.spline.get();
    const float* values = getAttributeValues(item, attribute);
    return values ? entry.over(values, count) : nullptr;
}

// Reads the attribute at the wrapper's position, between keyframes too; -1 stands for the acquired
// attribute. Returns 1 and leaves out untouched when there is nothing to read.
int InterpolationSupport::getAttributeValue(PosableStateWrapper* wrapper, SmartValue& out,
                                            int attribute) {
    if (attribute == -1)
        attribute = acquiredAttribute;
    Position where;
    int count;
    if (!locate(wrapper, where, count) || attribute < 0)
        return 1;
    const float* values = getAttributeValues(where.item, attribute);
    // A position off the keyframes (NaN included) has no value to read.
    if (!values || !inside(where.t, count))
        return 1;
    float result = 0;
    bool found = false;
    if (where.cubic) {
        prepareAttributeSplines();
        if (Spline1D* spline = attributeSpline(where.item, attribute, count, true))
            found = spline->evaluate(static_cast<float>(where.t), result);
    }
    if (!found)
        result = static_cast<float>(linear(values, 1, 0, where.t));
    out.setFloat(result);
    return 0;
}

// The value passed in is not used: this only tells the cached splines that the keyframe's value
// has changed. The inverse spline covers the acquired attribute alone, so it is told only for that
// one. The result is 0 in every case.
int InterpolationSupport::setAttributeValue(PosableStateWrapper* wrapper, SmartValue&,
                                            int attribute) {
    if (attribute == -1)
        attribute = acquiredAttribute;
    Position where;
    int count;
    if (!locate(wrapper, where, count) || where.keyframe < 0 || where.keyframe >= count)
        return 0;
    ItemCache& cache = items[static_cast<size_t>(where.item)];
    if (attribute == acquiredAttribute && cache.inverse.spline)
        cache.inverse.spline->valueChanged(where.keyframe);
    if (Spline1D* spline = attributeSpline(where.item, attribute, count, false))
        spline->valueChanged(where.keyframe);
    return 0;
}

// One attribute is acquired at a time, with a count of its holders. Others may join on the same
// attribute, but a different one is refused until the count is back to 0.
bool InterpolationSupport::acquireAttribute(int attribute) {
    if (attribute < 0 || attribute >= attributeCount)
        return false;
    if (acquisitionCount > 0 && attribute != acquiredAttribute)
        return false;
    if (attribute != acquiredAttribute)
        // The inverse splines were built over the old attribute's values.
        for (ItemCache& cache : items)
            cache.inverse = {};
    acquiredAttribute = attribute;
    ++acquisitionCount;
    return true;
}

// The attribute stays recorded at count 0, so acquiring it again keeps the inverse splines already
// built.
void InterpolationSupport::releaseAttribute(int attribute) {
    if (attribute == acquiredAttribute && acquisitionCount > 0)
        --acquisitionCount;
}

// Moves the wrapper to where the acquired attribute reaches the value, taking the values as
// ascending. False means that no search was possible; a value the inverse spline cannot find
// raises the bounds event and still returns true.
bool InterpolationSupport::seekAttributeValue(PosableStateWrapper* wrapper, float value) {
    Position where;
    int count;
    if (!locate(wrapper, where, count) || acquiredAttribute < 0 || count < 1 ||
        !std::isfinite(value))
        return false;
    const float* values = getAttributeValues(where.item, acquiredAttribute);
    if (!values)
        return false;
    // A keyframe without a value (a logger's gap, NaN) is passed over: the
    // search runs between the first and the last that have one.
    int first = 0;
    while (first < count && !std::isfinite(values[first]))
        ++first;
    int last = count - 1;
    while (last > first && !std::isfinite(values[last]))
        --last;
    if (first >= count)
        return false;
    // A single missing value rules out the inverse spline, so the cubic method then uses the
    // linear search as well.
    bool gaps = first > 0 || last < count - 1;
    for (int k = first + 1; k < last && !gaps; ++k)
        gaps = !std::isfinite(values[k]);

    int lower, upper;
    wrapper->getSearchBracket(lower, upper);
    // The wrapper's stored bracket may no longer fit the keyframes; the search then starts from
    // the whole range.
    if (lower < 0 || upper > count - 1 || upper <= lower) {
        lower = 0;
        upper = count - 1;
    }
    float position = 0;
    if (where.cubic && !gaps) {
        Spline1DInverse* inverse =
            items[static_cast<size_t>(where.item)].inverse.over(values, count);
        inverse->setBracket(lower, upper);
        if (!inverse->evaluate(value, position)) {
            raiseBounds(wrapper, value > values[0] && where.item == itemCount - 1 ? 2 : 0);
            return true;
        }
        inverse->getBracket(lower, upper);
        // Kept on the wrapper as the starting bracket of its next search.
        wrapper->setSearchBracket(lower, upper);
    } else {
        lower = std::max(lower, first);
        upper = std::min(upper, last);
        // Both ends need a value for the interpolation below; if either is a gap, the outermost
        // keyframes with values take over.
        if (upper <= lower || !std::isfinite(values[lower]) || !std::isfinite(values[upper])) {
            lower = first;
            upper = last;
        }
        // Halves the bracket, keeping a value at both ends. With 0, 10, NaN, 30 and 22 sought over
        // the whole range, keyframe 1 becomes lower; the next middle is the gap, no other value
        // lies between, and the loop stops at 1 and 3.
        while (upper - lower > 1) {
            // The keyframe with a value nearest the middle.
            int middle = lower + (upper - lower) / 2;
            int probe = middle;
            while (probe > lower && !std::isfinite(values[probe]))
                --probe;
            if (probe == lower) {
                probe = middle + 1;
                while (probe < upper && !std::isfinite(values[probe]))
                    ++probe;
                if (probe == upper)
                    break;
            }
            if (value < values[probe])
                upper = probe;
            else
                lower = probe;
        }
        // Continuing the example, the span is 20 and the position 1 + 12 / 20 * 2 = 2.2: the
        // interpolation runs straight across the gap.
        const double span = static_cast<double>(values[upper]) - values[lower];
        // Equal neighbours (or a single keyframe) give the lower keyframe.
        double found = span == 0 ? lower : lower + (value - values[lower]) / span * (upper - lower);
        // Before the first keyframe with a value stands at it; past the
        // last one runs off the keyframes as past the end.
        if (found < first)
            found = first;
        else if (found > last)
            found = count - 1 + (found - last);
        // A double beyond float's range must not reach the cast below, where the conversion would
        // be undefined.
        if (!std::isfinite(found) || std::fabs(found) > FLT_MAX)
            return false;
        position = static_cast<float>(found);
    }
    if (position < 0)
        position = 0;
    // The new index makes the wrapper ask for its pose again, which brings it to the position
    // found.
    wrapper->setIndexFloat(position, 0);
    return true;
}

// ---------------------------------------------------------------------------
// Inserting and deleting

void InterpolationSupport::repointCaches(int item) {
    // Called right after a keyframe is inserted or deleted, when the arrays may have moved and the
    // count has changed. Pointers and count are fetched afresh, since the old ones may no longer
    // be valid.
    ItemCache& cache = items[static_cast<size_t>(item)];
    const int count = getKeyframeCount(item);
    cache.positions.repoint(getKeyframePoints(item), count);
    for (size_t a = 0; a < cache.attributes.size(); ++a)
        cache.attributes[a].repoint(getAttributeValues(item, static_cast<int>(a)), count);
    if (acquiredAttribute >= 0)
        cache.inverse.repoint(getAttributeValues(item, acquiredAttribute), count);
    else
        cache.inverse = {};
}

// Inserts a keyframe (dimension 0) or an item (dimension 2) next to the wrapper's own: at keyframe
// 3, before gives place 3 and after gives place 4. Once the data are inserted the result is true,
// even if a script then deletes this support.
bool InterpolationSupport::insertEntry(PosableStateWrapper* wrapper, bool before, int dimension) {
    if (!wrapper || (dimension != 0 && dimension != 2))
        return false;
    // Moving the other wrappers runs scripts, which may delete this
    // support or any wrapper: each step checks.
    Mortal* mortal = getMortal();
    Watch<Mortal> self(mortal);

    if (dimension == 2) {
        // Computed in long long because adding 1 to the largest int would overflow.
        const long long wanted = static_cast<long long>(wrapper->getIndexInteger(2)) + (before ? 0 : 1);
        // The place sizes the item arrays: never beyond the items there are.
        if (wanted < 0 || wanted > itemCount)
            return false;
        const int place = static_cast<int>(wanted);
        // The data go first: if the subclass refuses, items and wrappers are still as they were.
        if (!insertKeyframeData(ITEM, -1, place))
            return false;
        // The item array and its count match the data again before any wrapper moves, as a moving
        // wrapper can call back into this support.
        items.insert(items.begin() + place, ItemCache());
        ++itemCount;
        std::vector<Watch<PosableStateWrapper>> moved;
        // Inserting at place 1 turns old item 1 into item 2, so the wrappers to renumber start at
        // place + 1. All are gathered before the first move, so none is moved twice.
        for (int item = place + 1; item < itemCount; ++item) {
            std::vector<Watch<PosableStateWrapper>> some = wrappersOf(item);
            moved.insert(moved.end(), some.begin(), some.end());
        }
        for (Watch<PosableStateWrapper>& other : moved) {
            if (!other || other->getSupport() != this)
                continue;
            // A wrapper without an item dimension cannot follow its item:
            // it leaves the list for the one its index names.
            if (other->offsetIndex(1.0f, 2) != 0 && !diedDuring(self, mortal) && other)
                reindexWrapper(other.get());
            // Once this support is gone no member may be touched, so the loop ends here.
            if (diedDuring(self, mortal))
                return true;
        }
        return true;
    }

    Watch<PosableStateWrapper> watched(wrapper);
    Position where;
    int count;
    if (!locate(wrapper, where, count))
        return false;
    // "end" is fixed to a keyframe number before the data grow. Setting the index can run scripts,
    // hence the new checks and the second locate.
    if (where.end) {
        wrapper->setIndexInteger(count - 1, 0);
        if (diedDuring(self, mortal) || !watched || !locate(wrapper, where, count))
            return false;
    }
    const long long wanted = static_cast<long long>(where.keyframe) + (before ? 0 : 1);
    if (wanted < 0 || wanted > count)
        return false;
    const int place = static_cast<int>(wanted);
    if (!insertKeyframeData(KEYFRAME, place, where.item))
        return false;
    // The splines follow the new arrays before any wrapper is reloaded.
    repointCaches(where.item);
    for (Watch<PosableStateWrapper>& other : wrappersOf(where.item)) {
        // The wrapper that asked keeps its number: after an insertion before it, that number names
        // the new keyframe.
        if (!other || other.get() == wrapper || other->getSupport() != this)
            continue;
        Position at;
        int n;
        // With place 2, a wrapper at 2 moves to 3 and one at 1 stays. Those at "end" are left
        // alone, as their index follows the count by itself.
        if (locate(other.get(), at, n) && at.item == where.item && !at.end && at.keyframe >= place)
            other->offsetIndex(1.0f, 0);
        if (diedDuring(self, mortal))
            return true;
    }
    return true;
}

// Mirrors insertEntry: the data go first, then the wrappers behind the gap step down by one. A
// refusal by the subclass leaves everything as it was.
bool InterpolationSupport::deleteEntry(PosableStateWrapper* wrapper, int dimension) {
    if (!wrapper || (dimension != 0 && dimension != 2))
        return false;
    Mortal* mortal = getMortal();
    Watch<Mortal> self(mortal);
    Watch<PosableStateWrapper> watched(wrapper);
    Position where;
    int count;
    if (!locate(wrapper, where, count))
        return false;

    if (dimension == 2) {
        if (!deleteKeyframeData(ITEM, -1, where.item))
            return false;
        // The deleted item's wrappers must be let go while its list exists, before erase destroys
        // it.
        detachItem(where.item);
        items.erase(items.begin() + where.item);
        --itemCount;
        std::vector<Watch<PosableStateWrapper>> moved;
        // After the erase the following item has taken this place, so renumbering starts at
        // where.item itself.
        for (int item = where.item; item < itemCount; ++item) {
            std::vector<Watch<PosableStateWrapper>> some = wrappersOf(item);
            moved.insert(moved.end(), some.begin(), some.end());
        }
        for (Watch<PosableStateWrapper>& other : moved) {
            if (!other || other->getSupport() != this)
                continue;
            if (other->offsetIndex(-1.0f, 2) != 0 && !diedDuring(self, mortal) && other)
                reindexWrapper(other.get());
            if (diedDuring(self, mortal))
                return true;
        }
        return true;
    }

    if (where.end) {
        wrapper->setIndexInteger(count - 1, 0);
        if (diedDuring(self, mortal) || !watched || !locate(wrapper, where, count))
            return false;
    }
    const int k = where.keyframe;
    if (k < 0 || k >= count)
        return false;
    if (!deleteKeyframeData(KEYFRAME, k, where.item))
        return false;
    // The splines must follow the shortened arrays before a wrapper is moved and reads through
    // them.
    repointCaches(where.item);
    for (Watch<PosableStateWrapper>& other : wrappersOf(where.item)) {
        if (!other || other->getSupport() != this)
            continue;
        Position at;
        int n;
        // After deleting keyframe 2, a wrapper at 4 moves to 3, while one at 2 keeps its number
        // and now names the keyframe that followed. If the last keyframe was deleted, that number
        // lies past the end.
        if (locate(other.get(), at, n) && at.item == where.item && !at.end && at.keyframe > k)
            other->offsetIndex(-1.0f, 0);
        if (diedDuring(self, mortal))
            return true;
    }
    return true;
}
