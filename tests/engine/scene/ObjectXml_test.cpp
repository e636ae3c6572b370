// The Object element of scene files: every shared attribute read from a
// small element, and the element written back escaped.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/scene/Object.h"
#include "engine/scene/ObjectCollection.h"
#include "engine/pose/PosableStateBase.h"
#include "engine/scene/Scene3D.h"
#include "engine/scene/ViewRanges.h"
#include "kelp/Xml.h"
#include "relationships/ObjectHistory.h"
#include "tests/support/PrintedText.h"
#include "textures/Clut.h"
#include "utilities/DottedAddress.h"

namespace {

// Reads one element into the object.
Object* loadElement(Object& object, const std::string& element) {
    // A parse failure is recorded with the element's text but does not stop the test. The folder
    // passed on is the scene's, and the result is whatever LoadXML returns.
    kelp::Xml xml;
    EXPECT_TRUE(xml.parseText(element)) << element;
    return object.LoadXML(xml, "/scenes");
}

// What WriteXML prints.
std::string written(Object& object, const std::string& basePath) {
    // The printed text is collected from a FILE. The base path decides whether a file name comes
    // out relative or absolute.
    return printedBy([&](FILE* out) { object.WriteXML(out, basePath); });
}

class NamedTexture : public Clut {
public:
    // Gives the texture a name at construction, as that name is what the written element refers
    // to.
    explicit NamedTexture(const std::string& name) { setName(name); }
};

TEST(ObjectXml, AnElementWithoutAttributesChangesNothing) {
    Object object;
    // A position other than zero tells an origin left alone from one reset to zero.
    object.setPositionXYZ(1, 2, 3);
    EXPECT_EQ(loadElement(object, "<Object/>"), &object);
    EXPECT_EQ(object.getName(), "");
    EXPECT_TRUE(object.isVisible());
    EXPECT_TRUE(object.usesTextures());
    EXPECT_FALSE(object.isWireframe());
    EXPECT_FALSE(object.isReferable());
    EXPECT_FALSE(object.hasSpheroid());
    EXPECT_EQ(object.getTransparencyLevel(), 0);
    EXPECT_FLOAT_EQ(object.getPriority(), 0);
    // The pre-show time of a fresh object is 10, not 0, and an absent attribute must keep it.
    EXPECT_FLOAT_EQ(object.getPreShowTime(), 10);
    EXPECT_EQ(object.getHistory(), nullptr);
    EXPECT_EQ(object.getViewRanges(), nullptr);
    EXPECT_EQ(object.getPendingTextureName(), "");
    EXPECT_EQ(object.getPositionAxis(0), 1);
    EXPECT_DOUBLE_EQ(object.getPosableState()->getMinimumPixelsPerMeter(), 0);
}

TEST(ObjectXml, EveryAttribute) {
    Scene3D scene(0, nullptr);
    Object object;
    // Flags are spelled in several ways here: "false", "yes", "1", "0" and "true". The origin
    // mixes a comma and spaces between its numbers, and both separate.
    loadElement(object,
                "<Object texture='bathymetry' usetexture='false' label='Survey line.3 a' "
                "local_origin='10, 20 30' referable='yes' transparency='2' spheroid='1' "
                "spheroidx='1.5' spheroidy='2.5' spheroidz='3.5' spheroidcolor='0.1 0.2 0.3' "
                "minimumPixelsPerMeter='0.25' visible='0' wireframe='true' preshowtime='4' "
                "postshowtime='6' priority='2.5'/>");
    // The texture is kept as a pending name; loading the element needs no texture of that name to
    // exist.
    EXPECT_EQ(object.getPendingTextureName(), "bathymetry");
    EXPECT_FALSE(object.usesTextures());  // even though a texture is named
    // Spaces and dots in the label become underscores: "Survey line.3 a" turns into
    // "Survey_line_3_a". Dots separate the parts of an address, so one inside a name would split
    // it.
    EXPECT_EQ(object.getName(), "Survey_line_3_a");
    ASSERT_NE(object.getAddress(), nullptr);
    EXPECT_EQ(object.getAddress()->getName(), "Survey_line_3_a");
    EXPECT_DOUBLE_EQ(object.getPositionAxis(0), 10);
    EXPECT_DOUBLE_EQ(object.getPositionAxis(1), 20);
    EXPECT_DOUBLE_EQ(object.getPositionAxis(2), 30);
    EXPECT_TRUE(object.isReferable());
    EXPECT_EQ(object.getTransparencyLevel(), 2);
    EXPECT_TRUE(object.hasSpheroid());
    EXPECT_FLOAT_EQ(object.getSpheroidRadii()[1], 2.5f);
    EXPECT_FLOAT_EQ(object.getSpheroidColor()[2], 0.3f);
    EXPECT_DOUBLE_EQ(object.getPosableState()->getMinimumPixelsPerMeter(), 0.25);
    EXPECT_FALSE(object.isVisible());
    EXPECT_TRUE(object.isWireframe());
    EXPECT_FLOAT_EQ(object.getPreShowTime(), 4);
    EXPECT_FLOAT_EQ(object.getPostShowTime(), 6);
    EXPECT_FLOAT_EQ(object.getPriority(), 2.5f);
    // None of the attributes above asks for a path, so no history is created.
    EXPECT_EQ(object.getHistory(), nullptr);

    // Loading a second element into the same object changes the flag back, and "on" counts as
    // true.
    loadElement(object, "<Object usetexture='on'/>");
    EXPECT_TRUE(object.usesTextures());
}

TEST(ObjectXml, PathAttributesNeedThePath) {
    Object without;
    // Colour and alpha alone do not create a history, and neither do they with path='false' below.
    loadElement(without, "<Object pathColor='1 0 0' pathAlpha='0.5'/>");
    EXPECT_EQ(without.getHistory(), nullptr);
    loadElement(without, "<Object path='false' pathColor='1 0 0'/>");
    EXPECT_EQ(without.getHistory(), nullptr);

    Object with;
    loadElement(with, "<Object path='true' pathColor='1 0 0' pathHighLightColor='0 1 0' "
                      "pathStartOffset='-5' pathEndOffset='7.5' pathAlpha='0.5'/>");
    ObjectHistory* history = with.getHistory();
    ASSERT_NE(history, nullptr);
    EXPECT_TRUE(history->isPathVisible());
    EXPECT_FLOAT_EQ(history->getPathColor()[0], 1);
    EXPECT_FLOAT_EQ(history->getPathColor()[1], 0);
    // The element has no attribute to switch highlighting on; giving the highlight colour does it.
    EXPECT_TRUE(history->isPathHighlighted());
    EXPECT_FLOAT_EQ(history->getPathHighlightColor()[1], 1);
    // Offsets keep their sign and fraction, so a start of -5 is not cut off at 0.
    EXPECT_DOUBLE_EQ(history->getPathStartOffset(), -5);
    EXPECT_DOUBLE_EQ(history->getPathEndOffset(), 7.5);
    EXPECT_FLOAT_EQ(history->getPathAlpha(), 0.5f);
}

TEST(ObjectXml, ParentAndPriority) {
    Scene3D scene(0, nullptr);
    ObjectCollection group(true, 0);
    group.setName("Group");
    group.setPriority(3);
    Object buoy;
    buoy.setName("Buoy");

    // Priority 0 under a parent of 3 gives 3; a non-zero one is kept.
    Object object;
    loadElement(object, "<Object parent='Group' priority='0'/>");
    EXPECT_EQ(object.getParent(), &group);
    EXPECT_FLOAT_EQ(object.getPriority(), 3);
    loadElement(object, "<Object priority='5'/>");
    EXPECT_FLOAT_EQ(object.getPriority(), 5);
    // The object still has its parent, so reading 0 after 5 takes the group's 3 again. A zero asks
    // for the parent's priority and is not itself kept.
    loadElement(object, "<Object priority='0'/>");
    EXPECT_FLOAT_EQ(object.getPriority(), 3);

    // What is no collection, or nothing at all, leaves the object where it is.
    Object other;
    // Buoy exists under this name but is not a collection, so it cannot take children.
    loadElement(other, "<Object parent='Buoy'/>");
    EXPECT_EQ(other.getParent(), nullptr);
    loadElement(other, "<Object parent='Nowhere.At.All'/>");
    EXPECT_EQ(other.getParent(), nullptr);
    // The group is also found by its full address, written with a leading dot, not just by its
    // bare name.
    loadElement(other, "<Object parent='.Posable.Object.Group'/>");
    EXPECT_EQ(other.getParent(), &group);
}

TEST(ObjectXml, CommonRangeCentre) {
    // The count is static and shared by all objects. It is cleared here and again at the end, so
    // ranges from one test do not reach objects of another.
    Object::setCommonRangeCount(0);
    Object object;
    object.setDistanceRange(0, 100);
    // The centre is shared with later objects, here just one. The first to set a scale range,
    // next, receives it, and last, which sets its range afterwards, has none.
    loadElement(object, "<Object commonRangeStart='1 2 3' commonRangeEndAfter='1'/>");
    ASSERT_NE(object.getViewRanges()->centre, nullptr);
    EXPECT_DOUBLE_EQ((*object.getViewRanges()->centre)[1], 2);
    Object next, last;
    next.setScaleRange(1, 2);
    last.setScaleRange(1, 2);
    EXPECT_NE(next.getViewRanges()->centre, nullptr);
    EXPECT_EQ(last.getViewRanges()->centre, nullptr);
    Object::setCommonRangeCount(0);
}

TEST(ObjectXml, WritingTheElement) {
    Object bare;
    // Without a file, name or changed state there is nothing to write but the empty element.
    EXPECT_EQ(written(bare, "/scenes"), "<Object />\n");

    // A file object keeps its place (it may have been moved since it was
    // read) and its hidden and wireframe states.
    Object object;
    object.setFileName("sub/R&D.cap");
    // Storing the name turns its spaces into underscores but keeps the markup characters. These
    // are replaced only on writing, as in R&amp;D.
    object.setName("R&D \"x\" <y>");
    // Coordinates are written with 17 significant digits, enough to read the same double back.
    // That is why 0.1 appears as 0.10000000000000001, while 3e7 appears as 30000000.
    object.setPositionXYZ(0.1, -2, 3e7);
    NamedTexture texture("depth's <colours>");
    object.setTexture(&texture);
    // The name as the scene's folder (the base) reaches the file: below it
    // relative to it, anywhere else absolute.
    const std::string here = std::filesystem::weakly_canonical(std::filesystem::current_path()).generic_string();
    EXPECT_EQ(written(object, here),
              "<Object filename=\"sub/R&amp;D.cap\" "
              "local_origin=\"0.10000000000000001 -2 30000000\" "
              "label=\"R&amp;D_&quot;x&quot;_&lt;y&gt;\" "
              "texture=\"depth&apos;s &lt;colours&gt;\" />\n");
    // Clearing the texture drops its attribute. The texture is declared after the object and so is
    // destroyed first; from here on the object no longer refers to it.
    object.setTexture(nullptr);
    EXPECT_EQ(written(object, "/scenes"),
              "<Object filename=\"" + here + "/sub/R&amp;D.cap\" "
              "local_origin=\"0.10000000000000001 -2 30000000\" "
              "label=\"R&amp;D_&quot;x&quot;_&lt;y&gt;\" />\n");
    object.setFileName("/data/a.cap");
    // An id of -1 addresses every object. Visible and wireframe appear only when they differ from
    // the default, so they were absent from the output above.
    object.hide(-1);
    object.setWireframe(true);
    EXPECT_EQ(written(object, "/scenes"),
              "<Object filename=\"/data/a.cap\" local_origin=\"0.10000000000000001 -2 30000000\" "
              "label=\"R&amp;D_&quot;x&quot;_&lt;y&gt;\" visible=\"0\" wireframe=\"true\" />\n");
    // This file lies below the base folder, so "/scenes/harbour/b.cap" is shortened to
    // "harbour/b.cap".
    object.setFileName("/scenes/harbour/b.cap");
    EXPECT_EQ(written(object, "/scenes"),
              "<Object filename=\"harbour/b.cap\" local_origin=\"0.10000000000000001 -2 30000000\" "
              "label=\"R&amp;D_&quot;x&quot;_&lt;y&gt;\" visible=\"0\" wireframe=\"true\" />\n");

    // What is written reads back.
    Object copy;
    loadElement(copy, written(object, ""));
    // The stored label already has its underscores, so reading it changes nothing more and the
    // names agree.
    EXPECT_EQ(copy.getName(), object.getName());
    // Exact comparison is right here, because 17 digits bring every double back unchanged.
    for (int axis = 0; axis < 3; ++axis)
        EXPECT_EQ(copy.getPosition()[axis], object.getPosition()[axis]);
    EXPECT_FALSE(copy.isVisible());
    EXPECT_TRUE(copy.isWireframe());
}

}  // namespace
