/*
 * Feeds made-up window mouse events to a double-click detector and checks which clicks it raises.
 * Events go straight to the detector, which marks the second press and release in the event's own
 * type and raises click events on the internal mediator. A witness on top of that mediator records
 * each raised type and the event it carries, so a test compares the recorded list with the
 * expected one. The tests cover the distance allowed between press and release, what cancels a
 * pending press or click, and which events are ignored.
 */
#include "interactors/DoubleClickInteractor.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/events/Event.h"
#include "engine/events/EventType.h"
#include "engine/events/InputMediator.h"
#include "tests/engine/events/EventTestSupport.h"
#include "utilities/DottedAddress.h"

namespace {

// The bits combine: 0x1000 is down, 0x2000 up, 0x40 and 0x80 the two buttons, 0x200 motion, and
// the final 1 marks an event from a window.
constexpr int PRESS1 = 0x1041;
constexpr int RELEASE1 = 0x2041;
constexpr int PRESS2 = 0x1081;
constexpr int RELEASE2 = 0x2081;
constexpr int MOTION = 0x201;

// A fresh double-click interactor and a witness on top of the `internal`
// mediator, where clicks are raised.
class DoubleClickTest : public ::testing::Test {
protected:
    DoubleClickTest() {
        witness.action = [this](int type, Event* event) {
            // The low four bits are masked off on both sides, so a click is recognised whatever
            // its origin bits say.
            if ((type & ~0xF) == (getClickEventType() & ~0xF) ||
                (type & ~0xF) == (getDoubleClickEventType() & ~0xF)) {
                raised.push_back(type);
                carried.push_back(static_cast<Event*>(event->data.asPointer()));
                // This has to be asked during the dispatch: once the click has been handled, the
                // release no longer counts as carried.
                carriedReadable.push_back(DoubleClickInteractor::isCarriedEvent(carried.back()));
            }
            return 0;
        };
        InputMediator::getInternal()->push(&witness);
    }
    // The mediator outlives the fixture, so the witness must leave it before it is destroyed.
    ~DoubleClickTest() override { InputMediator::getInternal()->remove(&witness); }

    // Offers a window mouse event at x, y; answers the event's type after
    // the interactor saw it.
    int post(int type, int x, int y) {
        Event event(type);
        event.x = x;
        event.y = y;
        EXPECT_EQ(0, detector.HandleInput(type, &event));
        // The event dies when this function returns, so the kept pointer is good only for
        // comparing addresses.
        last = &event;
        lastType = event.type;
        return event.type;
    }
    void click(int button, int x, int y) {
        post(button == 1 ? PRESS1 : PRESS2, x, y);
        post(button == 1 ? RELEASE1 : RELEASE2, x, y);
    }

    DoubleClickInteractor detector;
    RecordingInteractor witness{0};
    std::vector<int> raised;
    std::vector<Event*> carried;
    std::vector<bool> carriedReadable;
    Event* last = nullptr;
    int lastType = 0;
};

TEST_F(DoubleClickTest, TwoClicksInPlaceMakeClickThenDoubleClick) {
    post(PRESS1, 10, 10);
    EXPECT_EQ(RELEASE1, post(RELEASE1, 10, 11));
    ASSERT_EQ(std::vector<int>{getClickEventType()}, raised);
    EXPECT_EQ(last, carried[0]);  // the completing release
    EXPECT_TRUE(carriedReadable[0]);

    // The second press is marked with 0x4000 as soon as it lands in place, giving 0x5041, but the
    // double click itself is raised only at the release.
    EXPECT_EQ(PRESS1 | 0x4000, post(PRESS1, 11, 11));
    EXPECT_EQ(RELEASE1 | 0x4000, post(RELEASE1, 11, 11));
    EXPECT_EQ((std::vector<int>{getClickEventType(), getDoubleClickEventType()}), raised);
    EXPECT_EQ(0, detector.getPendingClick());
    EXPECT_FALSE(DoubleClickInteractor::isCarriedEvent(last));
}

TEST_F(DoubleClickTest, AReleaseOutOfPlaceStillArmsTheDoubleClick) {
    post(PRESS1, 0, 0);
    // Two pixels away is past the tolerance of 1, so no click is raised, yet the release place is
    // remembered and a click there completes a double click.
    post(RELEASE1, 2, 0);
    EXPECT_TRUE(raised.empty());
    click(1, 2, 0);
    EXPECT_EQ(std::vector<int>{getDoubleClickEventType()}, raised);
}

TEST_F(DoubleClickTest, MotionBeyondToleranceCancelsThePress) {
    post(PRESS1, 5, 5);
    post(MOTION, 6, 6);  // within tolerance
    EXPECT_EQ(0x40, detector.getPendingPress());
    // Tolerance is per axis: (6, 6) is one off in each and passes, (7, 5) is two off in x and
    // drops the press. Coming back to (5, 5) does not revive it.
    post(MOTION, 7, 5);
    EXPECT_EQ(0, detector.getPendingPress());
    post(RELEASE1, 5, 5);
    EXPECT_TRUE(raised.empty());
    EXPECT_EQ(0, detector.getPendingClick());
}

TEST_F(DoubleClickTest, WhatCancelsThePendingClick) {
    // Another button's click replaces it.
    click(1, 3, 3);
    // Buttons 1, 2, 1 in one place give three single clicks, because each replaces the pending
    // click of the other button.
    click(2, 3, 3);
    click(1, 3, 3);
    EXPECT_EQ(std::vector<int>(3, getClickEventType()), raised);
    raised.clear();

    // reset and "break".
    detector.reset();
    click(1, 3, 3);
    detector.reset();
    click(1, 3, 3);
    detector.HandleInput(BREAK_EVENT, nullptr);
    click(1, 3, 3);
    EXPECT_EQ(std::vector<int>(3, getClickEventType()), raised);
    raised.clear();

    // A second press away from the first click's release.
    detector.reset();
    click(1, 3, 3);
    // Six pixels from the first release, the press is not marked as a second one but begins a new
    // single click.
    EXPECT_EQ(PRESS1, post(PRESS1, 9, 9));
    EXPECT_EQ(RELEASE1, post(RELEASE1, 9, 9));
    EXPECT_EQ(std::vector<int>(2, getClickEventType()), raised);
}

TEST_F(DoubleClickTest, TimeAndMotionBetweenClicksDoNotMatter) {
    click(1, 4, 4);
    // A hundred idle passes go well past the default time limit of 25, and the double click must
    // still come.
    for (int i = 0; i < 100; ++i)
        detector.HandleInput(0, nullptr);
    post(MOTION, 300, 200);
    click(1, 4, 4);
    EXPECT_EQ((std::vector<int>{getClickEventType(), getDoubleClickEventType()}), raised);
}

TEST_F(DoubleClickTest, OnlyWindowEventsCount) {
    // 0x1040 is a press without the window bit, so it does not start a pending press; nor does a
    // window press with a null event.
    Event raisedPress(0x1040);
    detector.HandleInput(0x1040, &raisedPress);
    detector.HandleInput(PRESS1, nullptr);
    EXPECT_EQ(0, detector.getPendingPress());
    post(PRESS1, 1, 1);
    detector.HandleInput(0, nullptr);
    detector.HandleInput(0, nullptr);
    EXPECT_EQ(2, detector.getIdleTicks());
    // An already marked event is left alone.
    post(RELEASE1 | 0x4000, 1, 1);
    // The marked release did not finish the press, so button 1's bit is still pending.
    EXPECT_EQ(0x40, detector.getPendingPress());
}

TEST(DoubleClickInteractorInstance, IsNamedAndSettable) {
    DoubleClickInteractor* instance = DoubleClickInteractor::get();
    EXPECT_EQ(instance, DoubleClickInteractor::get());
    EXPECT_EQ("doubleClick", instance->getAddress()->getName());
    EXPECT_EQ(1, instance->getTolerance());
    EXPECT_EQ(25, instance->getTimeLimit());
    DoubleClickInteractor other;
    other.setTolerance(4);
    other.setTimeLimit(10);
    Event event(PRESS1);
    event.x = 4;
    event.y = -4;
    // With no press made, distance is measured from (0, 0). The point (4, -4) passes a tolerance
    // of 4 though its straight distance is about 5.7, as each axis is checked alone.
    EXPECT_TRUE(other.isWithinTolerance(&event));
    event.x = 5;
    EXPECT_FALSE(other.isWithinTolerance(&event));
}

}  // namespace
