// The scene-object base with its pose: naming and placing the pose's node,
// what a pose change does to picking, the modified flag and the events,
// the parent coupling and stale boxes, positions, history and view ranges.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "tests/engine/events/EventTestSupport.h"
#include "engine/events/CategoryNodes.h"
#include "engine/events/EventType.h"
#include "engine/events/InputMediator.h"
#include "engine/scene/Object.h"
#include "engine/scene/ObjectCollection.h"
#include "engine/pose/PosableStateBase.h"
#include "engine/base/ProgramWide.h"
#include "engine/scene/Scene3D.h"
#include "engine/pose/TranslatableState.h"
#include "engine/scene/ViewRanges.h"
#include "relationships/ObjectHistory.h"
#include "relationships/PosableStateLock.h"
#include "utilities/DottedAddress.h"

namespace {

// Counts events of one type on a mediator.
class EventCount {
public:
    // The lambda captures this and the mediator is given the address of recorder, so an EventCount
    // has to stay where it was built; a copied or moved one would leave both pointing at the old
    // object.
    EventCount(InputMediator* mediator, int wanted) : mediator(mediator) {
        recorder.action = [this, wanted](int type, Event* event) {
            if (type == wanted) {
                // A matching event is counted even when it arrives without an Event; last then
                // keeps the value of the previous one that had data.
                ++count;
                if (event)
                    last = event->data;
            }
            return 0;
        };
        mediator->push(&recorder);
    }
    // The recorder is a member, so it has to leave the mediator before it is destroyed, or the
    // mediator would be left holding a dangling pointer.
    ~EventCount() { mediator->remove(&recorder); }

    InputMediator* mediator;
    RecordingInteractor recorder;
    int count = 0;
    EventValue last;
};

// Gives an empty string both for an object without a node and for a node without a parent, so a
// failed comparison does not tell which of the two was missing.
std::string parentName(Object& object) {
    DottedAddress* node = object.getAddress();
    return node && node->getParent() ? node->getParent()->getName() : std::string();
}

TEST(ObjectPose, NewObjectHasAnUnnamedTranslatablePose) {
    Object object;
    auto* pose = dynamic_cast<TranslatableState*>(object.getPosableState());
    ASSERT_NE(pose, nullptr);
    EXPECT_EQ(pose->getUser(), &object);
    EXPECT_EQ(object.getAddress(), nullptr);  // unnamed: no node yet
    EXPECT_EQ(object.getAttributeCount(), 9);
    // With nine attributes the indexes run from 0 to 8, so this is the last one.
    EXPECT_STREQ(object.getAttributeName(8), "hud");
    EXPECT_EQ(object.getAttributeIndex("clutMode"), 2);
    ASSERT_NE(object.getViewPosition(), nullptr);
    EXPECT_DOUBLE_EQ(object.getViewPosition()[0], 0.0);
    EXPECT_EQ(object.getParent(), nullptr);
    EXPECT_EQ(object.getHistory(), nullptr);
    EXPECT_EQ(object.getViewRanges(), nullptr);

    // A type that installs its own pose starts without one.
    Object bare(false, 0);
    EXPECT_EQ(bare.getPosableState(), nullptr);
    // With no pose there is nothing to hang a node on: setName reports false, yet the name itself
    // is still stored.
    EXPECT_FALSE(bare.setName("Lonely"));
    EXPECT_EQ(bare.getName(), "Lonely");
}

TEST(ObjectPose, NamingPlacesTheNodeAndRenamingRenamesIt) {
    // The scene is not mentioned again below, but its root collection is what stands at
    // CategoryNodes::posableObject(), the parent expected for an object without one.
    Scene3D scene(0, nullptr);
    Object object;
    EXPECT_TRUE(object.setName("Survey line.3 a"));
    // The space and the dot both become underscores. A dot left in the name would read as a level
    // separator in the full address checked below.
    EXPECT_EQ(object.getName(), "Survey_line_3_a");
    DottedAddress* node = object.getAddress();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->getName(), "Survey_line_3_a");
    // Without a parent the node goes under the scene's root collection.
    EXPECT_EQ(node->getParent(), CategoryNodes::posableObject());
    EXPECT_EQ(node->getFullName(), ".Posable.Object.Survey_line_3_a");

    EXPECT_TRUE(object.setName("Renamed"));
    EXPECT_EQ(object.getAddress(), node);  // the same node, renamed
    EXPECT_EQ(node->getName(), "Renamed");
    // The node's item is the pose, not the object, so a lookup under the new name has to give back
    // the very same pose.
    EXPECT_EQ(CategoryNodes::posableObject()->findItem("Renamed"), object.getPosableState());

    // Under a parent the node goes under the parent's.
    ObjectCollection group(true, 0);
    // The group is named first so that it has a node of its own; the child, given its parent
    // before its name, then finds that node when its own is made.
    group.setName("Group");
    Object child;
    child.reparent(&group);
    child.setName("Child");
    EXPECT_EQ(parentName(child), "Group");
    EXPECT_EQ(child.getAddress()->getFullName(), ".Posable.Object.Group.Child");
}

TEST(ObjectPose, AddingToTheSceneMovesTheNodeUnderTheRoot) {
    Scene3D scene(0, nullptr);
    ObjectCollection* root = scene.getRoot();
    EXPECT_EQ(root->getAddress(), CategoryNodes::posableObject());
    EXPECT_EQ(root->getName(), "Object");
    ASSERT_NE(root->getAuxiliaryText(), nullptr);
    EXPECT_STREQ(root->getAuxiliaryText(), "");
    EXPECT_EQ(root->getPickKinds(), 0);
    EXPECT_EQ(root->getTransparencyLevel(), -1);

    ObjectCollection group(true, 0);
    group.setName("Group");
    Object object;
    object.reparent(&group);
    object.setName("Buoy");
    // Until here the object's parent is the group. Adding it with no parent given moves both the
    // parent link and the node to the root, so Group drops out of the address.
    EXPECT_EQ(scene.AddObject(&object, nullptr), 0);
    EXPECT_EQ(object.getParent(), root);
    EXPECT_EQ(object.getAddress()->getFullName(), ".Posable.Object.Buoy");
    EXPECT_EQ(scene.findObjectById(object.getId()), &object);
    EXPECT_EQ(scene.AddObject(nullptr, nullptr), -1);
}

TEST(ObjectPose, PoseChangeOfAPlainObjectEnablesTheSecondPressOnce) {
    // Two mediators are watched because one pose change is told twice: as an object change on the
    // internal one and as a pose change on the user one.
    EventCount changed(InputMediator::getInternal(), objectChangedEvent());
    EventCount moved(InputMediator::getUser(), getObjectPoseChangedEventType());
    // The edited count belongs to Scene3D rather than to one scene, so the test compares it with
    // this starting value instead of with zero.
    const int edited = Scene3D::getEditedCount();
    Object object;
    ASSERT_FALSE(object.takesPick(Pickable::PICK_SECOND_PRESS));

    object.setPositionXYZ(1, 2, 3);
    EXPECT_TRUE(object.takesPick(Pickable::PICK_SECOND_PRESS));
    EXPECT_TRUE(object.respondsToPress2());
    EXPECT_FALSE(object.isModified());
    EXPECT_EQ(Scene3D::getEditedCount(), edited);
    EXPECT_EQ(changed.count, 1);
    EXPECT_EQ(moved.count, 1);
    // The event carries the pose that changed, not the object that owns it.
    EXPECT_EQ(moved.last.asAddressable(), object.getPosableState());

    // Once: a script that switched it off again keeps it off.
    object.disablePicking(Pickable::PICK_SECOND_PRESS);
    object.setPositionXYZ(4, 5, 6);
    EXPECT_FALSE(object.takesPick(Pickable::PICK_SECOND_PRESS));
    // Only the switching on of the second press happens once; the change event is sent for the
    // second move as well.
    EXPECT_EQ(changed.count, 2);
    EXPECT_EQ(object.getPositionAxis(2), 6.0);
}

TEST(ObjectPose, PoseChangeOfAnEditableObjectMarksItModifiedAndCountsOnce) {
    const int edited = Scene3D::getEditedCount();
    {
        Object object;
        // Being editable chooses the other branch of a pose change: the object is marked modified
        // and counted, and its second press stays off.
        object.setEditable(true);
        object.setPositionXYZ(1, 0, 0);
        object.setPositionXYZ(2, 0, 0);
        EXPECT_TRUE(object.isModified());
        // Two moves raise the count by one, since the object was already modified at the second.
        EXPECT_EQ(Scene3D::getEditedCount(), edited + 1);
        EXPECT_FALSE(object.takesPick(Pickable::PICK_SECOND_PRESS));
        EXPECT_FALSE(object.respondsToPress2());
    }
    // The object has left its scope, and its destruction takes back the one it had added to the
    // count.
    EXPECT_EQ(Scene3D::getEditedCount(), edited);
}

TEST(ObjectPose, TheEndOfAFreezeOfTheOwnPoseStabilizesTheObject) {
    EventCount stabilized(InputMediator::getUser(), getObjectStabilizedEventType());
    Object object;
    PosableStateBase* pose = object.getPosableState();
    pose->freeze(true);
    EXPECT_EQ(stabilized.count, 0);
    pose->freeze(false);
    EXPECT_EQ(stabilized.count, 1);
    // Another pose ending its freeze is not this object's business.
    Object other;
    // The freeze handler is called directly with a foreign pose. It has to compare that pose with
    // the object's own, otherwise this would count as a second stabilization.
    object.posableFreezeChanged(other.getPosableState(), false);
    EXPECT_EQ(stabilized.count, 1);
}

TEST(ObjectPose, ReparentCouplesThePoseOnceAndTakesThePriority) {
    ObjectCollection first(true, 0);
    first.setPriority(3);
    ObjectCollection second(true, 0);
    second.setPriority(7);
    Object object;
    // The position is set before the coupling, so the offset to be kept is 10 in x from a parent
    // still at the origin.
    object.setPositionXYZ(10, 0, 0);
    object.reparent(&first);
    EXPECT_EQ(object.getParent(), &first);
    EXPECT_FLOAT_EQ(object.getPriority(), 3);
    PosableStateLock* lock = object.getParentLock();
    ASSERT_NE(lock, nullptr);
    EXPECT_EQ(lock->getOwner(0), first.getPosableState());
    EXPECT_EQ(lock->getTarget(0), object.getPosableState());
    // Masking first lets the lock carry further bits; only those of PARENT_COUPLING are required.
    EXPECT_EQ(lock->getLockMask() & Object::PARENT_COUPLING, Object::PARENT_COUPLING);

    // The parent moves, the child keeps its offset.
    first.setPositionXYZ(5, 1, 0);
    // The test drives the lock itself, naming the parent's pose as the source. The parent went
    // from (0, 0) to (5, 1), so the child goes from (10, 0) to (15, 1).
    lock->propagate(first.getPosableState(), 0x803F00, false);
    EXPECT_DOUBLE_EQ(object.getPositionAxis(0), 15);
    EXPECT_DOUBLE_EQ(object.getPositionAxis(1), 1);

    // A second parent: no second lock, and a priority already set stays.
    object.reparent(&second);
    EXPECT_EQ(object.getParentLock(), lock);
    // The 3 came from the first parent and now counts as set, so the 7 of the second is not taken
    // over.
    EXPECT_FLOAT_EQ(object.getPriority(), 3);

    // A collection is never its own parent.
    second.reparent(&second);
    EXPECT_EQ(second.getParent(), nullptr);
    EXPECT_EQ(second.getParentLock(), nullptr);
}

TEST(ObjectPose, ChangesMarkTheBoxesStaleUpTheAncestors) {
    // The top collection lives on the heap so that it can be destroyed halfway through, while its
    // descendants live on.
    auto top = std::make_unique<ObjectCollection>(true, 0);
    ObjectCollection middle(true, 0);
    Object object;
    middle.reparent(top.get());
    object.reparent(&middle);

    // Each step is a different way for the object at the bottom of the chain to change. The
    // actions capture by reference, so they must run while the object and the box exist.
    struct Step {
        const char* what;
        std::function<void()> act;
    };
    BBox box;
    box.set(1, 0, 1, 0, 1, 0, 0, 0);
    const Step steps[] = {
        {"pose change", [&] { object.setPositionXYZ(1, 2, 3); }},
        {"wider bounds", [&] { object.extendBBox(box); }},
        {"time range", [&] { object.extendTimeRange(42.0); }},
        {"sample", [&] { object.setPositionTime(0, 0, 0, 50.0, -1); }},
    };
    for (const Step& step : steps) {
        // Fresh boxes: a collection's box starts stale, so clear by hand.
        top->invalidateBBox();
        EXPECT_TRUE(top->isBoxStale());
        ObjectCollection fresh(true, 0);
        fresh.reparent(top.get());
        step.act();
        EXPECT_TRUE(middle.isBoxStale()) << step.what;
        EXPECT_TRUE(top->isBoxStale()) << step.what;
    }
    // Bounds that do not move tell nobody (nothing to check but no crash),
    // and a parent that died is forgotten.
    top.reset();
    EXPECT_EQ(middle.getParent(), nullptr);
    // This change climbs from the object to the middle collection and has to stop there, as the
    // link to the destroyed top is now null.
    object.setPositionXYZ(0, 0, 0);

    // A collection's own time range lives in its own extent.
    EXPECT_EQ(middle.getOwnExtent(), nullptr);
    // The times 42 and 50 given to the member object above did not create an extent in the
    // collection; it is made on the first time range set on the collection itself.
    middle.extendTimeRange(7.0);
    ASSERT_NE(middle.getOwnExtent(), nullptr);
    EXPECT_DOUBLE_EQ(middle.getOwnExtent()->end, 7.0);
}

TEST(ObjectPose, SamplesGoToTheHistoryAndTheRealTimeValue) {
    Object object;
    Orientation heading;
    heading.o2 = 90;
    object.setPositionOrientationTime(1, 2, 3, heading, 200.0, 5.0f);
    // The later call has the earlier time, so this sample is placed before the first one: index 0
    // holds time 100 and index 1 holds time 200 with the heading of 90.
    object.setPositionTime(4, 5, 6, 100.0, -1.0f);
    ObjectHistory* history = object.getHistory();
    ASSERT_NE(history, nullptr);
    ASSERT_EQ(history->getSampleCount(), 2u);
    EXPECT_DOUBLE_EQ(history->getStartTime(), 100.0);  // kept in time order
    EXPECT_DOUBLE_EQ(history->getEndTime(), 200.0);
    EXPECT_DOUBLE_EQ(history->getSample(1).orientation.o2, 90.0);
    EXPECT_FLOAT_EQ(history->getSample(0).value, -1.0f);
    // This follows the order of the calls, not of the times: 100 was recorded last although the
    // history reaches 200.
    EXPECT_DOUBLE_EQ(object.getTime(), 100.0);  // the latest sample recorded
    EXPECT_DOUBLE_EQ(object.getBounds().start, 100.0);
    EXPECT_DOUBLE_EQ(object.getBounds().end, 200.0);
    EXPECT_EQ(object.ensureHistory(), history);
}

TEST(ObjectPose, ViewRangeSetters) {
    struct HeadingCase {
        float low, high, wantLow, wantHigh;
    };
    // Headings are brought into one turn: -10 becomes 350 and 370 becomes 10. A low above the high
    // is kept, as the range then runs through north. Ends that meet mean the full circle: 720 and
    // 0 both come to 0, which gives 0 to 360.
    const HeadingCase headings[] = {
        {350, 10, 350, 10}, {-10, 370, 350, 10}, {720, 0, 0, 360}, {30, 30, 0, 360},
        {-360, 360, 0, 360},
    };
    for (const HeadingCase& c : headings) {
        Object object;
        object.setHeadingRange(c.low, c.high);
        const ViewRanges* ranges = object.getViewRanges();
        ASSERT_NE(ranges, nullptr);
        EXPECT_TRUE(ranges->useHeading);
        EXPECT_FLOAT_EQ(ranges->minHeading, c.wantLow) << c.low << " " << c.high;
        EXPECT_FLOAT_EQ(ranges->maxHeading, c.wantHigh) << c.low << " " << c.high;
    }
    Object object;
    // Signs are dropped first and the two values then put in order: -8 and 2 become 2 to 8, and
    // 100 and -50 become 50 to 100.
    object.setScaleRange(-8, 2);
    object.setDistanceRange(100, -50);
    const ViewRanges* ranges = object.getViewRanges();
    EXPECT_FLOAT_EQ(ranges->minScale, 2);
    EXPECT_FLOAT_EQ(ranges->maxScale, 8);
    EXPECT_FLOAT_EQ(ranges->minDistance, 50);
    EXPECT_FLOAT_EQ(ranges->maxDistance, 100);
    EXPECT_FALSE(ranges->useHeading);
    EXPECT_TRUE(ranges->useScale && ranges->useDistance);
}

TEST(ObjectPose, SharedRangeCentreOutlivesTheObjectThatMadeIt) {
    // The shared centre and its count are static, so they are cleared first to keep what another
    // test left from reaching these objects.
    Object::setCommonRangeCount(0);
    const double point[3] = {1, 2, 3};
    Object withoutRanges;
    withoutRanges.setCommonRangeStart(point);  // no ranges: nothing shared
    Object later;
    later.setScaleRange(1, 2);
    EXPECT_EQ(later.getViewRanges()->centre, nullptr);

    auto maker = std::make_unique<Object>();
    maker->setScaleRange(1, 2);
    maker->setCommonRangeStart(point);
    EXPECT_TRUE(maker->getViewRanges()->centreOwned);
    Object::setCommonRangeCount(2);
    // The count is 2 only when the centre stays: setting a count below 1
    // forgets it, so set it again.
    maker->setCommonRangeStart(point);
    Object::setCommonRangeCount(2);
    // The count of 2 is used up by the first two objects that get ranges: a takes one while the
    // maker is alive, b takes the other after its end, and c finds none left.
    Object a, b, c;
    a.setDistanceRange(1, 2);
    maker.reset();  // the maker goes; its centre lives on with a
    b.setDistanceRange(1, 2);
    c.setDistanceRange(1, 2);
    ASSERT_NE(a.getViewRanges()->centre, nullptr);
    ASSERT_NE(b.getViewRanges()->centre, nullptr);
    EXPECT_EQ(c.getViewRanges()->centre, nullptr);  // counted down to zero
    EXPECT_DOUBLE_EQ((*a.getViewRanges()->centre)[2], 3.0);
    // An object that picked up the shared centre only borrows it, unlike the maker, whose flag was
    // true.
    EXPECT_FALSE(a.getViewRanges()->centreOwned);
    // Forgets the centre again, so that ranges made by later tests do not pick it up.
    Object::setCommonRangeCount(0);
}

}  // namespace

namespace {

// Counts how often it is drawn.
class CountedDrawing : public Object {
public:
    void Draw(float detail, Window3D*) override {
        ++draws;
        lastDetail = detail;
    }
    int draws = 0;
    // Starts at -1 so that a recorded detail of 0 proves that Draw was really called.
    float lastDetail = -1;
};

TEST(ObjectDrawing, HighResolutionStepCompletesForTheDominantEyeOrBoth) {
    CountedDrawing object;
    // Eye 2 (both): complete at once, then nothing more is drawn.
    EXPECT_EQ(object.DrawHighRes(2, nullptr), 1);
    EXPECT_EQ(object.DrawHighRes(2, nullptr), 1);
    // The second call reported completion without drawing, so the counter stays at 1.
    EXPECT_EQ(object.draws, 1);
    EXPECT_FLOAT_EQ(object.lastDetail, 0.0f);
    // The other eye draws every time without completing.
    object.resetHighRes();
    // The dominant eye is a global setting, so the other eye is worked out from it rather than
    // written as a fixed number.
    const int other = dominantEye == 0 ? 1 : 0;
    EXPECT_EQ(object.DrawHighRes(other, nullptr), 0);
    EXPECT_EQ(object.DrawHighRes(other, nullptr), 0);
    // Resetting the step does not touch the counter: one draw from before plus two for the other
    // eye make 3.
    EXPECT_EQ(object.draws, 3);
    EXPECT_EQ(object.DrawHighRes(dominantEye, nullptr), 1);
    EXPECT_EQ(object.draws, 4);
}

TEST(ObjectDrawing, PositionReadout) {
    Object object;
    object.setPositionXYZ(1234.56, 789.04, -12);
    // Values are rounded to one decimal: 1234.56 gives 1234.6 and 789.04 gives 789.0. The depth is
    // z with its sign kept.
    EXPECT_EQ(object.cursorReadout(), "E1234.6, N789.0   Depth: -12.0");
}

}  // namespace

namespace {

TEST(ObjectPose, AHandlerMayEndTheObjectWhoseChangeItHears) {
    // A raw pointer, because the handler below deletes the object while the object's own
    // notification is still running.
    auto* object = new Object;
    EventCount moved(InputMediator::getUser(), getObjectPoseChangedEventType());
    RecordingInteractor killer;
    killer.action = [&object](int type, Event*) {
        if (type == objectChangedEvent() && object) {
            Object* doomed = object;
            // The pointer is cleared before the delete, so an event that arrives during the
            // destruction finds null and cannot delete a second time.
            object = nullptr;
            delete doomed;
        }
        return 0;
    };
    InputMediator::getInternal()->push(&killer);
    // The internal mediator hears of the change first, and the object dies inside this call. The
    // notifying code must therefore notice that its object is gone before it goes on to the user
    // event.
    object->getPosableState()->changed(0x803F00);
    // The handler is a local that holds a reference to another local, so it has to be taken off
    // the mediator before the test returns.
    InputMediator::getInternal()->remove(&killer);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(moved.count, 0);  // nothing more was told of the dead object
}

}  // namespace
