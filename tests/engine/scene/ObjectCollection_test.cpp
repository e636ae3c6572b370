// Object collections and simple-object collections on real objects, a real
// GL context and the real event mediators.

#include "engine/scene/ObjectCollection.h"

#include <gtest/gtest.h>
#include <tcl.h>

#include <algorithm>
#include <vector>

#include "engine/base/ProgramWide.h"
#include "engine/events/EventType.h"
#include "engine/events/InputMediator.h"
#include "engine/scene/Scene3D.h"
#include "engine/scene/SimpleObjectCollection.h"
#include "kelp/Xml.h"
#include "tests/support/TempFolder.h"
#include "utilities/DottedAddress.h"
#include "tests/engine/scene/SceneTestSupport.h"

// After the engine's headers: X11's macros would clash with them.
#include "tests/wq/OffscreenGL.h"

using namespace scenetest;

namespace {

// Drives collections of scene objects through adding, drawing, bounds, purging and loading, then
// the lighter simple-object collections and the child slots of the address tree. Many tests put
// beacons from the stack into a collection and unlink them before the scope ends, while children
// made with new are marked for deletion and then purged by removeObject(nullptr). The transparency
// pass and the high-resolution budget are static, so a test that changes one sets it back before
// it ends. Tests that make objects by type name call registerTypes() first.
TEST(ObjectCollection, IsTheFirstRegisteredTypeWithNoExtension) {
    registerTypes();
    ASSERT_GE(ObjectTypeRegistry::getRegisteredTypeCount(), 1);
    const ObjectTypeInfo* first = ObjectTypeRegistry::getRegisteredTypes()[0];
    EXPECT_EQ(first->name, "ObjectCollection");
    EXPECT_EQ(first->extension, "");
    EXPECT_EQ(first->menu, ObjectTypeRegistry::standardMenu);
    Object* made = ObjectTypeRegistry::create("ObjectCollection");
    ASSERT_NE(dynamic_cast<ObjectCollection*>(made), nullptr);
    // Level -1 draws in each pass, as the beacon `always` shows in the passes test, so a
    // collection made by the registry is not tied to one pass.
    EXPECT_EQ(made->getTransparencyLevel(), -1);
    delete made;
}

TEST(ObjectCollection, ValuesCombineByMode) {
    ObjectCollection collection(true, 0);
    // With no children there is nothing to combine, and the answer is NO_VALUE rather than 0.
    EXPECT_EQ(collection.aggregateValue(0, 0, 0), Object::NO_VALUE);
    Beacon a, b, c;
    a.value = 3;
    // A value this low is left out of the combining. Counted, it would be the answer of mode 1 and
    // drag the mean of mode 2 far below zero.
    b.value = -2e7;
    c.value = 5;
    for (Beacon* child : {&a, &b, &c})
        collection.addObject(child, false);
    // Of the remaining 3 and 5, mode 0 takes the largest, mode 1 the smallest and mode 2 the mean,
    // (3 + 5) / 2 = 4.
    EXPECT_EQ(collection.aggregateValue(0, 0, 0), 5);
    EXPECT_EQ(collection.aggregateValue(0, 0, 1), 3);
    EXPECT_EQ(collection.aggregateValue(0, 0, 2), 4);
    EXPECT_EQ(collection.getValue(0, 0), 5);
    // The beacons were declared after the collection and so are destroyed before it. Unlinking
    // them here keeps it from holding pointers to dead children.
    collection.removeObject(&a);
    collection.removeObject(&b);
    collection.removeObject(&c);
}

TEST(ObjectCollection, IterationAndTransparencyPasses) {
    OffscreenGL gl;
    REQUIRE_OFFSCREEN_GL(gl);
    ObjectCollection collection(true, 0);
    Beacon always, second, plain;
    always.setTransparency(-1);
    second.setTransparency(2);
    auto* inner = new ObjectCollection(true, 0);
    Beacon nested;
    inner->addObject(&nested, false);
    // The inner collection draws in pass 2 and its children as in pass 0.
    inner->Object::LoadXML(*std::make_unique<kelp::Xml>("<Object transparency=\"2\"/>",
                                                        kelp::Xml::Text),
                           "");
    collection.addObject(&always, false);
    collection.addObject(&second, false);
    collection.addObject(&plain, false);
    collection.addObject(inner, false);

    // With children present rewind() answers false and leaves the cursor on the first one added.
    // nextChild() moves the cursor before it answers.
    EXPECT_FALSE(collection.rewind());
    EXPECT_EQ(collection.currentChild(), &always);
    EXPECT_EQ(collection.nextChild(), &second);

    // The same tree is drawn once per pass, and each beacon notes the pass in force when its turn
    // comes. A beacon drawn in the wrong pass, or twice, shows up as a different list.
    for (int16_t pass : {0, 1, 2}) {
        ObjectCollection::setTransparencyPass(pass);
        collection.Draw(0.5f, nullptr);
    }
    ObjectCollection::setTransparencyPass(0);
    EXPECT_EQ(always.passes, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(second.passes, (std::vector<int>{0}));  // drawn in pass 2, as pass 0
    EXPECT_EQ(plain.passes, (std::vector<int>{0}));
    EXPECT_EQ(nested.passes, (std::vector<int>{0}));

    // Hiding by the collection's own id hides only the collection.
    collection.hide(collection.getId());
    EXPECT_FALSE(collection.isVisible());
    EXPECT_TRUE(plain.isVisible());
    // An id that is not the collection's own is passed down the tree: the nested beacon sits two
    // levels below and is reached through the inner collection.
    collection.hide(nested.getId());
    EXPECT_FALSE(nested.isVisible());

    // The nested beacon is on the stack, so it must leave the inner collection before that one is
    // purged and takes its children with it.
    inner->removeObject(&nested);
    for (Object* child : {static_cast<Object*>(&always), static_cast<Object*>(&second),
                          static_cast<Object*>(&plain)})
        collection.removeObject(child);
    inner->markForDeletion();
    collection.removeObject(nullptr);
    EXPECT_TRUE(collection.isEmpty());
}

TEST(ObjectCollection, PurgeDestroysDeletedChildrenAndRaisesSceneChangedOnlyWhenEmptied) {
    // The witness listens before the collection exists, so its count covers the whole life of the
    // collection.
    EventWitness witness(InputMediator::getInternal());
    ObjectCollection collection(true, 0);
    auto* doomed = new Beacon;
    Beacon kept;
    // The watch turns false once its object is destroyed. The plain pointer could not be asked
    // after the purge.
    Watch<Object> watched(doomed);
    collection.addObject(doomed, false);
    collection.addObject(&kept, false);
    doomed->markForDeletion();
    collection.removeObject(nullptr);
    EXPECT_FALSE(watched);
    EXPECT_EQ(collection.childCount(), 1);
    // One child is still there, so the purge stays silent even though it destroyed the other.
    EXPECT_EQ(witness.count(sceneChangedEvent()), 0);
    // A target is only unlinked, and announced.
    collection.removeObject(&kept);
    EXPECT_TRUE(collection.isEmpty());
    // Two children have gone but only one event was raised: it comes when the last one leaves, not
    // with each removal.
    EXPECT_EQ(witness.count(sceneChangedEvent()), 1);
    // Nothing removed: nothing announced.
    collection.removeObject(nullptr);
    EXPECT_EQ(witness.count(sceneChangedEvent()), 1);
}

TEST(ObjectCollection, ADeletedCollectionTakesItsChildrenWithIt) {
    ObjectCollection collection(true, 0);
    auto* inner = new ObjectCollection(true, 0);
    auto* child = new Beacon;
    Watch<Object> watched(child);
    inner->addObject(child, false);
    collection.addObject(inner, false);
    // Only the inner collection is marked here. The beacon has to go as a consequence of its
    // parent's end.
    inner->markForDeletion();
    collection.removeObject(nullptr);
    EXPECT_FALSE(watched);
    EXPECT_TRUE(collection.isEmpty());
}

TEST(ObjectCollection, BoundsFollowTheChildrenAndGoStaleUpTheAncestors) {
    ObjectCollection outer(true, 0);
    auto* inner = new ObjectCollection(true, 0);
    Beacon child;
    inner->addObject(&child, false);
    outer.addObject(inner, false);
    BBox box;
    // Asking for the box works it out and clears the stale mark, which gives the checks below a
    // known starting point.
    outer.getBBox(box);
    EXPECT_FALSE(outer.isBoxStale());
    BBox wide;
    // The arguments run north, south, east, west, two heights, then start and end time.
    wide.set(10, -10, 20, -20, 0, -5, 100, 200);
    child.extendBBox(wide);
    // Only the child was told of the new box, yet the mark climbs through the inner collection to
    // the outer one. The next getBBox() then gathers the children again.
    EXPECT_TRUE(inner->isBoxStale());
    EXPECT_TRUE(outer.isBoxStale());
    outer.getBBox(box);
    EXPECT_EQ(box.n, 10);
    EXPECT_EQ(box.e, 20);
    EXPECT_EQ(box.end, 200);
    inner->removeObject(&child);
    inner->markForDeletion();
    outer.removeObject(nullptr);
}

TEST(ObjectCollection, AChildWithoutPlaceAddsItsTimeButDoesNotPullTheBoxToTheOrigin) {
    ObjectCollection outer(true, 0);
    Beacon placed;
    Beacon placeless;
    BBox far;
    // Coordinates of this size lie far from zero, so a box wrongly joined with an unset one would
    // show at once as a west or south of 0.
    far.set(7116000, 7114000, 455000, 454000, 0, -20, 0, 0);
    placed.extendBBox(far);
    placeless.extendTimeRange(1718186400);
    outer.addObject(&placed, false);
    outer.addObject(&placeless, false);
    BBox box;
    outer.getBBox(box);
    EXPECT_EQ(box.w, 454000);
    EXPECT_EQ(box.s, 7114000);
    // The start is the time of the placeless beacon. The placed one's time range of 0 to 0 does
    // not pull it down to 0.
    EXPECT_EQ(box.start, 1718186400);
    // 0.25 over the larger extent (2 km north to south).
    EXPECT_DOUBLE_EQ(outer.getViewScale(), 0.25 / 2000);
    outer.removeObject(&placed);
    outer.removeObject(&placeless);
}

TEST(ObjectCollection, TrackSamplesWidenTheBoxOfObjectsAndCollections) {
    Beacon buoy;
    ObjectCollection convoy(true, 0);
    // A plain object and a collection without children go through the same checks: a collection's
    // own track counts towards its box as well.
    for (Object* moving : {static_cast<Object*>(&buoy), static_cast<Object*>(&convoy)}) {
        moving->setPositionOrientationTime(1000, 2000, 0, Orientation(), 10.0, -1.0f);
        moving->setPositionOrientationTime(1400, 2100, -2, Orientation(), 20.0, -1.0f);
        BBox box;
        moving->getBBox(box);
        EXPECT_EQ(box.w, 1000);
        EXPECT_EQ(box.e, 1400);
        EXPECT_EQ(box.s, 2000);
        EXPECT_EQ(box.n, 2100);
        EXPECT_EQ(box.b, -2);
        EXPECT_EQ(box.start, 10.0);
        EXPECT_EQ(box.end, 20.0);
        // The track spans 400 from west to east and 100 from south to north, and the larger extent
        // sets the scale.
        EXPECT_DOUBLE_EQ(moving->getViewScale(), 0.25 / 400);
    }
}

TEST(ObjectCollection, AnObjectElementOfTypeObjectCollectionMakesOneEmptyCollection) {
    Scene3D scene(0, nullptr);
    kelp::Xml xml("<TQ><Object type=\"ObjectCollection\" label=\"Empty one\"/>"
                  "<Object type=\"Beacon\" label=\"after\"/></TQ>",
                  kelp::Xml::Text);
    registerTypes();
    // This steps into the first element below TQ. LoadXML goes on from there through the siblings,
    // so the single call below makes both objects.
    ASSERT_TRUE(xml.childNode());
    Object* last = scene.getRoot()->LoadXML(xml, "", -1);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(scene.getRoot()->childCount(), 2);
    // Loading may leave the cursor elsewhere, so it is put back on the first child, the
    // collection.
    scene.getRoot()->rewind();
    auto* made = dynamic_cast<ObjectCollection*>(scene.getRoot()->currentChild());
    ASSERT_NE(made, nullptr);
    // The blank of the label becomes an underscore in the name.
    EXPECT_EQ(made->getName(), "Empty_one");
    // The beacon that follows in the document is a sibling and must not end up inside the
    // collection.
    EXPECT_TRUE(made->isEmpty());
    scene.getRoot()->markForDeletion();
    scene.getRoot()->removeObject(nullptr);
}

TEST(ObjectCollection, UnknownAndMissingTypesAreLogged) {
    Scene3D scene(0, nullptr);
    // Three elements that make nothing: an Object without a type, one whose type is not
    // registered, and one that is no Object at all.
    kelp::Xml xml("<TQ><Object/><Object type=\"NoSuchType\"/><Other/></TQ>", kelp::Xml::Text);
    ASSERT_TRUE(xml.childNode());
    testing::internal::CaptureStderr();
    EXPECT_EQ(scene.getRoot()->LoadXML(xml, "", -1), nullptr);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Unkown type "), std::string::npos) << err;
    EXPECT_NE(err.find("Error creating object of type NoSuchType"), std::string::npos) << err;
    EXPECT_TRUE(scene.getRoot()->isEmpty());
}

TEST(ObjectCollection, LoadobjectSubCommandAnswersUsageAndProblems) {
    ObjectCollection collection(true, 0);
    Tcl_Interp* tcl = Tcl_CreateInterp();
    // The sub-command's own name counts as the first word, so a count of 1 means that no file name
    // was given.
    const char* none[] = {"loadobject"};
    EXPECT_EQ(collection.perform(1, none, tcl), TCL_ERROR);
    EXPECT_STREQ(Tcl_GetStringResult(tcl), "Usage: loadobject filename");
    Scene3D scene(0, nullptr);
    const char* missing[] = {"loadobject", "/nonexistent/file.nothing"};
    // The failed load writes to stderr. That text is captured only to keep it out of the test's
    // output, and the interpreter's answer is what gets checked.
    testing::internal::CaptureStderr();
    EXPECT_EQ(collection.perform(2, missing, tcl), TCL_ERROR);
    testing::internal::GetCapturedStderr();
    EXPECT_STREQ(Tcl_GetStringResult(tcl), "Problem loading /nonexistent/file.nothing");
    Tcl_DeleteInterp(tcl);
}

// A reload reads the file again as asked: an edited point set gives its
// edits up to the file's records, saying so first.
TEST(ObjectCollection, AReloadOfAnEditedObjectSaysItsEditsGo) {
    Scene3D scene(0, nullptr);
    TempFolder folder("edited");
    const std::filesystem::path file =
        folder.write("marks.gdp", "BEGIN DATA_POINTS 1.0\nN_RECORDS 2\nXYZ\nLOCAL_ORIGIN 0 0 0\n1 2 3\n4 5 6\n");
    testing::internal::CaptureStderr();
    Object* marks = scene.getRoot()->loadFile(file.string());
    testing::internal::GetCapturedStderr();
    ASSERT_NE(marks, nullptr);
    Tcl_Interp* tcl = Tcl_CreateInterp();
    const char* edit[] = {"position", "1", "40", "50", "60"};
    ASSERT_EQ(marks->perform(5, edit, tcl), TCL_OK) << Tcl_GetStringResult(tcl);
    // The edit lives in memory only. This flag is the precondition for the notice expected from
    // the reload.
    ASSERT_TRUE(marks->isModified());
    // The name is copied before the reload, because afterwards the object is looked up by name and
    // the old pointer is not used again.
    const std::string name = marks->getName();
    testing::internal::CaptureStderr();
    EXPECT_EQ(scene.reloadObject(marks), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Reloading " + name + " from " + file.string() + ": its edits that no file holds are dropped"),
              std::string::npos)
        << err;
    Object* reloaded = scene.findObjectByName(name);
    ASSERT_NE(reloaded, nullptr);
    EXPECT_FALSE(reloaded->isModified());
    Tcl_DeleteInterp(tcl);
}

// --- simple objects ---

namespace {

// Named apart from the program's own segment class.
class NumberedElement : public SimpleObject {
public:
    NumberedElement(int number, std::vector<int>& drawn, double east) : number(number), drawn(drawn) {
        // The box reaches from 0 to `east`, so the bounds test can place an element inside or
        // outside the others by this one number.
        box.set(1, 0, east, 0, 0, 0, 0, 0);
    }
    void Draw(float, Window3D*) override { drawn.push_back(number); }
    int number;
    // A reference to the test's own list, shared by its elements, so the numbers stand in the
    // order of drawing. The list must live as long as elements are drawn.
    std::vector<int>& drawn;
};

// The smallest collection the tests can make: it adds only a getTypeInfo() that names no type, so
// callers must not read a type's fields through it.
class Polyline : public SimpleObjectCollection {
public:
    Polyline() : SimpleObjectCollection(true, 0) {}
    ObjectTypeInfo* getTypeInfo() override { return nullptr; }
};

}  // namespace

TEST(SimpleObjectCollection, HighResolutionStepsDrawTenNewestFirstWithoutABudget) {
    const double budget = SimpleObjectCollection::getHighResBudget();
    // With no time at all a step still draws ten elements, so the drawing moves on however slow it
    // is.
    SimpleObjectCollection::setHighResBudget(0.0);
    Polyline line;
    std::vector<int> drawn;
    EXPECT_EQ(line.DrawHighRes(0, nullptr), 1);  // empty: done at once
    for (int i = 0; i < 25; ++i)
        line.add(new NumberedElement(i, drawn, 1));
    line.resetHighRes();
    std::vector<size_t> perStep;
    std::vector<int> answers;
    for (int step = 0; step < 3; ++step) {
        const size_t before = drawn.size();
        answers.push_back(line.DrawHighRes(0, nullptr));
        perStep.push_back(drawn.size() - before);
    }
    // 25 elements take steps of 10, 10 and 5, and the answer 1 comes with the step that draws the
    // last element, not with an extra empty one.
    EXPECT_EQ(perStep, (std::vector<size_t>{10, 10, 5}));
    EXPECT_EQ(answers, (std::vector<int>{0, 0, 1}));
    EXPECT_EQ(drawn.front(), 24);
    EXPECT_EQ(drawn.back(), 0);
    // A finished collection stays finished until resetHighRes() starts it again.
    EXPECT_EQ(line.DrawHighRes(0, nullptr), 1);

    // With a generous budget one step draws them all.
    SimpleObjectCollection::setHighResBudget(10.0);
    line.resetHighRes();
    drawn.clear();
    EXPECT_EQ(line.DrawHighRes(0, nullptr), 1);
    EXPECT_EQ(drawn.size(), 25u);

    // A stereo pair's steps: the other eye draws first, as many as its
    // time allows, and is never done; the dominant eye draws the same ones
    // and moves on, though its own time would allow more.
    const int other = dominantEye == 0 ? 1 : 0;
    std::vector<int> otherEye, dominant;
    line.resetHighRes();
    for (int step = 0; step < 3; ++step) {
        SimpleObjectCollection::setHighResBudget(0.0);
        drawn.clear();
        EXPECT_EQ(line.DrawHighRes(other, nullptr), 0);
        otherEye.insert(otherEye.end(), drawn.begin(), drawn.end());
        // With this budget the dominant eye could draw all 25 in one step, as shown above. It must
        // still stop after the ten the other eye drew, or the two pictures would differ.
        SimpleObjectCollection::setHighResBudget(10.0);
        drawn.clear();
        answers.push_back(line.DrawHighRes(dominantEye, nullptr));
        dominant.insert(dominant.end(), drawn.begin(), drawn.end());
    }
    EXPECT_EQ(otherEye.size(), 25u);
    EXPECT_EQ(dominant, otherEye);
    EXPECT_EQ(answers.back(), 1);
    SimpleObjectCollection::setHighResBudget(budget);
}

TEST(SimpleObjectCollection, AnElementOutsideTheBoxWidensItAndStalesTheParent) {
    ObjectCollection parent(true, 0);
    auto* line = new Polyline;
    std::vector<int> drawn;
    line->add(new NumberedElement(0, drawn, 1));
    parent.addObject(line, false);
    BBox box;
    // The box is brought up to date first, so the stale mark seen later can only come from the
    // second add.
    parent.getBBox(box);
    EXPECT_FALSE(parent.isBoxStale());
    line->add(new NumberedElement(1, drawn, 50));
    EXPECT_TRUE(parent.isBoxStale());
    EXPECT_EQ(line->getBounds().e, 50);
    line->markForDeletion();
    parent.removeObject(nullptr);
}

// --- the address tree below them ---

TEST(DottedAddressChildren, SlotsStayRightThroughAddsAndRemovalsInAnyOrder) {
    DottedAddress* parent = new DottedAddress(nullptr, "slots");
    DottedAddress::root()->addChild(parent);
    std::vector<DottedAddress*> nodes;
    for (int i = 0; i < 1000; ++i) {
        auto* node = new DottedAddress(nullptr, "n" + std::to_string(i));
        parent->addChild(node);
        parent->addChild(node);  // a second add lists it once
        nodes.push_back(node);
    }
    EXPECT_EQ(parent->getNumChildren(), 1000);
    // Every third goes, from the middle outwards.
    std::vector<DottedAddress*> removed;
    // Indexes 0, 3, 6 and so on up to 999 go, which is 334 nodes and leaves 666.
    for (size_t i = 0; i < nodes.size(); i += 3) {
        parent->removeChild(nodes[i]);
        removed.push_back(nodes[i]);
    }
    std::vector<std::string> left;
    // getChild() answers null past the last child, which ends the loop. A hole left among the
    // slots would end it early and fail the count.
    for (int i = 0; DottedAddress* child = parent->getChild(i); ++i)
        left.push_back(child->getName());
    EXPECT_EQ(left.size(), 666u);
    for (size_t i = 0; i < nodes.size(); ++i) {
        const bool present =
            std::find(left.begin(), left.end(), "n" + std::to_string(i)) != left.end();
        EXPECT_EQ(present, i % 3 != 0) << i;
    }
    EXPECT_NE(DottedAddress::root()->find("slots.n1"), nullptr);
    delete parent;
    // Removing a child lets go of it without destroying it.
    for (DottedAddress* node : removed)
        delete node;
}

}  // namespace
