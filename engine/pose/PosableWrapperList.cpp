/*
 * Keeps both sides of an attachment in step: the pointer in the vector and the wrapper's own
 * pointer back to its list. Adding, removing and replacing change both, and a back pointer is
 * cleared only while it still names this list.
 */
#include "engine/pose/PosableWrapperList.h"

#include <algorithm>

#include "engine/pose/PosableStateWrapper.h"
#include "utilities/Mortal.h"

PosableWrapperList::~PosableWrapperList() {
    for (PosableStateWrapper* wrapper : members)
        if (wrapper->getListNode() == this)
            wrapper->setListNode(nullptr);
}

void PosableWrapperList::add(PosableStateWrapper* wrapper) {
    if (!wrapper || contains(wrapper))
        return;
    // Must come before setListNode below, because the other list's remove clears the back pointer.
    if (PosableWrapperList* other = wrapper->getListNode())
        other->remove(wrapper);
    members.insert(members.begin(), wrapper);
    wrapper->setListNode(this);
}

bool PosableWrapperList::contains(const PosableStateWrapper* wrapper) const {
    return std::find(members.begin(), members.end(), wrapper) != members.end();
}

bool PosableWrapperList::remove(PosableStateWrapper* wrapper) {
    auto found = std::find(members.begin(), members.end(), wrapper);
    if (found == members.end())
        return false;
    members.erase(found);
    if (wrapper->getListNode() == this)
        wrapper->setListNode(nullptr);
    return true;
}

bool PosableWrapperList::replace(PosableStateWrapper* oldWrapper, PosableStateWrapper* newWrapper) {
    auto found = std::find(members.begin(), members.end(), oldWrapper);
    if (found == members.end() || !newWrapper)
        return false;
    // Overwriting the slot would list the new wrapper twice, so it keeps its own place: replacing
    // A by C in A, B, C leaves B, C.
    if (newWrapper != oldWrapper && contains(newWrapper)) {
        remove(oldWrapper);
        return true;
    }
    if (PosableWrapperList* other = newWrapper->getListNode(); other && other != this)
        other->remove(newWrapper);
    *found = newWrapper;
    if (oldWrapper->getListNode() == this)
        oldWrapper->setListNode(nullptr);
    newWrapper->setListNode(this);
    return true;
}

void PosableWrapperList::notifyAll(std::uint32_t mask) {
    std::vector<Watch<PosableStateWrapper>> order(members.begin(), members.end());
    // Only this address is compared, which needs no access to a list that a refresh has deleted.
    const PosableWrapperList* self = this;
    for (const Watch<PosableStateWrapper>& wrapper : order)
        if (wrapper && wrapper->getListNode() == self)
            wrapper->refresh(mask);
}
