// Keyframe interpolation through a small keyframe holder: where a wrapper
// is placed, what it stores back, how inserting and deleting keep the
// wrappers' indices in step, the acquired attribute, the inverse search,
// and the bounds event for a wrapper off its keyframes.

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <memory>

#include "engine/events/EventType.h"
#include "engine/events/InputMediator.h"
#include "engine/pose/PosableWrapperList.h"
#include "engine/pose/TranslatableWrapper.h"
#include "tests/engine/events/EventTestSupport.h"
#include "tests/engine/pose/KeyframeHolder.h"
#include "utilities/SmartValue.h"

using namespace PoseMask;

namespace {

class InterpolationTest : public ::testing::Test {
protected:
    void SetUp() override {
        bounds.action = [this](int type, Event* event) {
            if ((type & ~7) == (getInterpolationBoundsEventType() & ~7)) {
                modifiers.push_back(event->modifier.asInt());
                carried.push_back(event->data.asAddressable());
                if (onBounds)
                    onBounds();
            }
            return 0;
        };
        InputMediator::getUser()->push(&bounds);
        holder.setItem(0, {0, 4, 8}, {10, 20, 40});
        holder.placeOwner(10, 0, 0);
    }
    void TearDown() override { InputMediator::getUser()->remove(&bounds); }

    // A wrapper with the three dimensions, on the holder.
    std::unique_ptr<TranslatableWrapper> wrapperAt(float t, int item = 0, bool cubic = false) {
        auto wrapper = std::make_unique<TranslatableWrapper>(nullptr, "");
        wrapper->setIndexDimensions(3);
        wrapper->setIndexFloat(t, 0);
        wrapper->setIndexInteger(item, 2);
        if (cubic)
            wrapper->setIndexString("cubic_spline", 1);
        wrapper->attachTo(&holder);
        return wrapper;
    }
    static double x(PosableStateBase& pose) { return pose.getPosition(CURRENT | POSITION)[0]; }

    KeyframeHolder holder;
    RecordingInteractor bounds;
    std::vector<int> modifiers;
    std::vector<Addressable*> carried;
    std::function<void()> onBounds;
};

TEST_F(InterpolationTest, PlacesTheWrapperBetweenKeyframesFromTheOwner) {
    auto wrapper = wrapperAt(1.25f);
    EXPECT_DOUBLE_EQ(x(*wrapper), 15);
    wrapper->setIndexInteger(2, 0);
    EXPECT_DOUBLE_EQ(x(*wrapper), 18);
    wrapper->setIndexFloat(0.5f, 0);
    EXPECT_DOUBLE_EQ(x(*wrapper), 12);
    EXPECT_TRUE(modifiers.empty());

    // The owner moves: a refresh follows it.
    holder.placeOwner(100, 0, 0);
    wrapper->refreshAll();
    EXPECT_DOUBLE_EQ(x(*wrapper), 102);

    // "end" becomes the last keyframe's Integer index.
    wrapper->setIndexString("end", 0);
    EXPECT_EQ(wrapper->getIndexType(0), SmartMemory::TYPE_INTEGER);
    EXPECT_EQ(wrapper->getIndexInteger(0), 2);
    EXPECT_DOUBLE_EQ(x(*wrapper), 108);
}

TEST_F(InterpolationTest, CubicSplinesRunThroughTheKeyframes) {
    holder.setItem(0, {0, 4, 6, 14});
    auto wrapper = wrapperAt(1.0f, 0, true);
    EXPECT_NEAR(x(*wrapper), 14, 1e-9);
    wrapper->setIndexFloat(1.5f, 0);
    const double between = x(*wrapper);
    EXPECT_GT(between, 14);
    EXPECT_LT(between, 16);
    EXPECT_NE(between, 15);  // not the straight line
    // Storing a keyframe tells the spline.
    wrapper->setIndexInteger(2, 0);
    wrapper->setPositionXYZ(26, 0, 0, CURRENT | X);
    EXPECT_DOUBLE_EQ(holder.keyframeX(0, 2), 16);
    wrapper->setIndexFloat(2.0f, 0);
    EXPECT_NEAR(x(*wrapper), 26, 1e-9);
}

TEST_F(InterpolationTest, OffTheKeyframesNothingMovesAndTheBoundsEventSaysWhere) {
    holder.setItem(1, {0, 1});
    struct Case {
        float t;
        int item;
        int modifier;
    } cases[] = {
        {-0.5f, 0, 0},
        {2.5f, 0, 0},   // beyond the end of an earlier item
        {1.5f, 1, 2},   // beyond the end of the last item
        {std::numeric_limits<float>::quiet_NaN(), 1, 0},
        {1e30f, 1, 2},  // beyond any keyframe index an int could hold
        {-std::numeric_limits<float>::infinity(), 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.t << " in item " << c.item);
        auto wrapper = wrapperAt(1.0f, c.item);
        const double before = x(*wrapper);
        modifiers.clear();
        carried.clear();
        wrapper->setIndexFloat(c.t, 0);
        EXPECT_DOUBLE_EQ(x(*wrapper), before);
        ASSERT_EQ(modifiers, std::vector<int>{c.modifier});
        EXPECT_EQ(carried[0], wrapper.get());
        // Such a wrapper is in no list, and names no entry to write.
        EXPECT_EQ(wrapper->getListNode(), nullptr);
        std::uint32_t mask = CURRENT | X;
        holder.storeWrapper(wrapper.get(), mask);
        EXPECT_EQ(mask, 0u);
    }
    // An item number outside the items: beyond the last is past the end.
    auto wrapper = wrapperAt(0.0f);
    modifiers.clear();
    wrapper->setIndexInteger(7, 2);
    wrapper->setIndexInteger(-3, 2);
    EXPECT_EQ(modifiers, (std::vector<int>{2, 0}));
}

TEST_F(InterpolationTest, AScriptMayDeleteTheWrapperOnTheBoundsEvent) {
    auto wrapper = wrapperAt(1.0f);
    TranslatableWrapper* raw = wrapper.get();
    onBounds = [&] { wrapper.reset(); };
    raw->setIndexFloat(-1.0f, 0);
    EXPECT_EQ(wrapper, nullptr);
    EXPECT_EQ(modifiers.size(), 1u);
    // The holder forgot it.
    auto other = wrapperAt(1.0f);
    EXPECT_EQ(other->getListNode()->size(), 1);
}

TEST_F(InterpolationTest, StoresOnlyAtAKeyframeAndRelativeToTheOwner) {
    auto wrapper = wrapperAt(1.5f);
    std::uint32_t mask = CURRENT | X;
    holder.storeWrapper(wrapper.get(), mask);
    EXPECT_EQ(mask, 0u);
    // A wrapper between keyframes cannot be moved at all.
    wrapper->setPositionXYZ(99, 0, 0, CURRENT | X);
    EXPECT_DOUBLE_EQ(x(*wrapper), 16);
    EXPECT_DOUBLE_EQ(holder.keyframeX(0, 1), 4);

    wrapper->setIndexInteger(1, 0);
    wrapper->setPositionXYZ(25, 3, 0, CURRENT | X | Y);
    EXPECT_DOUBLE_EQ(holder.keyframeX(0, 1), 15);
    EXPECT_DOUBLE_EQ(holder.items[0].points[4], 3);
    EXPECT_DOUBLE_EQ(x(*wrapper), 25);
}

TEST_F(InterpolationTest, KeyframesInsertedAndDeletedKeepTheOtherWrappersOnTheirKeyframes) {
    holder.setItem(0, {0, 4, 8, 12});
    auto inserter = wrapperAt(2.0f);
    auto atTwo = wrapperAt(2.0f);
    auto atThree = wrapperAt(3.0f);
    auto between = wrapperAt(1.5f);
    auto atOne = wrapperAt(1.0f);

    EXPECT_EQ(inserter->insertEntry(true, 0), 0);
    EXPECT_EQ(holder.getKeyframeCount(0), 5);
    EXPECT_EQ(inserter->getIndexInteger(0), 2);  // now on the new keyframe
    EXPECT_EQ(atTwo->getIndexInteger(0), 3);
    EXPECT_EQ(atThree->getIndexInteger(0), 4);
    EXPECT_EQ(atOne->getIndexInteger(0), 1);
    EXPECT_FLOAT_EQ(between->getIndexFloat(0), 1.5f);
    EXPECT_DOUBLE_EQ(x(*atTwo), 18);
    EXPECT_DOUBLE_EQ(x(*atThree), 22);

    // After keyframe 3 (the old 2): the one at 3 stays, the one at 4 moves.
    atTwo->insertEntry(false, 0);
    EXPECT_EQ(atTwo->getIndexInteger(0), 3);
    EXPECT_EQ(atThree->getIndexInteger(0), 5);
    EXPECT_DOUBLE_EQ(x(*atThree), 22);

    // Deleting keyframe 3 moves those above it down again.
    EXPECT_EQ(atTwo->removeEntry(0), 0);
    EXPECT_EQ(holder.getKeyframeCount(0), 5);
    EXPECT_EQ(atThree->getIndexInteger(0), 4);
    EXPECT_EQ(atTwo->getIndexInteger(0), 3);
    EXPECT_DOUBLE_EQ(x(*atThree), 22);

    // Places beyond the data, other dimensions and refusals change nothing.
    const int inserts = holder.inserts;
    EXPECT_EQ(between->insertEntry(true, 1), 1);
    holder.refuse = true;
    EXPECT_EQ(atOne->insertEntry(true, 0), 1);
    EXPECT_EQ(atOne->removeEntry(0), 1);
    holder.refuse = false;
    EXPECT_EQ(holder.getKeyframeCount(0), 5);
    EXPECT_EQ(holder.inserts, inserts + 1);
    TranslatableWrapper loose(nullptr, "");
    EXPECT_EQ(loose.insertEntry(true, 0), 1);

    // Places at the end of the int range are refused, not wrapped around.
    for (int d : {0, 2}) {
        auto last = wrapperAt(0.0f);
        last->setIndexInteger(INT_MAX, d);
        EXPECT_EQ(last->insertEntry(false, d), 1);
        EXPECT_EQ(last->removeEntry(d), 1);
    }
    EXPECT_EQ(holder.getKeyframeCount(0), 5);
    EXPECT_EQ(holder.getItemCount(), 1);
}

TEST_F(InterpolationTest, ItemsInsertedAndDeletedRenumberTheWrappersOfTheItemsAfter) {
    holder.setItem(1, {100, 104});
    holder.setItem(2, {200, 204});
    auto first = wrapperAt(0.0f, 0);
    auto second = wrapperAt(1.0f, 1);
    auto third = wrapperAt(1.0f, 2);

    EXPECT_EQ(first->insertEntry(false, 2), 0);  // a new item 1
    EXPECT_EQ(holder.getItemCount(), 4);
    EXPECT_EQ(first->getIndexInteger(2), 0);
    EXPECT_EQ(second->getIndexInteger(2), 2);
    EXPECT_EQ(third->getIndexInteger(2), 3);
    EXPECT_DOUBLE_EQ(x(*second), 114);
    EXPECT_EQ(second->getListNode(), holder.findWrapperList(second.get(), true, false));

    // An insertion place beyond the items there are is refused: an index
    // word must not size the item arrays.
    auto far = std::make_unique<TranslatableWrapper>(nullptr, "");
    far->setIndexDimensions(3);
    far->attachTo(&holder);
    far->setIndexInteger(1000000, 2);
    EXPECT_EQ(far->insertEntry(true, 2), 1);
    EXPECT_EQ(holder.getItemCount(), 4);

    // Deleting item 2 detaches its wrappers and renumbers the last one.
    EXPECT_EQ(second->removeEntry(2), 0);
    EXPECT_EQ(holder.getItemCount(), 3);
    EXPECT_EQ(second->getSupport(), nullptr);
    EXPECT_EQ(second->getListNode(), nullptr);
    EXPECT_EQ(third->getIndexInteger(2), 2);
    EXPECT_DOUBLE_EQ(x(*third), 214);
    EXPECT_EQ(third->getSupport(), &holder);
}

TEST_F(InterpolationTest, AttributesInterpolateAndTheAcquiredOneIsCounted) {
    auto wrapper = wrapperAt(1.5f);
    SmartValue value;
    EXPECT_EQ(holder.getAttributeValue(wrapper.get(), value, 0), 0);
    EXPECT_FLOAT_EQ(value.getFloat(), 30);
    EXPECT_EQ(holder.getAttributeValue(wrapper.get(), value, 5), 1);
    wrapper->setIndexFloat(-1, 0);
    EXPECT_EQ(holder.getAttributeValue(wrapper.get(), value, 0), 1);

    EXPECT_TRUE(holder.acquireAttribute(1));
    EXPECT_TRUE(holder.acquireAttribute(1));
    EXPECT_EQ(holder.getAcquisitionCount(), 2);
    EXPECT_FALSE(holder.acquireAttribute(0));
    holder.releaseAttribute(1);
    EXPECT_FALSE(holder.acquireAttribute(0));
    holder.releaseAttribute(1);
    holder.releaseAttribute(1);  // never below 0
    EXPECT_EQ(holder.getAcquisitionCount(), 0);
    EXPECT_EQ(holder.getAcquiredAttribute(), 1);  // stays after the last release
    EXPECT_TRUE(holder.acquireAttribute(0));
    EXPECT_FALSE(holder.acquireAttribute(2));
    EXPECT_FALSE(holder.acquireAttribute(-1));
}

TEST_F(InterpolationTest, SeeksTheAcquiredAttributeLinearlyAndWithTheInverseSpline) {
    ASSERT_TRUE(holder.acquireAttribute(0));
    auto wrapper = wrapperAt(0.0f);
    EXPECT_TRUE(holder.seekAttributeValue(wrapper.get(), 15));
    EXPECT_FLOAT_EQ(wrapper->getIndexFloat(0), 0.5f);
    EXPECT_DOUBLE_EQ(x(*wrapper), 12);
    EXPECT_TRUE(holder.seekAttributeValue(wrapper.get(), 30));
    EXPECT_FLOAT_EQ(wrapper->getIndexFloat(0), 1.5f);
    // Before the first value the position is clamped to 0.
    EXPECT_TRUE(holder.seekAttributeValue(wrapper.get(), 0));
    EXPECT_FLOAT_EQ(wrapper->getIndexFloat(0), 0.0f);
    EXPECT_FALSE(holder.seekAttributeValue(wrapper.get(), std::nanf("")));

    // Equal neighbours give the lower keyframe, whatever the bracket says.
    holder.setItem(0, {0, 4, 8}, {10, 10, 10});
    wrapper->setSearchBracket(5, 9);
    EXPECT_TRUE(holder.seekAttributeValue(wrapper.get(), 10));
    EXPECT_FLOAT_EQ(wrapper->getIndexFloat(0), 1.0f);
    EXPECT_TRUE(std::isfinite(x(*wrapper)));

    holder.setItem(0, {0, 4, 8}, {10, 20, 40});
    auto cubic = wrapperAt(0.0f, 0, true);
    EXPECT_TRUE(holder.seekAttributeValue(cubic.get(), 20));
    EXPECT_NEAR(cubic->getIndexFloat(0), 1.0f, 1e-5);
    int lower, upper;
    cubic->getSearchBracket(lower, upper);
    EXPECT_EQ(lower, 1);
    EXPECT_EQ(upper, 2);
    // A value off the values: the bounds event, the wrapper unchanged.
    EXPECT_TRUE(holder.seekAttributeValue(cubic.get(), 50));
    EXPECT_EQ(modifiers, std::vector<int>{2});
    EXPECT_NEAR(cubic->getIndexFloat(0), 1.0f, 1e-5);

    // A wrapper whose selected attribute is not the acquired one does not
    // seek (it chose attribute 1 before it was attached).
    auto driven = std::make_unique<TranslatableWrapper>(nullptr, "");
    driven->setIndexDimensions(3);
    driven->selectAttribute(3 + 1);
    driven->attachTo(&holder);
    EXPECT_EQ(driven->getSelectedAttribute(), 1);
    EXPECT_FALSE(driven->seekAttributeValue(30));
    EXPECT_TRUE(cubic->seekAttributeValue(30));
}

// A logger writes NaN where a record has no time: the search passes those
// keyframes over, linearly and for a cubic wrapper alike, and the times
// before the first keyframe with one, or past the last, stand at it or run
// off the end as past the last keyframe.
TEST_F(InterpolationTest, SeeksPassOverKeyframesWithoutAValue) {
    const float gap = std::nanf("");
    ASSERT_TRUE(holder.acquireAttribute(0));
    struct Case {
        std::vector<float> times;
        float value;
        float expected;  // the keyframe position, or NaN: off the keyframes
    };
    const Case cases[] = {
        {{gap, 10, 20, 30}, 10, 1},  {{gap, 10, 20, 30}, 25, 2.5f}, {{gap, 10, 20, 30}, 5, 1},
        {{10, 20, 30, gap}, 10, 0},  {{10, 20, 30, gap}, 30, 2},    {{10, 20, 30, gap}, 35, gap},
        {{10, gap, 30}, 10, 0},      {{10, gap, 30}, 20, 1},        {{10, gap, 30}, 30, 2},
        {{10, gap, gap, 40}, 25, 1.5f}, {{gap, gap, gap}, 10, gap},
    };
    for (bool cubic : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << (cubic ? "cubic " : "linear ") << c.value);
            std::vector<double> xs;
            for (size_t k = 0; k < c.times.size(); ++k)
                xs.push_back(100.0 * static_cast<double>(k));
            holder.setItem(0, xs, c.times);
            auto wrapper = wrapperAt(0.0f, 0, cubic);
            const bool sought = holder.seekAttributeValue(wrapper.get(), c.value);
            if (std::isnan(c.expected)) {
                EXPECT_TRUE(!sought || wrapper->getIndexFloat(0) > static_cast<float>(xs.size() - 1));
                continue;
            }
            EXPECT_TRUE(sought);
            EXPECT_NEAR(wrapper->getIndexFloat(0), c.expected, 1e-4);
            if (!cubic) {
                EXPECT_NEAR(x(*wrapper), 10 + 100 * c.expected, 1e-2);
            }
        }
    }
}

// A reloaded data set's successor takes the wrappers on its data, each on
// the same entry and driven by the attribute of the same name.
TEST_F(InterpolationTest, WrappersGoOverToTheSuccessorDrivenByTheSameAttribute) {
    KeyframeHolder successor;
    successor.setItem(0, {0, 40, 80}, {10, 20, 40});
    auto wrapper = wrapperAt(1.0f);
    wrapper->selectAttribute(3 + 0);
    ASSERT_EQ(holder.getAcquisitionCount(), 1);
    holder.handWrappersTo(&successor);
    EXPECT_EQ(wrapper->getSupport(), &successor);
    EXPECT_EQ(wrapper->getSelectedAttribute(), 0);
    EXPECT_EQ(holder.getAcquisitionCount(), 0);
    EXPECT_EQ(successor.getAcquisitionCount(), 1);
    EXPECT_DOUBLE_EQ(x(*wrapper), 40);
    EXPECT_TRUE(wrapper->seekAttributeValue(30));
    EXPECT_DOUBLE_EQ(x(*wrapper), 60);
}

TEST_F(InterpolationTest, AttachingDetachingAndTheListsOfAnEntry) {
    auto a = wrapperAt(0.0f);
    PosableWrapperList* list = a->getListNode();
    ASSERT_NE(list, nullptr);
    EXPECT_FALSE(holder.attachWrapper(a.get()));  // already there
    EXPECT_EQ(list->size(), 1);

    auto outside = std::make_unique<TranslatableWrapper>(nullptr, "");
    outside->setIndexDimensions(3);
    outside->setIndexInteger(3, 0);  // beyond the last keyframe
    outside->setIndexInteger(1, 2);  // an item with no list yet
    holder.setItem(1, {0});
    EXPECT_FALSE(holder.attachWrapper(outside.get()));
    EXPECT_EQ(holder.findWrapperList(outside.get(), true, true), nullptr);

    auto b = wrapperAt(1.0f);
    auto c = wrapperAt(2.0f);
    EXPECT_EQ(list->wrappers(), (std::vector<PosableStateWrapper*>{c.get(), b.get(), a.get()}));
    b.reset();  // a deleted wrapper leaves its list
    EXPECT_EQ(list->wrappers(), (std::vector<PosableStateWrapper*>{c.get(), a.get()}));

    // Detaching gives back the acquisition a driving wrapper holds.
    a->selectAttribute(a->getIndexDimensions());  // attribute 0
    EXPECT_EQ(holder.getAcquisitionCount(), 1);
    EXPECT_TRUE(holder.detachWrapper(a.get()));
    EXPECT_EQ(holder.getAcquisitionCount(), 0);
    EXPECT_FALSE(holder.detachWrapper(outside.get()));
    EXPECT_EQ(holder.getAcquisitionCount(), 0);

    PosableWrapperSupport& support = holder;
    EXPECT_EQ(support.getAttributeName(nullptr, -1), nullptr);
    EXPECT_EQ(support.getAttributeName(nullptr, 2), nullptr);
    EXPECT_STREQ(support.getAttributeName(nullptr, 1), "depth");
    EXPECT_EQ(support.getAttributeIndex(nullptr, "depth"), 1);
    EXPECT_EQ(support.getAttributeIndex(nullptr, "Depth"), -1);
}

TEST_F(InterpolationTest, TheWrappersOutliveTheirSupportAndItTheirs) {
    auto wrapper = std::make_unique<TranslatableWrapper>(nullptr, "");
    {
        KeyframeHolder shortLived;
        shortLived.setItem(0, {1, 2});
        wrapper->attachTo(&shortLived);
        ASSERT_EQ(wrapper->getSupport(), &shortLived);
        shortLived.setItemCount(0);  // the items go: their wrappers are detached
        EXPECT_EQ(wrapper->getSupport(), nullptr);
        shortLived.setItemCount(1);
        shortLived.setItem(0, {1, 2});
        wrapper->attachTo(&shortLived);
    }
    EXPECT_EQ(wrapper->getSupport(), nullptr);
    EXPECT_EQ(wrapper->getListNode(), nullptr);
    wrapper->setIndexInteger(1, 0);  // nothing left to ask
    EXPECT_EQ(wrapper->getIndexInteger(0), 1);

    // A support deleted through its Mortal (a script's delete) is let go
    // at once, before its memory goes.
    auto* doomed = new KeyframeHolder;
    doomed->setItem(0, {1, 2});
    wrapper->attachTo(doomed);
    {
        Mortal::KeepAlive hold(doomed);
        doomed->release();
        EXPECT_EQ(wrapper->getSupport(), nullptr);
        wrapper->setPositionXYZ(5, 0, 0, CURRENT | X);
        EXPECT_DOUBLE_EQ(x(*wrapper), 5);
    }
    wrapper->refreshAll();
}

}  // namespace
