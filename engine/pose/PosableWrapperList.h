// The wrappers attached to one entry of a wrapper support's data, the most
// recently added first. The list refers to its wrappers without owning
// them; each wrapper knows the list it is in and leaves it when it dies.
#pragma once

#include <cstdint>
#include <vector>

class PosableStateWrapper;

class PosableWrapperList {
public:
    PosableWrapperList() = default;
    // The wrappers still in the list are told they are in none.
    ~PosableWrapperList();
    PosableWrapperList(const PosableWrapperList&) = delete;
    PosableWrapperList& operator=(const PosableWrapperList&) = delete;

    // Puts the wrapper first and tells it its list; a wrapper in another
    // list leaves that one first. Nothing when it is here already.
    void add(PosableStateWrapper* wrapper);
    bool contains(const PosableStateWrapper* wrapper) const;
    // Takes out exactly that wrapper and tells it it has no list; false
    // when it was not here.
    bool remove(PosableStateWrapper* wrapper);
    // The old wrapper's place goes to the new one (a wrapper taking
    // another's place); false when old was not here.
    bool replace(PosableStateWrapper* oldWrapper, PosableStateWrapper* newWrapper);
    // Refreshes every wrapper with the mask, in list order. A refresh may
    // run scripts that delete wrappers, this list or its support: the walk
    // goes over watches of the wrappers taken beforehand, skips the dead
    // and those that left the list, and never touches the list afterwards.
    void notifyAll(std::uint32_t mask);

    // The wrappers, first to last.
    const std::vector<PosableStateWrapper*>& wrappers() const { return members; }
    bool empty() const { return members.empty(); }
    int size() const { return static_cast<int>(members.size()); }

private:
    std::vector<PosableStateWrapper*> members;
};
