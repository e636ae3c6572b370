/*
 * Keeps two views of the same facts in step: a list of flag entries in registration order, and a
 * map from pick name to the places of that name's entries. Registering appends to both, while
 * clearing and unregistering blank entries in place so that the other places stay valid. Once more
 * than half of the list is blank, closeUp moves the rest down and rewrites the places in the same
 * pass.
 */
#include "engine/scene/PickRegistry.h"

#include "engine/scene/Pickable.h"

PickRegistry& PickRegistry::instance() {
    static PickRegistry* registry = new PickRegistry();
    return *registry;
}

void PickRegistry::registerPickable(Pickable* pickable, std::uint16_t flags) {
    if (!pickable)
        return;
    const std::uint32_t name = pickable->getPickName();
    Filed& filed = byName[name];
    filed.pickable = pickable;
    // The size before the append is the index the new entry gets, so this must come before the
    // push_back.
    filed.slots.push_back(static_cast<std::uint32_t>(entries.size()));
    entries.push_back(Entry{flags, name});
}

void PickRegistry::dropSlot(std::uint32_t slot) {
    entries[slot] = Entry{0, 0};
    ++dropped;
}

// Removes the dropped entries, keeping the order of the rest, and files
// the new places under their names.
void PickRegistry::closeUp() {
    // With entries [blank, A, B, blank, A], A's places 1 and 4 become 0 and 2, and B's 2 becomes
    // 1. The write index never passes the read index, so no unread entry is overwritten.
    std::size_t kept = 0;
    for (const Entry& entry : entries) {
        if (entry.name == 0)
            continue;
        const auto found = byName.find(entry.name);
        if (found == byName.end())
            continue;
        std::vector<std::uint32_t>& slots = found->second.slots;
        // The name's slots are visited in order: the first not yet moved
        // in this pass is this entry's.
        for (std::uint32_t& slot : slots)
            if (slot >= kept) {
                slot = static_cast<std::uint32_t>(kept);
                break;
            }
        entries[kept++] = entry;
    }
    entries.resize(kept);
    dropped = 0;
}

void PickRegistry::clearPickFlags(Pickable* pickable, std::uint16_t flags) {
    if (!pickable)
        return;
    const auto found = byName.find(pickable->getPickName());
    if (found == byName.end())
        return;
    std::vector<std::uint32_t>& slots = found->second.slots;
    std::size_t left = 0;
    for (const std::uint32_t slot : slots) {
        Entry& entry = entries[slot];
        entry.flags = static_cast<std::uint16_t>(entry.flags & ~flags);
        if (entry.flags == 0)
            dropSlot(slot);
        else
            slots[left++] = slot;
    }
    // The places of blanked entries must go before closeUp runs, as it takes the name's first
    // place not below kept for the entry being moved.
    slots.resize(left);
    if (dropped > entries.size() / 2)
        closeUp();
}

void PickRegistry::unregisterPickable(Pickable* pickable) {
    if (!pickable)
        return;
    const auto found = byName.find(pickable->getPickName());
    if (found == byName.end())
        return;
    for (const std::uint32_t slot : found->second.slots)
        dropSlot(slot);
    found->second.slots.clear();
    // A name that has since been filed for another pickable stays in the map.
    if (found->second.pickable == pickable)
        byName.erase(found);
    if (dropped > entries.size() / 2)
        closeUp();
}

Pickable* PickRegistry::find(std::uint32_t name) const {
    auto found = byName.find(name);
    return found == byName.end() ? nullptr : found->second.pickable;
}

std::uint16_t PickRegistry::flagsOf(const Pickable* pickable) const {
    std::uint16_t flags = 0;
    if (!pickable)
        return flags;
    const auto found = byName.find(pickable->getPickName());
    if (found == byName.end())
        return flags;
    for (const std::uint32_t slot : found->second.slots)
        flags = static_cast<std::uint16_t>(flags | entries[slot].flags);
    return flags;
}
