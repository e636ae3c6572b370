// A posable state whose pose is not its own: it follows one entry of the
// indexed data of a wrapper support (a keyframe of a data set, a node of a
// time line, a vertex of a rubber band). Its index, one typed value per
// dimension, names the entry. An index change reloads the pose from the
// data; a pose change is written into the data and every other wrapper on
// the same entry follows. Handles, animators and path tools thus edit data
// points as if they were posable things.
//
// Abstract: a kind supplies the values (TranslatableWrapper).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/pose/PosableStateBase.h"
#include "utilities/SmartValue.h"

class PosableWrapperList;
class PosableWrapperSupport;

class PosableStateWrapper : public virtual PosableStateBase {
public:
    // Scripts give the dimension count; beyond this the index is refused.
    static constexpr int MAX_DIMENSIONS = 1024;

    PosableStateWrapper(PosableStateUser* user, const std::string& name);
    // Leaves its support and its entry's list, then the root destruction.
    ~PosableStateWrapper() override;

    // Tcl: index, insert, delete, freeze, thaw, attachTo, detachFrom,
    // objectType, then the posable sub-commands.
    int perform(int argc, const char** argv, Tcl_Interp* interp) override;
    int listCommands(Tcl_Interp* interp) override;

    // The attributes seen through a wrapper: its index dimensions, the
    // support's attributes, the user attributes of the support's own
    // posable state, then its own user's.
    int getUserAttributeCount() override;
    int getUserAttributeIndex(const char* name) override;
    const char* getUserAttributeName(int index) override;
    int getUserAttribute(SmartValue& value, int index) override;
    int setUserAttribute(SmartValue& value, int index) override;

    // A change is written into the support's data and passed to every
    // wrapper of the entry; a refresh (or a wrapper outside any entry)
    // reports as any posable does.
    void changed(std::uint32_t mask) override;
    // Takes old's list and index values, then its place.
    void takeOver(PosableStateBase* old) override;

    // Selects a support attribute (the index dimensions counted first)
    // to be driven by; -1 releases the selection.
    virtual void selectAttribute(int attribute);
    // Moves to where the selected attribute has the value.
    virtual bool seekAttributeValue(float value);
    virtual void mapAttribute(double offset, double factor);
    // Reloads the pose from the support and reports it.
    virtual void refresh(std::uint32_t mask);
    virtual void refreshAll();

    // Index access; a dimension outside 0 .. count - 1 answers 0, null or
    // status 1 and changes nothing.
    int getIndexType(int d) const;
    int getIndexInteger(int d) const;
    float getIndexFloat(int d) const;
    // The text of the value (numbers printed into a shared buffer).
    const char* getIndexString(int d) const;
    void* getIndexPointer(int d) const;
    // "Integer", "Float", "String", "Pointer", "Bool" or "Invalid".
    const char* getIndexTypeName(int d = 0) const;
    int getIndexDimensions() const { return static_cast<int>(index.size()); }
    // Whether the value at d is the String word.
    bool indexIs(int d, const char* word) const;

    // Store, record while recording, refresh; 0, or 1 for a bad dimension.
    int setIndexInteger(int value, int d);
    int setIndexFloat(float value, int d);
    int setIndexString(const char* text, int d);
    int setIndexPointer(void* pointer, int d);
    // Adds the step to a Float index, or the step truncated to an Integer
    // one; 1 for other types.
    int offsetIndex(float step, int d);
    // New dimensions start as the Integer 0; no refresh. 1 for a count
    // below 1 or above MAX_DIMENSIONS.
    int setIndexDimensions(int count);
    // Several dimensions at once. `dimensions` ends with a negative
    // number; without it every dimension is read and none is set. Listed
    // dimensions beyond the count read as Integer 0 and are not set.
    // `types` (or the current types) say what each value is stored as.
    void getIndexValues(SmartValue* values, const int* dimensions, int* types) const;
    void setIndexValues(const SmartValue* values, const int* dimensions, const int* types);

    // Joins a support (null: none), recording the change while recording.
    void attachTo(PosableWrapperSupport* newSupport);
    // Leaves the support, recording nothing.
    void detach();
    // Goes over to the support that replaced its own (a reloaded data
    // set's), recording nothing: the reload is what a session replays. The
    // attribute it was driven by is the successor's of the same name.
    void moveTo(PosableWrapperSupport* successor);
    // Inserts or removes the data entry at this wrapper's index; 1 when
    // not attached or refused.
    int insertEntry(bool before, int d);
    int removeEntry(int d);
    // A count of its own, beside the posable freeze: thawing to 0 may
    // reload the pose.
    using PosableStateBase::freeze;
    void freeze();
    void thaw(bool refreshNow);
    int getWrapperFreezeCount() const { return freezeCount; }

    // The support, or null when none or when it has started dying.
    PosableWrapperSupport* getSupport() const;
    PosableWrapperList* getListNode() const { return list; }
    void setListNode(PosableWrapperList* node) { list = node; }
    void beginSupportUpdate() { supportUpdate = true; }
    void endSupportUpdate() { supportUpdate = false; }
    bool isSupportUpdate() const { return supportUpdate; }
    int getSelectedAttribute() const { return selectedAttribute; }
    void clearSelectedAttribute() { selectedAttribute = -1; }
    // The last bracket of an inverse search, kept for the support.
    void getSearchBracket(int& lower, int& upper) const {
        lower = searchLower;
        upper = searchUpper;
    }
    void setSearchBracket(int lower, int upper) {
        searchLower = lower;
        searchUpper = upper;
    }

    const char* className() const override { return "PosableStateWrapper"; }

protected:
    // The support is gone (it is being destroyed): forget it and the list.
    friend class InterpolationSupport;
    friend class TimeLine;
    friend class RubberBandObject;
    void forgetSupport();

private:
    bool validDimension(int d) const { return d >= 0 && d < getIndexDimensions(); }
    // Records "tq tellObject <address> <words...>" while recording.
    void record(std::initializer_list<std::string> words);
    void recordIndexValue(int d);
    // The root report of a change, then "wrapperPoseChanged" for a
    // wrapper without user.
    void reportChange(std::uint32_t mask);
    void announce(std::uint32_t mask);
    // After the index changed: keeps the support's lists in step, reloads.
    void indexChanged();
    // Stores value (its own copy of a text) as the type at d.
    void storeIndexValue(int d, const SmartValue& value, int type);
    int performIndex(int argc, const char** argv, Tcl_Interp* interp);
    int performAttach(int argc, const char** argv, Tcl_Interp* interp);

    int searchLower = -1;
    int searchUpper = -1;
    PosableWrapperList* list = nullptr;
    PosableWrapperSupport* support = nullptr;
    Watch<Mortal> supportLife;  // the support's Mortal, when it is part of one
    bool supportIsMortal = false;
    std::vector<SmartValue> index;
    int selectedAttribute = -1;
    bool notifying = false;
    bool ownReported = false;  // the walk of a change reached this wrapper
    bool supportUpdate = false;
    int freezeCount = 0;
    // While a refresh reports the values it loaded, changes go straight
    // to the posable report instead of back into the data.
    bool reportingRefresh = false;
    std::string nameBuffer;
};
