// The one program-wide registry of which relationships involve which
// posable state. Every posable state registers when built and unregisters
// when destroyed; every change of a posable passes through here to its
// relationships, at once when the main window's GL context can be made
// current, else at the next idle tick that can (flushChanges). When a
// posable goes, its relationships are told and those left with too few
// posables are destroyed.
//
// The manager is never destroyed: posables destroyed at exit may still
// unregister.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "relationships/RelationshipList.h"

class PosableStateBase;
class PosableStateRelationship;
class PosableStateUser;

class RelationshipManager {
public:
    // The program-wide manager, built on first use and never freed.
    static RelationshipManager* instance();

    // Query flags of findRelationships.
    enum : int {
        BY_OWNER = 0x001,
        BY_TARGET = 0x002,
        BETWEEN = 0x004,
        BY_USER = 0x008,
        MASK_ANY = 0x010,
        MASK_NONE = 0x020,
        MASK_EQUAL = 0x030,
        MASK_ALL = 0x070,
        MASK_TESTS = 0x070,
        FORWARD = 0x080,
        BY_CLASS = 0x100,
        NOT_CLASS = 0x200
    };

    virtual ~RelationshipManager();

    // Takes a free entry (or appends one); the index that the posable keeps.
    virtual int registerPosable(PosableStateBase* posable);
    // Only when the posable's entry still holds it: empties the entry, tells
    // every relationship to drop the posable and destroys those left with
    // too few posables.
    virtual void unregisterPosable(PosableStateBase* posable);
    // The entry of oldPosable now holds replacement; its relationships are told.
    virtual void replacePosable(PosableStateBase* oldPosable, PosableStateBase* replacement);
    // Live posables: registrations minus unregistrations.
    virtual int getPosableCount() const { return livePosables; }
    // Passes a change to the posable's relationships, or holds it.
    virtual void posableChanged(PosableStateBase* posable, std::uint32_t mask);
    // Delivers held changes when the main window's context can be made current.
    virtual void flushChanges();
    // Pushes the relationship on the posable's list; null arguments ignored.
    virtual void attach(PosableStateRelationship* relationship, PosableStateBase* posable);
    // Takes every node of the relationship off the posable's list.
    virtual void detach(PosableStateRelationship* relationship, PosableStateBase* posable);

    void addRelationship(PosableStateRelationship* relationship);
    void removeRelationship(PosableStateRelationship* relationship);
    int getRelationshipCount() const { return static_cast<int>(relationships.size()); }
    // The posable's list, or null when it has no live entry.
    RelationshipList* getRelationships(PosableStateBase* posable);
    // Whether a change of the posable waits for delivery.
    bool isDirty() const { return dirty; }
    std::uint32_t getPendingMask(PosableStateBase* posable) const;
    // Entries in the table, live or free.
    std::size_t getTableSize() const { return table.size(); }

    // A new list (the caller deletes it, not the relationships) of the
    // relationships of `within`, or of all, that pass every selected test.
    RelationshipList* findRelationships(int flags, PosableStateBase* a, PosableStateBase* b,
                                        PosableStateUser* user, std::uint32_t mask,
                                        const char* className, RelationshipList* within = nullptr);
    RelationshipList* findByOwner(PosableStateBase* a, RelationshipList* within = nullptr);
    RelationshipList* findByTarget(PosableStateBase* b, RelationshipList* within = nullptr);
    RelationshipList* findBetween(PosableStateBase* a, PosableStateBase* b,
                                  RelationshipList* within = nullptr);
    // The PosableStateLock relationships joining a and b either way.
    RelationshipList* findLocksBetween(PosableStateBase* a, PosableStateBase* b,
                                       RelationshipList* within = nullptr);
    RelationshipList* findByUser(PosableStateUser* user, RelationshipList* within = nullptr);
    RelationshipList* findMaskAll(std::uint32_t mask, RelationshipList* within = nullptr);
    RelationshipList* findMaskEqual(std::uint32_t mask, RelationshipList* within = nullptr);
    RelationshipList* findMaskAny(std::uint32_t mask, RelationshipList* within = nullptr);
    RelationshipList* findMaskNone(std::uint32_t mask, RelationshipList* within = nullptr);
    RelationshipList* findForwardMaskAll(std::uint32_t mask, RelationshipList* within = nullptr);
    RelationshipList* findForwardMaskEqual(std::uint32_t mask, RelationshipList* within = nullptr);
    RelationshipList* findForwardMaskAny(std::uint32_t mask, RelationshipList* within = nullptr);
    RelationshipList* findForwardMaskNone(std::uint32_t mask, RelationshipList* within = nullptr);
    RelationshipList* findByClass(const char* className, RelationshipList* within = nullptr);
    RelationshipList* findNotClass(const char* className, RelationshipList* within = nullptr);
    RelationshipList* findDrivers(PosableStateBase* b, std::uint32_t mask,
                                  const char* className = nullptr,
                                  RelationshipList* within = nullptr);

protected:
    RelationshipManager() = default;

private:
    struct Entry {
        PosableStateBase* posable = nullptr;
        // Shared so that a walk keeps the list alive when the posable goes
        // during one of its relationships' reactions.
        std::shared_ptr<RelationshipList> list;
        std::uint32_t pendingMask = 0;
        // Set while unregistering: the relationships are being dropped.
        bool leaving = false;
    };

    // The entry that holds the posable (also while it is leaving, when
    // asked), or null.
    Entry* entryOf(const PosableStateBase* posable, bool evenLeaving = false);
    // Tells the relationships of the posable's entry (a walk of its own).
    void deliver(PosableStateBase* posable, std::uint32_t mask);
    // Empties the entry and files it for reuse.
    void freeEntry(std::size_t index);
    // Whether the main window's context is current now.
    static bool canDeliver();

    std::vector<Entry> table;
    std::vector<std::size_t> freeEntries;
    int livePosables = 0;
    bool dirty = false;
    // Each relationship knows its own place here.
    std::vector<PosableStateRelationship*> relationships;
};
