#include "engine/pose/PosableWrapperSupport.h"

#include <cstring>

#include "engine/pose/PosableStateUser.h"
#include "engine/pose/PosableStateWrapper.h"
#include "engine/pose/PosableWrapperList.h"

PosableStateBase* PosableWrapperSupport::getOwnerPosableState() {
    auto* user = dynamic_cast<PosableStateUser*>(this);
    return user ? user->getPosableState() : nullptr;
}

Mortal* PosableWrapperSupport::getMortal() { return dynamic_cast<Mortal*>(this); }

void PosableWrapperSupport::setAttributeNames(int count, const char* const* names) {
    attributeCount = names && count > 0 ? count : 0;
    attributeNames = attributeCount ? names : nullptr;
}

int PosableWrapperSupport::getAttributeIndex(PosableStateWrapper*, const char* name) {
    if (!name)
        return -1;
    for (int i = 0; i < attributeCount; ++i)
        if (attributeNames[i] && std::strcmp(attributeNames[i], name) == 0)
            return i;
    return -1;
}

const char* PosableWrapperSupport::getAttributeName(PosableStateWrapper*, int index) const {
    if (index < 0 || index >= attributeCount)
        return nullptr;
    return attributeNames[index];
}

int PosableWrapperSupport::getAttributeValue(PosableStateWrapper*, SmartValue&, int) { return 1; }

bool PosableWrapperSupport::attachWrapper(PosableStateWrapper* wrapper) {
    PosableWrapperList* list = findWrapperList(wrapper, false, false);
    if (!list || list->contains(wrapper))
        return false;
    if (wrapper->getSupport() != this) {
        // The wrapper leaves its old support first and comes back here
        // through its own attachment, which also refreshes it (and may
        // run scripts that delete either of us).
        Watch<PosableStateWrapper> watched(wrapper);
        wrapper->attachTo(this);
        return watched && watched->getSupport() == this && watched->getListNode() != nullptr;
    }
    list->add(wrapper);
    const int selected = wrapper->getSelectedAttribute();
    if (selected >= 0 && selected == acquiredAttribute && !acquireAttribute(selected))
        wrapper->clearSelectedAttribute();
    return true;
}

bool PosableWrapperSupport::detachWrapper(PosableStateWrapper* wrapper) {
    if (!wrapper)
        return false;
    PosableWrapperList* list = findWrapperList(wrapper, true, true);
    // A wrapper whose index moved without a reindex is still in the list
    // it was put into, which is the one to leave.
    if (!list)
        list = wrapper->getListNode();
    if (!list)
        return false;
    const int selected = wrapper->getSelectedAttribute();
    if (selected >= 0 && selected == acquiredAttribute)
        releaseAttribute(selected);
    list->remove(wrapper);
    return true;
}

bool PosableWrapperSupport::reindexWrapper(PosableStateWrapper* wrapper) {
    if (!wrapper)
        return false;
    if (findWrapperList(wrapper, true, false))
        return true;
    if (PosableWrapperList* old = wrapper->getListNode()) {
        // Leaving the list gives back the acquisition that joining it
        // took, so that the re-attachment of the next refresh keeps the
        // count even.
        const int selected = wrapper->getSelectedAttribute();
        if (selected >= 0 && selected == acquiredAttribute)
            releaseAttribute(selected);
        old->remove(wrapper);
    }
    return false;
}

bool PosableWrapperSupport::insertEntry(PosableStateWrapper*, bool, int) { return false; }
bool PosableWrapperSupport::deleteEntry(PosableStateWrapper*, int) { return false; }

int PosableWrapperSupport::setAttributeValue(PosableStateWrapper*, SmartValue&, int) { return 1; }

bool PosableWrapperSupport::acquireAttribute(int) { return false; }
void PosableWrapperSupport::releaseAttribute(int) {}

bool PosableWrapperSupport::seekAttributeValue(PosableStateWrapper*, float) { return false; }

void PosableWrapperSupport::mapAttribute(PosableStateWrapper*, int, double, double) {}
