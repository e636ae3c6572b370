// A relationship that remembers what it is told, for the manager's tests:
// any number of posables, an optional reaction to each change, and a
// stubborn mode whose removePosable forgets to detach.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "relationships/PosableStateRelationship.h"
#include "relationships/RelationshipManager.h"
#include "utilities/Mortal.h"

class RecordingRelationship : public PosableStateRelationship, public Mortal {
public:
    explicit RecordingRelationship(PosableStateUser* user = nullptr) : PosableStateRelationship(user) {}
    // Detaches from each posable still listed, so the manager is not left holding a pointer to a
    // destroyed relationship.
    ~RecordingRelationship() override {
        declareDead();
        for (PosableStateBase* posable : posables)
            RelationshipManager::instance()->detach(this, posable);
    }

    // Returns the index of the new entry. The first posable added counts as the owner and the last
    // as the target.
    int addPosable(PosableStateBase* posable) override {
        posables.push_back(posable);
        RelationshipManager::instance()->attach(this, posable);
        return static_cast<int>(posables.size()) - 1;
    }
    // Takes out each entry for the posable. In stubborn mode the manager's list still holds this
    // relationship afterwards, and the manager has to deal with that.
    void removePosable(PosableStateBase* posable) override {
        ++removals;
        posables.erase(std::remove(posables.begin(), posables.end(), posable), posables.end());
        if (!stubborn)
            RelationshipManager::instance()->detach(this, posable);
    }
    // Only swaps the pointers and notes the pair. It neither attaches nor detaches, since the
    // manager moves its own entry.
    void replacePosable(PosableStateBase* oldPosable, PosableStateBase* replacement) override {
        std::replace(posables.begin(), posables.end(), oldPosable, replacement);
        replacements.emplace_back(oldPosable, replacement);
    }
    int getPosableCount() override { return static_cast<int>(posables.size()); }
    // Records before reacting, so changes nested in the reaction are listed after the one that
    // caused them.
    void posableChanged(PosableStateBase* posable, std::uint32_t mask) override {
        told.emplace_back(posable, mask);
        if (reaction)
            reaction(posable, mask);
    }
    // Ignores the selector and gives whatever the test has set.
    std::uint32_t getMask(std::uint32_t selector, int) override { return mask; }
    PosableStateBase* getOwner(int) override { return posables.empty() ? nullptr : posables.front(); }
    PosableStateBase* getTarget(int) override {
        return posables.size() < 2 ? nullptr : posables.back();
    }
    const char* relationshipClass() const override { return "RecordingRelationship"; }

    std::vector<PosableStateBase*> posables;
    std::vector<std::pair<PosableStateBase*, std::uint32_t>> told;
    std::vector<std::pair<PosableStateBase*, PosableStateBase*>> replacements;
    std::function<void(PosableStateBase*, std::uint32_t)> reaction;
    std::uint32_t mask = 0;
    int removals = 0;
    bool stubborn = false;
};
