// The relationship manager with the program's real main window: which
// posables it knows, how changes reach relationships (at once, or held
// until an idle tick can make the context current), how walks survive
// reactions, and what a dying posable takes with it.

#include "tests/relationships/MainWindowContext.h"

#include <memory>

#include "engine/events/CategoryNodes.h"
#include "engine/scene/ObjectPoseState.h"
#include "engine/pose/TranslatableState.h"
#include "relationships/PosableStateLock.h"
#include "relationships/RelationshipManager.h"
#include "tests/engine/pose/PosableTestSupport.h"
#include "tests/relationships/RecordingRelationship.h"
#include "utilities/DottedAddress.h"

using namespace PoseMask;

namespace {

class RelationshipManagerTest : public MainWindowContext {
protected:
    // One manager serves the whole program and other posables may be registered, so the tests
    // compare counts with those taken at their start.
    RelationshipManager* manager = RelationshipManager::instance();
};

using Told = std::vector<std::pair<PosableStateBase*, std::uint32_t>>;

class SelfDestroying : public RecordingRelationship {
public:
    // For heap objects only. Nothing of the object may be touched after the delete, and the base
    // destructor detaches it while the manager is still walking the list.
    void posableChanged(PosableStateBase*, std::uint32_t) override { delete this; }
};

TEST_F(RelationshipManagerTest, FreedEntriesAreTakenAgain) {
    const int live = manager->getPosableCount();
    auto* first = new ObjectPoseState(nullptr, "");
    const int firstIndex = first->getManagerIndex();
    delete first;
    ObjectPoseState second(nullptr, "");
    // The index given up by the first pose goes to the next one registered, while the count rises
    // by only one.
    EXPECT_EQ(second.getManagerIndex(), firstIndex);
    EXPECT_EQ(manager->getPosableCount(), live + 1);
    EXPECT_NE(manager->getRelationships(&second), nullptr);

    // The pose's destructor still runs at the end of the test, after this removal by hand, so
    // unregistering has to bear being repeated.
    manager->unregisterPosable(&second);
    manager->unregisterPosable(&second);  // twice: the second does nothing
    EXPECT_EQ(manager->getPosableCount(), live);
    EXPECT_EQ(manager->getRelationships(&second), nullptr);
}

// A long session builds and destroys posables all the time: the table
// keeps to the most alive at once, and a stale index finds nothing.
TEST_F(RelationshipManagerTest, TheTableStaysAsLargeAsTheMostPosablesAlive) {
    std::vector<std::unique_ptr<ObjectPoseState>> alive;
    for (int i = 0; i < 100; ++i)
        alive.push_back(std::make_unique<ObjectPoseState>(nullptr, ""));
    const std::size_t size = manager->getTableSize();
    for (int round = 0; round < 2000; ++round) {
        // The new pose is built before the old one in the slot is destroyed, so 101 are alive for
        // a moment, and again with the passing one below. The 4000 poses made in this loop must
        // fit in the reused entries, with room for two more.
        alive[round % 100] = std::make_unique<ObjectPoseState>(nullptr, "");
        ObjectPoseState passing(nullptr, "");
    }
    EXPECT_LE(manager->getTableSize(), size + 2);
    ObjectPoseState newcomer(nullptr, "");
    ObjectPoseState* reused = alive[0].get();
    // Read before the reset, because the plain pointer dangles after it. The newcomer is already
    // registered, so the taker is the next to register and gets the freed index.
    const int index = reused->getManagerIndex();
    alive[0].reset();
    ObjectPoseState taker(nullptr, "");
    EXPECT_EQ(taker.getManagerIndex(), index);
    EXPECT_NE(manager->getRelationships(&taker), nullptr);
    // Nothing else is filed under that index now.
    for (const auto& pose : alive)
        if (pose) {
            EXPECT_NE(pose->getManagerIndex(), index);
        }
}

TEST_F(RelationshipManagerTest, ChangesReachTheRelationshipsNewestFirst) {
    ObjectPoseState pose(nullptr, "");
    std::vector<int> order;
    RecordingRelationship older, newer;
    older.addPosable(&pose);
    newer.addPosable(&pose);
    older.reaction = [&](PosableStateBase*, std::uint32_t) { order.push_back(1); };
    newer.reaction = [&](PosableStateBase*, std::uint32_t) { order.push_back(2); };
    pose.setPositionXYZ(1, 0, 0, CURRENT | X);
    // The relationship attached last is told first. Both were told inside the setter, with no idle
    // tick, so nothing is left pending.
    EXPECT_EQ(order, (std::vector<int>{2, 1}));
    EXPECT_EQ(older.told, (Told{{&pose, CURRENT | X}}));
    EXPECT_FALSE(manager->isDirty());
}

TEST_F(RelationshipManagerTest, HeldChangesArriveOnceWithTheirMasksAtTheNextIdleTick) {
    ObjectPoseState pose(nullptr, "");
    ObjectPoseState quiet(nullptr, "");  // no relationships: nothing held
    RecordingRelationship first, second;
    first.addPosable(&pose);
    second.addPosable(&pose);
    {
        HeldChanges noContext;
        pose.setPositionXYZ(1, 0, 0, CURRENT | X);
        pose.setScale(2, CURRENT | SCALE);
        quiet.setScale(2, CURRENT | SCALE);
        idleTick();  // still no context: nothing
        EXPECT_TRUE(first.told.empty());
        EXPECT_TRUE(manager->isDirty());
        // Two held changes to one pose are joined into a single mask, and the shared CURRENT bit
        // appears once.
        EXPECT_EQ(manager->getPendingMask(&pose), CURRENT | X | SCALE);
        EXPECT_EQ(manager->getPendingMask(&quiet), 0u);
    }
    // Bringing the main window back delivers nothing by itself; this tick does. Each relationship
    // is then told once with the joined mask, not once for each change.
    idleTick();
    const Told once{{&pose, CURRENT | X | SCALE}};
    EXPECT_EQ(first.told, once);
    EXPECT_EQ(second.told, once);
    EXPECT_FALSE(manager->isDirty());
    // A second tick must not repeat what has been delivered.
    idleTick();
    EXPECT_EQ(first.told, once);

    // A change made later carries what is still held along with it.
    {
        HeldChanges noContext;
        pose.setPositionXYZ(0, 5, 0, CURRENT | Y);
    }
    // No tick runs in between. The context is available again, so this change is delivered at once
    // and takes the held Y with it, leaving nothing pending.
    pose.setPositionXYZ(0, 5, 5, CURRENT | Z);
    EXPECT_EQ(first.told.back().second, CURRENT | Y | Z);
    EXPECT_EQ(manager->getPendingMask(&pose), 0u);
}

TEST_F(RelationshipManagerTest, ADyingPosableTakesItsThreeLocksAndTheirNodes) {
    auto* hub = new ObjectPoseState(nullptr, "");
    ObjectPoseState a(nullptr, ""), b(nullptr, ""), c(nullptr, "");
    std::vector<Watch<PosableStateLock>> locks;
    for (PosableStateBase* other : {static_cast<PosableStateBase*>(&a), static_cast<PosableStateBase*>(&b),
                                    static_cast<PosableStateBase*>(&c)}) {
        // Not deleted by the test: destroying the hub destroys the locks, and the watches only
        // look on.
        auto* lock = new PosableStateLock(nullptr, hub, other, 0x2001500);
        lock->setName("dyingHubLock" + std::to_string(locks.size()));
        CategoryNodes::coupling()->addChild(lock->getAddress());
        locks.emplace_back(lock);
    }
    const int relationships = manager->getRelationshipCount();
    delete hub;
    for (const Watch<PosableStateLock>& lock : locks)
        EXPECT_FALSE(lock) << "a lock outlived its owner";
    // All three locks are gone from the manager, from the coupling category and from the list of
    // the pose at the other end, so no place keeps a dangling entry.
    EXPECT_EQ(manager->getRelationshipCount(), relationships - 3);
    EXPECT_EQ(CategoryNodes::coupling()->find("dyingHubLock0"), nullptr);
    EXPECT_EQ(manager->getRelationships(&a)->getCount(), 0);

    // A relationship allowed one posable survives losing the other.
    auto* owner = new ObjectPoseState(nullptr, "");
    auto* survivor = new PosableStateLock(nullptr, owner, &a, 0x2001500);
    survivor->setKind(1);
    Watch<PosableStateLock> watch(survivor);
    delete owner;
    ASSERT_TRUE(watch);
    // Only the lost side becomes null. The target is not moved up into the owner's place.
    EXPECT_EQ(survivor->getOwner(-1), nullptr);
    EXPECT_EQ(survivor->getTarget(-1), &a);
    // Its remaining pose is still alive, so nobody else will destroy this lock.
    delete survivor;
}

TEST_F(RelationshipManagerTest, ARelationshipThatStaysListedCannotHangUnregistering) {
    auto* pose = new ObjectPoseState(nullptr, "");
    ObjectPoseState other(nullptr, "");
    auto* stubborn = new RecordingRelationship();
    stubborn->stubborn = true;
    // Kind 1 lets it live on with the one posable it has left, so it can be inspected after the
    // delete and is then the test's to destroy.
    stubborn->setKind(1);
    stubborn->addPosable(pose);
    stubborn->addPosable(&other);
    delete pose;  // returns: the manager took it off the list itself
    // Asked exactly once. Asking again until the list was empty would never end, since this
    // relationship does not detach.
    EXPECT_EQ(stubborn->removals, 1);
    EXPECT_EQ(stubborn->posables, (std::vector<PosableStateBase*>{&other}));
    delete stubborn;
}

TEST_F(RelationshipManagerTest, WalksSurviveReactionsThatChangeTheList) {
    ObjectPoseState pose(nullptr, "");
    // Newest first: third, second, first.
    RecordingRelationship first;
    // On the heap because a reaction destroys it in the middle of a walk.
    auto* second = new RecordingRelationship();
    RecordingRelationship third;
    first.addPosable(&pose);
    second->addPosable(&pose);
    third.addPosable(&pose);
    Watch<RecordingRelationship> secondAlive(second);

    // The first-told destroys the next one and adds a new one: the walk
    // skips the destroyed one, does not visit the newcomer, and goes on.
    std::unique_ptr<RecordingRelationship> newcomer;
    bool thirdReacted = false;
    third.reaction = [&](PosableStateBase*, std::uint32_t) {
        // Without this guard the later changes would delete the second relationship again.
        if (thirdReacted)
            return;
        thirdReacted = true;
        delete second;
        newcomer = std::make_unique<RecordingRelationship>();
        newcomer->addPosable(&pose);
    };
    // The third is told, destroys the second and attaches the newcomer at the front, behind the
    // walk's place. The walk then goes on to the first.
    pose.setPositionXYZ(1, 0, 0, CURRENT | X);
    EXPECT_FALSE(secondAlive);
    EXPECT_EQ(third.told.size(), 1u);
    EXPECT_EQ(first.told.size(), 1u);
    EXPECT_TRUE(newcomer->told.empty());

    // A reaction that changes the same pose again: the nested walk tells
    // everyone once more, and the outer walk still finishes exactly.
    bool newcomerReacted = false;
    newcomer->reaction = [&](PosableStateBase* changed, std::uint32_t) {
        // Stops the recursion: the change made below tells the newcomer again before the outer
        // call has returned.
        if (newcomerReacted)
            return;
        newcomerReacted = true;
        changed->setPositionXYZ(2, 0, 0, CURRENT | X);
    };
    pose.setPositionXYZ(3, 0, 0, CURRENT | X);
    // The list is now newcomer, third, first. The nested walk tells all three, then the outer one
    // goes on to the third and the first. The newcomer reaches 2, and the others go from 1 to 3.
    EXPECT_EQ(newcomer->told.size(), 2u);
    EXPECT_EQ(third.told.size(), 3u);
    EXPECT_EQ(first.told.size(), 3u);

    // A relationship that destroys itself in its reaction.
    auto* selfish = new SelfDestroying();
    selfish->addPosable(&pose);
    pose.setPositionXYZ(4, 0, 0, CURRENT | X);
    EXPECT_EQ(first.told.size(), 4u);
    // The newcomer, the third and the first are left; the one that destroyed itself is off the
    // list.
    EXPECT_EQ(manager->getRelationships(&pose)->getCount(), 3);
}

TEST_F(RelationshipManagerTest, APosableDestroyedByAReactionEndsTheWalk) {
    auto* pose = new ObjectPoseState(nullptr, "");
    RecordingRelationship later, earlier;
    // Both are on the stack and lose their only posable when the reaction deletes it. Kind 0 lets
    // them exist with none, so the manager does not destroy them.
    later.setKind(0);
    earlier.setKind(0);
    later.addPosable(pose);
    earlier.addPosable(pose);
    // Attached last, so told first. The pose is gone when this returns, and the walk must not
    // touch it or go on to the other relationship, which still has the dead pose removed from its
    // own list.
    earlier.reaction = [&](PosableStateBase* changed, std::uint32_t) { delete changed; };
    pose->setPositionXYZ(1, 0, 0, CURRENT | X);
    EXPECT_EQ(earlier.told.size(), 1u);
    EXPECT_TRUE(later.told.empty());
    EXPECT_TRUE(later.posables.empty());
}

TEST_F(RelationshipManagerTest, ReplacingHandsTheEntryAndItsRelationshipsOver) {
    ListeningUser user;
    auto* old = new ObjectPoseState(&user, "");
    user.setPosableState(old);
    RecordingRelationship watcher;
    watcher.setKind(0);  // a stack object: the manager must never destroy it
    watcher.addPosable(old);
    // The constructor takes over the old pose's entry, and the watcher hears of it through one
    // replacement call, with no removal and new attachment.
    auto* replacement = new TranslatableState(old, CopyValues::Yes);
    EXPECT_EQ(watcher.replacements.size(), 1u);
    EXPECT_EQ(watcher.posables, (std::vector<PosableStateBase*>{replacement}));
    watcher.told.clear();
    replacement->setPositionXYZ(1, 0, 0, CURRENT | X);
    EXPECT_EQ(watcher.told, (Told{{replacement, CURRENT | X}}));

    // A replacement registered on its own gets the relationships moved over.
    ObjectPoseState stranger(nullptr, "");
    // The stranger already has an entry of its own, unlike the replacement built above. The
    // relationships move into it, and the replacement's entry is given up.
    manager->replacePosable(replacement, &stranger);
    watcher.told.clear();
    stranger.setPositionXYZ(2, 0, 0, CURRENT | X);
    EXPECT_EQ(watcher.told, (Told{{&stranger, CURRENT | X}}));
    EXPECT_EQ(manager->getRelationships(replacement), nullptr);
}

TEST_F(RelationshipManagerTest, QueriesFilterByPosablesUserMaskAndClass) {
    ObjectPoseState a(nullptr, ""), b(nullptr, ""), c(nullptr, "");
    ListeningUser user;
    PosableStateLock ab(&user, &a, &b, 0x2001500);
    PosableStateLock cb(nullptr, &c, &b, 0x1000015);
    RecordingRelationship recorder;
    recorder.addPosable(&b);
    // Attached to b first, so b is its owner and a its target, the reverse of the lock. The search
    // for locks leaves it out by class, while the search for relationships of any class finds
    // both.
    recorder.addPosable(&a);
    recorder.mask = 0x2001500;

    // Takes over the list it is given: it copies the entries in order through the list's own
    // cursor, then deletes it.
    auto found = [](RelationshipList* list) {
        std::vector<PosableStateRelationship*> out;
        for (PosableStateRelationship* r = list->first(); r; r = list->next())
            out.push_back(r);
        delete list;
        return out;
    };
    using Found = std::vector<PosableStateRelationship*>;
    EXPECT_EQ(found(manager->findLocksBetween(&b, &a)), (Found{&ab}));
    EXPECT_EQ(found(manager->findLocksBetween(&a, &b)), (Found{&ab}));
    EXPECT_EQ(found(manager->findBetween(&a, &b)), (Found{&recorder, &ab}));
    EXPECT_EQ(found(manager->findByOwner(&c)), (Found{&cb}));
    EXPECT_EQ(found(manager->findByUser(&user)), (Found{&ab}));
    // The whole mask has to be present, which rules out the lock from c. The result runs the
    // opposite way to b's own list, where the recorder, attached last, comes first.
    EXPECT_EQ(found(manager->findForwardMaskAll(0x2001500, manager->getRelationships(&b))),
              (Found{&ab, &recorder}));
    // One shared bit is enough here. 0x1000015 contains 0x15, while 0x2001500 has none of it, so
    // this search and the next split b's relationships between them.
    EXPECT_EQ(found(manager->findMaskAny(0x15, manager->getRelationships(&b))), (Found{&cb}));
    EXPECT_EQ(found(manager->findMaskNone(0x15, manager->getRelationships(&b))),
              (Found{&ab, &recorder}));
    EXPECT_EQ(found(manager->findNotClass("PosableStateLock", manager->getRelationships(&a))),
              (Found{&recorder}));
    // A lock answers the selector itself for a direction it lacks, so every
    // lock aimed at b counts as a driver.
    EXPECT_EQ(found(manager->findDrivers(&b, 0x1500, "PosableStateLock")), (Found{&cb, &ab}));
    EXPECT_TRUE(found(manager->findLocksBetween(&a, &c)).empty());
}

TEST_F(RelationshipManagerTest, RemovingFromAFullArrayRemovesWherever) {
    const int before = manager->getRelationshipCount();
    std::vector<std::unique_ptr<RecordingRelationship>> made;
    // Fills up to a multiple of 20. The second condition forces at least one round when the count
    // already starts on a multiple; from 7, for example, it makes 13.
    while (manager->getRelationshipCount() % 20 != 0 || manager->getRelationshipCount() == before)
        made.push_back(std::make_unique<RecordingRelationship>());
    const int full = manager->getRelationshipCount();
    // One from the middle and then the oldest of those made, so neither removal relies on taking
    // the last entry.
    made[made.size() / 2].reset();
    made.front().reset();
    EXPECT_EQ(manager->getRelationshipCount(), full - 2);
    // The two slots emptied above are null and are passed over; the rest unregister as they are
    // destroyed.
    made.clear();
    EXPECT_EQ(manager->getRelationshipCount(), before);
    RelationshipList* all = manager->findByClass("RecordingRelationship");
    EXPECT_EQ(all->getCount(), 0);
    delete all;
}

}  // namespace
