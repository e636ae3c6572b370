// Line data sets read from and written to real files, edited through their
// commands and wrappers, and drawn in a real GL context read back through
// feedback and selection.

// Before the X headers of the GL support, whose macros clash with the
// event codes.
#include "tests/engine/events/EventTestSupport.h"
#include "engine/events/EventType.h"
#include "tests/geodata/GeoDataTestSupport.h"

#include <tcl.h>

#include <cmath>
#include <memory>
#include <string>

#include "engine/base/ProgramWide.h"
#include "engine/scene/ObjectPoseState.h"
#include "engine/pose/TranslatableWrapper.h"
#include "engine/scene/ObjectTypeRegistry.h"
#include "engine/view/TimeControl.h"
#include "geodata/DataLines.h"
#include "interactors/PlanarPointHandle.h"
#include "kelp/Xml.h"
#include "tests/support/PeakResident.h"
#include "utilities/SmartValue.h"

using namespace geodatatest;

namespace {

// Per line the NEW row holds the point count, then the size and text that the two PER_RECORD
// header lines ask for. In each point row columns 1 to 3 are x, y and z, 4 the roll, 5 the colour
// attribute and 6 the "time" data.
const char* const lineExample =
    "BEGIN DATA_LINES 1.0\n"
    "N_RECORDS 2\n"
    "LINE ON\n"
    "TUBE ON FACETS 8\n"
    "ROLL COLUMN 4\n"
    "SHADING SMOOTH\n"
    "STRETCH_X 2\n"
    "XYZ\n"
    "COLOR ATTRIBUTE 5\n"
    "SIZE PER_RECORD\n"
    "TEXT PER_RECORD\n"
    "DATA COLUMN 6 \"time\"\n"
    "LOCAL_ORIGIN 100 200 -5\n"
    "NEW 3 2.5 \"first line\"\n"
    "10 0 0 0.1 2.5 20\n"
    "11 1 0 0.2 3.5 21\n"
    "12 1 1 0.3 4.5 22\n"
    "NEW 2 1 \"second\"\n"
    "0 0 0 0 1 0\n"
    "5 5 5 0 2 1.5\n";

// The exact text expected after loading lineExample and saving it. The header gains AS_NUMBER,
// N_COLUMNS and DEGRADATION, and the origin is written with six decimals; the NEW rows and point
// rows come back unchanged. A change to the writer's order or number format has to be matched
// here.
const char* const lineSaved =
    "BEGIN DATA_LINES 1.0\n"
    "N_RECORDS 2\n"
    "LINE ON\n"
    "TUBE ON FACETS 8\n"
    "ROLL COLUMN 4\n"
    "SHADING SMOOTH\n"
    "STRETCH_X 2\n"
    "XYZ\n"
    "COLOR ATTRIBUTE 5\n"
    "SIZE PER_RECORD\n"
    "TEXT PER_RECORD\n"
    "DATA COLUMN 6 \"time\" AS_NUMBER\n"
    "N_COLUMNS 6\n"
    "DEGRADATION FACETS_NTH\n"
    "LOCAL_ORIGIN 100.000000 200.000000 -5.000000\n"
    "NEW 3 2.5 \"first line\"\n"
    "10 0 0 0.1 2.5 20\n"
    "11 1 0 0.2 3.5 21\n"
    "12 1 1 0.3 4.5 22\n"
    "NEW 2 1 \"second\"\n"
    "0 0 0 0 1 0\n"
    "5 5 5 0 2 1.5\n";

// Each header line passed in must end with its own newline, because LOCAL_ORIGIN is appended
// directly after it. The zero origin lets tests compare stored points with the numbers written in
// the file. Callers append the NEW rows themselves.
std::string lineHeader(const std::string& lines) {
    return "BEGIN DATA_LINES 1.0\n" + lines + "LOCAL_ORIGIN 0 0 0\n";
}

// Writes the text to a file in the scratch folder and reads it through the registered reader, as a
// real data set would be. With a result pointer the caller judges the outcome; without one, any
// non-zero code fails the test and shows the reader's message.
std::unique_ptr<DataLines> loadLines(const ScratchFolder& folder, const std::string& text,
                                     LoadResult* result = nullptr) {
    auto* lines = dynamic_cast<DataLines*>(ObjectTypeRegistry::createByExtension(".gdl"));
    EXPECT_NE(lines, nullptr);
    std::unique_ptr<DataLines> owned(lines);
    // Gives every call its own file name, so several sets loaded in one scratch folder do not
    // overwrite each other's files.
    static int counter = 0;
    LoadResult got = load(*lines, folder.write("lines" + std::to_string(counter++) + ".gdl", text));
    if (result)
        *result = got;
    else
        EXPECT_EQ(got.code, 0) << got.err;
    return owned;
}

// One line of n points along x (point k at (k, 0, 0), time k).
std::string straightLine(int n, const std::string& extra) {
    // For n = 3 the rows are "0 0 0 0", "1 0 0 1" and "2 0 0 2". Since x equals the point's index,
    // the drawing tests can tell from a drawn x which point it came from. The extra header lines
    // need their own newlines.
    std::string text = lineHeader("N_RECORDS 1\nXYZ\n" + extra) + "NEW " + std::to_string(n) + "\n";
    for (int k = 0; k < n; ++k)
        text += std::to_string(k) + " 0 0 " + std::to_string(k) + "\n";
    return text;
}

// Owns a bare interpreter for the length of a test, so commands can be sent straight to an object
// without registering it as a Tcl command.
struct LineInterp {
    LineInterp() : interp(Tcl_CreateInterp()) {}
    ~LineInterp() { Tcl_DeleteInterp(interp); }
    int run(Object& object, std::vector<const char*> words) {
        // Clears what the last command left, so result() afterwards speaks only of this one. The
        // checks for an empty error message depend on it.
        Tcl_ResetResult(interp);
        // The first word is the command's name and the count includes it, so {"init", "3"} arrives
        // as two words.
        return object.perform(static_cast<int>(words.size()), words.data(), interp);
    }
    std::string result() const { return Tcl_GetStringResult(interp); }
    Tcl_Interp* interp;
};

// GL feedback reports a segment that resets the line stipple, such as the first of a strip, with
// its own token. Both tokens have to be kept, or each strip would count one segment short.
std::vector<FeedbackItem> linesOnly(const std::vector<FeedbackItem>& items) {
    std::vector<FeedbackItem> out;
    for (const FeedbackItem& item : items)
        if (item.token == GL_LINE_TOKEN || item.token == GL_LINE_RESET_TOKEN)
            out.push_back(item);
    return out;
}

// Counts the polygon tokens; the comparison adds 1 for a polygon and 0 for anything else.
int polygonsOf(const std::vector<FeedbackItem>& items) {
    int n = 0;
    for (const FeedbackItem& item : items)
        n += item.token == GL_POLYGON_TOKEN;
    return n;
}

// Adds nothing to the base suite; it gives the drawing tests their own suite name, while the
// others run as plain tests without a GL context.
class DataLinesGL : public OffscreenGLSuite {};

}  // namespace

TEST(DataLines, RegisteredForGdlFiles) {
    Object* made = ObjectTypeRegistry::createByExtension(".gdl");
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(made->className(), "DataLines");
    // The registry hands over ownership of what it creates, so the caller deletes it; loadLines
    // does this through a unique_ptr.
    delete made;
}

TEST(DataLines, SavingIsExact) {
    ScratchFolder folder;
    auto lines = loadLines(folder, lineExample);
    ASSERT_EQ(lines->getNumRecords(), 2);
    EXPECT_EQ(lines->getFacets(), 8);
    EXPECT_TRUE(lines->getHasRoll());
    EXPECT_EQ(lines->getShading(), DataLines::K_SMOOTH);
    // ROLL COLUMN 4 takes the fourth number of each row, so the third point of the first line has
    // roll 0.3.
    EXPECT_FLOAT_EQ(lines->getLine(0)->rolls[2], 0.3f);
    const fs::path out = folder.path / "saved.gdl";
    ASSERT_EQ(lines->SaveAs(out), 0);
    EXPECT_EQ(readAll(out), lineSaved);
    // And what was saved reads back to the same file.
    auto again = loadLines(folder, lineSaved);
    ASSERT_EQ(again->SaveAs(folder.path / "again.gdl"), 0);
    EXPECT_EQ(readAll(folder.path / "again.gdl"), lineSaved);
}

// Every case is damage the reader recovers from: it reports a message, still returns code 0 and
// keeps the records it could read.
TEST(DataLines, ReaderMessages) {
    ScratchFolder folder;
    // Holds the whole file text, a message that must appear somewhere in the reader's output, and
    // the number of records that must be left. The count in N_RECORDS is often larger than that
    // number.
    struct Case {
        std::string text;
        std::string message;
        int lines;
    } cases[] = {
        {lineHeader("N_RECORDS 1\nTUBE ON FACETS 2\nSIZE CONSTANT 1\n") + "NEW 1\n0 0 0\n",
         "Invalid number of FACETS (2.  Setting value to 20.\n", 1},
        {lineHeader("N_RECORDS 1\nTUBE ON FACETS 5000\nSIZE CONSTANT 1\n") + "NEW 1\n0 0 0\n",
         "Invalid number of FACETS (5000.  Setting value to 20.\n", 1},
        {lineHeader("N_RECORDS 1\nROLL LINE 4\n") + "NEW 1\n0 0 0\n",
         "Expecting COLUMN after ROLL.  Ignoring ROLL line.\n", 1},
        {lineHeader("N_RECORDS 3\n") + "NEW 1\n0 0 0\nNEW 1\n1 1 1\n",
         "Short file.  Truncated number of records to 2\n", 2},
        {lineHeader("N_RECORDS 3\n") + "NEW 1\n0 0 0\nNEW 0\n",
         "Expected a number of points for the current record, but got a nonsense value of 0.  "
         "Truncated number of records to 1\n",
         1},
        {lineHeader("N_RECORDS 1\n") + "NEW 4\n0 0 0\n1 1 1\n",
         "File ended while looking for point 3.  Line truncated.\n", 1},
        // A line without a point ends the records: "NEW 0" would not reload.
        {lineHeader("N_RECORDS 2\n") + "NEW 1\n0 0 0\nNEW 3\n",
         "File ended while looking for point 1.  Line truncated.\n", 1},
        {lineHeader("N_RECORDS 2\n") + "NEW 1\n0 0 0\nOLD 1\n",
         "Expected NEW, but got OLD.  Truncated number of records to 1\n", 1},
        {lineHeader("N_RECORDS 1\nSHADING ON\n") + "NEW 1\n0 0 0\n",
         "Expecting FLAT or SMOOTH for SHADING line.  Ignoring ON in SHADING line.\n", 1},
    };
    for (const Case& c : cases) {
        LoadResult result;
        auto lines = loadLines(folder, c.text, &result);
        EXPECT_EQ(result.code, 0) << c.text;
        // Searches for the message rather than comparing the whole output, so other messages
        // beside it do not fail the case.
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        EXPECT_EQ(lines->getNumRecords(), c.lines) << c.text;
    }
    // A bad ROLL line leaves the set without rolls; FACETS with OFF is kept out.
    auto plain = loadLines(folder, lineHeader("N_RECORDS 1\nROLL LINE 4\nTUBE OFF FACETS 8\n") +
                                       "NEW 2\n0 0 0\n1 0 0\n");
    EXPECT_FALSE(plain->getHasRoll());
    // The file asks for 8 facets but with the tube off, so the default of 20 stays in force.
    EXPECT_EQ(plain->getFacets(), 20);
    EXPECT_FALSE(plain->getLine(0)->hasRings());
    // A truncated line keeps the points read.
    auto cut = loadLines(folder, lineHeader("N_RECORDS 1\n") + "NEW 4\n0 0 0\n1 1 1\n", nullptr);
    // The line claimed four points and the file ended after two; the count must follow what was
    // read.
    EXPECT_EQ(cut->getLinePointCount(0), 2);
}

// Counts in a file are claims that the reader must not allocate from. Two thousand million points
// of three doubles would take 48 GB, while the two points present need 48 bytes.
TEST(DataLines, ClaimedCountsNeverSizeTheArrays) {
    ScratchFolder folder;
    LoadResult result;
    auto lines = loadLines(
        folder, lineHeader("N_RECORDS 500000000\n") + "NEW 2000000000\n0 0 0\n1 1 1\n", &result);
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(lines->getNumRecords(), 1);
    EXPECT_EQ(lines->getLinePointCount(0), 2);
    // The limit covers all the memory the set reports for its lines, so it also catches a reader
    // that reserves for the claimed count and trims only the count afterwards.
    EXPECT_LT(lines->lineBytes(), 4096u);
    // Short point lines (one column for x, y and z) hold more points than
    // the first estimate: the line grows as read.
    std::string text = lineHeader("N_RECORDS 1\nXYZ_COLUMNS 1 1 1\n") + "NEW 300\n";
    // Each row is one digit and a newline, two bytes for a whole point, since XYZ_COLUMNS 1 1 1
    // reads x, y and z from the same column.
    for (int k = 0; k < 300; ++k)
        text += std::to_string(k % 10) + "\n";
    auto dense = loadLines(folder, text);
    ASSERT_EQ(dense->getLinePointCount(0), 300);
    // Index 3 * 299 + 2 is the z of the last point, whose row holds 299 % 10 = 9. It shows that
    // values survive the growth of the array.
    EXPECT_EQ(dense->getLinePoints(0)[3 * 299 + 2], 9.0);
    // Out-of-range lines are answered rather than read: the points come back as a null pointer and
    // the count as -1.
    EXPECT_EQ(dense->getLinePoints(1), nullptr);
    EXPECT_EQ(dense->getLinePointCount(-1), -1);
}

// Data values are indexed by line first and by point second. Differentiating replaces the values
// but keeps one per point, so the column still lines up with the points.
TEST(DataLines, DoubleDifferentiate) {
    ScratchFolder folder;
    auto lines = loadLines(folder, lineHeader("N_RECORDS 2\nXYZ\nDATA COLUMN 4 \"v\" "
                                              "DOUBLE_DIFFERENTIATE\nDATA COLUMN 5 \"w\" "
                                              "DIFFERENTIATE\n") +
                                       "NEW 5\n0 0 0 0 0\n1 0 0 1 1\n2 0 0 4 4\n3 0 0 9 9\n"
                                       "4 0 0 16 16\nNEW 2\n0 0 0 3 3\n1 0 0 7 7\n");
    SmartArray& v = const_cast<SmartArray&>(lines->getDataColumn(0).values[0]);
    std::vector<float> got;
    for (int k = 0; k < v.getSize(); ++k)
        got.push_back(v.select(k).getFloat());
    // The input 0 1 4 9 16 has a second difference of 2, which the middle point shows. The values
    // towards the ends are pinned as well, so a change in how the ends are treated fails here.
    EXPECT_EQ(got, (std::vector<float>{0, 0, 2, -2, 0}));
    SmartArray& w = const_cast<SmartArray&>(lines->getDataColumn(1).values[1]);
    // A line of two points has no point with a neighbour on both sides, and its values 3 and 7
    // stay as they were read.
    EXPECT_EQ(w.select(0).getFloat(), 3.0f);
    EXPECT_EQ(w.select(1).getFloat(), 7.0f);
    EXPECT_EQ(lines->getDataColumn(0).type, SmartMemory::TYPE_FLOAT);
}

// Near 1.7 thousand million, neighbouring floats are 128 apart, so a float column would lose whole
// minutes. The reader has to choose the type per column, and the writer has to print each number
// back in its original form.
TEST(DataLines, DataColumnsSaveEveryNumberAsItWasRead) {
    ScratchFolder folder;
    // Each point's time in seconds since 1970 and each line's start, as a
    // logger writes them, beside a column a float holds.
    const std::string text = lineHeader("N_RECORDS 2\nXYZ\nDATA COLUMN 4 \"t\"\nDATA COLUMN 5 \"d\"\n"
                                        "DATA PER_RECORD \"start\"\n") +
                             "NEW 2 1700000000.125\n0 0 0 1700000000.25 0.1\n1 0 0 1700000001.5 2.5\n"
                             "NEW 2 1700000100.5\n0 0 0 1700000100.75 -3\n1 0 0 1700000102 0.125\n";
    auto lines = loadLines(folder, text);
    EXPECT_EQ(lines->getDataColumn(0).type, SmartMemory::TYPE_DOUBLE);
    // The value 0.1 has no exact float either, yet the column stays a float: what counts is that
    // it is written back as 0.1, as the saved text below confirms.
    EXPECT_EQ(lines->getDataColumn(1).type, SmartMemory::TYPE_FLOAT);
    // The per-record value from the NEW rows is the third data column here, after the two
    // per-point ones, and gets its type by the same rule.
    EXPECT_EQ(lines->getDataColumn(2).type, SmartMemory::TYPE_DOUBLE);
    // Moves the set before saving. The point rows must still read as in the source file, so the
    // move must not be mixed into the saved points.
    lines->setPositionXYZ(5, 5, 0);
    ASSERT_EQ(lines->SaveAs(folder.path / "saved.gdl"), 0);
    const std::string saved = readAll(folder.path / "saved.gdl");
    for (const char* written : {"NEW 2 1700000000.125\n0 0 0 1700000000.25 0.1\n1 0 0 1700000001.5 2.5\n",
                                "NEW 2 1700000100.5\n0 0 0 1700000100.75 -3\n1 0 0 1700000102 0.125\n"})
        EXPECT_NE(saved.find(written), std::string::npos) << saved;
    auto again = loadLines(folder, saved);
    ASSERT_EQ(again->SaveAs(folder.path / "again.gdl"), 0);
    EXPECT_EQ(readAll(folder.path / "again.gdl"), saved);
    // Differences of such times are taken at their precision.
    auto speeds = loadLines(folder, lineHeader("N_RECORDS 1\nXYZ\nDATA COLUMN 4 \"v\" DIFFERENTIATE\n") +
                                        "NEW 3\n0 0 0 1700000000\n1 0 0 1700000001\n2 0 0 1700000003\n");
    SmartArray& v = const_cast<SmartArray&>(speeds->getDataColumn(0).values[0]);
    // The middle point takes half the difference of its neighbours: (1700000003 - 1700000000) / 2
    // = 1.5. Taken from floats, all three times would round to the same number and the result
    // would be 0.
    EXPECT_EQ(v.select(1).getDouble(), 1.5);
}

// Covers the commands that create and edit simple two-point lines. Refused commands must leave the
// set exactly as it was, which is checked after each group of them.
TEST(DataLines, Commands) {
    LineInterp tcl;
    DataLines set;
    EXPECT_EQ(tcl.run(set, {"init"}), TCL_ERROR);
    EXPECT_EQ(tcl.run(set, {"init", "abc"}), TCL_ERROR);
    EXPECT_EQ(tcl.run(set, {"init", "2000000000"}), TCL_ERROR);
    // A missing count, a word that is not a number and a count beyond what init accepts all leave
    // the set empty, so the valid init that follows still works.
    EXPECT_EQ(set.getNumRecords(), 0);
    ASSERT_EQ(tcl.run(set, {"init", "3"}), TCL_OK);
    ASSERT_EQ(set.getNumRecords(), 3);
    for (int i = 0; i < 3; ++i) {
        const LineRecord* line = set.getLine(i);
        // Each line made by init starts with two points at the origin, white and of size 1. Those
        // two points are what the six coordinates of the position command fill.
        ASSERT_EQ(line->count, 2);
        EXPECT_EQ(line->rgb, (PooledArray<float>{1, 1, 1}));
        EXPECT_EQ(set.getSize(i), 1.0f);
        EXPECT_EQ(line->points, PooledArray<double>(6, 0.0));
    }
    // Masks the mode before comparing, so that only the bits named are required and others may be
    // set.
    EXPECT_EQ(set.getColorMode() & 0x22u, 0x22u);
    EXPECT_EQ(set.getTubeMode(), GeoData::K_OFF);
    EXPECT_EQ(set.getDegradation(), GeoData::K_NONE);
    // A set that already has records refuses a second init, so the command cannot discard existing
    // lines.
    EXPECT_EQ(tcl.run(set, {"init", "3"}), TCL_ERROR);
    EXPECT_EQ(tcl.result(), "");
    // Out of range, or too few words: an empty error, nothing changed.
    for (std::vector<const char*> bad :
         {std::vector<const char*>{"position", "5", "1", "2", "3", "4", "5", "6"},
          {"position", "-1", "1", "2", "3", "4", "5", "6"},
          {"position", "1", "1", "2", "3", "4", "5"},
          {"color", "3", "1", "0", "0"},
          {"color", "1", "1", "0"},
          {"size", "7", "2"},
          {"size", "1"}}) {
        // The word after the command is the line's index, valid here from 0 to 2. The short
        // position command has five of its six coordinates.
        EXPECT_EQ(tcl.run(set, bad), TCL_ERROR) << bad[0] << " " << bad[1];
        EXPECT_EQ(tcl.result(), "");
    }
    // Rules out a partial write: the position command that is one number short must not have
    // stored the five it had.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(set.getLine(i)->points, PooledArray<double>(6, 0.0));
    ASSERT_EQ(tcl.run(set, {"position", "1", "1", "2", "3", "4", "5", "6"}), TCL_OK);
    EXPECT_EQ(set.getLine(1)->points, (PooledArray<double>{1, 2, 3, 4, 5, 6}));
    ASSERT_EQ(tcl.run(set, {"color", "2", "0.5", "0", "1"}), TCL_OK);
    EXPECT_EQ(set.getLine(2)->rgb, (PooledArray<float>{0.5f, 0, 1}));
    ASSERT_EQ(tcl.run(set, {"size", "0", "4"}), TCL_OK);
    EXPECT_EQ(set.getSize(0), 4.0f);

    // Records the commands do not fit: refused, nothing written.
    ScratchFolder folder;
    auto coded = loadLines(folder, lineHeader("N_RECORDS 2\nXYZ\nCOLOR CODE 4\nSIZE CONSTANT 1\n") +
                                       "NEW 1\n0 0 0 R\nNEW 2\n0 0 0 G\n1 1 1 B\n");
    EXPECT_EQ(tcl.run(*coded, {"position", "0", "1", "2", "3", "4", "5", "6"}), TCL_ERROR);
    EXPECT_EQ(tcl.run(*coded, {"color", "1", "1", "1", "1"}), TCL_ERROR);
    EXPECT_EQ(tcl.run(*coded, {"size", "1", "3"}), TCL_ERROR);
    EXPECT_EQ(tcl.result(), "");
    EXPECT_EQ(coded->getLinePoints(0)[0], 0.0);
}

// Applying the transforms moves the pose into the points and then resets the pose, so the set
// stays where it was. Doing only one of the two would lose the pose or apply it twice.
TEST(DataLines, ApplyTransformsBakesThePose) {
    LineInterp tcl;
    DataLines set;
    ASSERT_EQ(tcl.run(set, {"init", "1"}), TCL_OK);
    ASSERT_EQ(tcl.run(set, {"position", "0", "1", "0", "0", "0", "1", "0"}), TCL_OK);
    // A pose that turns and scales (a plain object only moves).
    set.setPosableState(new ObjectPoseState(&set, ""));
    // The pose is fetched back from the set, so the values set here are the ones the command will
    // use.
    PosableStateBase* pose = set.getPosableState();
    ASSERT_NE(pose, nullptr);
    Orientation turned;
    turned.o2 = 90;
    pose->setOrientation(turned, 0xbf0000);
    pose->setScale(2.0, 0x80003f);
    pose->setPositionXYZ(10, 20, 0, 0x803f00);
    ASSERT_EQ(tcl.run(set, {"applyTransforms"}), TCL_OK);
    // Scale comes first, then the turn, then the move. The point (1, 0, 0) becomes (2, 0, 0),
    // turns to (0, -2, 0) and lands on (10, 18, 0). The point (0, 1, 0) becomes (0, 2, 0), then
    // (2, 0, 0), then (12, 20, 0).
    const double* p = set.getLinePoints(0);
    EXPECT_NEAR(p[0], 10.0, 1e-5);
    EXPECT_NEAR(p[1], 18.0, 1e-5);
    EXPECT_NEAR(p[2], 0.0, 1e-5);
    EXPECT_NEAR(p[3], 12.0, 1e-5);
    EXPECT_NEAR(p[4], 20.0, 1e-5);
    // The pose must now be neutral: no offset, scale 1 and no turn. Otherwise a second
    // applyTransforms would change the points again.
    const double* at = pose->getPosition(0x803f00);
    EXPECT_EQ(at[0], 0.0);
    EXPECT_EQ(at[1], 0.0);
    EXPECT_DOUBLE_EQ(pose->getScale(0x80003f), 1.0);
    EXPECT_DOUBLE_EQ(pose->getAngles(0xbf0000)[1], 0.0);
}

// A log row holds latitude, longitude, time, depth, a field that is not returned, and the value.
// The time must have its hour, minute and second form even though it is not handed back.
TEST(DataLines, VehicleLogLines) {
    double latitude, longitude, depth;
    float value;
    ASSERT_TRUE(DataLines::scanLogLine("41.5, -70.5, 12:30:01.5, 20.25, 3.0, 7.5,\n", latitude,
                                       longitude, depth, value));
    EXPECT_EQ(latitude, 41.5);
    EXPECT_EQ(longitude, -70.5);
    EXPECT_EQ(depth, 20.25);
    EXPECT_EQ(value, 7.5f);
    // In turn: an empty row, one that stops after the position, one whose time is a word, and one
    // whose position is not numeric. A row is taken whole or refused.
    for (const char* bad : {"", "41.5, -70.5", "41.5, -70.5, noon, 20, 3, 7,", "x, y, 1:2:3, 4, 5, 6,"})
        EXPECT_FALSE(DataLines::scanLogLine(bad, latitude, longitude, depth, value)) << bad;
    EXPECT_FALSE(DataLines::scanLogLine(nullptr, latitude, longitude, depth, value));
}

// A set following a vehicle log holds the fixes read and nothing else:
// after the first, one point there, drawn and saved alone.
TEST(DataLines, ALogFollowingSetHoldsOnlyItsFixes) {
    // The datafile in the XML is a bare name, found through the folder passed to LoadXML. Each
    // Idle call takes one row of the log, so the number of points follows the number of calls.
    ScratchFolder folder;
    const auto log = folder.write("vehicle.log", "41.5, -70.5, 12:00:00.0, 10.0, 0.0, 0.25,\n"
                                                 "41.501, -70.5, 12:00:01.0, 12.0, 0.0, 0.5,\n");
    kelp::Xml xml("<Object type=\"DataLines\" datafile=\"vehicle.log\" datatype=\"Remus\"/>",
                  kelp::Xml::Text);
    DataLines lines;
    lines.LoadXML(xml, folder.path.string());
    lines.Idle(0.0);
    ASSERT_EQ(lines.getNumRecords(), 1);
    ASSERT_EQ(lines.getLinePointCount(0), 1);
    // The log gives depth downwards and the set keeps z upwards, so a depth of 10 is stored as
    // -10.
    EXPECT_EQ(lines.getLinePoints(0)[2], -10.0);
    // A single point already has a full ring of three floats per facet, although a tube needs two
    // points to show.
    EXPECT_EQ(lines.getLine(0)->ringVertices.size(), 3u * lines.getFacets());
    const auto saved = folder.path / "first.gdl";
    ASSERT_EQ(lines.SaveAs(saved), 0);
    const std::string text = readAll(saved);
    EXPECT_NE(text.find("NEW 1"), std::string::npos) << text;
    // A newly made line has a second point at (1, 1, 1); such a filler point must not reach the
    // file once a real fix has been read.
    EXPECT_EQ(text.find("\n1 1 1"), std::string::npos) << text;
    lines.Idle(0.0);
    ASSERT_EQ(lines.getLinePointCount(0), 2);
    EXPECT_EQ(lines.getLinePoints(0)[5], -12.0);
}

// For KEYFRAME the arguments are the point and then the line; for ITEM the second index is the
// line. Points and data columns must change together, or the values would belong to the wrong
// points.
TEST(DataLines, KeyframeInsertionAndRemoval) {
    ScratchFolder folder;
    auto lines = loadLines(folder, lineHeader("N_RECORDS 2\nXYZ\nDATA COLUMN 4 \"t\"\n") +
                                       "NEW 3\n0 0 0 0\n2 0 0 2\n4 2 0 4\nNEW 2\n2 0 0 0\n3 0 0 1\n");
    using IS = InterpolationSupport;
    ASSERT_TRUE(lines->insertKeyframeData(IS::KEYFRAME, 2, 0));
    const LineRecord* line = lines->getLine(0);
    // The new point lies halfway between its neighbours: (2, 0, 0) and (4, 2, 0) give (3, 1, 0),
    // and the data values 2 and 4 give 3.
    ASSERT_EQ(line->count, 4);
    EXPECT_EQ(std::vector<double>(line->points.begin() + 6, line->points.begin() + 9),
              (std::vector<double>{3, 1, 0}));
    // The data column gets an element between its neighbours.
    SmartArray& t = lines->getDataColumn(0).values[0];
    EXPECT_EQ(t.getSize(), 4);
    EXPECT_EQ(t.select(2).getFloat(), 3.0f);
    // At 0: continued backwards; at the end: continued forwards.
    ASSERT_TRUE(lines->insertKeyframeData(IS::KEYFRAME, 0, 1));
    // The line begins 2, 3 along x, so going back one step gives 2 - (3 - 2) = 1. It then holds 1,
    // 2, 3, and inserting at index 3 adds 4.
    EXPECT_EQ(lines->getLinePoints(1)[0], 1.0);
    ASSERT_TRUE(lines->insertKeyframeData(IS::KEYFRAME, 3, 1));
    EXPECT_EQ(lines->getLinePoints(1)[9], 4.0);
    // Past the end, another line's index, a negative index: refused.
    EXPECT_FALSE(lines->insertKeyframeData(IS::KEYFRAME, 9, 1));
    EXPECT_FALSE(lines->insertKeyframeData(IS::KEYFRAME, 0, 2));
    EXPECT_FALSE(lines->insertKeyframeData(IS::KEYFRAME, -1, 0));
    EXPECT_FALSE(lines->insertKeyframeData(IS::ITEM, -1, 5));
    // A new line with n 0 is (0,0,0) (1,1,1).
    ASSERT_TRUE(lines->insertKeyframeData(IS::ITEM, 0, 0));
    ASSERT_EQ(lines->getNumRecords(), 3);
    EXPECT_EQ(lines->getLine(0)->points, (PooledArray<double>{0, 0, 0, 1, 1, 1}));
    // The new line goes in at the front and its data array with it: two elements for its two
    // points. The old first line and its four values have moved to index 1.
    EXPECT_EQ(lines->getDataColumn(0).values[0].getSize(), 2);
    EXPECT_EQ(lines->getDataColumn(0).values[1].getSize(), 4);
    // A two-point line keeps its points; removing others works.
    EXPECT_FALSE(lines->deleteKeyframeData(IS::KEYFRAME, 0, 0));
    EXPECT_EQ(lines->getLinePointCount(0), 2);
    ASSERT_TRUE(lines->deleteKeyframeData(IS::KEYFRAME, 1, 1));
    EXPECT_EQ(lines->getLinePointCount(1), 3);
    EXPECT_EQ(lines->getDataColumn(0).values[1].getSize(), 3);
    ASSERT_TRUE(lines->deleteKeyframeData(IS::ITEM, -1, 0));
    ASSERT_TRUE(lines->deleteKeyframeData(IS::ITEM, -1, 0));
    // The last remaining line cannot be removed, just as a line keeps its last two points.
    EXPECT_FALSE(lines->deleteKeyframeData(IS::ITEM, -1, 0));
    EXPECT_EQ(lines->getNumRecords(), 1);
}

// Tests the record alone, without a set around it. The layout decides which per-point arrays the
// record has, and each of them must grow and shrink with the points.
TEST(DataLines, LinePointInsertionsFromNeighbours) {
    LineRecord::Layout layout;
    layout.colorMode = GeoData::COLOR_COLUMNS | GeoData::COLOR_RGB;
    layout.roll = true;
    LineRecord line(3, layout);
    const double points[] = {0, 0, 0, 2, 0, 0, 4, 2, 0};
    std::copy(points, points + 9, line.points.begin());
    line.rgb = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    // Inserting at index 5 into three points makes the line six long. The last step, (4, 2, 0) -
    // (2, 0, 0) = (2, 2, 0), is repeated for points 3, 4 and 5.
    line.insertPoint(5, layout.colorMode);
    ASSERT_EQ(line.count, 6);
    EXPECT_EQ(std::vector<double>(line.points.begin() + 9, line.points.end()),
              (std::vector<double>{6, 4, 0, 8, 6, 0, 10, 8, 0}));
    // The extension takes the colour of the point before it.
    EXPECT_EQ(std::vector<float>(line.rgb.begin() + 15, line.rgb.end()),
              (std::vector<float>{0, 0, 1}));
    LineRecord one(1, layout);
    one.points = {5, 5, 5};
    one.rolls = {0.5f};
    // With a single point there is no step to continue backwards, so the new first point and its
    // roll are zero rather than a copy of the old point.
    one.insertPoint(0, layout.colorMode);
    EXPECT_EQ(std::vector<double>(one.points.begin(), one.points.begin() + 3),
              (std::vector<double>{0, 0, 0}));
    EXPECT_EQ(one.rolls[0], 0.0f);
    // Removal takes the point's colour along.
    line.removePoint(0, layout.colorMode);
    EXPECT_EQ(line.count, 5);
    EXPECT_EQ(std::vector<float>(line.rgb.begin(), line.rgb.begin() + 3),
              (std::vector<float>{0, 1, 0}));
}

// Shows what an object riding on a line reads at its place. Size and text belong to the line,
// while roll and data belong to the points.
TEST(DataLines, WrappersReadTheAttributesAndDriveOnlyData) {
    ScratchFolder folder;
    auto lines = loadLines(folder, lineExample);
    EXPECT_EQ(lines->InterpolationSupport::getAttributeCount(), 4);
    EXPECT_STREQ(lines->InterpolationSupport::getAttributeName(nullptr, 3), "time");
    // These attributes can be read, and the size can be set through the wrapper below, but they
    // cannot be acquired; a data column can.
    for (int a : {DataLines::ATTRIBUTE_SIZE, DataLines::ATTRIBUTE_TEXT, DataLines::ATTRIBUTE_ROLL})
        EXPECT_FALSE(lines->acquireAttribute(a)) << a;
    EXPECT_TRUE(lines->acquireAttribute(DataLines::FIRST_DATA_ATTRIBUTE));
    lines->releaseAttribute(DataLines::FIRST_DATA_ATTRIBUTE);

    TranslatableWrapper wrapper(nullptr, "dlRider");
    // Dimension 0 is the place along the line and may be fractional; dimension 2 chooses the line.
    wrapper.setIndexDimensions(3);
    wrapper.setIndexFloat(0.5f, 0);
    wrapper.setIndexInteger(0, 2);
    wrapper.attachTo(lines.get());
    const double* at = wrapper.getPosition(0x803f00);
    ASSERT_NE(at, nullptr);
    // Index 0.5 lies halfway between x = 10 and x = 11, and the set's local origin adds 100.
    EXPECT_DOUBLE_EQ(at[0], 100 + 10.5);
    SmartValue value;
    EXPECT_EQ(lines->getAttributeValue(&wrapper, value, DataLines::ATTRIBUTE_SIZE), 0);
    EXPECT_EQ(value.getFloat(), 2.5f);
    EXPECT_EQ(lines->getAttributeValue(&wrapper, value, DataLines::ATTRIBUTE_TEXT), 0);
    EXPECT_STREQ(value.getString(), "first line");
    EXPECT_EQ(lines->getAttributeValue(&wrapper, value, DataLines::ATTRIBUTE_ROLL), 0);
    // At index 0.5 the roll is that of the point before, 0.1, and not a mean of 0.1 and 0.2. The
    // data column is interpolated: 20 and 21 give 20.5.
    EXPECT_FLOAT_EQ(value.getFloat(), 0.1f);
    EXPECT_EQ(lines->getAttributeValue(&wrapper, value, DataLines::FIRST_DATA_ATTRIBUTE), 0);
    EXPECT_FLOAT_EQ(value.getFloat(), 20.5f);
    // The second line's size and text follow its item.
    wrapper.setIndexInteger(1, 2);
    wrapper.setIndexInteger(1, 0);
    EXPECT_EQ(lines->getAttributeValue(&wrapper, value, DataLines::ATTRIBUTE_TEXT), 0);
    EXPECT_STREQ(value.getString(), "second");
    value.setFloat(9.0f);
    EXPECT_EQ(lines->setAttributeValue(&wrapper, value, DataLines::ATTRIBUTE_SIZE), 0);
    // Only the line chosen by the wrapper's index is written; getAttributeValue and
    // setAttributeValue both report success as 0.
    EXPECT_EQ(lines->getSize(1), 9.0f);
    value.setFloat(7.0f);
    EXPECT_EQ(lines->setAttributeValue(&wrapper, value, DataLines::FIRST_DATA_ATTRIBUTE), 0);
    // Setting a value at an existing point replaces it; the column must not gain an element that
    // has no point.
    EXPECT_EQ(lines->getDataColumn(0).values[1].getSize(), 2);
    wrapper.attachTo(nullptr);
}

TEST(DataLines, ThePointHandlesWrapperSelectsLineAndPoint) {
    ScratchFolder folder;
    auto lines = loadLines(folder, lineExample);
    // The point handle is a global that outlives the test. It is put back at the end, since the
    // local handle it points to here is destroyed on return.
    PlanarPointHandle* previous = pointHandle;
    PlanarPointHandle handle;
    pointHandle = &handle;
    PosableStateWrapper* wrapper = handle.getWrapper();
    wrapper->setIndexInteger(7, 0);
    wrapper->setIndexInteger(1, 2);
    wrapper->attachTo(lines.get());
    EXPECT_EQ(lines->getSelectedLine(), 1);
    EXPECT_EQ(lines->getSelectedPoint(), 1);
    wrapper->attachTo(nullptr);
    pointHandle = previous;
}

TEST(DataLines, TubeRings) {
    ScratchFolder folder;
    // A vertical run still gives a finite frame; rings round the line at
    // the size.
    auto lines = loadLines(folder, lineHeader("N_RECORDS 1\nXYZ\nTUBE ON FACETS 7\nSIZE CONSTANT 2\n") +
                                       "NEW 3\n0 0 0\n0 0 5\n0 0 10\n");
    const LineRecord* line = lines->getLine(0);
    ASSERT_TRUE(line->hasRings());
    for (int p = 0; p < 3; ++p)
        for (int k = 0; k < 7; ++k) {
            const float* v = line->ringVertex(p) + 3 * k;
            ASSERT_TRUE(std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]));
            // The line runs along z, so the distance of a ring vertex from it is the length of (x,
            // y). The size is therefore the radius of the tube, not its diameter.
            EXPECT_NEAR(std::hypot(v[0], v[1]), 2.0, 1e-4);
        }
    // Seven facets step by 48 degrees.
    const float* ring = line->ringVertex(1);
    const double angle0 = std::atan2(ring[1], ring[0]);
    const double angle1 = std::atan2(ring[4], ring[3]);
    double step = std::fabs(angle1 - angle0) * 180 / M_PI;
    // The two angles can lie on either side of the jump at 180 degrees in atan2; a raw difference
    // of 312 then stands for the same step as 48.
    if (step > 180)
        step = 360 - step;
    EXPECT_NEAR(step, 48.0, 1e-3);
    // Without a size the tube collapses onto the line.
    auto thin = loadLines(folder, lineHeader("N_RECORDS 1\nXYZ\nTUBE ON\n") + "NEW 2\n0 0 0\n1 0 0\n");
    // With radius 0 each ring vertex falls on the line's own point, here (1, 0, 0).
    EXPECT_EQ(thin->getLine(0)->ringVertex(1)[0], 1.0f);
}

// Rings are the costly part: 1000 facets of three floats take 12 kB for each point. They must be
// sized from the points actually read, not from the count in the file or an estimate from its
// length.
TEST(DataLines, TubeRingsAreSizedByThePointsRead) {
    ScratchFolder folder;
    // Two points of a line that claims a million, then 120 kB the line
    // could have held as points: a thousand-facet ring for each of those
    // would cost 360 MB.
    const std::string text = lineHeader("N_RECORDS 1\nXYZ\nTUBE ON FACETS 1000\nSIZE CONSTANT 1\n") +
                             "NEW 1000000\n0 0 0\n1 0 0\n" + std::string(120000, '\n');
    const std::string path = folder.write("rings.gdl", text);
    // Does the work of loadLines by hand, so that the text, the file and the object all exist
    // before the peak is reset and only the load itself is measured.
    auto* lines = dynamic_cast<DataLines*>(ObjectTypeRegistry::createByExtension(".gdl"));
    ASSERT_NE(lines, nullptr);
    std::unique_ptr<DataLines> owned(lines);
    resetPeakResident();
    const long before = peakResidentKb();
    // Stops here if the peak cannot be read, since the difference below would then prove nothing.
    ASSERT_GT(before, 0);
    EXPECT_EQ(load(*lines, path).code, 0);
    const long grown = peakResidentKb() - before;
    // The limit of 64 MB leaves ample room for the file's text and ordinary allocation, while
    // staying far below the 360 MB of oversized rings.
    EXPECT_LT(grown, 64 * 1024) << "kB";
    ASSERT_EQ(lines->getLinePointCount(0), 2);
    const LineRecord* line = lines->getLine(0);
    ASSERT_TRUE(line->hasRings());
    EXPECT_EQ(line->ringVertices.size(), 2u * 3 * 1000);
    // The line runs along x, so the radius shows in y and z.
    EXPECT_NEAR(std::hypot(line->ringVertex(1)[1], line->ringVertex(1)[2]), 1.0, 1e-4);
}

// --- drawing ---

TEST_F(DataLinesGL, LevelOfDetailSteps) {
    REQUIRE_OFFSCREEN_GL(*gl);
    ScratchFolder folder;
    auto lines = loadLines(folder, straightLine(45, ""));
    EXPECT_EQ(lines->pointStep(0.5f), 1);
    EXPECT_EQ(lines->pointStep(0.6f), 2);
    EXPECT_EQ(lines->pointStep(0.9f), 6);
    EXPECT_EQ(lines->pointStep(1.0f), 20);
    EXPECT_EQ(lines->facetStep(1.0f), 6);
    EXPECT_EQ(lines->facetStep(0.0f), 1);
    // Draws at one detail and turns each segment into the pair of point indices it joins, which
    // works because point k lies at x = k.
    auto ends = [&](float detail) {
        std::vector<std::pair<int, int>> segments;
        for (const FeedbackItem& item : linesOnly(feedback([&] { lines->Draw(detail, nullptr); })))
            segments.emplace_back(std::lround(item.vertices[0].x), std::lround(item.vertices[1].x));
        return segments;
    };
    auto atSixTenths = ends(0.6f);
    // Every second point of 45 gives 44 / 2 = 22 segments.
    ASSERT_EQ(atSixTenths.size(), 22u);
    EXPECT_EQ(atSixTenths.front(), std::make_pair(0, 2));
    EXPECT_EQ(atSixTenths.back(), std::make_pair(42, 44));
    auto atOne = ends(1.0f);
    // A step of 20 over 45 points gives 0 to 20, 20 to 40 and a short rest from 40 to 44. The last
    // point is drawn whatever the step, so the line never looks shortened.
    ASSERT_EQ(atOne.size(), 3u);
    EXPECT_EQ(atOne[1], std::make_pair(20, 40));
    EXPECT_EQ(atOne[2], std::make_pair(40, 44));
    // 20 facets at detail 1: every sixth facet, and the closing pair.
    auto tube = loadLines(folder, straightLine(2, "TUBE ON\nSIZE CONSTANT 1\nLINE OFF\n"));
    auto inView = [&](float detail) {
        return feedback([&] {
            // The tube has radius 1 around y = 0, so at the origin half of it would lie at
            // negative y; it is moved well away so that clipping does not change the polygon
            // count.
            glTranslatef(500, 500, 0);
            tube->Draw(detail, nullptr);
        });
    };
    EXPECT_EQ(polygonsOf(inView(1.0f)), 2 * 4);  // quads at 0, 6, 12, 18 and back to 0
    // Each facet comes back from feedback as two polygons, so all 20 facets of the single segment
    // give 40.
    EXPECT_EQ(polygonsOf(inView(0.0f)), 2 * 20);
}

// Fragile lines are left to the high-resolution pass and transient ones to the interactive pass.
// Each line has three points, so it shows as two segments or none.
TEST_F(DataLinesGL, FragileAndTransientFollowTheirPasses) {
    REQUIRE_OFFSCREEN_GL(*gl);
    ScratchFolder folder;
    auto fragile = loadLines(folder, straightLine(3, "LINE FRAGILE\n"));
    auto transient = loadLines(folder, straightLine(3, "LINE TRANSIENT\n"));
    auto interactive = [&](DataLines& set) {
        return linesOnly(feedback([&] { set.Draw(0.0f, nullptr); })).size();
    };
    auto highRes = [&](DataLines& set) {
        // High-resolution drawing continues from where the last call stopped, so a count of the
        // whole line has to begin with a reset.
        set.resetHighRes();
        return linesOnly(feedback([&] { set.DrawHighRes(2, nullptr); })).size();
    };
    EXPECT_EQ(interactive(*fragile), 0u);
    EXPECT_EQ(highRes(*fragile), 2u);
    EXPECT_EQ(interactive(*transient), 2u);
    EXPECT_EQ(highRes(*transient), 0u);
    // Fragile lines are drawn while picking.
    fragile->setDrawingForPick(true);
    EXPECT_EQ(interactive(*fragile), 2u);
    fragile->setDrawingForPick(false);
}

// High-resolution drawing is spread over calls. Three lines of 8 points make 21 segments; the
// first call draws the 7 of the first line and 3 of the second, so the limit runs across lines.
TEST_F(DataLinesGL, HighResolutionDrawsTenSegmentsACall) {
    REQUIRE_OFFSCREEN_GL(*gl);
    ScratchFolder folder;
    std::string text = lineHeader("N_RECORDS 3\nXYZ\n");
    for (int i = 0; i < 3; ++i) {
        text += "NEW 8\n";
        for (int k = 0; k < 8; ++k)
            text += std::to_string(k) + " " + std::to_string(10 * i) + " 0\n";
    }
    auto lines = loadLines(folder, text);
    lines->resetHighRes();
    std::vector<size_t> counts;
    // Ends when the set reports it is done; the limit of six calls stops the test if it never
    // does.
    while (counts.size() < 6) {
        int done = 0;
        auto items = feedback([&] { done = lines->DrawHighRes(2, nullptr); });
        counts.push_back(linesOnly(items).size());
        if (done)
            break;
    }
    // The fourth call draws nothing and reports the end, so finding out that the work is finished
    // takes a call of its own.
    EXPECT_EQ(counts, (std::vector<size_t>{10, 10, 1, 0}));
    // In stereo the other eye draws first and repeats nothing of its own:
    // the dominant eye draws the same segments and moves on.
    const int other = dominantEye == 0 ? 1 : 0;
    lines->resetHighRes();
    EXPECT_EQ(linesOnly(feedback([&] { lines->DrawHighRes(other, nullptr); })).size(), 10u);
    // Progress counts calls by the dominant eye alone. If the other eye advanced it too, each eye
    // would miss the segments drawn for the other.
    EXPECT_EQ(lines->getHighResProgress(), 0);
    EXPECT_EQ(linesOnly(feedback([&] { lines->DrawHighRes(dominantEye, nullptr); })).size(), 10u);
    EXPECT_EQ(lines->getHighResProgress(), 1);
}

// The chosen data column gives each point its time, and the set shows what falls in a window
// ending at the current time.
TEST_F(DataLinesGL, TrailingTimeWindow) {
    REQUIRE_OFFSCREEN_GL(*gl);
    ScratchFolder folder;
    LineInterp tcl;
    // A fixed clock and a stopped time bar leave setTime as the one source of the current time, so
    // the window does not drift while the test runs.
    TimeControl::setClockFunction([] { return 0.0; });
    TimeControl bar;
    bar.stop();
    std::string text = lineHeader("N_RECORDS 1\nXYZ\nDATA COLUMN 4 \"time\"\n") + "NEW 5\n";
    for (int k = 0; k < 5; ++k)
        text += std::to_string(k) + " 0 0 " + std::to_string(10 * k) + "\n";
    auto lines = loadLines(folder, text);
    tcl.run(*lines, {"trailingSection", "10"});
    ASSERT_EQ(tcl.run(*lines, {"timeAttribute", "name", "time"}), TCL_OK);
    bar.setTime(25, false);
    auto segments = linesOnly(feedback([&] { lines->Draw(0.0f, nullptr); }));
    // The points have times 0, 10, 20, 30 and 40, and the window runs from 15 to 25. The segments
    // from 10 to 20 and from 20 to 30 both reach into it and are drawn whole, so the ends lie at
    // points 1 and 3.
    ASSERT_EQ(segments.size(), 2u);
    EXPECT_EQ(std::lround(segments.front().vertices[0].x), 1);
    EXPECT_EQ(std::lround(segments.back().vertices[1].x), 3);
    // Before the first time value: at most the first segment.
    bar.setTime(-50, false);
    EXPECT_LE(linesOnly(feedback([&] { lines->Draw(0.0f, nullptr); })).size(), 1u);
}

TEST_F(DataLinesGL, ColoursPerPointPerLineAndFromTheTable) {
    REQUIRE_OFFSCREEN_GL(*gl);
    ScratchFolder folder;
    auto rgb = loadLines(folder, lineHeader("N_RECORDS 1\nXYZ\nCOLOR RGB_COLUMNS 4 5 6\n") +
                                     "NEW 3\n0 0 0 1 0 0\n1 0 0 0 1 0\n2 0 0 0 0 1\n");
    auto segments = linesOnly(feedback([&] { rgb->Draw(0.0f, nullptr); }));
    ASSERT_EQ(segments.size(), 2u);
    // Flat shading: a segment takes its second point's colour.
    EXPECT_EQ(segments[0].vertices[1].g, 1.0f);
    EXPECT_EQ(segments[1].vertices[1].b, 1.0f);
    // With PER_RECORD CODE the colour letter stands in the NEW row, after the count, and applies
    // to every point of that line.
    auto perLine = loadLines(folder, lineHeader("N_RECORDS 2\nXYZ\nCOLOR PER_RECORD CODE\n") +
                                         "NEW 2 R\n0 0 0\n1 0 0\nNEW 2 G\n0 1 0\n1 1 0\n");
    segments = linesOnly(feedback([&] { perLine->Draw(0.0f, nullptr); }));
    ASSERT_EQ(segments.size(), 2u);
    // The letters R and G lead to rows 10 and 2 of the colour table; the drawn colours are
    // compared with the table itself, so changing its shades does not break the test.
    EXPECT_FLOAT_EQ(segments[0].vertices[0].r, GeoData::colorCodeTable[10][0]);
    EXPECT_FLOAT_EQ(segments[1].vertices[0].g, GeoData::colorCodeTable[2][1]);
}

TEST_F(DataLinesGL, PicksNameLineThenPoint) {
    REQUIRE_OFFSCREEN_GL(*gl);
    ScratchFolder folder;
    auto lines = loadLines(folder, lineHeader("N_RECORDS 2\nXYZ\n") +
                                       "NEW 2\n10 10 0\n20 10 0\nNEW 2\n10 50 0\n20 50 0\n");
    lines->setDrawingForPick(true);
    auto hits = select([&] {
        // Loading a name needs an entry already on the stack, so one is pushed first. The hits
        // hold a single name, the line's index, which shows that this entry is replaced and not
        // added to.
        glPushName(0);
        lines->Draw(0.0f, nullptr);
        glPopName();
    });
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0], (std::vector<GLuint>{0}));
    EXPECT_EQ(hits[1], (std::vector<GLuint>{1}));
    // An editable, selected set: the handles take the picks, named by
    // their point beneath the line.
    PlanarPointHandle* previous = pointHandle;
    PlanarPointHandle handle;
    pointHandle = &handle;
    lines->setEditable(true);
    lines->setSelectedLine(1);
    // The selection is global state: it is cleared below, before the set it refers to is
    // destroyed.
    Object::selectObject(lines.get(), true);
    hits = select([&] {
        glPushName(0);
        lines->Draw(0.0f, nullptr);
        glPopName();
    });
    bool lineThenPoint = false;
    for (const auto& names : hits)
        if (names == std::vector<GLuint>{1, 0})
            lineThenPoint = true;
    EXPECT_TRUE(lineThenPoint);
    Object::selectObject(nullptr, true);
    lines->setDrawingForPick(false);
    pointHandle = previous;
}

// A line longer than one draw piece: every segment reaches GL once, in
// order, with no gap where one piece ends and the next begins.
TEST_F(DataLinesGL, LinesLongerThanADrawPieceDrawEverySegment) {
    REQUIRE_OFFSCREEN_GL(*gl);
    ScratchFolder folder;
    // Twice the batch size plus five vertices cannot fit in two pieces, so the line crosses more
    // than one boundary between pieces.
    const int n = 2 * GeoData::DRAW_BATCH_VERTICES + 5;
    std::string text = lineHeader("N_RECORDS 1\nXYZ\nCOLOR RGB_COLUMNS 4 5 6\n") + "NEW " +
                       std::to_string(n) + "\n";
    char point[64];
    for (int k = 0; k < n; ++k) {
        // Folds the line into rows of 1000 points to keep its coordinates small. Point 1234 lies
        // at (234, 1), and index() turns that back into 1 * 1000 + 234.
        std::snprintf(point, sizeof point, "%d %d 0 1 0.5 0\n", k % 1000, k / 1000);
        text += point;
    }
    auto lines = loadLines(folder, text);
    auto index = [](const FeedbackVertex& v) {
        return static_cast<int>(std::lround(v.y)) * 1000 + static_cast<int>(std::lround(v.x));
    };
    std::vector<FeedbackItem> segments = linesOnly(feedback([&] { lines->Draw(0.0f, nullptr); }));
    // Each piece has to begin with the vertex the one before ended on. Without that, one segment
    // would be missing at every boundary and this count would fall short of n - 1.
    ASSERT_EQ(segments.size(), static_cast<size_t>(n - 1));
    for (size_t s = 0; s < segments.size(); ++s) {
        // Checking both ends against the position in the list catches segments that are repeated,
        // skipped or out of order even where the total happens to be right.
        ASSERT_EQ(index(segments[s].vertices[0]), static_cast<int>(s)) << s;
        ASSERT_EQ(index(segments[s].vertices[1]), static_cast<int>(s) + 1) << s;
    }
}
