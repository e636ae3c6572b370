// The data holder that posable-state wrappers follow: a keyframed data set,
// a time line, a rubber band. For each entry of its data it keeps the
// wrappers attached there; it answers their attribute questions, writes a
// wrapper's pose into the entry and computes it from the entry, inserts and
// deletes entries for them, and lets one attribute be acquired so that a
// wrapper can be driven by an attribute value (time, for instance).
//
// It has no base: subclasses mix it in beside their other bases. What the
// wrapper's index dimensions mean is the subclass's business.
#pragma once

#include <cstdint>

class Mortal;
class PosableStateBase;
class PosableStateWrapper;
class PosableWrapperList;
class SmartValue;

class PosableWrapperSupport {
public:
    PosableWrapperSupport() = default;
    // Releases nothing: subclasses detach their wrappers.
    virtual ~PosableWrapperSupport() = default;
    PosableWrapperSupport(const PosableWrapperSupport&) = delete;
    PosableWrapperSupport& operator=(const PosableWrapperSupport&) = delete;

    // Whether the wrapper's index names a stored entry.
    virtual bool hasEntry(PosableStateWrapper* wrapper) = 0;
    // The posable state of the object that is this support, or null when
    // the support is not also a posable-state user.
    virtual PosableStateBase* getOwnerPosableState();
    // The attribute with that name (exact, case-sensitive), -1 when none.
    virtual int getAttributeIndex(PosableStateWrapper* wrapper, const char* name);
    // 0 with the attribute's value at the wrapper's entry; 1 not supported.
    virtual int getAttributeValue(PosableStateWrapper* wrapper, SmartValue& out, int attribute);
    // Puts the wrapper into the list of its entry and attaches it here;
    // false outside the data or when it is there already.
    virtual bool attachWrapper(PosableStateWrapper* wrapper);
    // Takes the wrapper out of its entry's list; false when it is in none.
    virtual bool detachWrapper(PosableStateWrapper* wrapper);
    // Called after the wrapper's index changed: a wrapper whose index left
    // its entry (or the data) leaves its list and the answer is false.
    virtual bool reindexWrapper(PosableStateWrapper* wrapper);
    // Inserts or deletes the entry at the wrapper's index in a dimension.
    virtual bool insertEntry(PosableStateWrapper* wrapper, bool before, int dimension);
    virtual bool deleteEntry(PosableStateWrapper* wrapper, int dimension);
    // Stores a new attribute value at the wrapper's entry; 1 not supported.
    virtual int setAttributeValue(PosableStateWrapper* wrapper, SmartValue& value, int attribute);
    // Writes the wrapper's pose into its entry; the mask becomes what was
    // stored (0 for nothing).
    virtual void storeWrapper(PosableStateWrapper* wrapper, std::uint32_t& mask) = 0;
    // Sets the wrapper's pose from the data; the mask becomes what was set.
    virtual void refreshWrapper(PosableStateWrapper* wrapper, std::uint32_t& mask) = 0;
    // Holds the attribute that drives attached wrappers.
    virtual bool acquireAttribute(int attribute);
    virtual void releaseAttribute(int attribute);
    // Moves the wrapper to where the acquired attribute has the value.
    virtual bool seekAttributeValue(PosableStateWrapper* wrapper, float value);
    // An offset and factor for an attribute, passed on from a wrapper.
    virtual void mapAttribute(PosableStateWrapper* wrapper, int attribute, double offset,
                              double factor);
    // The support's object was replaced by the successor (a reload): every
    // wrapper attached here moves there, driven by the attribute of the
    // same name. Nothing for a kind that keeps no wrappers of its own.
    virtual void handWrappersTo(PosableWrapperSupport* successor) {}
    // The list of the wrapper's entry: with noCreate only when the wrapper
    // is in it already; with ignoreRange also for an index outside the data.
    virtual PosableWrapperList* findWrapperList(PosableStateWrapper* wrapper, bool noCreate,
                                                bool ignoreRange) = 0;

    int getAttributeCount(PosableStateWrapper* wrapper = nullptr) const { return attributeCount; }
    // Null for an index outside 0 .. count - 1.
    const char* getAttributeName(PosableStateWrapper* wrapper, int index) const;
    int getAcquiredAttribute() const { return acquiredAttribute; }

    // The Mortal that this support is part of (the object that is it), so
    // that a wrapper can tell when a script deleted it; null when it is
    // not part of one.
    Mortal* getMortal();

protected:
    // Publishes the attribute names (a static table of the subclass).
    void setAttributeNames(int count, const char* const* names);

    int attributeCount = 0;
    const char* const* attributeNames = nullptr;
    int acquiredAttribute = -1;
};
