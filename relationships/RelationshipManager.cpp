/*
 * Gives each registered posable a table entry with its own list of relationships, and keeps a
 * second, flat array of all added relationships for queries. A change comes in through
 * posableChanged and is either delivered at once by walking the posable's list or merged into the
 * entry's pending mask, which flushChanges delivers later. Relationship reactions may call back
 * into the manager, so the code copies what it needs and keeps the list alive before it calls
 * them. Queries filter the flat array, or a given list, into a new list.
 */
#include "relationships/RelationshipManager.h"

#include <algorithm>

#include <cstring>

#include "engine/pose/PosableStateBase.h"
#include "engine/base/ProgramWide.h"
#include "engine/view/Window3D.h"
#include "relationships/PosableStateRelationship.h"

RelationshipManager* RelationshipManager::instance() {
    // Never freed: poses destroyed at exit still unregister.
    static RelationshipManager* manager = new RelationshipManager();
    return manager;
}

RelationshipManager::~RelationshipManager() = default;

// Besides answering, this tries to make the window's context current, so reactions that follow a
// true answer can use it. With no main window it is false and changes are held.
bool RelationshipManager::canDeliver() { return mainWindow && mainWindow->makeCurrent(); }

// The index alone proves nothing: its entry may have been freed and taken by another posable, so
// the stored pointer must match too. The result points into the table and is good only until
// registerPosable grows it; don't keep it across calls to relationships.
RelationshipManager::Entry* RelationshipManager::entryOf(const PosableStateBase* posable,
                                                         bool evenLeaving) {
    if (!posable)
        return nullptr;
    const int index = posable->getManagerIndex();
    if (index < 0 || static_cast<std::size_t>(index) >= table.size())
        return nullptr;
    Entry& entry = table[index];
    if (entry.posable != posable || !entry.list || (entry.leaving && !evenLeaving))
        return nullptr;
    return &entry;
}

int RelationshipManager::registerPosable(PosableStateBase* posable) {
    // A freed entry is taken again, so the table stays as large as the
    // most posables alive at once; it grows geometrically beyond that.
    std::size_t index = table.size();
    if (!freeEntries.empty()) {
        index = freeEntries.back();
        freeEntries.pop_back();
    } else {
        table.emplace_back();
        // Room for every entry to be freed at once (a chart's features
        // going together) without growing the list of free ones midway.
        if (freeEntries.capacity() < table.capacity())
            freeEntries.reserve(table.capacity());
    }
    Entry& entry = table[index];
    entry.posable = posable;
    // A new list for each registration: a walk still holding the list of the entry's former
    // posable never sees the new one's relationships.
    entry.list = std::make_shared<RelationshipList>();
    entry.pendingMask = 0;
    entry.leaving = false;
    ++livePosables;
    return static_cast<int>(index);
}

// The table never shrinks here, since the other posables keep their indexes into it. Resetting the
// list drops only the entry's share, so a caller with its own copy can go on walking. The count of
// live posables is left to the caller.
void RelationshipManager::freeEntry(std::size_t index) {
    Entry& entry = table[index];
    entry.posable = nullptr;
    entry.list.reset();
    entry.pendingMask = 0;
    entry.leaving = false;
    freeEntries.push_back(index);
}

void RelationshipManager::unregisterPosable(PosableStateBase* posable) {
    Entry* entry = entryOf(posable, true);
    // A second call for the same posable, made while its relationships are being dropped, ends
    // here, so the entry is freed and counted off once.
    if (!entry || entry->leaving)
        return;
    // Taken now because the entry pointer may dangle after the loop, should a destructor register
    // a posable and grow the table.
    const int index = posable->getManagerIndex();
    // From here attach, getRelationships and posableChanged no longer find the entry, so nothing
    // new is listed or delivered; detach still does, as it asks for leaving entries too.
    entry->leaving = true;
    entry->pendingMask = 0;
    // The list lives on through this pointer whatever the relationships'
    // destructors do to the table.
    const std::shared_ptr<RelationshipList> list = entry->list;
    // Starting again from the head each time is what makes this loop hold up when a reaction
    // removes other relationships: no position is kept between rounds.
    while (PosableStateRelationship* relationship = list->first()) {
        relationship->removePosable(posable);
        // A kind whose removePosable kept it listed would make this loop
        // endless: take it off here.
        list->remove(relationship);
        // The count is read after the posable was dropped. With a minimum of 2, a relationship
        // that goes from 2 posables to 1 leaves, while one that goes from 3 to 2 stays.
        if (relationship->getPosableCount() < relationship->getMinimumPosableCount())
            relationship->leaveWithTooFewPosables();
    }
    // Only now may the entry be reused; freed earlier, it could go to a new posable while the old
    // one was still being dropped.
    freeEntry(static_cast<std::size_t>(index));
    --livePosables;
}

// Without an entry of its own, the replacement takes over the old entry and its list, and the
// number of live posables stays the same. With one, the relationships and any held changes move
// there and the old entry is freed. In both cases the relationships are told last, once the table
// is settled.
void RelationshipManager::replacePosable(PosableStateBase* oldPosable,
                                         PosableStateBase* replacement) {
    Entry* entry = entryOf(oldPosable);
    if (!entry || !replacement || replacement == oldPosable)
        return;
    const std::shared_ptr<RelationshipList> list = entry->list;
    if (Entry* own = entryOf(replacement)) {
        // The replacement has an entry of its own: its changes are looked up
        // there, so the relationships move to it.
        const std::uint32_t pending = entry->pendingMask;
        // Frees the entry but not the list, which the shared pointer above still holds. The table
        // does not move, so own stays valid. If oldPosable is unregistered later, entryOf finds no
        // match and it is not counted off twice.
        freeEntry(static_cast<std::size_t>(oldPosable->getManagerIndex()));
        --livePosables;
        own->pendingMask |= pending;
        std::shared_ptr<RelationshipList> target = own->list;
        RelationshipList::Walker walk(*list);
        // Each push goes to the head, so the moved relationships end up in reverse: A, B, C arrive
        // on the target as C, B, A, ahead of those it already had.
        while (PosableStateRelationship* relationship = walk.next())
            target->push(relationship);
    } else {
        entry->posable = replacement;
    }
    RelationshipList::Walker walk(*list);
    while (PosableStateRelationship* relationship = walk.next())
        relationship->replacePosable(oldPosable, replacement);
}

void RelationshipManager::posableChanged(PosableStateBase* posable, std::uint32_t mask) {
    Entry* entry = entryOf(posable);
    // Nobody to tell costs nothing more.
    if (!entry || entry->list->getCount() == 0)
        return;
    if (!canDeliver()) {
        // Held changes merge into one mask: 0x1 and then 0x4 wait as 0x5 and are later delivered
        // in one call. Their order and number are lost.
        entry->pendingMask |= mask;
        dirty = true;
        return;
    }
    // Older held changes go out together with this one, so the relationships get a single call.
    const std::uint32_t all = mask | entry->pendingMask;
    // Cleared before delivery: a reaction that changes this posable again must neither get the old
    // bits a second time nor have its own newly held bits wiped afterwards.
    entry->pendingMask = 0;
    deliver(posable, all);
}

void RelationshipManager::deliver(PosableStateBase* posable, std::uint32_t mask) {
    Entry* entry = entryOf(posable);
    if (!entry)
        return;
    // Each delivery walks with its own position over a list kept alive
    // here, so reactions may add, remove or destroy relationships, change
    // this posable again, or destroy it.
    const std::shared_ptr<RelationshipList> list = entry->list;
    Watch<PosableStateBase> alive(posable);
    RelationshipList::Walker walk(*list);
    while (PosableStateRelationship* relationship = walk.next()) {
        relationship->posableChanged(posable, mask);
        // The remaining relationships must not be handed a pointer to a destroyed posable.
        if (!alive)
            break;
    }
}

void RelationshipManager::flushChanges() {
    if (!dirty || !canDeliver())
        return;
    // Cleared before the loop, so that a change held again by a reaction sets it anew and is
    // picked up by a later flush.
    dirty = false;
    // By index: reactions may register posables and grow the table.
    for (std::size_t i = 0; i < table.size(); ++i) {
        Entry& entry = table[i];
        if (!entry.posable || entry.leaving || entry.pendingMask == 0)
            continue;
        // The mask is copied and cleared first because the reference may dangle once deliver has
        // run; nothing below may touch entry after that call.
        const std::uint32_t mask = entry.pendingMask;
        entry.pendingMask = 0;
        deliver(entry.posable, mask);
    }
}

std::uint32_t RelationshipManager::getPendingMask(PosableStateBase* posable) const {
    // entryOf is not const, but nothing is written here. A leaving posable answers 0, since its
    // mask was cleared when it began to leave.
    Entry* entry = const_cast<RelationshipManager*>(this)->entryOf(posable, true);
    return entry ? entry->pendingMask : 0;
}

void RelationshipManager::attach(PosableStateRelationship* relationship,
                                 PosableStateBase* posable) {
    if (!relationship)
        return;
    // Duplicates are not checked: attaching twice lists the relationship twice, and a change then
    // reaches it twice. One detach takes both off.
    if (Entry* entry = entryOf(posable))
        entry->list->push(relationship);
}

void RelationshipManager::detach(PosableStateRelationship* relationship,
                                 PosableStateBase* posable) {
    if (!relationship)
        return;
    if (Entry* entry = entryOf(posable, true))
        entry->list->remove(relationship);
}

// The entry owns the list. The pointer is not a share in it, so don't hold it past the posable's
// unregistering.
RelationshipList* RelationshipManager::getRelationships(PosableStateBase* posable) {
    Entry* entry = entryOf(posable);
    return entry ? entry->list.get() : nullptr;
}

void RelationshipManager::addRelationship(PosableStateRelationship* relationship) {
    // A place of -1 means not stored, which makes a second add do nothing.
    if (!relationship || relationship->managerPlace != static_cast<std::size_t>(-1))
        return;
    relationship->managerPlace = relationships.size();
    relationships.push_back(relationship);
}

void RelationshipManager::removeRelationship(PosableStateRelationship* relationship) {
    // The last stored relationship fills the gap: the order is not kept,
    // and the cost does not depend on how many there are.
    if (!relationship || relationship->managerPlace >= relationships.size() ||
        relationships[relationship->managerPlace] != relationship)
        return;
    const std::size_t place = relationship->managerPlace;
    // Back to -1, so the relationship can be added again and a second removal fails the range test
    // above.
    relationship->managerPlace = static_cast<std::size_t>(-1);
    PosableStateRelationship* moved = relationships.back();
    relationships.pop_back();
    // With A, B, C, D stored, removing B moves D to place 1 and leaves A, D, C. Removing D itself
    // needs only the pop.
    if (moved != relationship) {
        relationships[place] = moved;
        moved->managerPlace = place;
    }
}

// ---------------------------------------------------------------------------
// Queries

namespace {
// Every test selected in flags must hold; with no flags set, any relationship passes. Posables and
// users are compared by address, so a null argument under a selected test matches only a null
// answer.
bool passes(PosableStateRelationship* r, int flags, PosableStateBase* a, PosableStateBase* b,
            PosableStateUser* user, std::uint32_t mask, const char* className) {
    if ((flags & RelationshipManager::BY_OWNER) && r->getOwner(-1) != a)
        return false;
    if ((flags & RelationshipManager::BY_TARGET) && r->getTarget(-1) != b)
        return false;
    if (flags & RelationshipManager::BETWEEN) {
        PosableStateBase* owner = r->getOwner(-1);
        PosableStateBase* target = r->getTarget(-1);
        if (!((owner == a && target == b) || (owner == b && target == a)))
            return false;
    }
    if ((flags & RelationshipManager::BY_USER) && r->getUser() != user)
        return false;
    // The mask tests are values of one three-bit field, not separate flags: MASK_EQUAL has the
    // bits of both MASK_ANY and MASK_NONE. Hence the field is cut out and compared whole.
    const int maskTest = flags & RelationshipManager::MASK_TESTS;
    if (maskTest) {
        // FORWARD only chooses which mask is asked for; without a mask test it has no effect.
        const std::uint32_t selector = (flags & RelationshipManager::FORWARD) ? 0x2000000 : 0x1000000;
        const std::uint32_t m = r->getMask(selector, 0);
        // With m = 0x6 and mask = 0x3 the common bits are 0x2: ANY passes, while NONE, EQUAL and
        // ALL fail. With mask 0, ANY never passes, and NONE and ALL always do.
        switch (maskTest) {
        case RelationshipManager::MASK_ANY: if (!(m & mask)) return false; break;
        case RelationshipManager::MASK_NONE: if (m & mask) return false; break;
        case RelationshipManager::MASK_EQUAL: if (m != mask) return false; break;
        case RelationshipManager::MASK_ALL: if ((m & mask) != mask) return false; break;
        default: break;
        }
    }
    // strcmp must not be given a null pointer.
    const char* name = className ? className : "";
    if ((flags & RelationshipManager::BY_CLASS) && std::strcmp(r->relationshipClass(), name) != 0)
        return false;
    if ((flags & RelationshipManager::NOT_CLASS) && std::strcmp(r->relationshipClass(), name) == 0)
        return false;
    return true;
}
}  // namespace

RelationshipList* RelationshipManager::findRelationships(int flags, PosableStateBase* a,
                                                         PosableStateBase* b,
                                                         PosableStateUser* user,
                                                         std::uint32_t mask,
                                                         const char* className,
                                                         RelationshipList* within) {
    // The manager keeps no record of this list: detach and unregisterPosable do not take
    // relationships off it, so use it up before any of them can be destroyed. Pushing at the head
    // also reverses the order in which matches were found.
    auto* found = new RelationshipList();
    if (within) {
        RelationshipList::Walker walk(*within);
        while (PosableStateRelationship* r = walk.next())
            if (passes(r, flags, a, b, user, mask, className))
                found->push(r);
    } else {
        for (PosableStateRelationship* r : relationships)
            if (passes(r, flags, a, b, user, mask, className))
                found->push(r);
    }
    return found;
}

RelationshipList* RelationshipManager::findByOwner(PosableStateBase* a, RelationshipList* within) {
    return findRelationships(BY_OWNER, a, nullptr, nullptr, 0, nullptr, within);
}

RelationshipList* RelationshipManager::findByTarget(PosableStateBase* b, RelationshipList* within) {
    return findRelationships(BY_TARGET, nullptr, b, nullptr, 0, nullptr, within);
}

RelationshipList* RelationshipManager::findBetween(PosableStateBase* a, PosableStateBase* b,
                                                   RelationshipList* within) {
    return findRelationships(BETWEEN, a, b, nullptr, 0, nullptr, within);
}

RelationshipList* RelationshipManager::findLocksBetween(PosableStateBase* a, PosableStateBase* b,
                                                        RelationshipList* within) {
    // The class is compared as an exact string, so this literal must stay equal to what
    // relationshipClass answers for locks.
    return findRelationships(BETWEEN | BY_CLASS, a, b, nullptr, 0, "PosableStateLock", within);
}

RelationshipList* RelationshipManager::findByUser(PosableStateUser* user, RelationshipList* within) {
    return findRelationships(BY_USER, nullptr, nullptr, user, 0, nullptr, within);
}

RelationshipList* RelationshipManager::findMaskAll(std::uint32_t mask, RelationshipList* within) {
    return findRelationships(MASK_ALL, nullptr, nullptr, nullptr, mask, nullptr, within);
}

RelationshipList* RelationshipManager::findMaskEqual(std::uint32_t mask, RelationshipList* within) {
    return findRelationships(MASK_EQUAL, nullptr, nullptr, nullptr, mask, nullptr, within);
}

RelationshipList* RelationshipManager::findMaskAny(std::uint32_t mask, RelationshipList* within) {
    return findRelationships(MASK_ANY, nullptr, nullptr, nullptr, mask, nullptr, within);
}

RelationshipList* RelationshipManager::findMaskNone(std::uint32_t mask, RelationshipList* within) {
    return findRelationships(MASK_NONE, nullptr, nullptr, nullptr, mask, nullptr, within);
}

RelationshipList* RelationshipManager::findForwardMaskAll(std::uint32_t mask,
                                                          RelationshipList* within) {
    // Same test as findMaskAll, but on the mask got with the selector 0x2000000 instead of
    // 0x1000000.
    return findRelationships(FORWARD | MASK_ALL, nullptr, nullptr, nullptr, mask, nullptr, within);
}

RelationshipList* RelationshipManager::findForwardMaskEqual(std::uint32_t mask,
                                                            RelationshipList* within) {
    return findRelationships(FORWARD | MASK_EQUAL, nullptr, nullptr, nullptr, mask, nullptr,
                             within);
}

RelationshipList* RelationshipManager::findForwardMaskAny(std::uint32_t mask,
                                                          RelationshipList* within) {
    return findRelationships(FORWARD | MASK_ANY, nullptr, nullptr, nullptr, mask, nullptr, within);
}

RelationshipList* RelationshipManager::findForwardMaskNone(std::uint32_t mask,
                                                           RelationshipList* within) {
    return findRelationships(FORWARD | MASK_NONE, nullptr, nullptr, nullptr, mask, nullptr, within);
}

RelationshipList* RelationshipManager::findByClass(const char* className, RelationshipList* within) {
    return findRelationships(BY_CLASS, nullptr, nullptr, nullptr, 0, className, within);
}

RelationshipList* RelationshipManager::findNotClass(const char* className,
                                                    RelationshipList* within) {
    return findRelationships(NOT_CLASS, nullptr, nullptr, nullptr, 0, className, within);
}

RelationshipList* RelationshipManager::findDrivers(PosableStateBase* b, std::uint32_t mask,
                                                   const char* className,
                                                   RelationshipList* within) {
    // 0x092 is FORWARD | MASK_ANY | BY_TARGET. The class test is added only when a name is given.
    // As 0x2000000 is joined to the mask, a relationship with that bit in its forward mask passes
    // even if it shares none of the caller's bits.
    const int flags = 0x092 | (className ? BY_CLASS : 0);
    return findRelationships(flags, nullptr, b, nullptr, mask | 0x2000000, className, within);
}
