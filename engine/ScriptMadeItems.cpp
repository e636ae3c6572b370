/*
 * Keeps one set of item addresses and answers whether an address is in it. The set owns nothing,
 * so an item has to leave before its memory is reused.
 */
#include "engine/ScriptMadeItems.h"

#include <unordered_set>

namespace {

// Never freed: items may be destroyed during exit.
std::unordered_set<const Addressable*>& listed() {
    static auto* items = new std::unordered_set<const Addressable*>;
    return *items;
}

}  // namespace

void ScriptMadeItems::add(const Addressable* item) {
    if (item)
        listed().insert(item);
}

void ScriptMadeItems::remove(const Addressable* item) { listed().erase(item); }

bool ScriptMadeItems::contains(const Addressable* item) {
    return item && listed().count(item) > 0;
}
