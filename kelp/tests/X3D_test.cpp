// The X3D scene graph: reading every node type it knows, DEF/USE and
// containerField, the checks on hostile input (indices, USE cycles, urls,
// image sizes, documents that are not X3D), prototype instances of
// registered types, the field readers, and what the graph draws.

#include "wq/OffscreenGL.h"

#include "kelp/Image.h"
#include "kelp/VectorExtraction.h"
#include "kelp/X3D.h"
#include "kelp/Xml.h"
#include "kelp/src/gl/X3DNodes.h"

#include <GL/gl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The scene text goes in as it stands, so it must already be well-formed XML with its own escapes.
std::string x3dDocument(const std::string& scene) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<X3D profile=\"Interchange\" "
           "version=\"3.3\"><head><meta name=\"title\" content=\"t\"/></head><Scene>" +
           scene + "</Scene></X3D>";
}

// A folder of its own for the files a test writes.
class X3DFolder {
public:
    X3DFolder() {
        // mkdtemp writes the name it chose over the X's, so the pattern must be a writable array
        // and not a literal.
        char pattern[] = "/tmp/kelp_x3d_XXXXXX";
        dir = mkdtemp(pattern);
    }
    // Takes the files along with the folder, so a test declares its folder before whatever reads
    // from it.
    ~X3DFolder() { std::filesystem::remove_all(dir); }
    std::string write(const std::string& leaf, const std::string& text) const {
        const std::string path = dir + "/" + leaf;
        // The temporary stream closes at the end of the statement; the text is in the file before
        // the path is returned.
        std::ofstream(path) << text;
        return path;
    }
    std::string dir;
};

// Null for a node that is no geometry and for a null node, so a failed name lookup can be passed
// straight in. The mesh belongs to the node and lasts as long as the node does.
const kelp::x3d::Mesh* meshOf(kelp::X3DNode* node) {
    auto* geometry = dynamic_cast<kelp::x3d::Geometry*>(node);
    return geometry ? &geometry->getMesh() : nullptr;
}

// A prototype instance that records the calls it gets.
class RecordingInstance : public kelp::X3DPrototypeInstance {
public:
    // Records the name as well, which shows that DEF has been read before this call.
    void LoadStarted() override { calls.push_back("started " + getName()); }
    void LoadField(const std::string& field, kelp::Xml& xml, kelp::X3D* scene) override {
        std::string value;
        xml.getString(value, "value");
        calls.push_back(field + "=" + value);
        // childNode moves the reader down to the first child, and nextNode steps along the
        // siblings. The move back up belongs inside this branch, because it must undo a step that
        // was taken; without it the fields that follow would be read from the wrong place.
        if (field == "children" && xml.childNode()) {
            do {
                // An element that yields no node, such as an unknown type or a refused USE, is
                // passed over and the walk goes on.
                if (kelp::X3DNode::Ptr node = newNode(xml.nodeName(), xml, scene))
                    children.push_back(node);
            } while (xml.nextNode());
            xml.parentNode();
        }
    }
    void LoadCompleted() override { calls.push_back("completed"); }
    std::vector<std::string> calls;
    std::vector<kelp::X3DNode::Ptr> children;
};

// The lambda is run once per instance and makes a new recorder each time, so two instances do not
// share their lists of calls.
kelp::X3D::Factory recordingFactory() {
    return [](kelp::Xml& xml, kelp::X3D* scene) {
        return kelp::X3DNode::Ptr(new RecordingInstance, xml, scene);
    };
}

}  // namespace

TEST(X3DRead, EveryNodeTypeOfTheProfileIsReadWithItsFields) {
    const std::string scene = R"(
<WorldInfo DEF="info" title="t"/><Viewpoint position="0 0 10"/><DirectionalLight/>
<Background skyColor="0 0 1"/><TimeSensor DEF="clock"/><PositionInterpolator key="0 1"/>
<NavigationInfo/><TouchSensor/>
<Group DEF="all">
 <Transform DEF="moved" translation="1 2 3" rotation="0 1 0 1.5708" scale="2 2 2">
  <Shape DEF="box"><Appearance><Material DEF="red" diffuseColor="1 0 0" transparency="0.25"/>
   <PixelTexture image="2 1 3 0xFF0000 0x00FF00"/><TextureTransform scale="2 2"/></Appearance>
   <Box size="1 2 3"/></Shape>
  <Shape><Sphere radius="2"/></Shape><Shape><Cone/></Shape><Shape><Cylinder top="false"/></Shape>
 </Transform>
 <Shape><IndexedFaceSet DEF="ifs" coordIndex="0 1 2 3 -1 0 2 3" colorPerVertex="false">
   <Coordinate point="0 0 0, 1 0 0, 1 1 0, 0 1 0"/><Color color="1 0 0 0 1 0"/>
   <Normal vector="0 0 1 0 0 1 0 0 1 0 0 1"/><TextureCoordinate point="0 0 1 0 1 1 0 1"/>
 </IndexedFaceSet></Shape>
 <Shape><IndexedLineSet DEF="ils" coordIndex="0 1 2 -1 2 3"><Coordinate point="0 0 0 1 0 0 1 1 0 0 1 0"/>
   <ColorRGBA color="1 0 0 1 0 1 0 1 0 0 1 1 1 1 1 1"/></IndexedLineSet></Shape>
 <Shape><LineSet DEF="ls" vertexCount="2 3"><Coordinate point="0 0 0 1 0 0 1 1 0 0 1 0 0 0 1"/></LineSet></Shape>
 <Shape><PointSet DEF="ps"><Coordinate point="0 0 0 1 1 1"/></PointSet></Shape>
 <Shape><TriangleSet DEF="ts"><Coordinate point="0 0 0 1 0 0 1 1 0 0 1 0 0 0 1 1 0 1 9 9 9"/></TriangleSet></Shape>
 <Shape><IndexedTriangleSet DEF="its" index="0 1 2 0 2 3"><Coordinate point="0 0 0 1 0 0 1 1 0 0 1 0"/></IndexedTriangleSet></Shape>
 <Shape><TriangleStripSet DEF="tss" stripCount="4 3"><Coordinate point="0 0 0 1 0 0 0 1 0 1 1 0 0 0 1 1 0 1 0 1 1"/></TriangleStripSet></Shape>
 <Shape><IndexedTriangleStripSet DEF="itss" index="0 1 2 3 -1 0 1 2"><Coordinate point="0 0 0 1 0 0 0 1 0 1 1 0"/></IndexedTriangleStripSet></Shape>
 <Shape><TriangleFanSet DEF="tfs" fanCount="5"><Coordinate point="0 0 0 1 0 0 1 1 0 0 1 0 -1 1 0"/></TriangleFanSet></Shape>
 <Shape><IndexedTriangleFanSet DEF="itfs" index="0 1 2 3 -1 0 2 3"><Coordinate point="0 0 0 1 0 0 1 1 0 0 1 0"/></IndexedTriangleFanSet></Shape>
</Group>
<ROUTE fromNode="clock" fromField="fraction_changed" toNode="moved" toField="set_translation"/>
<Switch><Shape><Box/></Shape></Switch><Switch/><Inline url="&quot;other.x3d&quot;"/><Inline/>)";
    kelp::X3D x3d;
    testing::internal::CaptureStderr();
    // The second argument is the folder that relative urls are resolved against, and the last one
    // tells whether a fragment with a root of another name is accepted.
    ASSERT_TRUE(x3d.LoadText(x3dDocument(scene), "/tmp", false)) << x3d.getLastError();
    const std::string log = testing::internal::GetCapturedStderr();
    // Eight read-only nodes, the group, the ROUTE and two switches; Inline
    // is skipped, named once.
    EXPECT_EQ(x3d.getRootNodes().size(), 12u);
    EXPECT_EQ(x3d.getRootNodeList().size(), 12u);
    EXPECT_NE(log.find("unknown node type Inline"), std::string::npos) << log;
    // The first and the last match are the same place, so two Inline elements gave one message.
    EXPECT_EQ(log.find("unknown node type Inline"), log.rfind("unknown node type Inline"));
    EXPECT_EQ(log.find("Switch"), std::string::npos) << log;
    EXPECT_EQ(x3d.getNode("info")->getTypeName(), "WorldInfo");
    EXPECT_EQ(x3d.getNode("nothing"), nullptr);

    auto* group = dynamic_cast<kelp::X3DGroupingNode*>(x3d.getNode("all"));
    ASSERT_NE(group, nullptr);
    // The transform and ten shapes, one for each kind of face, line, point and triangle set.
    EXPECT_EQ(group->getChildren().size(), 11u);
    auto* moved = dynamic_cast<kelp::x3d::Transform*>(x3d.getNode("moved"));
    ASSERT_NE(moved, nullptr);
    // A node can name the group it sits in, here the group directly around the transform.
    EXPECT_EQ(moved->getGroupingNode(), group);
    EXPECT_FLOAT_EQ(moved->translation[1], 2.0f);
    EXPECT_FLOAT_EQ(moved->rotation[3], 1.5708f);
    EXPECT_EQ(moved->getChildren().size(), 4u);
    auto* box = dynamic_cast<kelp::x3d::Shape*>(x3d.getNode("box"));
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(box->appearance && box->appearance->material && box->appearance->texture &&
                box->appearance->textureTransform);
    EXPECT_FLOAT_EQ(box->appearance->material->transparency, 0.25f);
    EXPECT_EQ(box->appearance->texture->width(), 2u);
    // Six sides of two triangles, three vertices each.
    EXPECT_EQ(meshOf(box->geometry.get())->vertexCount(), 36u);
    // The name and the appearance lead to one and the same material, not to a copy.
    EXPECT_EQ(dynamic_cast<kelp::x3d::Material*>(x3d.getNode("red")), box->appearance->material.get());

    // Vertices each set makes (triangles three each, line segments two).
    const std::vector<std::pair<const char*, std::size_t>> counts = {
        {"ifs", 9}, {"ils", 6}, {"ls", 6}, {"ps", 2}, {"ts", 6}, {"its", 6},
        {"tss", 9}, {"itss", 9}, {"tfs", 9}, {"itfs", 9}};
    // The quad in ifs makes two triangles and its second face one, so nine vertices. The lines of
    // ls, two and three points long, make three segments. The seventh point of ts starts a
    // triangle it cannot finish and is dropped. Strips and fans make two triangles fewer than they
    // have points: 4 and 3 give three triangles, and so does a fan of 5.
    for (const auto& [name, vertices] : counts) {
        const kelp::x3d::Mesh* mesh = meshOf(x3d.getNode(name));
        ASSERT_NE(mesh, nullptr) << name;
        EXPECT_EQ(mesh->vertexCount(), vertices) << name;
    }
    // Per-face colours: the second face is green.
    const kelp::x3d::Mesh* faces = meshOf(x3d.getNode("ifs"));
    // Four floats per vertex, although Color lists three: colours are stored with an alpha.
    ASSERT_EQ(faces->colors.size(), 9u * 4);
    EXPECT_FLOAT_EQ(faces->colors[0], 1.0f);
    // The quad takes vertices 0 to 5, so vertex 6 opens the second face, and + 1 picks its green.
    EXPECT_FLOAT_EQ(faces->colors[6 * 4 + 1], 1.0f);
    // Normals and texture coordinates are repeated for every vertex drawn, nine of each, though
    // the document lists four.
    EXPECT_EQ(faces->normals.size(), 9u * 3);
    EXPECT_EQ(faces->texCoords.size(), 9u * 2);
}

// A bad part costs that part alone: the load as a whole succeeds, and what was left out is seen in
// the meshes, the children and the log.
TEST(X3DRead, HostileContentIsCheckedAndRefusedPiecewise) {
    // In "bad" there are four coordinates, so 7, -5 and 4 each spoil their face and 0 1 2 remains.
    // In "words" the indices end at x, leaving 0 and 1, too few for a face. In "strips" the first
    // count uses up the three points, so the second finds none.
    const std::string scene = R"(
<Shape><IndexedFaceSet DEF="bad" coordIndex="0 1 2 -1 0 1 7 -1 0 -5 2 -1 0 1 2 4"
   colorIndex="0 0 0 -1"><Coordinate point="0 0 0 1 0 0 1 1 0 0 1 0"/></IndexedFaceSet></Shape>
<Shape><IndexedFaceSet DEF="colours" coordIndex="0 1 2 -1 0 2 3" colorPerVertex="false" colorIndex="0 9">
   <Coordinate point="0 0 0 1 0 0 1 1 0 0 1 0"/><Color color="1 0 0"/></IndexedFaceSet></Shape>
<Shape><TriangleStripSet DEF="strips" stripCount="3 1000000000"><Coordinate point="0 0 0 1 0 0 0 1 0"/></TriangleStripSet></Shape>
<Shape><LineSet DEF="lines" vertexCount="2147483647 2"><Coordinate point="0 0 0 1 0 0"/></LineSet></Shape>
<Transform DEF="outer"><Transform USE="outer"/><Group DEF="inner"><Shape USE="inner"/></Group></Transform>
<Group USE="missing"/>
<Shape><Appearance><ImageTexture DEF="remote" url='"http://example.org/a.png" "ftp://h/b.png" "missing.png"'/>
  <PixelTexture DEF="liar" image="65536 65536 4 1 2 3"/></Appearance><Box/></Shape>
<Shape><Appearance><PixelTexture DEF="tiny" image="1 1 4 0xff00ff80"/></Appearance><Box/></Shape>
<Shape><IndexedFaceSet DEF="words" coordIndex="0 1 x 2"><Coordinate point="0 0 0 1 0 0 1 1 0 nan"/></IndexedFaceSet></Shape>)";
    kelp::X3D x3d;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(x3d.LoadText(x3dDocument(scene), "/tmp", false)) << x3d.getLastError();
    const std::string log = testing::internal::GetCapturedStderr();
    // Of four faces only the first names coordinates that exist.
    EXPECT_EQ(meshOf(x3d.getNode("bad"))->vertexCount(), 3u);
    // A face's colour index past the colours leaves that face out.
    EXPECT_EQ(meshOf(x3d.getNode("colours"))->vertexCount(), 3u);
    // Counts past the coordinates end the strips and lines there.
    EXPECT_EQ(meshOf(x3d.getNode("strips"))->vertexCount(), 3u);
    // The first count already asks for more than the two points there are, so reading stops before
    // the second line, which would have fitted by itself.
    EXPECT_EQ(meshOf(x3d.getNode("lines"))->vertexCount(), 0u);
    auto* outer = dynamic_cast<kelp::X3DGroupingNode*>(x3d.getNode("outer"));
    ASSERT_NE(outer, nullptr);
    ASSERT_EQ(outer->getChildren().size(), 1u);  // the inner group only
    // The inner group is empty because its single child used the group around it. Had either USE
    // been taken, drawing would go round without end.
    EXPECT_TRUE(dynamic_cast<kelp::X3DGroupingNode*>(outer->getChildren()[0])->getChildren().empty());
    EXPECT_NE(log.find("USE of outer inside itself refused"), std::string::npos) << log;
    EXPECT_NE(log.find("USE of inner inside itself refused"), std::string::npos);
    EXPECT_NE(log.find("USE of unknown name missing refused"), std::string::npos);
    // The urls are tried in turn, and each that fails leaves its own line. The last is a relative
    // name, so it is looked for in /tmp, the folder given to LoadText.
    EXPECT_NE(log.find("http://example.org/a.png is not a local file"), std::string::npos);
    EXPECT_NE(log.find("ftp://h/b.png is not a local file"), std::string::npos);
    EXPECT_NE(log.find("image /tmp/missing.png not loaded"), std::string::npos) << log;
    EXPECT_FALSE(dynamic_cast<kelp::x3d::TextureNode*>(x3d.getNode("remote"))->hasImage());
    // A size its pixels do not fill is refused before anything is made.
    EXPECT_FALSE(dynamic_cast<kelp::x3d::TextureNode*>(x3d.getNode("liar"))->hasImage());
    // One number fills a 1 x 1 image of four components, so the check counts pixels and not bytes.
    // The refused image promises 65536 * 65536 of them, a product that is zero in 32 bits, and
    // gives three.
    EXPECT_TRUE(dynamic_cast<kelp::x3d::TextureNode*>(x3d.getNode("tiny"))->hasImage());
    // Numbers stop at the first word that is not one.
    EXPECT_EQ(meshOf(x3d.getNode("words"))->vertexCount(), 0u);
}

TEST(X3DRead, DocumentsThatAreNotX3DFailWithTheirReason) {
    X3DFolder folder;
    struct Case {
        const char* text;
        const char* reason;
    };
    // The reason is sought as a part of the error text. Broken markup and a document that pulls in
    // an outside entity both end in the parser's "cannot read"; well-formed XML with the wrong
    // content is told apart by its root or its absent Scene.
    const Case cases[] = {
        {"not xml at all", "cannot read"},
        {"<html><body/></html>", "is not an X3D document (root element html)"},
        {"<X3D><head/></X3D>", "has no Scene element"},
        {"<X3D><Scene><Group></Scene></X3D>", "cannot read"},
        {"<!DOCTYPE X3D [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><X3D><Scene><WorldInfo "
         "title=\"&e;\"/></Scene></X3D>",
         "cannot read"},
    };
    // The same path is written again for each case, but the scene object is new, so no result can
    // come from the case before.
    for (const Case& c : cases) {
        const std::string path = folder.write("case.x3d", c.text);
        kelp::X3D x3d;
        testing::internal::CaptureStderr();
        // The result is kept aside so that the capture ends before any check can report; otherwise
        // the message would be swallowed with the log.
        const bool loaded = x3d.Load(path);
        testing::internal::GetCapturedStderr();
        EXPECT_FALSE(loaded) << c.text;
        EXPECT_NE(x3d.getLastError().find(c.reason), std::string::npos) << x3d.getLastError();
        EXPECT_TRUE(x3d.getRootNodes().empty());
        // The name is set even though the load failed, so a caller can still say which file it
        // was.
        EXPECT_EQ(x3d.getFilename().getFullFilename(), path);
    }
    kelp::X3D none;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(none.Load(folder.dir + "/absent.x3d"));
    testing::internal::GetCapturedStderr();
}

TEST(X3DRead, UrlsAreLocalFilesBesideTheDocument) {
    X3DFolder folder;
    auto raster = std::make_shared<kelp::Raster<kelp::Pixel>>(3, 2);
    raster->fill(kelp::Pixel(10, 20, 30));
    std::filesystem::create_directory(folder.dir + "/images");
    ASSERT_TRUE(kelp::Image(raster).Save(folder.dir + "/images/p.png"));
    // The first url has a scheme and is passed over, the second exists and is taken. The third
    // names no file in the folder, which does not matter once an image has been found.
    const std::string path = folder.write(
        "scene.x3d", x3dDocument("<Shape><Appearance><ImageTexture DEF=\"t\" "
                                 "url='\"urn:x\" \"images/p.png\" \"other.png\"'/></Appearance>"
                                 "<Box/></Shape>"));
    kelp::X3D x3d;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(x3d.Load(path));
    testing::internal::GetCapturedStderr();
    auto* texture = dynamic_cast<kelp::x3d::ImageTexture*>(x3d.getNode("t"));
    ASSERT_NE(texture, nullptr);
    // Load takes the base folder from the document's own path, so the image is found wherever the
    // test happens to run.
    EXPECT_EQ(texture->file, folder.dir + "/images/p.png");
    EXPECT_EQ(texture->width(), 3u);
    std::string resolved;
    // A scheme or an empty url gives false, which tells a caller to try the next url in the list.
    EXPECT_FALSE(x3d.resolveUrl("https://a/b.png", resolved));
    EXPECT_FALSE(x3d.resolveUrl("", resolved));
    EXPECT_TRUE(x3d.resolveUrl("C:x.png", resolved));  // a drive letter, not a scheme
    // An absolute path is taken as it is, without the document's folder in front.
    EXPECT_TRUE(x3d.resolveUrl("/abs/x.png", resolved));
    EXPECT_EQ(resolved, "/abs/x.png");
}

TEST(X3DRead, MultipleStringsSplitAtQuotesWithTheirEscapes) {
    struct Case {
        const char* text;
        bool complete;
        std::vector<std::string> items;
    };
    // Inside quotes a backslash escapes a quote or another backslash; before any other letter it
    // stays, so c\d keeps both characters. Text without quotes is one string as a whole. A pair of
    // quotes with nothing between is one empty string, whereas empty text is none. In the last
    // case the final quote is escaped, so the string is left open.
    const Case cases[] = {
        {R"("a.png" "b c.png")", true, {"a.png", "b c.png"}},
        {R"(  "x\"y" , "a\\b" "c\d")", true, {"x\"y", "a\\b", "c\\d"}},
        {R"(plain.png)", true, {"plain.png"}},
        {R"("")", true, {""}},
        {"", true, {}},
        {R"("open)", false, {}},
        {R"("one" two)", false, {"one"}},
        {R"("one" "tw\")", false, {"one"}},
    };
    for (const Case& c : cases) {
        kelp::MFString items;
        // On false the strings completed before the mistake are still in items, as "one" is in the
        // last two cases.
        EXPECT_EQ(kelp::X3DNode::parseStrings(c.text, items), c.complete) << c.text;
        EXPECT_EQ(items, c.items) << c.text;
    }
    kelp::Xml xml;
    ASSERT_TRUE(xml.parseText(R"(<e url='"a" "b"'/>)"));
    // Starts with an entry so that both rules show: an absent attribute leaves the array alone,
    // and a present one adds behind what is there.
    kelp::MFString items{"kept"};
    EXPECT_FALSE(kelp::X3DNode::LoadArray(xml, "absent", items));
    EXPECT_EQ(items, kelp::MFString{"kept"});
    EXPECT_TRUE(kelp::X3DNode::LoadArray(xml, "url", items));
    EXPECT_EQ(items, (kelp::MFString{"kept", "a", "b"}));
}

TEST(X3DRead, VectorExtractionKeepsWhatWasRead) {
    struct Case {
        const char* text;
        float x, y, z;
        int thrownAt;  // -1: nothing thrown
        const char* message;
    };
    const Case cases[] = {
        {"1 2 3", 1, 2, 3, -1, ""},
        {"2 2", 2, 2, 7, 2, "Incomplete vector extraction"},
        {"5", 5, 7, 7, 1, "Incomplete vector extraction"},
        {"red", 7, 7, 7, 0, "Extraction exception."},
        {"", 7, 7, 7, 0, "Extraction exception."},
        {"1e2 -4 0.5 9", 100, -4, 0.5f, -1, ""},
    };
    for (const Case& c : cases) {
        // 7 is in none of the texts, so a component that still holds it was not written.
        kelp::Vector<float, 3> v(7.0f);
        std::istringstream in(c.text);
        // Stays -1 when nothing is thrown. The exception gives the component at which reading
        // stopped: 2 for "2 2", whose first two values are kept.
        int thrown = -1;
        std::string message;
        try {
            kelp::extractVector(in, v);
        } catch (const kelp::ExtractionException& e) {
            thrown = e.component();
            message = e.what();
        }
        EXPECT_EQ(thrown, c.thrownAt) << c.text;
        // The wording tells the two failures apart: nothing read at all, or a vector begun and not
        // finished. A number too many, as in the last case, is no failure and is left unread.
        EXPECT_EQ(message, c.message) << c.text;
        EXPECT_FLOAT_EQ(v[0], c.x) << c.text;
        EXPECT_FLOAT_EQ(v[1], c.y) << c.text;
        EXPECT_FLOAT_EQ(v[2], c.z) << c.text;
    }
    kelp::Vector<double, 3> d;
    std::istringstream in("0.1 0.2 0.3");
    in >> d;
    // Reading by way of a float would give about 0.30000001 and fail here.
    EXPECT_DOUBLE_EQ(d[2], 0.3);
}

TEST(X3DFragments, PrototypeInstancesOfRegisteredTypesGetTheirFieldsInOrder) {
    kelp::X3D x3d;
    // Registered before the load, since the name is looked up while the instance is being read.
    x3d.registerNodeType("Recorder", recordingFactory());
    const std::string text = R"(<Fragment>
<ProtoInstance name="Recorder" DEF="one">
  <fieldValue name="a" value="1"/><fieldValue value="no name"/><other/>
  <fieldValue name="children"><ProtoInstance name="Recorder" DEF="two"/><ProtoInstance name="Unknown"/>
    <ProtoInstance USE="one"/><Shape><Box/></Shape></fieldValue>
  <fieldValue name="b" value="2"/>
</ProtoInstance>
<ProtoInstance/><Group><ProtoInstance name="Recorder" DEF="grouped"/></Group></Fragment>)";
    testing::internal::CaptureStderr();
    ASSERT_TRUE(x3d.LoadText(text, "/tmp", true)) << x3d.getLastError();
    const std::string log = testing::internal::GetCapturedStderr();
    // The recorder and the group. The instance without a name is left out.
    ASSERT_EQ(x3d.getRootNodes().size(), 2u);
    auto* one = dynamic_cast<RecordingInstance*>(x3d.getNode("one"));
    ASSERT_NE(one, nullptr);
    // The fields arrive in document order between the two framing calls; the fieldValue without a
    // name and the other element bring no call. "children=" is empty because that field has no
    // value attribute, and b coming after it shows the reader was moved back up correctly.
    EXPECT_EQ(one->calls, (std::vector<std::string>{"started one", "a=1", "children=", "b=2",
                                                     "completed"}));
    ASSERT_EQ(one->children.size(), 2u);  // the instance and the shape; the cycle refused
    // The child is held by its parent and can be found by name as well, as one object.
    EXPECT_EQ(one->children[0].get(), x3d.getNode("two"));
    EXPECT_NE(log.find("unknown node type Unknown"), std::string::npos) << log;
    EXPECT_NE(log.find("ProtoInstance without a name"), std::string::npos);
    EXPECT_NE(log.find("USE of one inside itself"), std::string::npos);
    EXPECT_NE(x3d.getNode("grouped"), nullptr);

    // A whole X3D document may hold a fragment too; a plain scene refuses a
    // root of another name.
    EXPECT_TRUE(x3d.LoadText(x3dDocument("<ProtoInstance name=\"Recorder\"/>"), "/tmp", true));
    // A load replaces what was there: one root, where adding to the earlier two would give three.
    EXPECT_EQ(x3d.getRootNodes().size(), 1u);
    EXPECT_EQ(x3d.getNode("one"), nullptr);  // the previous fragment's names went
    testing::internal::CaptureStderr();
    // The very text that passed as a fragment fails here, because its root is not X3D.
    EXPECT_FALSE(x3d.LoadText(text, "/tmp", false));
    testing::internal::GetCapturedStderr();
    // Reset keeps registered types unless told.
    x3d.Reset(false);
    // The recorder is still made after the plain reset, so its factory was kept.
    EXPECT_TRUE(x3d.LoadText("<F><ProtoInstance name=\"Recorder\"/></F>", "/tmp", true));
    EXPECT_EQ(x3d.getRootNodes().size(), 1u);
    x3d.Reset(true);
    testing::internal::CaptureStderr();
    // With the type forgotten the instance is merely unknown. That is no error of the document, so
    // the load succeeds and leaves no roots.
    EXPECT_TRUE(x3d.LoadText("<F><ProtoInstance name=\"Recorder\"/></F>", "/tmp", true));
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(x3d.getRootNodes().empty());
}

TEST(X3DFragments, NamesRegisteredFromOutsideAreNotOwned) {
    kelp::X3D x3d;
    kelp::x3d::Group kept;
    // The node lives on the stack. Were the scene to take ownership of it, dropping the name would
    // delete memory that was not allocated.
    x3d.registerNode("kept", &kept);
    EXPECT_EQ(x3d.getNode("kept"), &kept);
    x3d.Reset(false);  // drops the name, leaves the node
    EXPECT_EQ(x3d.getNode("kept"), nullptr);
    x3d.registerNode("kept", &kept);
    // Registering null under a name removes the name, and kept itself is untouched. The cast gives
    // the null the type of a node pointer.
    x3d.registerNode("kept", static_cast<kelp::X3DNode*>(nullptr));
    EXPECT_EQ(x3d.getNode("kept"), nullptr);
    EXPECT_FALSE(x3d.getShowNormals());
}

TEST(X3DRead, ANodeOutlivingItsGroupNamesNoGroup) {
    // A shape takes no children: the group is left out and freed, its
    // named child lives on through its name. The child named the freed
    // group as its parent, which scripts then drew.
    kelp::X3D x3d;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(x3d.LoadText(x3dDocument(
        R"(<Shape DEF="s"><Group DEF="left"><Shape DEF="in"><Box/></Shape></Group>
           <Group><Shape DEF="also"><Box/></Shape></Group></Shape>
           <Group DEF="kept"><Shape DEF="child"><Box/></Shape></Group>)"), "/tmp", false));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("Group left out"), std::string::npos) << log;
    ASSERT_NE(x3d.getNode("in"), nullptr);
    ASSERT_NE(x3d.getNode("left"), nullptr);
    // This group was left out as well, but its name keeps it alive, so the shape inside may still
    // point to it.
    EXPECT_EQ(x3d.getNode("in")->getGroupingNode(), x3d.getNode("left"));
    ASSERT_NE(x3d.getNode("also"), nullptr);
    // Nothing held the unnamed group, so it is gone, and its shape must have been told so before
    // the pointer could dangle.
    EXPECT_EQ(x3d.getNode("also")->getGroupingNode(), nullptr);
    EXPECT_EQ(x3d.getNode("child")->getGroupingNode(), x3d.getNode("kept"));
    // The named group goes when its name is given to nothing.
    kelp::X3DNode::Ptr in = x3d.getNodeHandle("in");
    x3d.registerNode("left", static_cast<kelp::X3DNode*>(nullptr));
    EXPECT_EQ(in->getGroupingNode(), nullptr);
    // Every name with its node, the left-out ones among them.
    std::vector<std::string> names;
    for (const auto& named : x3d.getNamedNodes())
        names.push_back(named.first);
    // In alphabetical order, not in that of the document; "left" is absent because its name was
    // just taken away.
    EXPECT_EQ(names, (std::vector<std::string>{"also", "child", "in", "kept", "s"}));
}

// Draws a loaded scene into a 64 x 64 picture and finds pixels by scene coordinates, so the tests
// can say where a shape should appear rather than count columns.
class X3DDrawTest : public OffscreenGLSuite {
protected:
    // The scene drawn in an orthographic box of -4..4 on x and y, looking
    // down -z; the 64 x 64 picture read back.
    std::vector<unsigned char> draw(kelp::X3D& x3d) {
        // The view and clear state are set on each call, since a test may draw more than once in
        // the same context.
        glViewport(0, 0, 64, 64);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glDisable(GL_LIGHTING);
        glEnable(GL_DEPTH_TEST);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(-4, 4, -4, 4, -100, 100);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        x3d.Draw();
        glFinish();
        std::vector<unsigned char> pixels(64 * 64 * 4);
        glReadPixels(0, 0, 64, 64, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }
    // The pixel at scene coordinates (x, y).
    static const unsigned char* at(const std::vector<unsigned char>& p, float x, float y) {
        // Eight units cover 64 pixels: x = -2 is column 16, 0 is 32 and 2 is 48. Rows count from
        // the bottom, as glReadPixels returns them. x and y must be at least -4 and less than 4,
        // because 4 would give column 64. The pointer is good for as long as the picture it points
        // into.
        const int col = int((x + 4) / 8 * 64), row = int((y + 4) / 8 * 64);
        return &p[std::size_t(row * 64 + col) * 4];
    }
};

TEST_F(X3DDrawTest, ShapesDrawWhereTheirTransformsPutThemAndUseDrawsAgain) {
    REQUIRE_OFFSCREEN_GL(*gl);
    // The red box covers x from -2.5 to -1.5, and its second use is centred on (2, 2). The square,
    // one unit wide and scaled by 2, covers 1 to 3 on x, so the two colours of its texture meet at
    // x = 2, between the places sampled below.
    const std::string scene = R"(
<Transform translation="-2 0 0"><Shape DEF="red"><Appearance><Material diffuseColor="1 0 0" emissiveColor="1 0 0"/></Appearance>
  <Box size="1 1 1"/></Shape></Transform>
<Transform translation="2 2 0"><Shape USE="red"/></Transform>
<Transform translation="2 -2 0" scale="2 2 2"><Shape><Appearance>
  <PixelTexture image="2 1 3 0x00FF00 0x0000FF" repeatS="false" repeatT="false"/></Appearance>
  <IndexedFaceSet coordIndex="0 1 2 3"><Coordinate point="-0.5 -0.5 0 0.5 -0.5 0 0.5 0.5 0 -0.5 0.5 0"/>
  <TextureCoordinate point="0 0 1 0 1 1 0 1"/></IndexedFaceSet></Shape></Transform>
<Viewpoint position="0 0 10"/>)";
    kelp::X3D x3d;
    ASSERT_TRUE(x3d.LoadText(x3dDocument(scene), "/tmp", false));
    const auto pixels = draw(x3d);
    EXPECT_GT(at(pixels, -2, 0)[0], 200);
    EXPECT_GT(at(pixels, 2, 2)[0], 200);  // the USE
    EXPECT_LT(at(pixels, 0, 0)[0], 20);   // nothing between
    // The textured square: green on its left half, blue on its right.
    const unsigned char* left = at(pixels, 1.5f, -2);
    const unsigned char* right = at(pixels, 2.5f, -2);
    EXPECT_TRUE(left[0] < 40 && left[1] > 200 && left[2] < 40) << int(left[0]) << " " << int(left[2]);
    EXPECT_TRUE(right[0] < 40 && right[1] < 40 && right[2] > 200) << int(right[0]) << " " << int(right[1]);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    // Drawing leaves the matrices and attributes as it found them.
    GLint depth = 0;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
    // A depth of 1 is the bare stack, so every push made while drawing was popped.
    EXPECT_EQ(depth, 1);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    // Showing normals takes the drawing through more code; this pass looks for GL errors alone.
    x3d.setShowNormals(true);
    draw(x3d);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(X3DDrawTest, ANodeMadeByAnotherDrawsOnceTheMakingIsOver) {
    REQUIRE_OFFSCREEN_GL(*gl);
    // The made box asks the scene it was read through whether normals
    // show: that scene was gone once makeNode returned (ASan: a use of
    // stack memory after return).
    kelp::X3DNode maker;
    // The maker is declared first and lives until after the box has been drawn.
    kelp::X3DNode* box = maker.makeNode("Box");
    ASSERT_NE(box, nullptr);
    kelp::X3DNode* unknown = maker.makeNode("NotAType");
    // A name that is no type gives null, with no exception.
    EXPECT_EQ(unknown, nullptr);
    glViewport(0, 0, 64, 64);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_LIGHTING);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-4, 4, -4, 4, -100, 100);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // No appearance was given to the box, so it shows in the current colour.
    glColor3f(1, 1, 1);
    box->Draw();
    glFinish();
    std::vector<unsigned char> pixels(64 * 64 * 4);
    glReadPixels(0, 0, 64, 64, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    EXPECT_GT(at(pixels, 0, 0)[0], 200);  // the 2 m box, white
    // The box reaches from -1 to 1, so (3, 3) must still be background.
    EXPECT_LT(at(pixels, 3, 3)[0], 20);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// The choice counts from zero, so "1" is the second child. -1 and a number past the last child
// draw nothing, and children under the field name choice count just as those under children do.
TEST_F(X3DDrawTest, ASwitchDrawsTheChildItsChoiceNames) {
    REQUIRE_OFFSCREEN_GL(*gl);
    const std::string red = R"(<Shape><Appearance><Material emissiveColor="1 0 0"/></Appearance><Box size="1 1 1"/></Shape>)";
    const std::string green = R"(<Shape><Appearance><Material emissiveColor="0 1 0"/></Appearance><Box size="1 1 1"/></Shape>)";
    struct Case {
        const char* choice;
        const char* field;
        int redLeft, greenRight;
    } cases[] = {{"1", "children", 0, 1}, {"0", "children", 1, 0}, {"-1", "children", 0, 0},
                 {"5", "children", 0, 0}, {"1", "choice", 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.choice) + " " + c.field);
        const std::string scene = std::string("<Switch whichChoice=\"") + c.choice + "\">" +
                                  "<Transform containerField=\"" + c.field + "\" translation=\"-2 0 0\">" + red +
                                  "</Transform><Transform containerField=\"" + c.field +
                                  "\" translation=\"2 0 0\">" + green + "</Transform></Switch>";
        kelp::X3D x3d;
        ASSERT_TRUE(x3d.LoadText(x3dDocument(scene), "/tmp", false)) << x3d.getLastError();
        const auto pixels = draw(x3d);
        // Comparing two truths checks both ways: the chosen box has to be there, and the other has
        // to be absent.
        EXPECT_EQ(at(pixels, -2, 0)[0] > 200, c.redLeft == 1);
        EXPECT_EQ(at(pixels, 2, 0)[1] > 200, c.greenRight == 1);
        float low[3], high[3];
        // The box is what the choice draws: the green box about x = 2.
        if (c.greenRight) {
            // The red box lies at -2, so if the child not chosen were counted in, the lower bound
            // would be -2.5.
            ASSERT_TRUE(x3d.getBounds(low, high));
            EXPECT_FLOAT_EQ(low[0], 1.5f);
            EXPECT_FLOAT_EQ(high[0], 2.5f);
        }
    }
}

// A document's whichChoice refers to its elements as written. If an element that could not be read
// gave up its place, the ones after it would move down and another child would be drawn.
TEST_F(X3DDrawTest, ASwitchChoiceCountsChildElementsItCouldNotRead) {
    REQUIRE_OFFSCREEN_GL(*gl);
    const std::string red = R"(<Shape><Appearance><Material emissiveColor="1 0 0"/></Appearance><Box size="1 1 1"/></Shape>)";
    // An unknown node and a refused USE keep their places among the choices.
    struct Case {
        const char* choice;
        std::string children;
        bool drawn;
    } cases[] = {
        {"1", "<Inline/>" + red, true},
        {"0", "<Inline/>" + red, false},
        {"2", "<Inline/><Shape USE=\"nowhere\"/>" + red, true},
        {"1", "<Inline/><Shape USE=\"nowhere\"/>" + red, false},
        {"1", "<Inline containerField=\"choice\"/>" + red, true},
        // A left-out node of another field is no choice.
        {"0", "<MetadataString containerField=\"metadata\"/>" + red, true},
        {"0", red + "<Inline/>", true},
        {"1", red + "<Inline/>", false},
        {"-1", "<Inline/>" + red, false},
        {"2", "<Inline/>" + red, false},
    };
    // With an unknown node and a refused USE in front, the shape is choice 2, and choice 1 is an
    // empty place. An unread element behind it changes nothing for the shape, but choosing that
    // element draws nothing.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.choice) + " " + c.children);
        const std::string scene = std::string("<Switch whichChoice=\"") + c.choice + "\">" + c.children + "</Switch>";
        kelp::X3D x3d;
        testing::internal::CaptureStderr();
        const bool loaded = x3d.LoadText(x3dDocument(scene), "/tmp", false);
        testing::internal::GetCapturedStderr();
        ASSERT_TRUE(loaded) << x3d.getLastError();
        // The picture is a temporary that lives to the end of the statement, so the pointer into
        // it may be read here but not kept.
        EXPECT_EQ(at(draw(x3d), 0, 0)[0] > 200, c.drawn);
        // The switch alone, or with the shape.
        EXPECT_EQ(x3d.getDrawnNodes(), c.drawn ? 2u : 1u);
        float low[3], high[3];
        // With nothing drawn there is no box to give, and getBounds says so by returning false.
        EXPECT_EQ(x3d.getBounds(low, high), c.drawn);
    }
}

// Each level uses the one before twice: a frame would draw 2^levels shapes.
std::string doublingGroups(int levels, const std::string& leaf) {
    // The groups stand side by side as roots, so each one is also drawn on its own and not just
    // through the next. Each names the group before it, which is already defined when its USE is
    // read.
    std::string scene = "<Group DEF=\"g0\">" + leaf + "</Group>";
    for (int i = 1; i <= levels; ++i)
        scene += "<Group DEF=\"g" + std::to_string(i) + "\"><Group USE=\"g" + std::to_string(i - 1) +
                 "\"/><Group USE=\"g" + std::to_string(i - 1) + "\"/></Group>";
    return scene;
}

TEST(X3DRead, WhatAFrameDrawsIsCountedAndBoundedAtLoad) {
    const std::string point = "<Shape><PointSet><Coordinate point=\"0 0 0 1 2 3\"/></PointSet></Shape>";
    kelp::X3D x3d;
    // Five levels: the last root draws 2^5 leaves, every root below it too.
    ASSERT_TRUE(x3d.LoadText(x3dDocument(doublingGroups(5, point)), "/tmp", false)) << x3d.getLastError();
    // Root i holds 2^(i+1) - 1 groups and 2^i shapes: 2 nodes for the first, 63 + 32 = 95 for the
    // last, 183 in all. A shared node counts as often as it is drawn.
    std::uint64_t nodes = 0;
    for (int i = 0; i <= 5; ++i)
        nodes += (1u << (i + 1)) - 1 + (1u << i);  // groups, then shapes, of root i
    EXPECT_EQ(x3d.getDrawnNodes(), nodes);
    // 63 point sets of two points each, so 126.
    EXPECT_EQ(x3d.getDrawnVertices(), 2u * ((1u << 6) - 1));
    float low[3], high[3];
    // The groups do not move anything, so drawing the points many times leaves the box of a single
    // set.
    ASSERT_TRUE(x3d.getBounds(low, high));
    EXPECT_EQ(std::vector<float>(low, low + 3), (std::vector<float>{0, 0, 0}));
    EXPECT_EQ(std::vector<float>(high, high + 3), (std::vector<float>{1, 2, 3}));
    // Twenty levels (a kilobyte and a half) would draw a million shapes a
    // frame; a sphere's vertices multiply past theirs sooner.
    for (const std::string& leaf : {point, std::string("<Shape><Sphere/></Shape>")}) {
        // The last root alone would draw 2^20, or 1048576, point sets. For spheres 14 levels are
        // enough, 16384 of them, since each brings many vertices.
        const int levels = leaf == point ? 20 : 14;
        EXPECT_FALSE(x3d.LoadText(x3dDocument(doublingGroups(levels, leaf)), "/tmp/models", false));
        // Text has no file name, so the error names the folder that was given with it.
        EXPECT_NE(x3d.getLastError().find("/tmp/models"), std::string::npos) << x3d.getLastError();
        EXPECT_NE(x3d.getLastError().find("refused"), std::string::npos) << x3d.getLastError();
        // The scene loaded earlier is gone too; a refused load leaves nothing to draw.
        EXPECT_TRUE(x3d.getRootNodes().empty());
    }
}
