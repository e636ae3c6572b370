/*
 * Checks how a Watch follows a Mortal object through its death, and how KeepAlive holders put off
 * the deletion that release asks for. A watch turns null as soon as the target is deleted,
 * released or declares itself dead, while the memory may last until the last holder goes. Counted
 * makes the actual destruction visible through a counter that outlives the object.
 */
#include "utilities/Mortal.h"

#include <gtest/gtest.h>

namespace {

struct Thing : Mortal {
    int value = 7;
};

struct SelfAware : Mortal {
    explicit SelfAware(Watch<SelfAware>* seen) : seen(seen) {}
    ~SelfAware() override {
        // Has to come before the read below: the base destructor runs only after this body, too
        // late for a watcher asking now.
        declareDead();
        seenDuringDeath = seen->get();
    }
    Watch<SelfAware>* seen;
    // Starts as a non-null marker that is never dereferenced, so a null found later must have been
    // written by the destructor.
    static inline SelfAware* seenDuringDeath = reinterpret_cast<SelfAware*>(1);
};

TEST(Mortal, WatchAnswersNullOnceTheTargetDied) {
    auto* thing = new Thing;
    Watch<Thing> watch(thing);
    Watch<Thing> copy = watch;
    ASSERT_EQ(watch.get(), thing);
    EXPECT_EQ(copy->value, 7);
    delete thing;
    EXPECT_EQ(watch.get(), nullptr);
    EXPECT_FALSE(copy);
    // The watch still recognises the address it was given, though get no longer hands it out.
    EXPECT_TRUE(copy.watches(thing));
}

TEST(Mortal, DeclaredDeathShowsBeforeTheDestructorEnds) {
    // Made empty first, because the object needs the watch's address before there is an object to
    // watch.
    Watch<SelfAware> watch;
    auto* thing = new SelfAware(&watch);
    watch = Watch<SelfAware>(thing);
    delete thing;
    EXPECT_EQ(SelfAware::seenDuringDeath, nullptr);
}

TEST(Mortal, ACopyHasALifeOfItsOwn) {
    Thing original;
    Watch<Thing> watch(&original);
    {
        // Dies at the end of this block; had the copy shared the original's life record, the watch
        // on the original would turn null too.
        Thing copy(original);
        Watch<Thing> ofCopy(&copy);
        EXPECT_TRUE(ofCopy);
    }
    EXPECT_TRUE(watch);
    Watch<Thing> empty;
    EXPECT_FALSE(empty);
    EXPECT_EQ(empty.get(), nullptr);
}

}  // namespace

namespace {

struct Counted : Mortal {
    explicit Counted(int* deaths) : deaths(deaths) {}
    ~Counted() override { ++*deaths; }
    int* deaths;
};

TEST(Mortal, ReleaseWaitsForTheLastHolder) {
    int deaths = 0;
    auto* thing = new Counted(&deaths);
    Watch<Counted> watch(thing);
    {
        // Two holders are nested so that the end of the inner one shows that deletion waits for
        // the last, not the first.
        Mortal::KeepAlive outer(thing);
        {
            Mortal::KeepAlive inner(thing);
            thing->release();
            // Watchers see the death at once; the memory stays for the holders.
            EXPECT_FALSE(watch);
            EXPECT_TRUE(thing->isDying());
            EXPECT_EQ(deaths, 0);
            // ... and whoever still has to release it reaches it.
            EXPECT_EQ(watch.awaitingRelease(), thing);
        }
        EXPECT_EQ(deaths, 0);
        thing->release();  // a second release changes nothing
    }
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(watch.awaitingRelease(), nullptr);

    // Without a holder, release deletes at once.
    auto* loose = new Counted(&deaths);
    loose->release();
    EXPECT_EQ(deaths, 2);
}

TEST(Mortal, AHolderNeverTouchesAThingDeletedOutright) {
    int deaths = 0;
    auto* thing = new Counted(&deaths);
    {
        Mortal::KeepAlive holder(thing);
        // The holder is still in scope here, so its destructor runs after the object is gone and
        // must not release or count it again.
        delete thing;
        EXPECT_EQ(deaths, 1);
    }
    EXPECT_EQ(deaths, 1);
    // A null target is accepted, both on construction and when the holder goes.
    Mortal::KeepAlive none(nullptr);
}

}  // namespace
