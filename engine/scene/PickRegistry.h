// Who can be picked, and for which kinds of pick: the table the pick
// interactor draws its candidates from. Pickables are filed by their full
// 32-bit pick names (a map from name to pickable and to the places of its
// entries) and, in registration order, by entries of pick flags; every
// enabling call adds an entry. Dropping a pickable costs the same however
// many are filed: its entries are blanked in place (name 0, which no
// pickable has) and the table is closed up once the blanks outnumber the
// rest.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

class Pickable;

class PickRegistry {
public:
    struct Entry {
        std::uint16_t flags;
        std::uint32_t name;  // 0: a dropped entry, to be passed over
    };

    // The program's one registry, made on first use and never freed
    // (pickables built or destroyed during static set-up and exit use it).
    static PickRegistry& instance();

    // Files the pickable under its name and appends an entry of the flags.
    void registerPickable(Pickable* pickable, std::uint16_t flags);
    // Clears the flags in every entry of the pickable, dropping entries left
    // with none; the pickable stays filed under its name.
    void clearPickFlags(Pickable* pickable, std::uint16_t flags);
    // Drops every entry of the pickable and its name.
    void unregisterPickable(Pickable* pickable);

    // The pickable filed under the name, or null.
    Pickable* find(std::uint32_t name) const;
    // The entries in registration order, dropped ones (name 0) among them;
    // empty when none is left.
    const std::vector<Entry>& getEntries() const { return entries; }
    // The union of the flags of the pickable's entries.
    std::uint16_t flagsOf(const Pickable* pickable) const;

private:
    PickRegistry() = default;

    struct Filed {
        Pickable* pickable = nullptr;
        std::vector<std::uint32_t> slots;  // places of its entries in `entries`
    };

    void dropSlot(std::uint32_t slot);
    void closeUp();

    std::unordered_map<std::uint32_t, Filed> byName;
    std::vector<Entry> entries;
    std::size_t dropped = 0;
};
