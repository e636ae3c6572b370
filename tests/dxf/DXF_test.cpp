// Drawings read from real files (the public ezdxf drawings) and from small
// R12 fixtures written here: sections, layers and their colours, blocks,
// the six entity kinds, header extents and angle direction, and input that
// does not fit (long lines, counts, the end mark, truncation).

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <string>

#include "dxf/DXF.h"
#include "dxf/DXF_3DFACE.h"
#include "dxf/DXF_ARC.h"
#include "dxf/DXF_BLOCK.h"
#include "dxf/DXF_INSERT.h"
#include "dxf/DXF_LINE.h"
#include "dxf/DXF_LWPOLYLINE.h"
#include "dxf/DXF_POLYLINE.h"
#include "dxf/DXF_VERTEX.h"
#include "dxf/DXF_colorIndex.h"
#include "dxf/DXF_layer.h"
#include "engine/scene/ObjectTypeRegistry.h"
#include "ledgerline/Logger.h"
#include "tests/dxf/DxfTestSupport.h"
#include "tests/support/FileText.h"
#include "tests/support/TempFolder.h"
#include "utilities/DottedAddress.h"

using namespace dxftest;
namespace fs = std::filesystem;

namespace {

// Every public drawing in these tests is named relative to this folder, so the tests need the test
// data in place at the path compiled in as TETHYRA_TESTDATA.
const fs::path ezdxf = fs::path(TETHYRA_TESTDATA) / "ezdxf";

// Loaded through the object's own Load, as the scene loads a file.
DrawingPtr loadFile(const fs::path& file) {
    // The file name has to be set before Load, which takes no path of its own. What the read logs
    // is captured and dropped, so a caller must not be capturing stderr itself: gtest allows one
    // stderr capture at a time. A failed load is only an EXPECT, because ASSERT cannot be used in
    // a function that returns a value; the drawing is handed back either way.
    DrawingPtr drawing(new DXF);
    drawing->setFileName(file);
    testing::internal::CaptureStderr();
    EXPECT_EQ(drawing->Load(), 0) << file;
    testing::internal::GetCapturedStderr();
    return drawing;
}

// Adds up the vertices of POLYLINE entities over all layers, the null layer included. Lightweight
// polylines fail the cast and add nothing, which is why 3dface.dxf, with five of them, is expected
// to give 0. Entities inside blocks are not visited.
int vertexTotal(const DXF& drawing) {
    int total = 0;
    for (DXF_layer* layer : drawing.getLayers())
        for (DXF_entity* entity : entitiesOf(*layer))
            if (dynamic_cast<DXF_POLYLINE*>(entity))
                total += entity->vertexCount();
    return total;
}

// The expected colours follow a pattern that can be worked out. From 10 on, each step of ten turns
// the hue by 15 degrees: 20 is a quarter of the way from red to yellow, 90 is green and 170 blue.
// An odd number is the paler form, halfway to white, so 21 is (1, (0.25 + 1) / 2, 0.5) = (1,
// 0.625, 0.5). The greys rise from 0.33 at 250 in steps of 0.134 up to 1 at 255.
TEST(DxfColorIndex, FollowsTheTableRule) {
    struct Case {
        int number;
        float r, g, b;
    } cases[] = {
        {0, 0, 0, 0},          {1, 1, 0, 0},        {2, 1, 1, 0},
        {5, 0, 0, 1},          {7, 1, 1, 1},        {8, 1, 1, 1},
        {9, 1, 1, 1},          {10, 1, 0, 0},       {11, 1, 0.5f, 0.5f},
        {13, 0.65f, 0.325f, 0.325f}, {20, 1, 0.25f, 0}, {21, 1, 0.625f, 0.5f},
        {90, 0, 1, 0},         {170, 0, 0, 1},      {250, 0.33f, 0.33f, 0.33f},
        {251, 0.464f, 0.464f, 0.464f}, {252, 0.598f, 0.598f, 0.598f},
        {253, 0.732f, 0.732f, 0.732f}, {254, 0.866f, 0.866f, 0.866f}, {255, 1, 1, 1},
    };
    for (const Case& c : cases) {
        // No colour component is negative, so a lookup that returns true without filling the array
        // fails the comparisons below.
        float rgb[3] = {-1, -1, -1};
        ASSERT_TRUE(DXF_colorIndex::lookup(c.number, rgb)) << c.number;
        EXPECT_FLOAT_EQ(rgb[0], c.r) << c.number;
        EXPECT_FLOAT_EQ(rgb[1], c.g) << c.number;
        EXPECT_FLOAT_EQ(rgb[2], c.b) << c.number;
        // The table of red values and the lookup must agree exactly, hence EXPECT_EQ here where
        // the literals above are compared with a float tolerance.
        EXPECT_EQ(DXF_colorIndex::red()[c.number], rgb[0]);
    }
    // Valid numbers run from 0 to 255, so -1 and 256 are the nearest misses. A failed lookup must
    // leave the caller's array as it was, which lets a caller keep its current colour without
    // saving it first.
    for (int outside : {-1, -7, 256, 257, 100000}) {
        float rgb[3] = {0.5f, 0.5f, 0.5f};
        EXPECT_FALSE(DXF_colorIndex::lookup(outside, rgb));
        EXPECT_EQ(rgb[0], 0.5f);
    }
}

// The model-space counts of the public drawings, per kind read.
TEST(DxfReader, PublicDrawingsGiveTheirEntityCounts) {
    // A kind left out of the map is expected zero times, not ignored. The empty map of the R12
    // file with trash therefore says that none of the six kinds may turn up in it.
    struct Case {
        const char* file;
        std::map<std::string, int> counts;
        int vertices;
    } cases[] = {
        {"examples_dxf/Minimal_DXF_AC1006.dxf", {{"3DFACE", 2}, {"LINE", 1}}, 0},
        {"integration_tests/data/AC1003_LINE_Example.dxf", {{"LINE", 13}, {"ARC", 9}}, 0},
        {"integration_tests/data/ASCII_R12.dxf", {{"LINE", 2}, {"INSERT", 1}}, 0},
        {"integration_tests/data/cc_dxflib.dxf", {{"POLYLINE", 1}}, 5},
        {"integration_tests/data/POLI-ALL210_12.DXF", {{"POLYLINE", 30}, {"3DFACE", 1}}, 101},
        {"integration_tests/data/small_r13.dxf", {{"POLYLINE", 16}}, 43},
        {"integration_tests/data/Leica_Disto_S910.dxf", {{"LINE", 10}}, 0},
        {"integration_tests/data/issue1106.dxf", {{"LINE", 5}, {"ARC", 2}}, 0},
        {"integration_tests/data/R12_with_trash_beyond_EOF.dxf", {}, 0},
        {"examples_dxf/3dface.dxf", {{"3DFACE", 44}, {"LWPOLYLINE", 5}}, 0},
        {"examples/edgeminer/1_polylines.dxf", {{"LINE", 52}, {"ARC", 22}}, 0},
        {"examples_dxf/insert_bricscad_level_1.dxf", {{"INSERT", 6}, {"LWPOLYLINE", 6}}, 0},
        {"examples/addons/optimize/forms.dxf", {{"LWPOLYLINE", 33}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        DrawingPtr drawing = loadFile(ezdxf / c.file);
        // Each of the six kinds is asked for in every file, so an entity read as the wrong kind
        // shows up twice: once as missing and once as surplus.
        for (const char* kind : {"LINE", "ARC", "3DFACE", "INSERT", "LWPOLYLINE", "POLYLINE"}) {
            const auto wanted = c.counts.find(kind);
            EXPECT_EQ(drawing->countOf(kind), wanted == c.counts.end() ? 0 : wanted->second)
                << kind;
        }
        EXPECT_EQ(vertexTotal(*drawing), c.vertices);
    }
    // wasReported answers for the whole run so far and not for one drawing, so it is asked once
    // after the loop; it does not matter which of the files held the kind.
    for (const char* name : {"CIRCLE", "TEXT", "POINT", "MTEXT", "ELLIPSE"})
        EXPECT_TRUE(DXF_reader::wasReported(name)) << name;
}

TEST(DxfReader, NestedInsertsAreBoundToTheirBlocks) {
    // Binding is checked at two depths: inserts on the drawing's layers, and inserts inside the
    // blocks those point to. An insert whose block was not found stays in its layer with a null
    // block, so getBlock must be tested before it is followed.
    DrawingPtr drawing = loadFile(ezdxf / "examples_dxf/insert_bricscad_level_1.dxf");
    int bound = 0, nestedBound = 0;
    for (DXF_layer* layer : drawing->getLayers())
        for (DXF_entity* entity : entitiesOf(*layer))
            if (auto* insert = dynamic_cast<DXF_INSERT*>(entity)) {
                if (!insert->getBlock())
                    continue;
                ++bound;
                // Only blocks that themselves hold inserts are walked. The comparison with nullptr
                // adds 1 for a bound inner insert and 0 for an unbound one.
                if (insert->getBlock()->countOf("INSERT") > 0)
                    for (DXF_entity* inner : entitiesOf(*insert->getBlock()))
                        if (auto* nested = dynamic_cast<DXF_INSERT*>(inner))
                            nestedBound += nested->getBlock() != nullptr;
            }
    EXPECT_EQ(bound, 6);
    EXPECT_GT(nestedBound, 0);
}

TEST(DxfReader, TheRegistryFindsLowerCaseExtensionsOnly) {
    // The registry compares extensions by exact case, so .DXF finds no type. That concerns the
    // lookup only: loadFile makes the DXF object itself, and so reads POLI-ALL210_12.DXF without
    // asking the registry.
    ObjectTypeInfo* type = ObjectTypeRegistry::findTypeByExtension(".dxf");
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->name, "DXF");
    EXPECT_EQ(ObjectTypeRegistry::findTypeByExtension(".DXF"), nullptr);
    Object* made = ObjectTypeRegistry::createByExtension(".dxf");
    ASSERT_NE(dynamic_cast<DXF*>(made), nullptr);
    // An object made by the registry belongs to the caller, who has to delete it.
    delete made;
    ASSERT_NE(ObjectTypeRegistry::findType("DXF_layer"), nullptr);
    ASSERT_NE(ObjectTypeRegistry::findType("DXF_BLOCK"), nullptr);
    // Layers are registered by type name but with an empty extension, so they can be created by
    // name while no file extension is tied to them.
    EXPECT_TRUE(ObjectTypeRegistry::findType("DXF_layer")->extension.empty());
    Object* block = ObjectTypeRegistry::create("DXF_BLOCK");
    EXPECT_NE(dynamic_cast<DXF_BLOCK*>(block), nullptr);
    delete block;
}

// The LAYER table: order, colours, switched-off layers, whole names and
// entities finding their layer by its DXF name.
TEST(DxfReader, LayersKeepTableOrderColoursAndWholeNames) {
    // The text has a line type table ahead of the layers, which must add no layer, and then seven
    // LAYER records. With the null layer that every drawing has at index 0, eight layers are
    // expected, in the order of the table.
    Pairs p;
    p.section("TABLES")(0, "TABLE")(2, "LTYPE")(70, "0")(0, "ENDTAB");
    // The declared count of 6 is lower than the seven records that follow, and all seven are
    // expected, so the count in the table's head must not limit the read.
    p(0, "TABLE")(2, "LAYER")(70, "6");
    p.layer("My layer", 1).layer("Off", -7).layer("Blue", 5).layer("Eight", 8);
    p.layer("Wild", 300).layer("My.layer", 3);
    // A record without a name keeps the default label; nothing finds it.
    p(0, "LAYER")(70, "0")(62, "2");
    p(0, "ENDTAB").endsec();
    p.section("ENTITIES");
    // Seven entities try the layer lookup. "My layer", "My.layer" and "Blue" match a DXF name in
    // full. "My" is only a beginning, "My_layer" is only a label, one LINE has no layer at all and
    // one ARC has an empty name: those four go to the null layer, which gives the count of 4
    // below.
    p(0, "LINE")(8, "My layer").point(10, 0, 0).point(11, 1, 1);
    p(0, "LINE")(8, "My").point(10, 0, 0).point(11, 1, 1);
    p(0, "LINE")(8, "My_layer").point(10, 0, 0).point(11, 1, 1);
    p(0, "LINE")(8, "My.layer").point(10, 0, 0).point(11, 1, 1);
    p(0, "LINE").point(10, 0, 0).point(11, 1, 1);
    p(0, "ARC")(8, "Blue")(40, "1");
    p(0, "ARC")(8, "")(40, "1");
    p.endsec().eof();
    DrawingPtr drawing = readText(p.text);
    const std::vector<DXF_layer*> layers = drawing->getLayers();
    ASSERT_EQ(layers.size(), 8u);
    EXPECT_EQ(layers[0], drawing->getNullLayer());
    EXPECT_EQ(layers[0]->Persistence::getName(), "null_layer");
    // A null entry stands for a layer without a DXF name: the null layer at index 0 and the
    // nameless record at index 7. For these getName must return nullptr and not an empty string,
    // so callers have to test it before use.
    const char* names[] = {nullptr, "My layer", "Off",      "Blue",
                           "Eight", "Wild",     "My.layer", nullptr};
    for (size_t i = 0; i < layers.size(); ++i) {
        const char* name = layers[i]->DXF_thing::getName();
        if (names[i])
            EXPECT_STREQ(name, names[i]);
        else
            EXPECT_EQ(name, nullptr);
    }
    // The Persistence name is a label in which both the blank and the dot become an underscore, so
    // two different layers can carry the same one. It cannot serve as a key for finding a layer;
    // the DXF name does that.
    EXPECT_EQ(layers[1]->Persistence::getName(), "My_layer");
    EXPECT_EQ(layers[6]->Persistence::getName(), "My_layer");
    // The sign and the size of a layer's colour number are read apart: -7 gives the colour of 7,
    // white, and switches the layer off. The number 300 lies outside the table and leaves the
    // layer white and visible. The nameless record still takes its own colour 2, yellow.
    struct Colour {
        int layer;
        float r, g, b;
        bool visible;
    } colours[] = {{1, 1, 0, 0, true}, {2, 1, 1, 1, false}, {3, 0, 0, 1, true},
                   {4, 1, 1, 1, true}, {5, 1, 1, 1, true},  {6, 0, 1, 0, true},
                   {7, 1, 1, 0, true}};
    for (const Colour& c : colours) {
        SCOPED_TRACE(c.layer);
        const float* rgb = layers[c.layer]->getColor();
        EXPECT_EQ(rgb[0], c.r);
        EXPECT_EQ(rgb[1], c.g);
        EXPECT_EQ(rgb[2], c.b);
        EXPECT_EQ(layers[c.layer]->isVisible(), c.visible);
    }
    EXPECT_EQ(layers[1]->entityCount(), 1);  // "My layer" only by its whole name
    EXPECT_EQ(layers[6]->entityCount(), 1);  // "My.layer" by its DXF name, not its label
    EXPECT_EQ(layers[3]->entityCount(), 1);
    EXPECT_EQ(layers[7]->entityCount(), 0);
    EXPECT_EQ(drawing->getNullLayer()->entityCount(), 4);
    EXPECT_EQ(drawing->findLayer("My layer"), layers[1]);
    // findLayer gives nullptr for an unknown name; falling back to the null layer is left to the
    // reading of entities, as the count of 4 above shows.
    EXPECT_EQ(drawing->findLayer("My"), nullptr);
}

TEST(DxfReader, ValuesAreWholeLinesLessBlanksAndLineEnds) {
    // At 300 characters the name is longer than a 256-byte line buffer would hold, and the tail
    // after the blank shows whether the whole value arrived.
    const std::string longName(300, 'x');
    Pairs p;
    p.section("TABLES")(0, "TABLE")(2, "LAYER")(70, "1");
    // Blanks and tabs go from both ends of a value, while the two blanks inside the name stay. The
    // LINE below names the layer in its trimmed form and must still find it.
    p.layer("  spaced  name \t", 1).layer(longName + " tail", 2);
    p(0, "ENDTAB").endsec();
    p.section("ENTITIES");
    p(0, "LINE")(8, "spaced  name").point(10, 0, 0).point(11, 1, 1);
    p(0, "LINE")(8, longName + " tail").point(10, 0, 0).point(11, 1, 1);
    p.endsec().eof();
    // Carriage returns as a DOS writer leaves them.
    std::string dos;
    // Puts a carriage return before each line feed, so the same drawing is read once with each
    // kind of line end and must give the same names. A carriage return left on a value would make
    // every name comparison fail.
    for (char c : p.text) {
        if (c == '\n')
            dos += '\r';
        dos += c;
    }
    for (const std::string& text : {p.text, dos}) {
        DrawingPtr drawing = readText(text);
        const std::vector<DXF_layer*> layers = drawing->getLayers();
        ASSERT_EQ(layers.size(), 3u);
        EXPECT_STREQ(layers[1]->DXF_thing::getName(), "spaced  name");
        EXPECT_EQ(std::string(layers[2]->DXF_thing::getName()), longName + " tail");
        EXPECT_EQ(layers[1]->entityCount(), 1);
        EXPECT_EQ(layers[2]->entityCount(), 1);
        // A long value does not spill into the next pair: the colour stays.
        EXPECT_EQ(layers[2]->getColor()[1], 1.0f);
        EXPECT_EQ(layers[2]->getColor()[2], 0.0f);
    }
}

TEST(DxfReader, ALineOverTheCapEndsTheReadWithAMessage) {
    Pairs p;
    p.section("ENTITIES");
    p(0, "LINE").point(10, 0, 0).point(11, 1, 1);
    p(0, "LINE")(8, std::string(DXF_reader::maxLineLength + 10, 'a')).point(10, 0, 0);
    p(0, "LINE").point(10, 0, 0).point(11, 1, 1);
    p.endsec().eof();
    testing::internal::CaptureStderr();
    DrawingPtr drawing = readText(p.text);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("DXF line 22 is longer than 1048576 bytes"), std::string::npos) << err;
    // The entity being read when the long line turns up is kept with what it had so far, so the
    // first and second LINE count. The third lies after the long line and is never reached.
    EXPECT_EQ(drawing->countOf("LINE"), 2);
}

TEST(DxfReader, HeaderExtentsAreTheBoxWhenSound) {
    // Only the x values vary; y and z are sound in each case. The LINE lies well away from the
    // header's box, so the box that comes back tells which of the two sources was used.
    const auto withExtents = [](const std::string& min, const std::string& max) {
        Pairs p;
        p.section("HEADER")(9, "$ACADVER")(1, "AC1009");
        p(9, "$EXTMIN")(10, min)(20, "-2")(30, "-3");
        p(9, "$EXTMAX")(10, max)(20, "20")(30, "30");
        p.endsec();
        p.section("ENTITIES")(0, "LINE").point(10, 100, 200, 5).point(11, 110, 210, 6).endsec();
        p.eof();
        return readText(p.text);
    };
    DrawingPtr sound = withExtents("-1", "10");
    BBox box;
    sound->getBBox(box);
    EXPECT_TRUE(sound->hasHeaderExtents());
    EXPECT_EQ(box.w, -1);
    EXPECT_EQ(box.e, 10);
    EXPECT_EQ(box.s, -2);
    EXPECT_EQ(box.n, 20);
    EXPECT_EQ(box.b, -3);
    EXPECT_EQ(box.t, 30);
    // One bad axis discards the header's box as a whole: a minimum above the maximum, a value that
    // is not a number, or an infinite one. The north edge is then 210 from the LINE, not the 20
    // that the header gives for a perfectly good y range.
    for (auto bad : {std::pair<const char*, const char*>{"50", "10"}, {"nan", "10"},
                     {"-1", "inf"}, {"1e+20", "-1e+20"}}) {
        SCOPED_TRACE(bad.first);
        testing::internal::CaptureStderr();
        DrawingPtr ignored = withExtents(bad.first, bad.second);
        testing::internal::GetCapturedStderr();
        EXPECT_FALSE(ignored->hasHeaderExtents());
        ignored->getBBox(box);
        EXPECT_EQ(box.w, 100);
        EXPECT_EQ(box.e, 110);
        EXPECT_EQ(box.n, 210);
    }
    // $EXTMAX last: its values end at the section's end, the rest is read.
    Pairs last;
    // The LINE ends at x = 2, so an east edge of 4 and a top of 6 can only come from $EXTMAX. The
    // count of one LINE shows that the values did not run on past the section's end.
    last.section("HEADER")(9, "$EXTMIN").point(10, 0, 0, 0)(9, "$EXTMAX").point(10, 4, 5, 6);
    last.endsec().section("ENTITIES")(0, "LINE").point(10, 1, 1).point(11, 2, 2).endsec().eof();
    DrawingPtr drawing = readText(last.text);
    drawing->getBBox(box);
    EXPECT_EQ(box.e, 4);
    EXPECT_EQ(box.t, 6);
    EXPECT_EQ(drawing->countOf("LINE"), 1);
}

TEST(DxfReader, EachDrawingKeepsItsOwnAngleDirection) {
    // The order matters: the drawing that sets $ANGDIR is read first, and the one without it
    // second. A direction held in state shared between drawings would carry over and give 1 for
    // the second, where the default 0 is expected.
    Pairs clockwise;
    clockwise.section("HEADER")(9, "$ANGDIR")(70, "1").endsec().eof();
    Pairs plain;
    plain.section("ENTITIES").endsec().eof();
    DrawingPtr first = readText(clockwise.text);
    DrawingPtr second = readText(plain.text);
    EXPECT_EQ(first->getAngleDirection(), 1);
    EXPECT_EQ(second->getAngleDirection(), 0);
}

TEST(DxfReader, ReadingStopsAtTheEndMark) {
    Pairs p;
    // The text holds two complete drawings one after the other. Each would add a LINE, so a count
    // of 1 shows that nothing past the first end mark is read, however well formed it is.
    p.section("ENTITIES")(0, "LINE").point(10, 0, 0).point(11, 1, 1).endsec().eof();
    p.section("ENTITIES")(0, "LINE").point(10, 0, 0).point(11, 1, 1).endsec().eof();
    EXPECT_EQ(readText(p.text)->countOf("LINE"), 1);
    // An end mark inside a section ends the read there too.
    Pairs inside;
    inside.section("ENTITIES")(0, "LINE").point(10, 0, 0).point(11, 1, 1).eof();
    inside(0, "LINE").point(10, 0, 0).point(11, 1, 1).endsec().eof();
    EXPECT_EQ(readText(inside.text)->countOf("LINE"), 1);
    DrawingPtr trash = loadFile(ezdxf / "integration_tests/data/R12_with_trash_beyond_EOF.dxf");
    EXPECT_EQ(trash->getNullLayer()->entityCount(), 0);
}

TEST(DxfReader, UnsupportedEntitiesAreReportedOncePerRunByName) {
    // The log is shared by the whole process, so its level is kept here and put back before the
    // checks; later tests then run at the level they expect.
    const int verbosity = theLog().getVerbosity();
    theLog().setVerbosity(2);
    Pairs p;
    p.section("ENTITIES");
    // WOBBLE occurs three times over two drawings and must give one message. The memory of what
    // was reported lasts for the run, so this name must not be used by another test: if it had
    // been reported earlier, the count here would be 0.
    p(0, "WOBBLE")(8, "0")(10, "1")(0, "WOBBLE")(10, "2");
    p(0, "LINE").point(10, 0, 0).point(11, 1, 1);
    p.endsec().eof();
    Pairs next;
    next.section("ENTITIES")(0, "WOBBLE")(10, "3").endsec().eof();
    testing::internal::CaptureStderr();
    DrawingPtr first = readText(p.text);
    DrawingPtr second = readText(next.text);
    const std::string err = testing::internal::GetCapturedStderr();
    theLog().setVerbosity(verbosity);
    // Counts the occurrences by searching again from one past the last hit. A plain find could not
    // tell one message from three.
    size_t count = 0;
    for (size_t at = err.find("WOBBLE not supported."); at != std::string::npos;
         at = err.find("WOBBLE not supported.", at + 1))
        ++count;
    EXPECT_EQ(count, 1u) << err;
    // An unsupported entity is skipped together with its pairs; the LINE that follows it is still
    // read.
    EXPECT_EQ(first->countOf("LINE"), 1);
}

TEST(DxfReader, NumbersAndHandlesAreReadWithoutOverflow) {
    // Each value sits at or beyond the range of its type. Sixteen F digits are the largest 64-bit
    // handle, and 1C0FFEE12345 needs more than 32 bits. The two colours are far outside the table,
    // so the lines get no colour of their own.
    Pairs p;
    p.section("ENTITIES");
    p(0, "LINE")(5, "FFFFFFFFFFFFFFFF")(62, "99999999999999999999").point(10, 0, 0).point(11, 1, 1);
    p(0, "LINE")(5, "1C0FFEE12345")(62, "-99999999999999999999").point(10, 0, 0);
    p(0, "LWPOLYLINE")(90, "99999999999999999999")(10, "1")(20, "2")(10, "3")(20, "4");
    // Both mesh counts are the largest 32-bit int. Their product, about 4.6e18, does not fit in 32
    // bits but does in 64, so comparing it with the single vertex read needs the wider type.
    p(0, "POLYLINE")(66, "1")(70, "16")(71, "2147483647")(72, "2147483647");
    p(0, "VERTEX")(10, "1")(70, "64")(0, "SEQEND");
    p.endsec().eof();
    DrawingPtr drawing = readText(p.text);
    // Four entities for six records: VERTEX and SEQEND belong to their POLYLINE and are not
    // entities of the layer.
    std::vector<DXF_entity*> entities = entitiesOf(*drawing->getNullLayer());
    ASSERT_EQ(entities.size(), 4u);
    // Newest first.
    auto* mesh = dynamic_cast<DXF_POLYLINE*>(entities[0]);
    auto* poly = dynamic_cast<DXF_LWPOLYLINE*>(entities[1]);
    ASSERT_NE(mesh, nullptr);
    ASSERT_NE(poly, nullptr);
    EXPECT_EQ(entities[3]->getHandle(), std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(entities[2]->getHandle(), 0x1C0FFEE12345ull);
    EXPECT_FALSE(entities[3]->hasOwnColor());
    EXPECT_FALSE(entities[2]->hasOwnColor());
    // The declared count is clamped to the largest int and kept only as what the file claimed. The
    // two points really read make up getPointCount, so the claim must not be used as a size.
    EXPECT_EQ(poly->getDeclaredCount(), 2147483647);
    EXPECT_EQ(poly->getPointCount(), 2);
    // A mesh whose counts need more vertices than were read draws nothing.
    DXF_geometry geometry;
    mesh->geometry(geometry);
    EXPECT_TRUE(geometry.empty());
    // The same call that answers for entity names also answers for other complaints, whose keys
    // begin with the byte 1. When adding such a key, mind that a hex escape in C++ swallows every
    // hex digit after it; the m ends it here, but a word starting with a to f would not.
    EXPECT_TRUE(DXF_reader::wasReported("\x01mesh counts"));
}

TEST(DxfReader, EntityColoursByBlockOrOutsideTheTableLeaveTheColourCurrent) {
    Pairs p;
    p.section("ENTITIES");
    // Of these only 1 is a colour of the entity's own. 0 and 256 are the marks for by block and by
    // layer, and -3 and 1000 are not in the table. The sign has no meaning on an entity as it has
    // on a layer, so -3 does not count as 3.
    for (const char* colour : {"1", "0", "256", "-3", "1000"})
        p(0, "LINE")(62, colour).point(10, 0, 0).point(11, 1, 1);
    p.endsec().eof();
    DrawingPtr drawing = readText(p.text);
    std::vector<DXF_entity*> lines = entitiesOf(*drawing->getNullLayer());
    ASSERT_EQ(lines.size(), 5u);
    // Newest first: 1000, -3, 256, 0 (by block), 1.
    EXPECT_FALSE(lines[0]->hasOwnColor());
    EXPECT_FALSE(lines[1]->hasOwnColor());
    EXPECT_FALSE(lines[2]->hasOwnColor());
    EXPECT_FALSE(lines[3]->hasOwnColor());
    EXPECT_TRUE(lines[4]->hasOwnColor());
    EXPECT_EQ(lines[4]->getColor()[0], 1.0f);
    EXPECT_EQ(lines[4]->getColor()[1], 0.0f);
}

// Blocks: the BLOCK_RECORD table makes them first, so that a block
// inserting one defined later is bound; without it only earlier ones are.
TEST(DxfReader, BlocksFromRecordsAndSectionsAreBound) {
    // Builds the same drawing with or without the BLOCK_RECORD table, so that the binding of
    // OUTER's insert is the thing that changes. OUTER inserts INNER before INNER's own section
    // entry has come.
    const auto drawing = [](bool records) {
        Pairs p;
        if (records) {
            p.section("TABLES")(0, "TABLE")(2, "BLOCK_RECORD")(5, "1")(70, "3");
            for (const char* name : {"OUTER", "INNER", "UNUSED"})
                p(0, "BLOCK_RECORD")(5, "A")(2, name)(70, "0");
            p(0, "ENDTAB").endsec();
        }
        p.section("BLOCKS");
        // When records are present, OUTER and INNER exist already, and their BLOCK entries must
        // fill those blocks and not add new ones. That is why four blocks are counted and not six.
        p(0, "BLOCK")(8, "0")(2, "OUTER")(70, "0").point(10, 1, 2, 3)(3, "OUTER");
        p(0, "INSERT")(8, "0")(2, "INNER").point(10, 0, 0);
        p(0, "ENDBLK")(8, "0");
        p(0, "BLOCK")(2, "INNER")(70, "0").point(10, 0, 0);
        p(0, "LINE").point(10, 0, 0).point(11, 1, 0);
        p(0, "ENDBLK");
        p(0, "BLOCK")(2, "EMPTY")(70, "0").point(10, 0, 0)(0, "ENDBLK");
        p.endsec();
        // Two inserts in model space: OUTER exists by then in both variants, MISSING in neither.
        // The insert without a block is still kept as an entity, so two are counted.
        p.section("ENTITIES")(0, "INSERT")(2, "OUTER").point(10, 0, 0);
        p(0, "INSERT")(2, "MISSING").point(10, 0, 0).endsec().eof();
        return readText(p.text);
    };
    DrawingPtr withRecords = drawing(true);
    EXPECT_EQ(withRecords->blockCount(), 4);  // three records, EMPTY from its section
    DXF_BLOCK* outer = withRecords->findBlock("OUTER");
    ASSERT_NE(outer, nullptr);
    EXPECT_EQ(outer->getOwner(), withRecords.get());
    // The base point is stored as given, x = 1 and z = 3, for an insert to subtract when it places
    // the block's content.
    EXPECT_EQ(outer->getBasePoint()[0], 1.0);
    EXPECT_EQ(outer->getBasePoint()[2], 3.0);
    auto* inner = firstOf<DXF_INSERT>(*outer);
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->getBlock(), withRecords->findBlock("INNER"));
    // Block names are matched by exact case, and a null name is an ordinary miss that returns
    // nullptr.
    EXPECT_EQ(withRecords->findBlock("outer"), nullptr);
    EXPECT_EQ(withRecords->findBlock(nullptr), nullptr);
    EXPECT_TRUE(withRecords->findBlock("EMPTY")->isEmpty());
    std::vector<DXF_entity*> inserts = entitiesOf(*withRecords->getNullLayer());
    ASSERT_EQ(inserts.size(), 2u);
    // The newest entity comes first, so index 0 is the insert of MISSING, written last, and index
    // 1 the insert of OUTER.
    EXPECT_EQ(dynamic_cast<DXF_INSERT*>(inserts[0])->getBlock(), nullptr);  // MISSING
    EXPECT_EQ(dynamic_cast<DXF_INSERT*>(inserts[1])->getBlock(), outer);

    DrawingPtr withoutRecords = drawing(false);
    // Without the table the blocks are OUTER, INNER and EMPTY; UNUSED was known only from its
    // record.
    EXPECT_EQ(withoutRecords->blockCount(), 3);
    inner = firstOf<DXF_INSERT>(*withoutRecords->findBlock("OUTER"));
    ASSERT_NE(inner, nullptr);
    // The insert is bound while it is read and not looked up again later. INNER does exist by the
    // end of the read, yet the insert inside OUTER keeps a null block.
    EXPECT_EQ(inner->getBlock(), nullptr);
}

// A block left open ends with its section, logged once: the ENTITIES
// section after it stays the drawing's.
TEST(DxfReader, ABlockWithoutEndblkEndsAtEndsec) {
    // The message about the open block is checked at verbosity 2. The former level is put back
    // before the checks, since the log is shared with the other tests.
    const int verbosity = theLog().getVerbosity();
    theLog().setVerbosity(2);
    Pairs p;
    p.section("BLOCKS")(0, "BLOCK")(2, "OPEN")(70, "0").point(10, 0, 0);
    p(0, "LINE").point(10, 0, 0).point(11, 1, 0);
    p(0, "ARC").point(10, 0, 0)(40, "1")(50, "0")(51, "90");
    p.endsec();
    p.section("ENTITIES")(0, "INSERT")(2, "OPEN").point(10, 5, 5);
    p(0, "LINE").point(10, 0, 0).point(11, 2, 2).endsec().eof();
    testing::internal::CaptureStderr();
    DrawingPtr drawing = readText(p.text);
    const std::string err = testing::internal::GetCapturedStderr();
    theLog().setVerbosity(verbosity);
    // OPEN must be usable although it was never closed: it keeps both of its entities, and an
    // insert read later is bound to it.
    DXF_BLOCK* open = drawing->findBlock("OPEN");
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->countOf("LINE"), 1);
    EXPECT_EQ(open->countOf("ARC"), 1);
    EXPECT_EQ(open->entityCount(), 2);
    // The drawing's count covers its layers and not the content of its blocks. It would be 2 if
    // the open block's LINE had leaked out, and 0 if the block had swallowed the ENTITIES section.
    EXPECT_EQ(drawing->countOf("LINE"), 1);
    auto* insert = firstOf<DXF_INSERT>(*drawing->getNullLayer());
    ASSERT_NE(insert, nullptr);
    EXPECT_EQ(insert->getBlock(), open);
    size_t count = 0;
    for (size_t at = err.find("Block OPEN has no ENDBLK"); at != std::string::npos;
         at = err.find("Block OPEN has no ENDBLK", at + 1))
        ++count;
    EXPECT_EQ(count, 1u) << err;
}

TEST(DxfReader, AFileOfEntitiesAloneGoesToTheNullLayer) {
    Pairs p;
    // An entity naming an unknown layer does not bring that layer into being: the drawing still
    // has the null layer alone.
    p.section("ENTITIES")(0, "LINE")(8, "nowhere").point(10, 1, 2, 3).point(11, 4, 5, 6);
    p(0, "3DFACE").point(10, 0, 0, 0).point(11, 1, 0, 0).point(12, 1, 1, 0).point(13, 0, 1, 0);
    p.endsec().eof();
    DrawingPtr drawing = readText(p.text);
    ASSERT_EQ(drawing->getLayers().size(), 1u);
    EXPECT_EQ(drawing->getNullLayer()->entityCount(), 2);
    BBox box;
    drawing->getBBox(box);
    // Without a header the box is the union of the entities. The face gives the west edge 0; the
    // LINE from (1, 2, 3) to (4, 5, 6) gives east 4, north 5 and top 6.
    EXPECT_EQ(box.w, 0);
    EXPECT_EQ(box.e, 4);
    EXPECT_EQ(box.n, 5);
    EXPECT_EQ(box.t, 6);
    auto* face = firstOf<DXF_3DFACE>(*drawing->getNullLayer());
    ASSERT_NE(face, nullptr);
    // The corners run counter-clockwise in the xy plane, so the normal is (1, 0, 0) x (0, 1, 0) =
    // (0, 0, 1). Reversing the corner order would turn its sign.
    EXPECT_FLOAT_EQ(face->getNormal()[2], 1.0f);
}

// Every prefix of a drawing reads to an end without a fault.
TEST(DxfReader, TruncatedDrawingsEndTheReadWithWhatWasBuilt) {
    const std::string whole = readAll(ezdxf / "integration_tests/data/ASCII_R12.dxf");
    // Guards the loop: if the file could not be read, the text would be empty and the loop would
    // check nothing. With more than 1000 bytes at least 28 lengths are tried.
    ASSERT_GT(whole.size(), 1000u);
    // The cuts fall at 0, 37, 74 and so on, beginning with the empty text. A cut can land inside a
    // group code, a value or an entity, and the drawing must still hold no more than the two LINEs
    // of the whole.
    for (size_t length = 0; length < whole.size(); length += 37) {
        DrawingPtr drawing = readText(whole.substr(0, length));
        EXPECT_LE(drawing->countOf("LINE"), 2);
    }
    EXPECT_EQ(readText(whole)->countOf("LINE"), 2);
}

// Loaded from a file, a drawing's layers hang below the drawing's node, so
// two drawings' null layers never meet.
TEST(DxfReader, LayerNodesHangBelowTheDrawing) {
    TempFolder folder("dxf");
    Pairs p;
    p.section("TABLES")(0, "TABLE")(2, "LAYER")(70, "1").layer("Walls", 1)(0, "ENDTAB").endsec();
    p.eof();
    const fs::path first = folder.path / "first.dxf";
    const fs::path second = folder.path / "second.dxf";
    // The stream is a temporary that closes at the end of the statement, so the text is on disk
    // before loadFile opens it.
    for (const fs::path& file : {first, second})
        std::ofstream(file) << p.text;
    DrawingPtr a = loadFile(first);
    DrawingPtr b = loadFile(second);
    // Both drawings stay alive here, and each holds a null layer and one named Walls. Equal names
    // are no clash because the parent node differs, which the comparison of the full address texts
    // confirms at the end.
    for (DXF* drawing : {a.get(), b.get()}) {
        DottedAddress* node = drawing->getAddress();
        ASSERT_NE(node, nullptr);
        for (DXF_layer* layer : drawing->getLayers()) {
            ASSERT_NE(layer->getAddress(), nullptr);
            EXPECT_EQ(layer->getAddress()->getParent(), node) << layer->Persistence::getName();
        }
    }
    EXPECT_NE(a->getNullLayer()->getAddress(), b->getNullLayer()->getAddress());
    EXPECT_NE(a->getNullLayer()->addressText(), b->getNullLayer()->addressText());
}

// A drawing deleted from its collection takes its layers with it.
TEST(DxfReader, APurgedDrawingDestroysItsLayers) {
    Pairs p;
    p.section("TABLES")(0, "TABLE")(2, "LAYER")(70, "1").layer("Walls", 1)(0, "ENDTAB").endsec();
    p.section("ENTITIES")(0, "LINE")(8, "Walls").point(10, 0, 0).point(11, 1, 1).endsec().eof();
    // release hands the drawing over to the collection. If the smart pointer kept it, the drawing
    // would be deleted a second time when the pointer went out of scope.
    DXF* drawing = readText(p.text).release();
    ObjectCollection holder(false, 0);
    holder.addObject(drawing);
    // The watches have to be set before the drawing is marked, while its layers can still be
    // listed.
    std::vector<Watch<DXF_layer>> layers;
    for (DXF_layer* layer : drawing->getLayers())
        layers.emplace_back(layer);
    ASSERT_EQ(layers.size(), 2u);
    Watch<DXF> watched(drawing);
    drawing->markForDeletion();
    // Its layers are deleted with it: nothing reaches them any more, and
    // their memory waits for the purge.
    EXPECT_FALSE(layers[1]);
    // There are two stages. After marking, a watch tests false, but awaitingRelease still returns
    // the object, flagged for deletion. Once removeObject has purged it, awaitingRelease returns
    // nullptr as well, and the raw drawing pointer must not be used any more.
    ASSERT_NE(layers[1].awaitingRelease(), nullptr);
    EXPECT_TRUE(layers[1].awaitingRelease()->isMarkedForDeletion());
    holder.removeObject();
    EXPECT_EQ(watched.awaitingRelease(), nullptr);
    for (const Watch<DXF_layer>& layer : layers)
        EXPECT_EQ(layer.awaitingRelease(), nullptr);
}

// The data of the entities, as the fuzz harness walks them.
TEST(DxfGeometry, MeshesPolyfacesAndPolylinesAsData) {
    Pairs p;
    p.section("ENTITIES");
    // 2 x 3 mesh, closed in M.
    p(0, "POLYLINE")(66, "1")(70, "17")(71, "2")(72, "3");
    for (int m = 0; m < 2; ++m)
        for (int n = 0; n < 3; ++n)
            p(0, "VERTEX").point(10, n * 10.0, m * 10.0, m + n)(70, "64");
    p(0, "SEQEND")(8, "0");
    // Polyface: four positions, faces 1 2 -3 0 and 1 3 4 9 (out of range).
    p(0, "POLYLINE")(66, "1")(70, "64")(71, "4")(72, "2");
    // Polyface vertices come in two sorts, told apart by their flags: 192 (128 + 64) is a
    // position, 128 alone is a face record whose groups 71 to 74 are indices into the positions,
    // counted from 1.
    const double corners[4][2] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    for (const auto& c : corners)
        p(0, "VERTEX").point(10, c[0], c[1])(70, "192");
    // A negative index marks a hidden edge and still refers to its position, and 0 means no fourth
    // corner, so 1 2 -3 0 is a triangle. The second face asks for position 9 of 4 and is left out
    // of the geometry.
    p(0, "VERTEX").point(10, 0, 0)(70, "128")(71, "1")(72, "2")(73, "-3")(74, "0");
    p(0, "VERTEX").point(10, 0, 0)(70, "128")(71, "1")(72, "3")(73, "4")(74, "9");
    p(0, "SEQEND");
    // Plain 3-D polyline: read, not drawn.
    p(0, "POLYLINE")(66, "1")(70, "8")(0, "VERTEX").point(10, 0, 0)(70, "32")(0, "SEQEND");
    p(0, "LWPOLYLINE")(90, "4")(70, "1")(38, "7")(10, "0")(20, "0")(10, "1")(20, "0");
    p(10, "1")(20, "1")(10, "0")(20, "1");
    p.endsec().eof();
    DrawingPtr drawing = readText(p.text);
    // Newest first again: lightweight polyline, plain polyline, polyface, mesh.
    std::vector<DXF_entity*> entities = entitiesOf(*drawing->getNullLayer());
    ASSERT_EQ(entities.size(), 4u);
    DXF_geometry lw, plain, face, mesh;
    entities[0]->geometry(lw);
    entities[1]->geometry(plain);
    entities[2]->geometry(face);
    entities[3]->geometry(mesh);
    // The closed outline has four vertices; the first is not repeated at the end. The elevation
    // from group 38 becomes the z of each point, and index 2 is the z of the first.
    ASSERT_EQ(lw.size(), 1u);
    EXPECT_EQ(lw[0].vertexCount(), 4u);
    EXPECT_EQ(lw[0].vertices[2], 7.0f);
    EXPECT_TRUE(plain.empty());
    EXPECT_EQ(entities[1]->vertexCount(), 1);
    ASSERT_EQ(face.size(), 1u);
    EXPECT_EQ(face[0].vertexCount(), 3u);
    // Vertices are stored as x, y, z in a row, so index 3 is the x of the second corner, position
    // 2 at (10, 0).
    EXPECT_EQ(face[0].vertices[3], 10.0f);
    EXPECT_TRUE(DXF_reader::wasReported("\x01polyface indices"));
    // The four positions take indices 0 to 3, so the first face record is at 4.
    EXPECT_EQ(entities[2]->firstFaceIndex(), 4);
    // One strip for each pair of neighbouring rows: 0 to 1, and 1 to 0 because the mesh is closed
    // in M. A strip takes two vertices for each of the 3 columns, 6 in all, alternating between
    // the rows; index 1 is therefore the y of one row and index 4 the y of the other.
    ASSERT_EQ(mesh.size(), 2u);
    EXPECT_EQ(mesh[0].vertexCount(), 6u);
    EXPECT_EQ(mesh[1].vertexCount(), 6u);
    // The closing strip runs from row 1 back to row 0.
    EXPECT_EQ(mesh[1].vertices[1], 10.0f);
    EXPECT_EQ(mesh[1].vertices[4], 0.0f);
    BBox box = entities[3]->getBBox();
    EXPECT_EQ(box.e, 20);
    EXPECT_EQ(box.n, 10);
}

TEST(DxfGeometry, ArcsEmitEveryDegreeAndTheirEnd) {
    // The last column is the angle in degrees at which the strip must end. 0 to 90 gives 91
    // vertices, both ends included. 350 to 10 passes zero, so it runs on to 370 with 21. 10 to
    // 10.5 has no whole degree between and gives just its two ends. 0 to 720 is held to one full
    // turn, 361 vertices.
    struct Case {
        float start, end;
        size_t vertices;
        float last;
    } cases[] = {{0, 90, 91, 90}, {350, 10, 21, 370}, {10, 10.5f, 2, 10.5f}, {0, 720, 361, 360}};
    for (const Case& c : cases) {
        Pairs p;
        p.section("ENTITIES")(0, "ARC").point(10, 0, 0)(40, "1");
        p(50, Pairs::number(c.start))(51, Pairs::number(c.end)).endsec().eof();
        DrawingPtr drawing = readText(p.text);
        auto* arc = firstOf<DXF_ARC>(*drawing->getNullLayer());
        ASSERT_NE(arc, nullptr);
        DXF_geometry strip;
        arc->geometry(strip);
        ASSERT_EQ(strip.size(), 1u);
        EXPECT_EQ(strip[0].vertexCount(), c.vertices) << c.start << " " << c.end;
        const size_t n = strip[0].vertexCount();
        // With the centre at the origin and radius 1, the last vertex is simply the cosine and
        // sine of the end angle. The tolerance allows for vertices stored as float.
        const double a = c.last * M_PI / 180.0;
        EXPECT_NEAR(strip[0].vertices[3 * (n - 1)], std::cos(a), 1e-5);
        EXPECT_NEAR(strip[0].vertices[3 * (n - 1) + 1], std::sin(a), 1e-5);
    }
}

}  // namespace

// Every drawn kind adds to the drawing's box (arcs, lightweight polylines
// and inserts too); framing and goto keep to the header's box while it
// holds part of the drawing, and take the entities' when it is a point or
// lies elsewhere.
TEST(DxfReader, EveryDrawnEntityCountsAndFramingFindsTheEntities) {
    // The west, east and south edges come from the lightweight polyline, from 1000 to 1100 at y =
    // 1000. The north edge comes from the insert, whose block content has to be moved to the
    // insertion point before it is measured.
    Pairs curves;
    curves.section("BLOCKS")(0, "BLOCK")(2, "mark")(70, "0").point(10, 0, 0);
    curves(0, "LINE").point(10, 0, 0).point(11, 0, 40)(0, "ENDBLK").endsec();
    curves.section("ENTITIES")(0, "LWPOLYLINE")(90, "2")(10, "1000")(20, "1000")(10, "1100")(20, "1000");
    curves(0, "ARC").point(10, 1050, 1040)(40, "30")(50, "0")(51, "180");
    curves(0, "INSERT")(2, "mark").point(10, 1020, 1060);
    curves.endsec().eof();
    DrawingPtr drawing = readText(curves.text);
    BBox box;
    drawing->getBBox(box);
    EXPECT_NEAR(box.w, 1000, 1e-3);
    EXPECT_NEAR(box.e, 1100, 1e-3);
    EXPECT_NEAR(box.s, 1000, 1e-3);
    EXPECT_NEAR(box.n, 1100, 1e-3);  // the insert's line, 40 up from 1060
    // The view scale is 0.25 divided by the size of the box, here 100 both ways, which gives
    // 0.0025.
    EXPECT_NEAR(drawing->getViewScale(), 0.25 / 100, 1e-9);

    // The entity box is the same in every case, x from 200 to 300 and y from 200 to 260; only the
    // header's box moves around it.
    const auto withHeader = [](double w, double s, double e, double n) {
        Pairs p;
        p.section("HEADER")(9, "$EXTMIN").point(10, w, s)(9, "$EXTMAX").point(10, e, n).endsec();
        p.section("ENTITIES")(0, "LINE").point(10, 200, 200).point(11, 300, 260).endsec().eof();
        return readText(p.text);
    };
    // The header flag tells whether framing should use the header's box. A point is refused even
    // when it lies within the drawing, since it has no size to frame. The last box overlaps the
    // drawing only in 250 to 300 by 250 to 260, and that is enough.
    const struct {
        double w, s, e, n;
        bool header;
    } cases[] = {
        {5000, 5000, 5000, 5000, false},  // a point away from the drawing
        {250, 230, 250, 230, false},      // a point within it
        {-1, -2, 10, 20, false},          // a box that holds none of it
        {0, 0, 1000, 1000, true},         // a box around it
        {250, 250, 400, 400, true},       // a box holding part of it
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.w);
        DrawingPtr headed = withHeader(c.w, c.s, c.e, c.n);
        // A header box of no size still counts as sound extents, and getBBox returns it unchanged.
        // The choice between header and entities is made by framingBox alone, so the two calls can
        // differ for one drawing.
        EXPECT_TRUE(headed->hasHeaderExtents());
        headed->getBBox(box);
        EXPECT_EQ(box.w, c.w);  // the header's box is kept
        EXPECT_EQ(box.n, c.n);
        headed->framingBox(box);
        // The box is taken whole from one source and never clipped or merged: in the last case the
        // east edge is 400 from the header, not 300 from the LINE.
        EXPECT_EQ(box.w, c.header ? c.w : 200);
        EXPECT_EQ(box.e, c.header ? c.e : 300);
        EXPECT_EQ(box.n, c.header ? c.n : 260);
        // The view position is the middle of the framing box, not of getBBox. For the entities
        // that is ((200 + 300) / 2, (200 + 260) / 2) = (250, 230); for the last case it is 325 in
        // both directions.
        const double* at = headed->getViewPosition();
        ASSERT_NE(at, nullptr);
        EXPECT_EQ(at[0], c.header ? (c.w + c.e) / 2 : 250);
        EXPECT_EQ(at[1], c.header ? (c.s + c.n) / 2 : 230);
    }
}
