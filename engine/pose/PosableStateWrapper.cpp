/*
 * Keeps a wrapper's pose, its index and one entry of a support's data in step, in both directions.
 * A pose change enters through changed(), is stored in the support and then runs along the entry's
 * list, where the others reload in refresh() while the one that began it only reports. An index
 * change goes the other way: store the value, let the support reindex, then refresh(). The
 * notifying and reportingRefresh flags keep the two paths from feeding each other. Reports and
 * support calls can end with the wrapper deleted, which is why methods such as refresh() test a
 * Watch on themselves before touching members again.
 */
#include "engine/pose/PosableStateWrapper.h"

#include <tcl.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/events/CategoryNodes.h"
#include "engine/events/Event.h"
#include "engine/events/EventType.h"
#include "engine/events/InputMediator.h"
#include "engine/pose/PosableStateUser.h"
#include "engine/pose/PosableWrapperList.h"
#include "engine/pose/PosableWrapperSupport.h"
#include "engine/view/SessionRecorder.h"
#include "engine/scene/AddressLookup.h"
#include "utilities/Mortal.h"

using namespace PoseMask;

namespace {

const char* const indexUsage =
    "Incorrect usage.  Should be one of:\n"
    "index [<dimension>] set <value> [as <type>]\n"
    "index [<dimension>] get [type]\n"
    "index dimensions [<numDimensions>]\n";
const char* const invalidIndex =
    "Invalid index.  Use \"index dimensions\" to get or set the current limit.";
// These are the types a script may store. getIndexTypeName() can answer others, such as Pointer,
// so an "index set" without "as" on such a dimension also ends in this message.
const char* const unsupportedType =
    "Unsupported index type.  Should be one of:\n"
    "String\n"
    "Float\n"
    "Integer\n";

// Command words are read as they always were (atoi, atof), but a number
// beyond the int range saturates instead of being undefined.
int wordToInt(const char* text) {
    // Text without a leading number reads as 0, and trailing text is ignored: "12abc" gives 12.
    // "3000000000" gives INT_MAX, 2147483647.
    const long value = std::strtol(text, nullptr, 10);
    return value > INT_MAX ? INT_MAX : value < INT_MIN ? INT_MIN : static_cast<int>(value);
}

float wordToFloat(const char* text) {
    const double value = std::atof(text);
    // Converting a finite double beyond the float range is undefined, so it becomes an infinity of
    // the same sign first: "1e39" gives +infinity, "-1e39" gives -infinity. Infinities and NaN
    // convert directly.
    if (std::isfinite(value) && std::fabs(value) > FLT_MAX)
        return std::copysign(HUGE_VALF, static_cast<float>(value > 0 ? 1 : -1));
    return static_cast<float>(value);
}

// A float step truncated toward zero, clamped to the int range (NaN 0).
long long truncatedStep(float step) {
    // NaN must be caught first: it fails both comparisons below and would reach the integer cast,
    // which is undefined for it.
    if (std::isnan(step))
        return 0;
    // A step of -2.7 gives -2, not -3. An infinite step passes trunc() unchanged and is then
    // clamped to the nearer int limit.
    const double value = std::trunc(static_cast<double>(step));
    return value > INT_MAX ? INT_MAX : value < INT_MIN ? INT_MIN : static_cast<long long>(value);
}

// The cast matters because isdigit() is undefined for negative char values. A word with a leading
// minus is no dimension, so callers treat "-1" as an ordinary word.
bool startsWithDigit(const char* word) { return word && std::isdigit(static_cast<unsigned char>(word[0])); }

// The attribute lets the compiler check the arguments against the format, as it does for printf.
std::string formatted(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string formatted(const char* format, ...) {
    va_list args;
    va_start(args, format);
    // Longer results are cut at 63 characters. That is ample for the single numbers and the
    // pointer printed here, but not for free text, which recordIndexValue() therefore copies
    // without this function.
    char buffer[64];
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

}  // namespace

PosableStateWrapper::PosableStateWrapper(PosableStateUser* user, const std::string& name)
    : PosableStateBase(user, name), index(1) {
    // Gives the one starting dimension the type Integer, so that offsetIndex() and an "index set"
    // without "as" work on a new wrapper.
    index[0].setInteger(0);
}

PosableStateWrapper::~PosableStateWrapper() {
    // Watchers see the death before the index and the list go.
    declareDead();
    // Derived parts are already destroyed here, so a virtual call the support makes back on this
    // wrapper reaches this class's version, not that of the concrete kind.
    if (PosableWrapperSupport* attached = getSupport())
        attached->detachWrapper(this);
    support = nullptr;
    supportLife.reset();
    if (list)
        list->remove(this);
}

// ---------------------------------------------------------------------------
// The support

PosableWrapperSupport* PosableStateWrapper::getSupport() const {
    // The watch alone cannot decide: it is empty both for a support that has no Mortal and for one
    // that died. supportIsMortal tells them apart, so a support without a Mortal stays usable
    // until detach() or forgetSupport() clears it.
    if (!support || (supportIsMortal && !supportLife))
        return nullptr;
    return support;
}

// Unlike detach(), this makes no call on the support, which is being torn down, and takes the
// wrapper out of its entry's list itself.
void PosableStateWrapper::forgetSupport() {
    support = nullptr;
    supportLife.reset();
    supportIsMortal = false;
    if (list)
        list->remove(this);
}

void PosableStateWrapper::attachTo(PosableWrapperSupport* newSupport) {
    // An old support that is already dying counts as none here. Attaching null to such a wrapper
    // therefore returns at once, with no line recorded.
    PosableWrapperSupport* old = getSupport();
    if (newSupport == old)
        return;
    // A support whose object is being deleted takes no wrapper: it could
    // not be this wrapper's support (a dying one is none), and its list
    // would hand the wrapper back here for ever.
    if (newSupport)
        if (const Mortal* life = newSupport->getMortal(); life && life->isDying())
            return;
    // The line names the support by its own posable state; a support
    // without one (or without a name) cannot be named, and is not recorded.
    if (PosableWrapperSupport* named = newSupport ? newSupport : old)
        if (PosableStateBase* owner = named->getOwnerPosableState()) {
            const std::string address = owner->addressText();
            if (!address.empty())
                record({newSupport ? "attachTo" : "detachFrom", address});
        }
    detach();
    // Support, watch and flag are all set before attachWrapper(), so getSupport() already answers
    // the new support if that call asks for it.
    support = newSupport;
    Mortal* life = newSupport ? newSupport->getMortal() : nullptr;
    supportLife = Watch<Mortal>(life);
    supportIsMortal = life != nullptr;
    // attachWrapper() may end with this wrapper deleted. The watch turns empty then, and the
    // reload is skipped.
    Watch<PosableStateWrapper> self(this);
    if (newSupport)
        newSupport->attachWrapper(this);
    if (self)
        refreshAll();
}

void PosableStateWrapper::moveTo(PosableWrapperSupport* successor) {
    PosableWrapperSupport* old = getSupport();
    if (!successor || successor == old)
        return;
    if (const Mortal* life = successor->getMortal(); life && life->isDying())
        return;
    // The name is copied before detach(), while the old support can still be asked; the number
    // alone would be useless, as the successor may order its attributes differently.
    std::string driving;
    if (old && selectedAttribute >= 0)
        if (const char* name = old->getAttributeName(this, selectedAttribute))
            driving = name;
    detach();
    // Cleared so that selectAttribute() below does not release the old support's attribute number
    // on the successor. If the successor has no attribute of that name, the wrapper stays without
    // a selection.
    selectedAttribute = -1;
    support = successor;
    Mortal* life = successor->getMortal();
    supportLife = Watch<Mortal>(life);
    supportIsMortal = life != nullptr;
    Watch<PosableStateWrapper> self(this);
    successor->attachWrapper(this);
    if (!self)
        return;
    // selectAttribute() counts the index dimensions first, so they are added here and taken off
    // again there: with 2 dimensions and found = 3 it is passed 5 and keeps 3.
    if (!driving.empty())
        if (const int found = successor->getAttributeIndex(this, driving.c_str()); found >= 0)
            selectAttribute(getIndexDimensions() + found);
    if (self)
        refreshAll();
}

// Leaves selectedAttribute as it is. moveTo() clears it separately, because it has to select again
// on the new support.
void PosableStateWrapper::detach() {
    if (PosableWrapperSupport* attached = getSupport())
        attached->detachWrapper(this);
    support = nullptr;
    supportLife.reset();
    supportIsMortal = false;
}

// The support answers true for success, while this returns a status: 0 when the entry was
// inserted, 1 when it was refused or there is no support.
int PosableStateWrapper::insertEntry(bool before, int d) {
    PosableWrapperSupport* attached = getSupport();
    return attached && attached->insertEntry(this, before, d) ? 0 : 1;
}

int PosableStateWrapper::removeEntry(int d) {
    PosableWrapperSupport* attached = getSupport();
    return attached && attached->deleteEntry(this, d) ? 0 : 1;
}

void PosableStateWrapper::freeze() {
    // Thaws without a matching freeze can take the count below 0. Starting again at 1 makes the
    // next freeze/thaw pair reach 0 and reload as usual.
    freezeCount = freezeCount < 0 ? 1 : freezeCount + 1;
}

void PosableStateWrapper::thaw(bool refreshNow) {
    --freezeCount;
    // Only the thaw that lands exactly on 0 reloads. After two freezes the first thaw leaves 1 and
    // does nothing more; a surplus thaw leaves -1 and does not reload either.
    if (freezeCount == 0 && refreshNow)
        refreshAll();
}

// ---------------------------------------------------------------------------
// Attributes

void PosableStateWrapper::selectAttribute(int attribute) {
    // From here on the number is relative to the support's attributes: with 2 index dimensions,
    // attribute 3 becomes a = 1, and 0 or 1 is refused. Any negative number means release.
    int a = attribute;
    if (a >= 0) {
        a -= getIndexDimensions();
        if (a < 0)
            return;  // an index dimension cannot drive the wrapper
    } else {
        a = -1;
    }
    PosableWrapperSupport* attached = getSupport();
    if (selectedAttribute >= 0 && attached) {
        if (a == -1) {
            attached->releaseAttribute(selectedAttribute);
            selectedAttribute = -1;
            return;
        }
        // An unknown attribute or the one already held leaves the current hold untouched; it must
        // be tested before the release below.
        if (a >= attached->getAttributeCount(this) || a == selectedAttribute)
            return;
        // The old hold is given back before the new one is asked for, and
        // forgotten, so that a refused request leaves nothing to release
        // twice.
        attached->releaseAttribute(selectedAttribute);
        selectedAttribute = -1;
    }
    // Without a support there is nothing to acquire or to check the number against, so the choice
    // is only remembered. With one, the selection is set only once the support has granted it.
    if (!attached)
        selectedAttribute = a;
    else if (a >= 0 && attached->acquireAttribute(a))
        selectedAttribute = a;
}

bool PosableStateWrapper::seekAttributeValue(float value) {
    PosableWrapperSupport* attached = getSupport();
    if (!attached)
        return false;
    // A wrapper that has selected an attribute may seek only while that attribute is the one its
    // support currently holds acquired. A wrapper with no selection leaves the decision to the
    // support.
    if (selectedAttribute >= 0 && selectedAttribute != attached->getAcquiredAttribute())
        return false;
    return attached->seekAttributeValue(this, value);
}

void PosableStateWrapper::mapAttribute(double offset, double factor) {
    PosableWrapperSupport* attached = getSupport();
    if (attached && selectedAttribute >= 0)
        attached->mapAttribute(this, selectedAttribute, offset, factor);
}

int PosableStateWrapper::getUserAttributeCount() {
    // This sum fixes the numbering used by the four methods below: dimensions, support, owner, own
    // user. With 2 dimensions, 3 support attributes and 4 of the owner, the owner's first is
    // number 5 and the wrapper's own first is number 9. A change of order has to be made in all of
    // them.
    int count = getIndexDimensions();
    if (PosableWrapperSupport* attached = getSupport()) {
        count += attached->getAttributeCount(this);
        if (PosableStateBase* owner = attached->getOwnerPosableState())
            count += owner->getUserAttributeCount();
    }
    return count + PosableStateBase::getUserAttributeCount();
}

int PosableStateWrapper::getUserAttributeIndex(const char* name) {
    if (!name)
        return -1;
    const int dimensions = getIndexDimensions();
    if (std::strncmp(name, "index", 5) == 0) {
        // A bare "index" reads as dimension 0, since no digits give 0. A number past the last
        // dimension is not an error: "index7" goes on to be looked up as an ordinary attribute
        // name.
        const int d = wordToInt(name + 5);
        if (d >= 0 && d < dimensions)
            return d;
    }
    int offset = dimensions;
    PosableWrapperSupport* attached = getSupport();
    if (attached) {
        const int supportCount = attached->getAttributeCount(this);
        PosableStateBase* owner = attached->getOwnerPosableState();
        // A leading character narrows the search: '#' skips the support's attributes, '^' skips
        // the support and its owner as well. Without one, the first match wins in the order
        // support, owner, own user, so a support attribute hides one of the same name further
        // down.
        if (name[0] != '^') {
            if (name[0] != '#') {
                const int j = attached->getAttributeIndex(this, name[0] == '*' ? name + 1 : name);
                if (j >= 0)
                    return offset + j;
            }
            if (owner) {
                const int j = owner->getUserAttributeIndex(name[0] == '#' ? name + 1 : name);
                if (j >= 0)
                    return offset + supportCount + j;
            }
        }
        // Reached when neither support nor owner had the name, or when '^' skipped them. Their
        // counts are still added, so that the result fits the common numbering.
        offset += supportCount + (owner ? owner->getUserAttributeCount() : 0);
    }
    const int j = PosableStateBase::getUserAttributeIndex(name[0] == '^' ? name + 1 : name);
    return j >= 0 ? offset + j : -1;
}

const char* PosableStateWrapper::getUserAttributeName(int i) {
    if (i < 0)
        return "";
    const int dimensions = getIndexDimensions();
    if (i < dimensions) {
        // Kept in a member so that the returned pointer outlives the call. The next request for a
        // dimension's name on this wrapper overwrites it.
        nameBuffer = "index" + std::to_string(i);
        return nameBuffer.c_str();
    }
    i -= dimensions;
    if (PosableWrapperSupport* attached = getSupport()) {
        const int supportCount = attached->getAttributeCount(this);
        if (i < supportCount) {
            const char* name = attached->getAttributeName(this, i);
            return name ? name : "";
        }
        i -= supportCount;
        if (PosableStateBase* owner = attached->getOwnerPosableState()) {
            const int ownerCount = owner->getUserAttributeCount();
            if (i < ownerCount)
                return owner->getUserAttributeName(i);
            i -= ownerCount;
        }
    }
    return PosableStateBase::getUserAttributeName(i);
}

int PosableStateWrapper::getUserAttribute(SmartValue& value, int i) {
    // The status is 0 for success, as in setUserAttribute(); a negative number is refused before
    // it can be used on the index.
    if (i < 0)
        return 1;
    const int dimensions = getIndexDimensions();
    if (i < dimensions) {
        value = index[static_cast<size_t>(i)];
        return 0;
    }
    i -= dimensions;
    if (PosableWrapperSupport* attached = getSupport()) {
        const int supportCount = attached->getAttributeCount(this);
        if (i < supportCount)
            return attached->getAttributeValue(this, value, i);
        i -= supportCount;
        if (PosableStateBase* owner = attached->getOwnerPosableState()) {
            const int ownerCount = owner->getUserAttributeCount();
            if (i < ownerCount)
                return owner->getUserAttribute(value, i);
            i -= ownerCount;
        }
    }
    return PosableStateBase::getUserAttribute(value, i);
}

int PosableStateWrapper::setUserAttribute(SmartValue& value, int i) {
    if (i < 0)
        return 1;
    const int dimensions = getIndexDimensions();
    if (i < dimensions) {
        // The dimension takes on the type of the value given, so writing a Float into an Integer
        // dimension turns it into a Float one. This way of setting an index writes no session
        // line, unlike setIndexInteger() and its kin.
        storeIndexValue(i, value, value.getType());
        indexChanged();
        return 0;
    }
    i -= dimensions;
    if (PosableWrapperSupport* attached = getSupport()) {
        const int supportCount = attached->getAttributeCount(this);
        if (i < supportCount)
            return attached->setAttributeValue(this, value, i);
        i -= supportCount;
        if (PosableStateBase* owner = attached->getOwnerPosableState()) {
            const int ownerCount = owner->getUserAttributeCount();
            if (i < ownerCount)
                return owner->setUserAttribute(value, i);
            i -= ownerCount;
        }
    }
    return PosableStateBase::setUserAttribute(value, i);
}

// ---------------------------------------------------------------------------
// Change routing

void PosableStateWrapper::changed(std::uint32_t mask) {
    // These changes have nothing to write back: values just loaded by refresh(), changes collected
    // while muted, a wrapper on no entry, and a plain reload request. The base class reports them
    // as for a posable without data.
    if (reportingRefresh || isMuted() || !list || (mask & REFRESH)) {
        PosableStateBase::changed(mask);
        return;
    }
    Watch<PosableStateWrapper> self(this);
    // The data must hold the new pose before the walk, because the other wrappers of the entry
    // reload from it.
    if (PosableWrapperSupport* attached = getSupport())
        attached->storeWrapper(this, mask);
    // Storing may have deleted this wrapper or taken away its list, so both are tested again. An
    // empty mask is stored but not passed around.
    if (!self || mask == 0 || !list)
        return;
    // Every wrapper of the entry follows, this one included: it reports
    // (and records) its own change once, through the root, because it is
    // the one notifying.
    notifying = true;
    ownReported = false;
    // While notifying is set, this wrapper's own refresh() only reports and does not load back the
    // pose it has just stored. With A and B on one entry and A moved, A reports and B reloads.
    list->notifyAll(mask);
    if (!self)
        return;
    notifying = false;
    // A script that took the entry's list away during the walk (deleting
    // the support) must not swallow the change itself.
    if (!ownReported)
        reportChange(mask);
}

void PosableStateWrapper::refresh(std::uint32_t mask) {
    Watch<PosableStateWrapper> self(this);
    PosableWrapperSupport* attached = getSupport();
    if (notifying || !attached || mask == 0) {
        // The wrapper that started a change reports (and records) it here,
        // once.
        if (notifying)
            ownReported = true;
        reportChange(mask);
        return;
    }
    beginChange();
    // A wrapper that has a support but no entry list, for instance because its entry was missing
    // before, is offered to the support again, so that a reload can find an entry that exists by
    // now.
    if (!list)
        attached->attachWrapper(this);
    if (!self)
        return;
    // The support may have gone during attachWrapper(). Nothing is loaded then, but the change
    // opened above is still closed and reported below.
    if ((attached = getSupport()) != nullptr) {
        // The loaded values are collected while muted...
        attached->refreshWrapper(this, mask);
        if (!self)
            return;
    }
    // ...and reported once, to the user and the relationship manager but
    // not to the recorder: the line that caused the change replays it.
    suppressEcho();
    // Set before endChange(), whose report would otherwise enter the storing branch of changed(),
    // write the loaded values back into the data and start another walk along the list.
    reportingRefresh = true;
    endChange();
    releaseEcho();
    if (!self)
        return;
    reportingRefresh = false;
    announce(mask);
}

void PosableStateWrapper::reportChange(std::uint32_t mask) {
    // The base report can run handlers that delete this wrapper; announce() then must not run, as
    // it reads the user and passes the wrapper's address on.
    Watch<PosableStateWrapper> self(this);
    PosableStateBase::changed(mask);
    if (self)
        announce(mask);
}

void PosableStateWrapper::announce(std::uint32_t mask) {
    // A wrapper that has a user reaches it through the base report, so the event is sent only for
    // one that would otherwise change unnoticed. It carries the wrapper and the mask.
    if (!getUser())
        InputMediator::getUser()->trigger(getWrapperPoseChangedEventType(),
                                          EventValue(static_cast<const Addressable*>(this)),
                                          EventValue(mask));
}

void PosableStateWrapper::refreshAll() { refresh(REFRESH); }

void PosableStateWrapper::takeOver(PosableStateBase* old) {
    auto* other = dynamic_cast<PosableStateWrapper*>(old);
    if (other && other != this) {
        if (other->list)
            other->list->replace(other, this);
        // Dimensions both have are copied with their types. If old has 3 and this one 2, the third
        // is dropped; the other way round, this wrapper's third keeps its own value.
        const size_t shared = std::min(index.size(), other->index.size());
        for (size_t d = 0; d < shared; ++d)
            index[d] = other->index[d];
    }
    PosableStateBase::takeOver(old);
}

// ---------------------------------------------------------------------------
// The index

int PosableStateWrapper::getIndexType(int d) const {
    return validDimension(d) ? index[static_cast<size_t>(d)].getType() : 0;
}

int PosableStateWrapper::getIndexInteger(int d) const {
    return validDimension(d) ? index[static_cast<size_t>(d)].getInt() : 0;
}

float PosableStateWrapper::getIndexFloat(int d) const {
    return validDimension(d) ? index[static_cast<size_t>(d)].getFloat() : 0.0f;
}

const char* PosableStateWrapper::getIndexString(int d) const {
    return validDimension(d) ? index[static_cast<size_t>(d)].getString() : nullptr;
}

void* PosableStateWrapper::getIndexPointer(int d) const {
    return validDimension(d) ? index[static_cast<size_t>(d)].getPointer() : nullptr;
}

const char* PosableStateWrapper::getIndexTypeName(int d) const {
    return validDimension(d) ? index[static_cast<size_t>(d)].getTypeName() : "Invalid";
}

bool PosableStateWrapper::indexIs(int d, const char* word) const {
    // The type is tested first because getIndexString() prints numbers as text too: the Integer 5
    // does not match the word "5". A dimension out of range yields null text and so false.
    if (getIndexType(d) != SmartMemory::TYPE_STRING)
        return false;
    const char* text = getIndexString(d);
    return text && word && std::strcmp(text, word) == 0;
}

// The setters share one order: store, record, then indexChanged(). Recording first puts the line
// ahead of those that the reload causes. indexChanged() comes last because its handlers may delete
// the wrapper, so no member may be used after it. The dimension also takes the setter's type,
// whatever it was before.
int PosableStateWrapper::setIndexInteger(int value, int d) {
    if (!validDimension(d))
        return 1;
    index[static_cast<size_t>(d)].setInteger(value);
    recordIndexValue(d);
    indexChanged();
    return 0;
}

int PosableStateWrapper::setIndexFloat(float value, int d) {
    if (!validDimension(d))
        return 1;
    index[static_cast<size_t>(d)].setFloat(value);
    recordIndexValue(d);
    indexChanged();
    return 0;
}

int PosableStateWrapper::setIndexString(const char* text, int d) {
    if (!validDimension(d))
        return 1;
    // The text is duplicated before the slot is changed, so passing the slot's own
    // getIndexString() result works. Null is stored as an empty string.
    index[static_cast<size_t>(d)].setString(strdup(text ? text : ""), false);
    recordIndexValue(d);
    indexChanged();
    return 0;
}

int PosableStateWrapper::setIndexPointer(void* pointer, int d) {
    if (!validDimension(d))
        return 1;
    index[static_cast<size_t>(d)].setPointer(pointer);
    recordIndexValue(d);
    indexChanged();
    return 0;
}

int PosableStateWrapper::offsetIndex(float step, int d) {
    // The type decides and is kept: a Float 1.5 with step 0.25 becomes 1.75, an Integer 5 with
    // step -2.7 becomes 3. Other types are refused before anything is recorded or reloaded.
    if (!validDimension(d))
        return 1;
    SmartValue& value = index[static_cast<size_t>(d)];
    if (value.getType() == SmartMemory::TYPE_FLOAT) {
        value.setFloat(value.getFloat() + step);
    } else if (value.getType() == SmartMemory::TYPE_INTEGER) {
        // Both terms lie in the int range, so their sum fits a long long; the clamp then stops at
        // the int limits instead of wrapping round.
        const long long sum = static_cast<long long>(value.getInt()) + truncatedStep(step);
        value.setInteger(static_cast<int>(std::clamp<long long>(sum, INT_MIN, INT_MAX)));
    } else {
        return 1;
    }
    recordIndexValue(d);
    indexChanged();
    return 0;
}

int PosableStateWrapper::setIndexDimensions(int count) {
    // An unchanged count succeeds without a session line or reindexing. A smaller count discards
    // the values at the end, and growing again does not bring them back.
    if (count < 1 || count > MAX_DIMENSIONS)
        return 1;
    if (count == getIndexDimensions())
        return 0;
    index.resize(static_cast<size_t>(count));  // new values are the Integer 0
    record({"index", "dimensions", std::to_string(count)});
    // No reload, but the support's lists follow the index (an item number
    // may have gone with the dimensions).
    if (PosableWrapperSupport* attached = getSupport())
        attached->reindexWrapper(this);
    return 0;
}

void PosableStateWrapper::getIndexValues(SmartValue* values, const int* dimensions,
                                         int* types) const {
    if (!values)
        return;
    const int count = getIndexDimensions();
    // Results are packed in list order, not placed by dimension. For a wrapper with 2 dimensions
    // and the list {2, 0, -1}, values[0] is the Integer 0, because dimension 2 does not exist, and
    // values[1] is dimension 0. The caller provides an element for each listed dimension, or for
    // each existing one without a list.
    for (int i = 0; dimensions ? dimensions[i] >= 0 : i < count; ++i) {
        const int d = dimensions ? dimensions[i] : i;
        if (d < count)
            values[i] = index[static_cast<size_t>(d)];
        else
            values[i].setInteger(0);
        if (types)
            types[i] = values[i].getType();
    }
}

void PosableStateWrapper::setIndexValues(const SmartValue* values, const int* dimensions,
                                         const int* types) {
    // The values are stored first and followed by a single reload, so the support never looks up
    // an entry from a half-changed index. With nothing to store, the call still reindexes and
    // reloads. No session line is written.
    if (values && dimensions) {
        const int count = getIndexDimensions();
        for (int i = 0; dimensions[i] >= 0; ++i) {
            const int d = dimensions[i];
            if (d < count)
                storeIndexValue(d, values[i], types ? types[i] : getIndexType(d));
        }
    }
    indexChanged();
}

void PosableStateWrapper::storeIndexValue(int d, const SmartValue& value, int type) {
    if (!validDimension(d))
        return;
    SmartValue& slot = index[static_cast<size_t>(d)];
    // The type asked for wins over the type of the value, which is converted by its getters: a
    // Float value stored as Integer goes through getInt(). A type not listed here is ignored and
    // the value is taken over as it is.
    switch (type) {
    case SmartMemory::TYPE_INTEGER: slot.setInteger(value.getInt()); break;
    case SmartMemory::TYPE_FLOAT: slot.setFloat(value.getFloat()); break;
    case SmartMemory::TYPE_STRING: {
        // The index owns its text, whoever owned the one given.
        const char* text = value.getString();
        slot.setString(strdup(text ? text : ""), false);
        break;
    }
    case SmartMemory::TYPE_POINTER: slot.setPointer(value.getPointer()); break;
    case SmartMemory::TYPE_BOOL: slot.setByte(value.getBool() ? 1 : 0); break;
    default: {
        const SmartValue copy = value;
        slot = copy;
        break;
    }
    }
}

void PosableStateWrapper::indexChanged() {
    Watch<PosableStateWrapper> self(this);
    // Reindexing comes before the reload, since the list has to belong to the entry the new index
    // names; otherwise later pose changes would be passed to the wrappers of the old entry.
    if (PosableWrapperSupport* attached = getSupport())
        attached->reindexWrapper(this);
    if (self)
        refreshAll();
}

// ---------------------------------------------------------------------------
// Recording

void PosableStateWrapper::record(std::initializer_list<std::string> words) {
    SessionRecorder* recorder = SessionRecorder::instance();
    if (recorder->getState() != SessionRecorder::RECORDING)
        return;
    // A line is replayed by address, so a wrapper without one has nothing to be recorded under.
    const std::string address = addressText();
    if (address.empty())
        return;
    // Words, not pasted text: a name or value with blanks or brackets
    // replays as the one word it was.
    std::vector<std::string> line = {"tq", "tellObject", address};
    line.insert(line.end(), words.begin(), words.end());
    // argv points into the strings of line, so it is filled only once line is complete: a later
    // insertion could move the strings and leave the pointers dangling.
    std::vector<const char*> argv;
    for (const std::string& word : line)
        argv.push_back(word.c_str());
    recorder->recordCommandArgv(static_cast<int>(argv.size()), argv.data());
}

void PosableStateWrapper::recordIndexValue(int d) {
    // The dimension is not checked here; callers have validated it and stored the new value
    // already. The type is written along with the text, so a replay restores both: a Float 0.1
    // becomes "0.100000001 as Float".
    const SmartValue& value = index[static_cast<size_t>(d)];
    std::string text;
    switch (value.getType()) {
    case SmartMemory::TYPE_INTEGER: text = formatted("%d", value.getInt()); break;
    // The digits that read back as the same float.
    case SmartMemory::TYPE_FLOAT: text = formatted("%.9g", static_cast<double>(value.getFloat())); break;
    case SmartMemory::TYPE_STRING: text = value.getString() ? value.getString() : ""; break;
    case SmartMemory::TYPE_POINTER:
        text = formatted("@%lx", reinterpret_cast<unsigned long>(value.getPointer()));
        break;
    // Other types, Bool among them, have no text form here and leave no line.
    default: return;
    }
    record({"index", std::to_string(d), "set", text, "as", value.getTypeName()});
}

// ---------------------------------------------------------------------------
// Tcl sub-commands

// index [<d>] set <value> [as <type>] | index [<d>] get [type] |
// index dimensions [<count>]: sets or reads one index value, or the number
// of dimensions.
int PosableStateWrapper::performIndex(int argc, const char** argv, Tcl_Interp* interp) {
    // word is the position of the form and d the dimension, which is 0 if left out. "index 2 set 5
    // as Integer" gives d = 2, word = 2 and rest = 3; "index set 5" gives d = 0, word = 1 and rest
    // = 1.
    int word = 1;
    int d = 0;
    if (argc > 1 && startsWithDigit(argv[1])) {
        d = wordToInt(argv[1]);
        word = 2;
    }
    if (word >= argc) {
        Tcl_AppendResult(interp, indexUsage, nullptr);
        return TCL_ERROR;
    }
    const char* form = argv[word];
    const int rest = argc - word - 1;  // words after the form

    // word == 1 rejects a dimension number in front, as in "index 0 dimensions", which falls
    // through to the usage message.
    if (std::strcmp(form, "dimensions") == 0 && word == 1 && rest <= 1) {
        if (rest == 0) {
            Tcl_SetObjResult(interp, Tcl_NewIntObj(getIndexDimensions()));
            return TCL_OK;
        }
        const int count = wordToInt(argv[word + 1]);
        // Text that is no number reads as 0 and is refused here too.
        if (count < 1) {
            Tcl_AppendResult(interp, "Number of dimensions must be at least 1.\n", nullptr);
            return TCL_ERROR;
        }
        // The count sizes an allocation: a script gets no more than the cap.
        if (count > MAX_DIMENSIONS) {
            Tcl_AppendResult(interp, "Number of dimensions must be at most ",
                             std::to_string(MAX_DIMENSIONS).c_str(), ".\n", nullptr);
            return TCL_ERROR;
        }
        setIndexDimensions(count);
        return TCL_OK;
    }

    // The value is returned as text whatever its type, so a script that needs to tell the Integer
    // 5 from the String "5" asks for "get type".
    if (std::strcmp(form, "get") == 0 &&
        (rest == 0 || (rest == 1 && std::strcmp(argv[word + 1], "type") == 0))) {
        if (!validDimension(d)) {
            Tcl_AppendResult(interp, invalidIndex, nullptr);
            return TCL_ERROR;
        }
        const char* text = rest == 0 ? getIndexString(d) : getIndexTypeName(d);
        Tcl_SetObjResult(interp, Tcl_NewStringObj(text ? text : "", -1));
        return TCL_OK;
    }

    if (std::strcmp(form, "set") == 0 &&
        (rest == 1 || (rest == 3 && std::strcmp(argv[word + 2], "as") == 0))) {
        if (!validDimension(d)) {
            Tcl_AppendResult(interp, invalidIndex, nullptr);
            return TCL_ERROR;
        }
        const char* value = argv[word + 1];
        // Without "as" the dimension keeps its type, and the text is read accordingly: "7.9"
        // becomes 7 in an Integer dimension and 7.9 in a Float one. Type names are case-sensitive.
        const std::string type = rest == 3 ? argv[word + 3] : getIndexTypeName(d);
        if (type == "String")
            setIndexString(value, d);
        else if (type == "Integer")
            setIndexInteger(wordToInt(value), d);
        else if (type == "Float")
            setIndexFloat(wordToFloat(value), d);
        else {
            Tcl_AppendResult(interp, unsupportedType, nullptr);
            return TCL_ERROR;
        }
        // A handler run by the reload may have left a result behind.
        Tcl_ResetResult(interp);
        return TCL_OK;
    }

    Tcl_AppendResult(interp, indexUsage, nullptr);
    return TCL_ERROR;
}

// attachTo <posable> | detachFrom <posable>: joins the wrapper support
// that places the named posable, or leaves whichever support it is on.
int PosableStateWrapper::performAttach(int argc, const char** argv, Tcl_Interp* interp) {
    if (argc < 2) {
        Tcl_AppendResult(interp, "usage: ", argv[0], " <posable>", nullptr);
        return TCL_ERROR;
    }
    Addressable* item = nullptr;
    PosableStateBase* posable = nullptr;
    if (lookupPosable(interp, argv[1], item, posable, true, CategoryNodes::posable()) != TCL_OK)
        return TCL_ERROR;
    // The cast also gives null for a posable that has no user, so that case gets the same message
    // as a user of the wrong kind.
    auto* target = dynamic_cast<PosableWrapperSupport*>(posable->getUser());
    if (!target) {
        Tcl_AppendResult(interp, argv[1], " does not support wrapper attachment/detachment.",
                         nullptr);
        return TCL_ERROR;
    }
    // Both commands have to name a posable with a wrapper support, although leaving does not
    // compare it with the current one.
    if (std::strcmp(argv[0], "attachTo") == 0)
        attachTo(target);
    else
        detach();
    Tcl_ResetResult(interp);
    return TCL_OK;
}

int PosableStateWrapper::perform(int argc, const char** argv, Tcl_Interp* interp) {
    if (argc < 1)
        return PosableStateBase::perform(argc, argv, interp);
    const char* command = argv[0];

    if (std::strcmp(command, "index") == 0)
        return performIndex(argc, argv, interp);

    if (std::strcmp(command, "insert") == 0 || std::strcmp(command, "delete") == 0) {
        // Only "insert" and "delete" get here, so the first letter tells them apart. "insert after
        // 1" gives before = false and d = 1; "insert" alone means before the entry, along
        // dimension 0. "after" is not accepted for delete and ends in its usage message.
        const bool inserting = command[0] == 'i';
        int word = 1;
        bool before = true;
        if (inserting && argc > 1 && std::strcmp(argv[1], "after") == 0) {
            before = false;
            word = 2;
        }
        int d = 0;
        if (word < argc) {
            if (!startsWithDigit(argv[word])) {
                Tcl_AppendResult(interp,
                                 inserting ? "usage: insert [after] [<dimension>]\n"
                                           : "usage: delete [<dimension>]\n",
                                 nullptr);
                return TCL_ERROR;
            }
            d = wordToInt(argv[word]);
        }
        const int status = inserting ? insertEntry(before, d) : removeEntry(d);
        // Clears whatever handlers left in the interpreter during the change, so that their text
        // is not taken for the answer of this command.
        Tcl_ResetResult(interp);
        return status == 0 ? TCL_OK : TCL_ERROR;
    }

    if (std::strcmp(command, "freeze") == 0) {
        freeze();
        return TCL_OK;
    }
    if (std::strcmp(command, "thaw") == 0) {
        // A bare "thaw" may reload; "thaw 0" lowers the count without reloading, for scripts that
        // will refresh later themselves.
        thaw(argc < 2 || wordToInt(argv[1]) != 0);
        Tcl_ResetResult(interp);
        return TCL_OK;
    }

    if (std::strcmp(command, "attachTo") == 0 || std::strcmp(command, "detachFrom") == 0)
        return performAttach(argc, argv, interp);

    if (std::strcmp(command, "objectType") == 0) {
        // The user's class is the more telling answer for a script; a wrapper without one answers
        // for itself.
        const char* type = getUser() ? getUser()->className() : className();
        Tcl_SetObjResult(interp, Tcl_NewStringObj(type, -1));
        return TCL_OK;
    }

    // Words not handled above go to the base class, so a command added here takes precedence over
    // a posable one of the same name.
    return PosableStateBase::perform(argc, argv, interp);
}

int PosableStateWrapper::listCommands(Tcl_Interp* interp) {
    // The trailing blank separates these words from those the base class appends to the same
    // result. A command added to perform() has to be added here as well to be listed.
    Tcl_AppendResult(interp, "attachTo detachFrom index insert delete freeze thaw objectType ",
                     nullptr);
    return PosableStateBase::listCommands(interp);
}
