#include "engine/scene/PickRegistry.h"

#include <algorithm>

#include "engine/scene/Pickable.h"

PickRegistry& PickRegistry::instance() {
    static PickRegistry* registry = new PickRegistry();
    return *registry;
}

void PickRegistry::registerPickable(Pickable* pickable, std::uint16_t flags) {
    if (!pickable)
        return;
    byName[pickable->getPickName()] = pickable;
    entries.push_back(Entry{flags, pickable->getPickName()});
}

void PickRegistry::clearPickFlags(Pickable* pickable, std::uint16_t flags) {
    if (!pickable)
        return;
    const std::uint32_t name = pickable->getPickName();
    for (Entry& entry : entries)
        if (entry.name == name)
            entry.flags = static_cast<std::uint16_t>(entry.flags & ~flags);
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [name](const Entry& e) { return e.name == name && e.flags == 0; }),
                  entries.end());
}

void PickRegistry::unregisterPickable(Pickable* pickable) {
    if (!pickable)
        return;
    const std::uint32_t name = pickable->getPickName();
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [name](const Entry& e) { return e.name == name; }),
                  entries.end());
    auto found = byName.find(name);
    if (found != byName.end() && found->second == pickable)
        byName.erase(found);
}

Pickable* PickRegistry::find(std::uint32_t name) const {
    auto found = byName.find(name);
    return found == byName.end() ? nullptr : found->second;
}

std::uint16_t PickRegistry::flagsOf(const Pickable* pickable) const {
    std::uint16_t flags = 0;
    if (!pickable)
        return flags;
    const std::uint32_t name = pickable->getPickName();
    for (const Entry& entry : entries)
        if (entry.name == name)
            flags = static_cast<std::uint16_t>(flags | entry.flags);
    return flags;
}
