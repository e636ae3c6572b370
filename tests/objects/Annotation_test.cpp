// Captions and labels choosing their record, the 3-D cursor's readout and
// lock, the rubber band's snapping through a real wrapper, and the ruler
// post's label, span and ticks.

#include <gtest/gtest.h>

#include <string>

#include "engine/pose/TranslatableWrapper.h"
#include <array>
#include "engine/pose/PoseRecord.h"
#include "engine/pose/TranslatableState.h"
#include "objects/Caption.h"
#include "objects/CursorObject.h"
#include "objects/Label.h"
#include "objects/RubberBandObject.h"
#include "objects/RulerPost.h"
#include "tests/objects/ObjectsTestSupport.h"

using namespace objects_test;

namespace {

// Covers the on-screen annotations from two sides: captions and labels read from keyword text,
// cursor, band and post built directly. loadAnnotation writes the text to the scratch folder,
// names that file to a new Kind and runs Load() with stderr captured, so loader messages stay out
// of the test log. A failed load is reported but the object is still returned, and the caller must
// release() it. The selection tests then compare record addresses, with null standing for nothing
// shown.
template <class Kind>
Kind* loadAnnotation(ScratchFolder& folder, const char* name, const std::string& text) {
    folder.write(name, text);
    auto* made = new Kind;
    made->setFileName(folder.path / name);
    testing::internal::CaptureStderr();
    const int code = made->Load();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, 0) << name;
    return made;
}

TEST(CaptionSelection, TimeWindowsAndGaps) {
    ScratchFolder folder;
    Caption* none = loadAnnotation<Caption>(folder, "plain.cap",
                                            "BEGIN CAPTION 1.0\nTEXT \"Hi\"\nLOCAL_ORIGIN 0 0 0\n");
    Caption* two = loadAnnotation<Caption>(
        folder, "two.cap",
        "BEGIN CAPTION 1.0\nN_RECORDS 2\nLOCAL_ORIGIN 0 0 0\nNEW 100 200 \"A\"\nNEW 300\nNEW 400\n");
    EXPECT_EQ(two->getRecordCount(), 2u);  // the third record is past the count
    // The bare caption shows its default record at 0 but nothing at -1. The timed one shows
    // nothing before 100, record 0 inside 100 to 200, its default record in the gap up to 300, and
    // nothing at 320, although NEW 300 names no end time.
    const struct {
        double t;
        const void* plain;
        const void* recorded;
    } cases[] = {
        {0, &none->getDefaultRecord(), nullptr},
        {-1, nullptr, nullptr},
        {150, nullptr, &two->getRecord(0)},
        {250, nullptr, &two->getDefaultRecord()},
        {305, nullptr, &two->getRecord(1)},
        {320, nullptr, nullptr},
    };
    // Both captions are reused for each time, so a selection has to replace the one before it,
    // including going back to null.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.t);
        none->selectRecordAt(c.t);
        two->selectRecordAt(c.t);
        EXPECT_EQ(none->getCurrentRecord(), c.plain);
        EXPECT_EQ(two->getCurrentRecord(), c.recorded);
    }
    none->release();
    two->release();
}

TEST(LabelSelection, ScaleThresholdsAndMaximum) {
    ScratchFolder folder;
    Label* label = loadAnnotation<Label>(
        folder, "scaled.label",
        "BEGIN LABEL 1.0\nN_RECORDS 2\nSCALE 0 8\nTEXT \"x\"\nLOCAL_ORIGIN 0 0 0\nNEW_SCALE 2\nNEW_SCALE 5\n");
    // Each NEW_SCALE is a lower threshold: 1 lies below both and gets the default record, 3 has
    // passed 2, and 7 has passed 5. The 8 in SCALE 0 8 is the upper limit, so 9 shows nothing
    // rather than the last record.
    const struct {
        double scale;
        const void* shown;
    } cases[] = {{1, &label->getDefaultRecord()},
                 {3, &label->getRecord(0)},
                 {7, &label->getRecord(1)},
                 {9, nullptr}};
    for (const auto& c : cases) {
        label->selectRecordAt(c.scale);
        EXPECT_EQ(label->getCurrentRecord(), c.shown) << c.scale;
    }
    label->release();
}

TEST(CursorObject, ReadoutLockAndPicks) {
    // Distances below 100 carry two decimals, those from 100 none.
    EXPECT_EQ(CursorObject::distanceText(99.994), "Cursor Dist.: 99.99 m");
    EXPECT_EQ(CursorObject::distanceText(100.0), "Cursor Dist.: 100 m");

    auto* cursor = new CursorObject;
    EXPECT_FALSE(cursor->isVisible());
    // Hidden: nothing is placed, even with a pointer event pending.
    Event motion(0);
    cursor->lockToObject(&motion);
    EXPECT_FALSE(cursor->isPlaced());
    cursor->Draw(0.5f, nullptr);
    EXPECT_FALSE(cursor->isPlaced());

    TranslatableState a(nullptr, "a");
    TranslatableState b(nullptr, "b");
    cursor->setLockTarget(&a);
    EXPECT_EQ(cursor->getLockTarget(), &a);
    cursor->setLockTarget(&a);  // the same again: nothing changes
    EXPECT_EQ(cursor->getLockTarget(), &a);
    cursor->setLockTarget(&b);
    EXPECT_EQ(cursor->getLockTarget(), &b);
    cursor->setLockTarget(nullptr);
    EXPECT_EQ(cursor->getLockTarget(), nullptr);

    EXPECT_FALSE(cursor->picked(2, nullptr, nullptr, 0));
    // Its own pose moved: placed again at the next drawing.
    cursor->lockToObject(nullptr);
    EXPECT_TRUE(cursor->isPlaced());
    cursor->setPositionXYZ(1, 2, 3);
    EXPECT_FALSE(cursor->isPlaced());
    cursor->release();
}

TEST(RubberBandObject, WrappersSnapClampAndKeepHeight) {
    constexpr std::uint32_t position = PoseMask::CURRENT | PoseMask::POSITION;
    auto* band = new RubberBandObject;
    band->setLimits(0, 100, 0, 50, 10);
    band->setEndPosition(1, 5, 5, 7);
    {
        TranslatableWrapper wrapper(nullptr, "");
        wrapper.attachTo(band);
        // The wrapper's index picks the end it moves, here end 1. In y, 57 would round to 60 on
        // the grid of 10, but the limit of 50 holds it. The height 9 is neither snapped nor
        // limited.
        wrapper.setIndexInteger(1, 0);
        // Dragged to (23, 57): the end and the wrapper snap to (20, 50).
        wrapper.setPositionXYZ(23, 57, 9, position);
        const double* end = band->getEndPosition(1);
        EXPECT_EQ((std::array<double, 3>{end[0], end[1], end[2]}), (std::array<double, 3>{20, 50, 9}));
        const double* moved = wrapper.getPosition(position);
        EXPECT_EQ((std::array<double, 2>{moved[0], moved[1]}), (std::array<double, 2>{20, 50}));

        band->setHeightFree(false);
        // With the height fixed, the 30 is ignored and the earlier 9 is written back to the
        // wrapper too.
        wrapper.setPositionXYZ(40, 20, 30, position);
        EXPECT_EQ(band->getEndPosition(1)[2], 9);
        EXPECT_EQ(wrapper.getPosition(position)[2], 9);
    }
    TranslatableWrapper other(nullptr, "");
    other.setIndexDimensions(1);
    other.setIndexInteger(2, 0);
    std::uint32_t mask = position;
    // Index 2 names no end of the band, so storeWrapper clears the mask to say that it took
    // nothing.
    band->storeWrapper(&other, mask);
    EXPECT_EQ(mask, 0u);
    band->release();
}

TEST(RulerPost, LabelSpanAndTicks) {
    RulerPost* post = new RulerPost(nullptr, 1.5, -2, 3);
    EXPECT_EQ(post->getLabel(), " (    1.50,    -2.00,     3.00)");
    EXPECT_EQ(post->getName(), "ruler  (    1.50,    -2.00,     3.00)");
    post->release();

    // Both results fit base plus 1000, held at 0 or above: -500 gives 500, while -1500 would give
    // -500 and becomes 0.
    EXPECT_EQ(RulerPost::topFor(-1500), 0);
    EXPECT_EQ(RulerPost::topFor(-500), 500);
    EXPECT_EQ(RulerPost::tickHalfLength(150), 10);
    EXPECT_EQ(RulerPost::tickHalfLength(40), 5);
    EXPECT_EQ(RulerPost::tickHalfLength(35), 1);
    EXPECT_EQ(RulerPost::tickHalfLength(33), 0.5);

    // 100 pixels high around height 50: at 2 units a pixel only tens.
    const auto tens = RulerPost::visibleTicks(0, 50, 100, 2);
    // Without this check the loop below would pass on an empty list.
    ASSERT_FALSE(tens.empty());
    for (const auto& tick : tens)
        EXPECT_EQ(tick.z % 10, 0);
    // At 20 units a pixel even the tens would be half a pixel apart, so no tick is left. At 0.5
    // the view spans only 50 units instead of 200, yet holds more ticks because finer ones appear.
    EXPECT_TRUE(RulerPost::visibleTicks(0, 50, 100, 20).empty());
    const auto units = RulerPost::visibleTicks(0, 50, 100, 0.5);
    EXPECT_GT(units.size(), tens.size());
}

}  // namespace
