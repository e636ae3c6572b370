// Triangle data sets read from and written to real files, their normals,
// their commands, and their strips drawn filled or outlined per pass.

#include "tests/geodata/GeoDataTestSupport.h"

#include <tcl.h>

#include <algorithm>
#include <memory>

#include "engine/scene/ObjectTypeRegistry.h"
#include "geodata/DataTriangles.h"

using namespace geodatatest;

namespace {

// Each caller's line must end in a newline of its own. LOCAL_ORIGIN closes the header here, so the
// callers append their NEW records after the returned text.
std::string triangleHeader(const std::string& lines) {
    return "BEGIN DATA_TRIANGLES 1.0\n" + lines + "LOCAL_ORIGIN 0 0 0\n";
}

const char* const flatStrip = "NEW 4\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n";

// Without a result argument the load must succeed with code 0. Passing one turns that check off
// and leaves the judgement to the caller, which the tests of damaged files need.
std::unique_ptr<DataTriangles> loadTriangles(const ScratchFolder& folder, const std::string& text,
                                             LoadResult* result = nullptr) {
    auto* set = dynamic_cast<DataTriangles*>(ObjectTypeRegistry::createByExtension(".gdt"));
    EXPECT_NE(set, nullptr);
    std::unique_ptr<DataTriangles> owned(set);
    // The counter is shared by all calls, so a set loaded later never overwrites the file of an
    // earlier one in the same folder.
    static int counter = 0;
    LoadResult got = load(*set, folder.write("strips" + std::to_string(counter++) + ".gdt", text));
    if (result)
        *result = got;
    else
        EXPECT_EQ(got.code, 0) << got.err;
    return owned;
}

// Normals lie three shorts to a vertex, so vertex 2 starts at index 6, and a component of 1.0 is
// stored as 32767. The vertex is not checked against the record, so it must be below its count.
std::vector<short> normalOf(const DataTriangles& set, int record, int vertex) {
    const short* n = &set.getRecord(record)->normals[3 * static_cast<size_t>(vertex)];
    return {n[0], n[1], n[2]};
}

// Owns one Tcl interpreter for the life of the test and hands commands straight to an object's
// perform, so the first word is the command itself and not an object's name.
struct StripInterp {
    StripInterp() : interp(Tcl_CreateInterp()) {}
    ~StripInterp() { Tcl_DeleteInterp(interp); }
    int run(Object& object, std::vector<const char*> words) {
        // Clearing first means that result() reports only the latest command, not a message left
        // by an earlier refusal.
        Tcl_ResetResult(interp);
        return object.perform(static_cast<int>(words.size()), words.data(), interp);
    }
    std::string result() const { return Tcl_GetStringResult(interp); }
    Tcl_Interp* interp;
};

// The GL tests need a suite name of their own, because googletest does not let TEST and TEST_F
// share one.
class DataTrianglesGL : public OffscreenGLSuite {};

}  // namespace

TEST(DataTriangles, NormalsOfStrips) {
    ScratchFolder folder;
    // A strip of 4 that folds: vertices 1 and 2 get the mean normal.
    auto folded = loadTriangles(folder, triangleHeader("N_RECORDS 1\nXYZ\n") +
                                            "NEW 4\n0 0 0\n1 0 0\n0 1 0\n1 1 1\n");
    // Vertex 0 belongs only to the first triangle and vertex 3 only to the second, so these two
    // hold the plain triangle normals. The second triangle leans along (-1, -1, 1), about (-18918,
    // -18918, 18918) in shorts.
    const std::vector<short> first = normalOf(*folded, 0, 0);
    const std::vector<short> last = normalOf(*folded, 0, 3);
    EXPECT_EQ(first, (std::vector<short>{0, 0, 32767}));
    // The mean is taken per component and not stretched back to unit length: x is near (0 - 18918)
    // / 2 = -9459. The tolerance of 1 covers the rounding to shorts.
    for (int v : {1, 2})
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(normalOf(*folded, 0, v)[static_cast<size_t>(c)],
                        (first[static_cast<size_t>(c)] + last[static_cast<size_t>(c)]) / 2.0, 1.0)
                << v << " " << c;
    // A strip of three: every vertex has the one triangle's normal.
    auto three = loadTriangles(folder, triangleHeader("N_RECORDS 1\nXYZ\n") +
                                           "NEW 3\n0 0 0\n1 0 0\n0 1 0\n");
    for (int v = 0; v < 3; ++v)
        EXPECT_EQ(normalOf(*three, 0, v), (std::vector<short>{0, 0, 32767})) << v;
    // A flat strip faces up right-handed, down left-handed and DOWN.
    struct Case {
        // A header line placed after XYZ. The empty one checks the default, which must match
        // RIGHT_HANDED.
        const char* normals;
        short z;
    } cases[] = {{"", 32767}, {"NORMALS RIGHT_HANDED\n", 32767}, {"NORMALS LEFT_HANDED\n", -32767},
                 {"NORMALS DOWN\n", -32767}, {"NORMALS UP\n", 32767}};
    for (const Case& c : cases) {
        auto set = loadTriangles(folder, triangleHeader(std::string("N_RECORDS 1\nXYZ\n") + c.normals) +
                                             flatStrip);
        for (int v = 0; v < 4; ++v)
            EXPECT_EQ(normalOf(*set, 0, v)[2], c.z) << c.normals << v;
    }
}

// A vertex height of NaN (a missing depth, as survey exports write it): the
// triangles it takes part in have no normal, and the vertices whose mean
// is not finite face straight up, whatever the height exaggeration.
TEST(DataTriangles, AVertexWithoutAHeightFacesStraightUp) {
    ScratchFolder folder;
    // Vertex 1 spoils the triangles 0-1-2 and 1-2-3, while 2-3-4 stays flat and whole. Vertices 0
    // and 1 therefore touch only spoiled triangles, and 2 and 3 touch both kinds.
    auto set = loadTriangles(folder, triangleHeader("N_RECORDS 1\nXYZ\n") +
                                         "NEW 5\n0 0 0\n1 0 nan\n0 1 0\n1 1 0\n0 2 0\n");
    for (float exaggeration : {1.0f, 3.0f}) {
        set->setHeightExaggeration(exaggeration);
        for (int v = 0; v < 5; ++v)
            EXPECT_EQ(normalOf(*set, 0, v), (std::vector<short>{0, 0, 32767})) << v << " " << exaggeration;
    }
    // The exaggeration outlives this set, so leaving it at 3 would tilt the computed normals of
    // later tests.
    set->setHeightExaggeration(1.0f);
}

TEST(DataTriangles, ColumnNormalsAndExaggeration) {
    ScratchFolder folder;
    // Columns 4 to 6 hold the normal, and its z is multiplied by 2 before the vector is brought to
    // unit length.
    auto set = loadTriangles(folder, triangleHeader("N_RECORDS 2\nXYZ\nNORMALS XYZ_COLUMNS 4 5 6 SCALE_Z 2\n") +
                                         "NEW 3\n0 0 0 0 0 1\n1 0 0 0 0 0\n0 1 0 3 0 2\n"
                                         "NEW 3\n0 0 0 1 0 0\n1 0 0 1 0 0\n0 1 0 1 0 0\n");
    EXPECT_EQ(normalOf(*set, 0, 0), (std::vector<short>{0, 0, 32767}));
    // A zero normal stays zero.
    EXPECT_EQ(normalOf(*set, 0, 1), (std::vector<short>{0, 0, 0}));
    // The file's (3, 0, 2) becomes (3, 0, 4) with SCALE_Z 2, of length 5, so the unit normal is
    // (0.6, 0, 0.8). Times 32767 that is 19660.2 and 26213.6, and the fractions are cut off, not
    // rounded.
    EXPECT_EQ(normalOf(*set, 0, 2), (std::vector<short>{19660, 0, 26213}));
    set->setHeightExaggeration(2.0f);
    // Normals given in the file do not follow the height exaggeration; only computed ones do, as
    // the next set shows.
    EXPECT_EQ(normalOf(*set, 0, 2), (std::vector<short>{19660, 0, 26213}));
    // The exaggeration is the program's: back to 1 before the next set.
    set->setHeightExaggeration(1.0f);
    // The triangle must slope for this check, since a level one keeps its normal at any
    // exaggeration. Doubling the heights turns the direction from (-1, 0, 1) to (-2, 0, 1).
    auto computed = loadTriangles(folder, triangleHeader("N_RECORDS 1\nXYZ\n") +
                                              "NEW 3\n0 0 0\n1 0 1\n0 1 0\n");
    const std::vector<short> before = normalOf(*computed, 0, 0);
    computed->setHeightExaggeration(2.0f);
    EXPECT_NE(normalOf(*computed, 0, 0), before);
    computed->setHeightExaggeration(1.0f);
    // Exact equality shows that going to 2 and back leaves no rounding behind.
    EXPECT_EQ(normalOf(*computed, 0, 0), before);
}

TEST(DataTriangles, SavedSetsReloadEqual) {
    ScratchFolder folder;
    // Together the three texts cover colours held as RGB, as attribute values and as codes, and
    // normals that are computed, read from columns and chosen per record.
    const std::string files[] = {
        triangleHeader("N_RECORDS 2\nFILL PER_RECORD\nNORMALS LEFT_HANDED\nFAN ON\nXYZ\n"
                       "COLOR RGB_COLUMNS 4 5 6\nSIZE PER_RECORD\nTEXT PER_RECORD\n") +
            "NEW 3 OFF 2 \"one\"\n0 0 0 1 0 0\n1 0 0 0 1 0\n0 1 0 0 0 1\n"
            "NEW 3 FRAGILE 3 \"two\"\n0 0 1 1 1 0\n1 0 1 0 1 1\n0 1 1 1 0 1\n",
        triangleHeader("N_RECORDS 1\nNORMALS XYZ_COLUMNS 4 5 6 SCALE_Z 2\nXYZ\nCOLOR ATTRIBUTE 7\n") +
            "NEW 3\n0 0 0 0 0 1 5\n1 0 0 1 0 0 6\n0 1 0 0 1 0 7\n",
        triangleHeader("N_RECORDS 1\nNORMALS PER_RECORD\nXYZ\nCOLOR PER_RECORD CODE\n") +
            "NEW 3 R DOWN\n0 0 0\n1 0 0\n0 1 0\n",
    };
    for (const std::string& text : files) {
        auto set = loadTriangles(folder, text);
        const fs::path out = folder.path / "saved.gdt";
        ASSERT_EQ(set->SaveAs(out), 0) << text;
        // The saved text is loaded from a fresh copy that loadTriangles writes, so saved.gdt stays
        // as the first save left it for the comparison below.
        auto again = loadTriangles(folder, readAll(out));
        // This has to stop the test on a mismatch, because the loop below indexes both sets by the
        // first one's record count.
        ASSERT_EQ(again->getNumRecords(), set->getNumRecords()) << readAll(out);
        EXPECT_EQ(again->getFillMode(), set->getFillMode());
        EXPECT_EQ(again->getNormalsMode(), set->getNormalsMode());
        EXPECT_EQ(again->getFanMode(), set->getFanMode());
        EXPECT_EQ(again->getColorMode(), set->getColorMode());
        for (int r = 0; r < set->getNumRecords(); ++r) {
            const TriangleRecord& a = *set->getRecord(r);
            const TriangleRecord& b = *again->getRecord(r);
            EXPECT_EQ(a.points, b.points);
            EXPECT_EQ(a.rgb, b.rgb);
            EXPECT_EQ(a.codes, b.codes);
            EXPECT_EQ(a.values, b.values);
            EXPECT_EQ(a.fillMode, b.fillMode);
            EXPECT_EQ(a.normalsMode, b.normalsMode);
            // Normals may differ by one unit where the points must match exactly, since they go
            // through scaling and rounding to shorts again on reload.
            for (size_t k = 0; k < a.normals.size(); ++k)
                EXPECT_NEAR(a.normals[k], b.normals[k], 1) << readAll(out);
        }
        // The same text once more: saving is stable.
        ASSERT_EQ(again->SaveAs(folder.path / "again.gdt"), 0);
        EXPECT_EQ(readAll(folder.path / "again.gdt"), readAll(out));
    }
}

TEST(DataTriangles, ReaderMessages) {
    ScratchFolder folder;
    LoadResult result;
    // The record promises four points and the file holds two. The message counts from one, so the
    // first absent point is 3, and the record is kept with the two points it has.
    auto cut = loadTriangles(folder, triangleHeader("N_RECORDS 2\nXYZ\n") + "NEW 4\n0 0 0\n1 0 0\n", &result);
    EXPECT_NE(result.err.find("File ended while looking for point 3.  Line truncated.\n"),
              std::string::npos)
        << result.err;
    ASSERT_EQ(cut->getNumRecords(), 1);
    EXPECT_EQ(cut->getRecord(0)->count, 2);
    // A record cut off before its first point is dropped whole, unlike the one above that kept its
    // two points.
    auto empty = loadTriangles(folder, triangleHeader("N_RECORDS 2\nXYZ\n") + flatStrip + "NEW 3\n",
                               &result);
    EXPECT_EQ(empty->getNumRecords(), 1);
    auto shortFile = loadTriangles(folder, triangleHeader("N_RECORDS 3\nXYZ\n") + flatStrip, &result);
    EXPECT_NE(result.err.find("Short file.  Truncated number of records to 1\n"), std::string::npos);
    // The counts declared are enormous but only one point follows. The byte limit shows that
    // storage grows with what is read, not with what the header or the NEW line announces.
    auto huge = loadTriangles(folder, triangleHeader("N_RECORDS 400000000\nXYZ\n") +
                                          "NEW 2000000000\n0 0 0\n", &result);
    EXPECT_EQ(huge->getNumRecords(), 1);
    EXPECT_LT(huge->recordBytes(), 4096u);
}

TEST(DataTriangles, Commands) {
    StripInterp tcl;
    DataTriangles set;
    EXPECT_EQ(tcl.run(set, {"init"}), TCL_ERROR);
    EXPECT_EQ(tcl.run(set, {"init", "-2"}), TCL_ERROR);
    ASSERT_EQ(tcl.run(set, {"init", "2"}), TCL_OK);
    ASSERT_EQ(set.getNumRecords(), 2);
    // Records made by init have four vertices, so 12 floats of colour, all white.
    EXPECT_EQ(set.getRecord(1)->rgb, PooledArray<float>(12, 1.0f));
    // A set that already has records refuses a second init.
    EXPECT_EQ(tcl.run(set, {"init", "2"}), TCL_ERROR);
    // The words after the command are the record's index and then x, y, z for each of its four
    // vertices. The normals must be up to date once the command returns.
    ASSERT_EQ(tcl.run(set, {"position", "0", "0", "0", "0", "1", "0", "0", "0", "1", "0", "1",
                            "1", "0"}),
              TCL_OK);
    EXPECT_EQ(normalOf(set, 0, 0), (std::vector<short>{0, 0, 32767}));
    ASSERT_EQ(tcl.run(set, {"color", "1", "1", "0", "0", "0", "1", "0", "0", "0", "1", "1", "1",
                            "0"}),
              TCL_OK);
    EXPECT_EQ(set.getRecord(1)->rgb[4], 1.0f);
    // Index 2 is one past the last of the two records.
    EXPECT_EQ(tcl.run(set, {"color", "2", "1", "0", "0", "0", "1", "0", "0", "0", "1", "1", "1",
                            "0"}),
              TCL_ERROR);
    EXPECT_EQ(tcl.run(set, {"position", "0", "1"}), TCL_ERROR);
    ASSERT_EQ(tcl.run(set, {"size", "1", "3"}), TCL_OK);
    EXPECT_EQ(set.getSize(1), 3.0f);
    EXPECT_EQ(tcl.result(), "");
    // Records of other shapes are refused, not overrun.
    ScratchFolder folder;
    // This record has three vertices and colours held as codes, so neither twelve coordinates nor
    // twelve colour floats fit it. It has no size per record either.
    auto three = loadTriangles(folder, triangleHeader("N_RECORDS 1\nXYZ\nCOLOR CODE 4\n") +
                                           "NEW 3\n0 0 0 R\n1 0 0 G\n0 1 0 B\n");
    EXPECT_EQ(tcl.run(*three, {"position", "0", "0", "0", "0", "1", "0", "0", "0", "1", "0", "1",
                               "1", "0"}),
              TCL_ERROR);
    EXPECT_EQ(tcl.run(*three, {"color", "0", "0", "0", "0", "1", "0", "0", "0", "1", "0", "1",
                               "1", "0"}),
              TCL_ERROR);
    EXPECT_EQ(tcl.run(*three, {"size", "0", "2"}), TCL_ERROR);
    // The refused size command signals failure by its return code alone and leaves no message.
    EXPECT_EQ(tcl.result(), "");
}

TEST_F(DataTrianglesGL, FragileFillOutlinesThenFills) {
    REQUIRE_OFFSCREEN_GL(*gl);
    ScratchFolder folder;
    auto set = loadTriangles(folder, triangleHeader("N_RECORDS 1\nFILL FRAGILE\nXYZ\n") +
                                         "NEW 4\n100 100 0\n200 100 0\n100 200 0\n200 200 0\n");
    // GL marks the first segment of a line with the reset token, so both tokens have to count as
    // lines.
    auto count = [](const std::vector<FeedbackItem>& items, GLenum token) {
        int n = 0;
        for (const FeedbackItem& item : items)
            n += item.token == token || (token == GL_LINE_TOKEN && item.token == GL_LINE_RESET_TOKEN);
        return n;
    };
    auto interactive = feedback([&] { set->Draw(0.0f, nullptr); });
    EXPECT_EQ(count(interactive, GL_POLYGON_TOKEN), 0);
    EXPECT_GT(count(interactive, GL_LINE_TOKEN), 0);
    // The high-resolution drawing runs over several calls, so it is put back to its start before
    // the first one. The strip of four then arrives as two polygons.
    set->resetHighRes();
    auto high = feedback([&] { set->DrawHighRes(2, nullptr); });
    EXPECT_EQ(count(high, GL_POLYGON_TOKEN), 2);
    EXPECT_EQ(count(high, GL_LINE_TOKEN), 0);
    // The next call finishes.
    EXPECT_EQ(set->DrawHighRes(2, nullptr), 1);
    // Picking fills and names the record.
    set->setDrawingForPick(true);
    auto hits = select([&] {
        // The name stack is empty after glInitNames, and glLoadName is an error on an empty stack,
        // so one entry is pushed for the draw to work with.
        glPushName(0);
        set->Draw(0.0f, nullptr);
        glPopName();
    });
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0], (std::vector<GLuint>{0}));
    set->setDrawingForPick(false);
}

TEST_F(DataTrianglesGL, ColoursPerVertex) {
    REQUIRE_OFFSCREEN_GL(*gl);
    ScratchFolder folder;
    auto set = loadTriangles(folder, triangleHeader("N_RECORDS 1\nXYZ\nCOLOR RGB_COLUMNS 4 5 6\n") +
                                         "NEW 3\n100 100 0 1 0 0\n200 100 0 0 1 0\n100 200 0 0 0 1\n");
    auto items = feedback([&] { set->Draw(0.0f, nullptr); });
    ASSERT_EQ(items.size(), 1u);
    ASSERT_EQ(items[0].vertices.size(), 3u);
    EXPECT_EQ(items[0].vertices[0].r, 1.0f);
    EXPECT_EQ(items[0].vertices[1].g, 1.0f);
    EXPECT_EQ(items[0].vertices[2].b, 1.0f);
}

// A strip or a fan longer than one draw piece: every triangle reaches GL
// once, in order, turned as GL turns the triangles of one whole strip or
// fan (a strip's odd triangles swap their first two corners).
TEST_F(DataTrianglesGL, LongStripsAndFansDrawEveryTriangleOnce) {
    REQUIRE_OFFSCREEN_GL(*gl);
    ScratchFolder folder;
    // Just over two full pieces, so the drawing must cross a seam between pieces at least twice.
    const int n = 2 * GeoData::DRAW_BATCH_VERTICES + 5;
    // Vertex k zigzags along rows of 1000; a fan's centre stands above them.
    auto place = [](int k, bool fan, double& x, double& y) {
        if (fan && k == 0) {
            x = 500;
            y = 999;
            return;
        }
        x = k % 1000;
        y = 2 * (k / 1000) + k % 2;
    };
    // Undoes place: at (1, 5), 5 / 2 gives row 2, so the vertex is 2001. A y above 900 can only be
    // the fan's centre, which holds while n stays at or below 450000.
    auto index = [](const FeedbackVertex& v) {
        if (v.y > 900)
            return 0;
        return static_cast<int>(std::lround(v.y)) / 2 * 1000 + static_cast<int>(std::lround(v.x));
    };
    // True when the corners run counterclockwise, from the sign of twice the signed area. It is
    // worked out for each triangle because the jump from one row to the next can reverse the
    // sense.
    auto turn = [&](int a, int b, int c, bool fan) {
        double x[3], y[3];
        place(a, fan, x[0], y[0]);
        place(b, fan, x[1], y[1]);
        place(c, fan, x[2], y[2]);
        return (x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0]) > 0;
    };
    for (bool fan : {false, true}) {
        SCOPED_TRACE(fan ? "fan" : "strip");
        std::string text = triangleHeader(std::string("N_RECORDS 1\nXYZ\n") + (fan ? "FAN ON\n" : "")) +
                           "NEW " + std::to_string(n) + "\n";
        char vertex[64];
        for (int k = 0; k < n; ++k) {
            double x, y;
            place(k, fan, x, y);
            std::snprintf(vertex, sizeof vertex, "%g %g 0\n", x, y);
            text += vertex;
        }
        auto set = loadTriangles(folder, text);
        // Each triangle takes 23 floats of feedback, a token, a count and three vertices of seven,
        // so the default buffer has room for about 173900 triangles.
        std::vector<FeedbackItem> drawn = feedback([&] { set->Draw(0.0f, nullptr); });
        ASSERT_EQ(drawn.size(), static_cast<size_t>(n - 2));
        for (int t = 0; t < n - 2; ++t) {
            const FeedbackItem& item = drawn[static_cast<size_t>(t)];
            ASSERT_EQ(item.token, static_cast<GLenum>(GL_POLYGON_TOKEN)) << t;
            ASSERT_EQ(item.vertices.size(), 3u) << t;
            std::vector<int> corners;
            for (const FeedbackVertex& v : item.vertices)
                corners.push_back(index(v));
            // Triangle t of a strip is t, t+1, t+2, and of a fan 0, t+1, t+2. Both are already
            // ascending, so the drawn corners are sorted before they are compared.
            const int first = fan ? 0 : t, second = fan ? t + 1 : t + 1, third = t + 2;
            std::vector<int> wanted = {first, second, third};
            std::sort(corners.begin(), corners.end());
            ASSERT_EQ(corners, wanted) << t;
            const bool swapped = !fan && t % 2 == 1;
            const bool expected = swapped ? turn(second, first, third, fan) : turn(first, second, third, fan);
            // The unsorted corners are used here, as sorting would lose the turn. Window
            // coordinates equal the model's, and the sign is the same whichever corner GL reports
            // first.
            const FeedbackVertex &a = item.vertices[0], &b = item.vertices[1], &c = item.vertices[2];
            ASSERT_EQ((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y) > 0, expected) << t;
        }
    }
}
