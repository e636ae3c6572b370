/*
 * Keeps a set of item addresses and a list of check functions, each created on first use and
 * shared by the static methods. Only addresses are held, so a destroyed item stays listed until
 * remove() is called for it.
 */
#include "engine/base/ScriptMadeItems.h"

#include <unordered_set>
#include <vector>

namespace {

// Never freed: items may be destroyed during exit.
std::unordered_set<const Addressable*>& listed() {
    static auto* items = new std::unordered_set<const Addressable*>;
    return *items;
}

std::vector<ScriptMadeItems::DeletionCheck>& deletionChecks() {
    static auto* checks = new std::vector<ScriptMadeItems::DeletionCheck>;
    return *checks;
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

void ScriptMadeItems::addDeletionCheck(DeletionCheck check) {
    if (check)
        deletionChecks().push_back(check);
}

std::string ScriptMadeItems::deletionRefusal(Addressable* item, const char* name) {
    // Checks run in the order they were added, and the first non-empty answer hides the later
    // ones.
    for (DeletionCheck check : deletionChecks()) {
        std::string refusal = check(item, name);
        if (!refusal.empty())
            return refusal;
    }
    return std::string();
}
