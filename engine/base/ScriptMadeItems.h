// The addressable things that scripts made through `tq address create` and
// `tq event ...`: the only items those commands may delete again. Whatever
// the program built itself (the root, category nodes, start-up objects,
// parts owned by other objects) is never listed, so a script cannot pull
// it out from under its owner.
#pragma once

#include <string>

class Addressable;

class ScriptMadeItems {
public:
    static void add(const Addressable* item);
    // Called by every deletion path (and by destructors of script-made
    // classes), so a later object at the same address is not mistaken for
    // a listed one.
    static void remove(const Addressable* item);
    static bool contains(const Addressable* item);

    // A class whose items may be held by others registers a check that
    // answers why such an item may not be deleted now ("" when it may).
    using DeletionCheck = std::string (*)(Addressable* item, const char* name);
    static void addDeletionCheck(DeletionCheck check);
    // The first refusal of the registered checks, or "" when item may go.
    static std::string deletionRefusal(Addressable* item, const char* name);
};
