// A tie between two or more posable states through which a change of one
// has an effect on another: locks copy or offset poses, composite objects
// derive their own pose from their operands. Every relationship is listed
// by the relationship manager from construction to destruction.
//
// The manager ends a relationship (leaveWithTooFewPosables) when one of
// its posables goes and it is left with fewer than its minimum. Every concrete kind is
// also Mortal (locks are addressable, composites are objects) and declares
// itself dead first thing in its destructor, so a holder (a view manager,
// a cursor, a scene collection) keeps a Watch of it to learn of that.
#pragma once

#include <cstddef>
#include <cstdint>

class PosableStateBase;
class PosableStateUser;

class PosableStateRelationship {
public:
    // Adds itself to the manager's list of relationships.
    explicit PosableStateRelationship(PosableStateUser* user);
    // Removes itself from the manager's list.
    virtual ~PosableStateRelationship();
    PosableStateRelationship(const PosableStateRelationship&) = delete;
    PosableStateRelationship& operator=(const PosableStateRelationship&) = delete;

    // Adds a posable and attaches the relationship to it in the manager.
    virtual int addPosable(PosableStateBase* posable) = 0;
    // Removes a posable and detaches it in the manager (null: every one).
    virtual void removePosable(PosableStateBase* posable) = 0;
    // Puts replacement where oldPosable was (told by the manager).
    virtual void replacePosable(PosableStateBase* oldPosable, PosableStateBase* replacement) = 0;
    virtual int getPosableCount() = 0;
    virtual void posableChanged(PosableStateBase* posable, std::uint32_t mask) = 0;
    // The coupling mask for a direction selector (0x1000000 or 0x2000000).
    virtual std::uint32_t getMask(std::uint32_t selector, int unused) = 0;
    virtual PosableStateUser* getUser() { return user; }
    // The owner side (-1: the first) and the target side (-1: the only one).
    virtual PosableStateBase* getOwner(int index) = 0;
    virtual PosableStateBase* getTarget(int index) = 0;
    // The most-derived class's name, for the manager's class queries.
    virtual const char* relationshipClass() const = 0;

    // The manager's answer to a relationship left with fewer posables than
    // its minimum: plain relationships are destroyed at once; one that is
    // also held elsewhere (a composite in the scene) leaves the way its
    // holder lets things go.
    virtual void leaveWithTooFewPosables() { delete this; }

    // The least number of posables that keeps the relationship alive (2
    // for every kind unless changed).
    void setKind(int minimumCount) { minimumPosableCount = minimumCount; }
    int getMinimumPosableCount() const { return minimumPosableCount; }

private:
    friend class RelationshipManager;

    PosableStateUser* user;
    int minimumPosableCount = 2;
    // Where the manager's list holds this relationship (kept by the
    // manager: no look-up when it goes).
    std::size_t managerPlace = static_cast<std::size_t>(-1);
};
