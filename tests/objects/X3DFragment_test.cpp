// X3D scenes and fragments as scene objects, loaded through `tq
// loadobject`: fragments' features and images built from their fields and
// handed to the scene, fragments one after the other, objects never handed
// over, failed loads, and the X3D scene object drawn with y up the z axis.

#include <gtest/gtest.h>
#include <tcl.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/pose/PosableStateBase.h"
#include "engine/scene/Scene3D.h"
#include "kelp/Image.h"
#include "kelp/X3D.h"
#include "kelp/Xml.h"
#include "objects/Feature.h"
#include "objects/TextureScreen.h"
#include "objects/X3D.h"
#include "objects/X3DFragment.h"
#include "objects/X3DImageInstance.h"
#include "tests/wq/OffscreenGL.h"
#include "textures/ImageMap.h"
#include "textures/TextureMap.h"

#include "ObjectsTestSupport.h"

namespace {

using objects_test::ScratchFolder;
using objects_test::TclScene;

// The body lands directly under Scene, so its top-level elements become the graph's root nodes. An
// empty body still gives a well-formed document.
std::string fragmentDocument(const std::string& body) {
    return "<X3D><Scene>" + body + "</Scene></X3D>";
}

// The ASSERT needs a void function and leaves only this helper: after a failed save the calling
// test still goes on to its load.
void writeFragmentPicture(const std::string& path, int w, int h) {
    auto raster = std::make_shared<kelp::Raster<kelp::Pixel>>(w, h);
    raster->fill(kelp::Pixel(0, 0, 200));
    ASSERT_TRUE(kelp::Image(raster).Save(path));
}

// Members are destroyed in reverse order, so the Tcl scene goes before the scratch folder that
// holds the files its objects were loaded from.
class X3DFragmentTest : public ::testing::Test {
protected:
    // The map is not kept: it is created and destroyed on the spot for what its constructor and
    // destructor do, after folder and tcl are built and before the test body.
    void SetUp() override { delete new ImageMap; }
    std::string file(const std::string& leaf, const std::string& text) {
        return folder.write(leaf, text).string();
    }
    // Loads through `tq loadobject`; the code.
    int load(const std::string& path) {
        // gtest allows one stderr capture at a time, so it is opened and closed around the single
        // eval. Each load overwrites log. The braces in the command keep Tcl from substituting in
        // the path or splitting it at spaces.
        testing::internal::CaptureStderr();
        const int code = tcl.eval("tq loadobject {" + path + "}");
        log = testing::internal::GetCapturedStderr();
        return code;
    }
    // The root's children that are not marked deleted.
    std::vector<Object*> shown() {
        std::vector<Object*> out;
        ObjectCollection* root = tcl.scene.getRoot();
        // A non-zero rewind skips the walk. The walk moves the root's own current child, so don't
        // call this in the middle of another walk over the root.
        if (!root->rewind())
            for (Object* o = root->currentChild(); o; o = root->nextChild())
                if (!o->isMarkedForDeletion())
                    out.push_back(o);
        return out;
    }
    // Counts the children marked deleted too, which shown() leaves out.
    int rootCount() { return tcl.scene.getRoot()->childCount(); }
    ScratchFolder folder;
    TclScene tcl;
    std::string log;
};

}  // namespace

TEST_F(X3DFragmentTest, FeaturesAndImagesAreBuiltFromTheirFieldsAndHandedOver) {
    // The shapes differ, 2 to 1 against 1 to 1, so the screen's proportions tell which url was
    // used.
    writeFragmentPicture((folder.path / "wide.tif").string(), 40, 20);
    writeFragmentPicture((folder.path / "square.tif").string(), 10, 10);
    // The order of the fields matters here: the first children field stands before position and
    // location_UTM, the second after both. The scaleFactor field has no value and must not make
    // the load fail.
    const std::string path = file("place.x3df", fragmentDocument(R"(
<ProtoInstance name="Feature" DEF="harbour">
 <fieldValue name="priority" value="50"/><fieldValue name="scale" value="2 2"/>
 <fieldValue name="lineColor" value="0 1 0"/><fieldValue name="viewTrackingRange" value="1 2"/>
 <fieldValue name="children">
  <ProtoInstance name="Image" DEF="early"><fieldValue name="position" value="1 0 0"/>
   <fieldValue name="url" value='"wide.tif" "square.tif"'/></ProtoInstance>
 </fieldValue>
 <fieldValue name="position" value="100 200 3"/><fieldValue name="location_UTM" value="500 600 7"/>
 <fieldValue name="children">
  <ProtoInstance name="Image" DEF="late"><fieldValue name="width" value="4"/><fieldValue name="height" value="3"/>
   <fieldValue name="yaw" value="90"/><fieldValue name="location_offset" value="1 0 0"/>
   <fieldValue name="scaleFactor"/><fieldValue name="lineColor" value="1 0 0"/></ProtoInstance>
  <ProtoInstance name="Feature" DEF="nested"/>
 </fieldValue>
</ProtoInstance>
<Shape><Box/></Shape>
<Group><ProtoInstance name="Image" DEF="grouped"/></Group>)"));
    ASSERT_EQ(load(path), TCL_OK) << tcl.result << log;
    const std::vector<Object*> objects = shown();
    ASSERT_EQ(objects.size(), 1u);  // the feature; not the shape, not the grouped image
    auto* feature = dynamic_cast<Feature*>(objects[0]);
    ASSERT_NE(feature, nullptr);
    EXPECT_EQ(feature->getName(), "harbour");
    EXPECT_EQ(feature->getFileName().string(), path);
    EXPECT_TRUE(feature->isFileGenerated());
    EXPECT_FLOAT_EQ(feature->getPriority(), 50.0f);
    const float* scale = feature->getScale();
    // The document gives two numbers, "2 2"; the third component comes out as 0, not 1.
    EXPECT_EQ(std::vector<float>(scale, scale + 3), (std::vector<float>{2, 2, 0}));
    EXPECT_EQ(std::vector<float>(feature->getViewTrackingRange(), feature->getViewTrackingRange() + 3),
              (std::vector<float>{1, 2, 0}));  // read from zero
    // The later of position and location_UTM wins.
    EXPECT_DOUBLE_EQ(feature->getPosition()[0], 500.0);
    // 7 is location_UTM's height; position would have left 3.
    EXPECT_DOUBLE_EQ(feature->getPosition()[2], 7.0);
    // One child from the first children field and two from the second: a repeated field adds to
    // the children instead of replacing them.
    ASSERT_EQ(feature->childCount(), 3);
    // The walk follows document order, which is what ties early, late and nested to their
    // elements.
    feature->rewind();
    auto* early = dynamic_cast<TextureScreen*>(feature->currentChild());
    auto* late = dynamic_cast<TextureScreen*>(feature->nextChild());
    auto* nested = dynamic_cast<Feature*>(feature->nextChild());
    ASSERT_TRUE(early && late && nested);
    EXPECT_EQ(late->getName(), "late");
    // Children read before the position keep only their own offset.
    EXPECT_DOUBLE_EQ(early->getPosition()[0], 1.0);
    // 500 from location_UTM plus the 1 of the image's own location_offset.
    EXPECT_DOUBLE_EQ(late->getPosition()[0], 501.0);
    // The first url; no size given: the image's shape.
    ASSERT_NE(early->getFirstTexture(), nullptr);
    // The urls are bare file names, found beside the fragment; the check looks for the leaf within
    // whatever path the texture keeps.
    EXPECT_NE(early->getFirstTexture()->getFileName().string().find("wide.tif"), std::string::npos);
    // 40 / 20 = 2; the second url's square picture would give 1.
    EXPECT_FLOAT_EQ(early->getWidth() / early->getHeight(), 2.0f);
    EXPECT_FLOAT_EQ(late->getWidth(), 4.0f);
    EXPECT_FLOAT_EQ(late->getHeight(), 3.0f);
    // Yaw 90 reached the pose once the node was complete.
    EXPECT_DOUBLE_EQ(late->getPosableState()->getOrientation(0xbf0000)->o2, 90.0);
    // The feature's border colour replaced the screen's own.
    EXPECT_DOUBLE_EQ(late->getBorderColor()[1], 1.0);
    // The image's own lineColor is 1 0 0, so a red of 0 shows that it did not survive.
    EXPECT_DOUBLE_EQ(late->getBorderColor()[0], 0.0);
    // Two screens, two sectors around the circle.
    EXPECT_FALSE(feature->getSectorStarts().empty());
    // Picking the screens alone is off: the feature is picked.
    EXPECT_FALSE(late->getPickKinds() & 1);

    // Commands reach the feature by its name, its words as list words.
    ASSERT_EQ(tcl.eval("tq tellObject harbour borderColor 1 0 0"), TCL_OK) << tcl.result;
    EXPECT_EQ(tcl.result, "1.000000 0.000000 0.000000");
    ASSERT_EQ(tcl.eval("tq tellObject harbour currentChild objectType"), TCL_OK);
    EXPECT_EQ(tcl.result, "");
}

TEST_F(X3DFragmentTest, FragmentsOneAfterTheOther) {
    writeFragmentPicture((folder.path / "p.tif").string(), 4, 4);
    const std::string empty = file("empty.x3df", fragmentDocument(""));
    const std::string first = file("first.x3df", fragmentDocument(
        R"(<ProtoInstance name="Image" DEF="one"><fieldValue name="url" value='"p.tif"'/></ProtoInstance>)"));
    // Three root nodes, but only the Feature and the Image are handed to the scene; the Transform
    // stays in the graph.
    const std::string second = file("second.x3df", fragmentDocument(
        R"(<ProtoInstance name="Feature" DEF="two"/><ProtoInstance name="Image" DEF="three"/>
           <Transform><Shape><Box/></Shape></Transform>)"));
    ASSERT_EQ(load(empty), TCL_OK) << tcl.result;
    // Nothing but the fragment itself, marked deleted.
    EXPECT_TRUE(shown().empty());
    EXPECT_EQ(rootCount(), 1);
    ASSERT_EQ(load(first), TCL_OK);
    ASSERT_EQ(load(second), TCL_OK);
    const std::vector<Object*> objects = shown();
    // One object from the first fragment and two from the second. The graph's count of 3 further
    // down is a different one: it includes the Transform.
    ASSERT_EQ(objects.size(), 3u);
    EXPECT_EQ(objects[0]->getName(), "one");
    // The first object keeps its own file after a later fragment has replaced the graph it came
    // from.
    EXPECT_EQ(objects[0]->getFileName().string(), first);
    EXPECT_EQ(objects[2]->getFileName().string(), second);
    // The graph holds the second fragment's nodes only.
    kelp::X3D& graph = X3DFragment::fragmentScene();
    EXPECT_EQ(graph.getRootNodes().size(), 3u);
    // The node is gone while its object, checked above, is still in the scene: handed-over objects
    // outlive the graph.
    EXPECT_EQ(graph.getNode("one"), nullptr);
    EXPECT_NE(graph.getNode("two"), nullptr);
    EXPECT_EQ(graph.getFilename().getFullFilename(), second);
}

TEST_F(X3DFragmentTest, ObjectsNeverHandedOverGoWithTheNextFragment) {
    // The Feature sits inside a Group, so it is no root node and is not handed over; its instance
    // node still holds it.
    const std::string grouped = file("grouped.x3df", fragmentDocument(
        R"(<Group><ProtoInstance name="Feature" DEF="inside"><fieldValue name="children">
           <ProtoInstance name="Image" DEF="photo"/></fieldValue></ProtoInstance></Group>)"));
    ASSERT_EQ(load(grouped), TCL_OK);
    EXPECT_TRUE(shown().empty());
    auto* group = dynamic_cast<kelp::X3DGroupingNode*>(X3DFragment::fragmentScene().getRootNodeList()[0]);
    ASSERT_TRUE(group && group->getChildren().size() == 1);
    auto* instance = dynamic_cast<X3DPrototypeInstance*>(group->getChildren()[0]);
    ASSERT_TRUE(instance && instance->getObject());
    // Watches are needed because the next load destroys both objects: a watch then tests false,
    // where a plain pointer would dangle.
    Watch<Object> feature(instance->getObject());
    auto* inside = static_cast<Feature*>(instance->getObject());
    inside->rewind();
    Watch<Object> photo(inside->currentChild());
    ASSERT_TRUE(feature && photo);
    // A failed load of another fragment destroys them, and leaves nothing.
    const std::string broken = file("broken.x3df", "<X3D><Scene><ProtoInstance name=\"Image\"/>");
    EXPECT_EQ(load(broken), TCL_ERROR);
    EXPECT_NE(tcl.result.find("Problem loading"), std::string::npos);
    EXPECT_FALSE(feature);
    EXPECT_FALSE(photo);
    EXPECT_TRUE(X3DFragment::fragmentScene().getRootNodes().empty());
    EXPECT_TRUE(shown().empty());
    // Not X3D XML at all.
    EXPECT_EQ(load(file("text.x3df", "hello")), TCL_ERROR);
    // Well-formed XML with the wrong root element, which gets a message of its own.
    EXPECT_EQ(load(file("text.x3d", "<html/>")), TCL_ERROR);
    EXPECT_NE(tcl.result.find("not an X3D document"), std::string::npos) << tcl.result;
}

TEST_F(X3DFragmentTest, ImageFieldsWaitForTheNodeToBeComplete) {
    kelp::Xml xml;
    ASSERT_TRUE(xml.parseText("<f><fieldValue name=\"yaw\" value=\"90\"/><fieldValue name=\"url\" value=\"\"/>"
                              "<fieldValue name=\"height\"/></f>"));
    ASSERT_TRUE(xml.childNode());
    X3DImageInstance node;
    kelp::X3D graph;
    TextureScreen* screen = node.getScreen();
    // LoadField reads the element the cursor stands on, so each name passed must match it;
    // nextNode moves on between the calls.
    node.LoadField("yaw", xml, &graph);
    EXPECT_DOUBLE_EQ(screen->getPosableState()->getOrientation(0xbf0000)->o2, 0.0);
    xml.nextNode();
    node.LoadField("url", xml, &graph);  // an empty list: nothing
    EXPECT_EQ(screen->getFirstTexture(), nullptr);
    xml.nextNode();
    node.LoadField("height", xml, &graph);  // no value: unchanged
    EXPECT_FLOAT_EQ(screen->getHeight(), 0.0f);
    node.LoadCompleted();
    EXPECT_DOUBLE_EQ(screen->getPosableState()->getOrientation(0xbf0000)->o2, 90.0);
}

TEST_F(X3DFragmentTest, AnX3DSceneDrawsItsYAxisUpTheSceneZ) {
    OffscreenGL gl;
    REQUIRE_OFFSCREEN_GL(gl);
    // The box is 2 wide and centred on y 5, so it covers y 4 to 6 and x -1 to 1.
    const std::string path = file("box.x3d", R"(<X3D><Scene>
<Transform translation="0 5 0"><Shape><Appearance><Material diffuseColor="1 0 0" emissiveColor="1 0 0"/></Appearance>
<Box size="2 2 2"/></Shape></Transform></Scene></X3D>)");
    ASSERT_EQ(load(path), TCL_OK) << tcl.result << log;
    const std::vector<Object*> objects = shown();
    ASSERT_EQ(objects.size(), 1u);
    auto* x3d = dynamic_cast<X3D*>(objects[0]);
    ASSERT_NE(x3d, nullptr);
    // Looking down the scene's y axis from in front, with z up the picture.
    glViewport(0, 0, 64, 64);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_LIGHTING);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // 16 units across 64 pixels make 4 pixels per unit.
    glOrtho(-8, 8, -8, 8, -100, 100);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // Takes (x, y, z) to (x, z, -y): scene z runs up the picture and scene y away from the viewer.
    glRotatef(-90, 1, 0, 0);  // scene z up the screen
    x3d->Draw(0.0f, nullptr);
    glFinish();
    std::vector<unsigned char> pixels(64 * 64 * 4);
    glReadPixels(0, 0, 64, 64, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    // glReadPixels returns the bottom row first, so a larger z is a higher row. For (0, 5): column
    // 8 / 16 * 64 = 32, row 13 / 16 * 64 = 52; the factor 4 steps over RGBA to the red byte.
    auto red = [&](float x, float z) {
        const int col = int((x + 8) / 16 * 64), row = int((z + 8) / 16 * 64);
        return pixels[std::size_t(row * 64 + col) * 4];
    };
    EXPECT_GT(red(0, 5), 200);  // scene z 5
    // A box left at scene y 5, without the turn, would only lie deeper in the view and show here,
    // at the centre.
    EXPECT_LT(red(0, 0), 20);
    // Would be red if y were turned down the z axis instead of up.
    EXPECT_LT(red(0, -5), 20);
}
