// The rubber band lent to a tile of the test's own and worked with the
// keys c, h and r through the `internal` mediator, as the windows post
// them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/events/Event.h"
#include "engine/events/InputMediator.h"
#include "engine/scene/Object.h"
#include "engine/scene/ObjectTypeRegistry.h"
#include "interactors/RubberBandTile.h"
#include "interactors/RubberbandInteractor.h"

namespace {

// The box a terrain tile borrows (the test's stand-in for the real one).
class BandBox : public Object {
public:
    void Draw(float, Window3D*) override {}
};

Object* makeBandBox() { return new BandBox(); }

void registerBandBox() {
    if (!ObjectTypeRegistry::findType("RubberBandObject"))
        ObjectTypeRegistry::registerType("RubberBandObject", "rubberband", &makeBandBox,
                                         ObjectTypeRegistry::standardMenu);
}

// A tile that records what the band asks of it.
class RecordingTile : public Object, public RubberBandTile {
public:
    void Draw(float, Window3D*) override {}
    void setRubberBand(Object* band) override {
        held = band;
        calls.push_back(band ? "lend" : "takeBack");
    }
    void copySelection() override { calls.push_back("copy"); }
    void hideSelection() override { calls.push_back("hide"); }
    void restoreSelection() override { calls.push_back("restore"); }

    Object* held = nullptr;
    std::vector<std::string> calls;
};

// A tile that cannot tell anyone it died.
class UnwatchedTile : public RubberBandTile {
public:
    void setRubberBand(Object*) override {}
    void copySelection() override {}
    void hideSelection() override {}
    void restoreSelection() override {}
};

class RubberbandTest : public ::testing::Test {
protected:
    void SetUp() override { registerBandBox(); }
    void TearDown() override { internal->remove(&band, -1); }

    // A key-down as a window posts it, offered to the `internal` mediator.
    int key(int code, int state = 0, int type = EventCode::FromWindow | EventCode::KeyDown) {
        Event event(type);
        event.data = EventValue(code);
        event.modifier = EventValue(state);
        return internal->HandleInput(type, &event);
    }

    InputMediator* internal = InputMediator::getInternal();
    RubberbandInteractor band;
};

TEST_F(RubberbandTest, AttachingLendsTheBandAndStacksTheInteractorOnce) {
    RecordingTile first;
    RecordingTile second;
    EXPECT_EQ(0, internal->countEntries(&band));
    ASSERT_TRUE(band.setTarget(&first));
    ASSERT_NE(nullptr, band.getBand());
    EXPECT_EQ(band.getBand(), first.held);
    EXPECT_EQ(1, internal->countEntries(&band));
    EXPECT_EQ(&band, internal->stackOrder().front());
    // Another tile takes the band over without a second entry.
    ASSERT_TRUE(band.setTarget(&second));
    EXPECT_EQ((std::vector<std::string>{"lend", "takeBack"}), first.calls);
    EXPECT_EQ(band.getBand(), second.held);
    EXPECT_EQ(1, internal->countEntries(&band));
    // A tile that cannot be watched is refused and changes nothing.
    UnwatchedTile unwatched;
    EXPECT_FALSE(band.setTarget(&unwatched));
    EXPECT_EQ(&second, band.getTarget());
}

TEST_F(RubberbandTest, KeysActOnTheSelectedBlock) {
    struct Case {
        int code;
        int state;
        const char* call;  // null: none
        bool keepsBand;
    };
    const Case cases[] = {
        {'c', 0, "copy", false},
        {'h', 0, "hide", false},
        {'r', 0, "restore", false},
        {0x08, 4, "hide", true},     // Control-h: acts and keeps the band
        {0x03, 4, "copy", true},
        {0x12, 4, "restore", true},
        {'h', 1, nullptr, true},     // Shift-h is 0xC8: passed on
        {'x', 0, nullptr, true},
    };
    for (const Case& c : cases) {
        RecordingTile tile;
        ASSERT_TRUE(band.setTarget(&tile));
        tile.calls.clear();
        const int answer = key(c.code, c.state);
        std::vector<std::string> expected;
        if (c.call)
            expected.push_back(c.call);
        if (!c.keepsBand)
            expected.push_back("takeBack");
        const std::string label = std::to_string(c.code) + "/" + std::to_string(c.state);
        EXPECT_EQ(expected, tile.calls) << label;
        // A plain key is taken (and the band leaves the mediator); the
        // others go on to the interactors below.
        if (!c.keepsBand)
            EXPECT_NE(0, answer) << label;
        EXPECT_EQ(c.keepsBand ? 1 : 0, internal->countEntries(&band)) << label;
        EXPECT_EQ(c.keepsBand, band.getBand()->isVisible()) << label;
        band.setTarget(nullptr);
        band.getBand()->show(-1);
    }
}

TEST_F(RubberbandTest, OtherEventsArePassedOn) {
    RecordingTile tile;
    ASSERT_TRUE(band.setTarget(&tile));
    tile.calls.clear();
    EXPECT_EQ(0, band.HandleInput(EventCode::FromWindow | EventCode::KeyUp, nullptr));
    Event up(EventCode::FromWindow | EventCode::KeyUp);
    up.data = EventValue('h');
    EXPECT_EQ(0, band.HandleInput(up.type, &up));
    Event user(EventCode::User | 0x10);
    user.data = EventValue('h');
    EXPECT_EQ(0, band.HandleInput(user.type, &user));
    EXPECT_TRUE(tile.calls.empty());
    // Without a tile a key does nothing.
    band.setTarget(nullptr);
    Event plain(EventCode::FromWindow | EventCode::KeyDown);
    plain.data = EventValue('h');
    EXPECT_EQ(0, band.HandleInput(plain.type, &plain));
}

TEST_F(RubberbandTest, ADeadTileIsNeverCalled) {
    auto* tile = new RecordingTile();
    ASSERT_TRUE(band.setTarget(tile));
    tile->release();
    EXPECT_EQ(nullptr, band.getTarget());
    // The band goes out of sight, and the key is passed on.
    Event plain(EventCode::FromWindow | EventCode::KeyDown);
    plain.data = EventValue('h');
    EXPECT_EQ(0, band.HandleInput(plain.type, &plain));
    EXPECT_FALSE(band.getBand()->isVisible());
    // A new tile takes the band without a second entry on the mediator.
    RecordingTile next;
    ASSERT_TRUE(band.setTarget(&next));
    EXPECT_EQ(1, internal->countEntries(&band));
    // Taken off the mediator by anyone, the band leaves the tile.
    internal->remove(&band, -1);
    EXPECT_EQ((std::vector<std::string>{"lend", "takeBack"}), next.calls);
    EXPECT_EQ(nullptr, band.getTarget());
}

}  // namespace
