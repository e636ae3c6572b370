// Point data sets read from and written to real files, edited through
// their commands and wrappers, and drawn in a real GL context read back
// through feedback and selection.

// Before the X headers of the GL support, whose macros clash with the
// event codes.
#include "tests/engine/events/EventTestSupport.h"
#include "engine/events/EventType.h"
#include "tests/geodata/GeoDataTestSupport.h"

#include <tcl.h>
#include <unistd.h>

#include <memory>
#include <sstream>

#include "engine/events/CategoryNodes.h"
#include "engine/scene/ObjectTypeRegistry.h"
#include "engine/scene/Scene3D.h"
#include "tq/tqCommandInterface.h"
#include "engine/base/ProgramWide.h"
#include "engine/view/TimeControl.h"
#include "engine/pose/TranslatableWrapper.h"
#include "geodata/DataPoints.h"
#include "geodata/Glyph.h"
#include "interactors/PickInteractor.h"
#include "interactors/PlanarPointHandle.h"
#include "textures/Clut.h"
#include "utilities/SmartValue.h"

using namespace geodatatest;

namespace {

// Column numbers in the header count from 1 and XYZ takes 1 to 3, so GLYPH COLUMN 4 reads CON, CUB
// and SPH. LOCAL_ORIGIN closes the header, and the records start on the next line. The "depth"
// column deliberately names no format, so that a save has to supply one.
const char* const exampleFile =
    "BEGIN DATA_POINTS 1.0\n"
    "N_RECORDS 3\n"
    "GLYPH COLUMN 4\n"
    "XYZ\n"
    "COLOR CODE 5\n"
    "SIZE COLUMN 6 2.5\n"
    "TEXT COLUMN 7\n"
    "DATA COLUMN 8 \"depth\"\n"
    "DATA COLUMN 9 \"tag\" AS_STRING\n"
    "LOCAL_ORIGIN 100 200 -5\n"
    "1 2 3 CON R 1.5 \"first point\" 10 \"a\"\n"
    "4 5 6 CUB G 2 \"second\" 20 \"b\"\n"
    "7 8 9 SPH W 0.25 \"third\" 30 \"c\"\n";

// What a save of exampleFile has to give, byte for byte. It differs in the lines a save adds
// (DROP_LINE, SHOW_POINT, N_COLUMNS), in the AS_NUMBER that "depth" left out, and in the origin's
// six decimals. The record lines come back unchanged. A change to the writer's line order or
// number format shows up here first.
const char* const exampleSaved =
    "BEGIN DATA_POINTS 1.0\n"
    "N_RECORDS 3\n"
    "GLYPH COLUMN 4\n"
    "DROP_LINE FRAGILE\n"
    "SHOW_POINT OFF\n"
    "XYZ\n"
    "COLOR CODE 5\n"
    "SIZE COLUMN 6 2.5\n"
    "TEXT COLUMN 7\n"
    "DATA COLUMN 8 \"depth\" AS_NUMBER\n"
    "DATA COLUMN 9 \"tag\" AS_STRING\n"
    "N_COLUMNS 9\n"
    "LOCAL_ORIGIN 100.000000 200.000000 -5.000000\n"
    "1 2 3 CON R 1.5 \"first point\" 10 \"a\"\n"
    "4 5 6 CUB G 2 \"second\" 20 \"b\"\n"
    "7 8 9 SPH W 0.25 \"third\" 30 \"c\"\n";

// Makes the set through the registry, as a program opening a .gdp file would, then loads the text
// from a real file. The caller owns the set. With no result pointer a load that returns a code
// other than 0 fails the test; with one the check is left to the caller, which tests of refused or
// complaining loads rely on.
std::unique_ptr<DataPoints> loadPoints(const ScratchFolder& folder, const std::string& text,
                                       LoadResult* result = nullptr) {
    Object* made = ObjectTypeRegistry::createByExtension(".gdp");
    auto* points = dynamic_cast<DataPoints*>(made);
    EXPECT_NE(points, nullptr);
    std::unique_ptr<DataPoints> owned(points);
    // Static, so the number rises across calls and two sets loaded from one folder get files of
    // their own: set0.gdp, then set1.gdp.
    static int counter = 0;
    LoadResult got = load(*points, folder.write("set" + std::to_string(counter++) + ".gdp", text));
    if (result)
        *result = got;
    else
        EXPECT_EQ(got.code, 0) << got.err;
    return owned;
}

// Each line passed in must end in a newline. LOCAL_ORIGIN has to come last because it ends the
// header, so callers append their records straight to the returned string.
std::string header(const std::string& lines) {
    return "BEGIN DATA_POINTS 1.0\n" + lines + "LOCAL_ORIGIN 0 0 0\n";
}

// n records on a 1000-wide grid: record i at (i % 1000, i / 1000), time i.
std::string gridFile(int n, const std::string& extra) {
    // The extra lines follow XYZ and may say what column 4 is, or leave it unnamed. Record 2345 is
    // written as "345 2 0 2345", which recordAt turns back into 2345.
    std::string text = header("N_RECORDS " + std::to_string(n) + "\nXYZ\n" + extra);
    // Sixteen bytes a record is enough for the largest grid used here: the last line of 100000
    // records, "999 99 0 99999" and its newline, takes 15. A longer line would only make the
    // string grow.
    text.reserve(text.size() + static_cast<size_t>(n) * 16);
    char line[64];
    for (int i = 0; i < n; ++i) {
        std::snprintf(line, sizeof line, "%d %d 0 %d\n", i % 1000, i / 1000, i);
        text += line;
    }
    return text;
}

// Undoes gridFile's layout: a vertex near (345, 2) is record 2 * 1000 + 345 = 2345. Rounding
// absorbs float error in the feedback. It holds while x stays below 1000 and the view maps one
// unit of the set to one unit of the feedback, so a test that changes the matrices cannot use it.
int recordAt(const FeedbackVertex& v) {
    return static_cast<int>(std::lround(v.y)) * 1000 + static_cast<int>(std::lround(v.x));
}

// Owns a Tcl interpreter for one test. Declared before sets and scenes, it is destroyed after
// them, since locals go in reverse order.
struct Interp {
    Interp() : interp(Tcl_CreateInterp()) {}
    ~Interp() { Tcl_DeleteInterp(interp); }
    // Calls the object's perform directly, without Tcl parsing the words, so each entry arrives as
    // one argument whatever it contains. The result is cleared first, so result() afterwards tells
    // of this command alone and an empty message cannot be hidden by an older one.
    int run(Object& object, std::vector<const char*> words) {
        Tcl_ResetResult(interp);
        return object.perform(static_cast<int>(words.size()), words.data(), interp);
    }
    std::string result() const { return Tcl_GetStringResult(interp); }
    Tcl_Interp* interp;
};

// Adds nothing to its base; it groups the drawing tests. Each of them begins with
// REQUIRE_OFFSCREEN_GL, before any GL call is made.
class DataPointsGL : public OffscreenGLSuite {};

// A wrapper on one record of a set, as an editor holds it; it lets go of
// the set when it goes.
struct RecordWrapper {
    // The index is set before attaching, so the set first sees the wrapper already at its record.
    // Dimension 0 of the index is the record number. The set must outlive this object, because the
    // destructor still detaches from it; declare the set first.
    RecordWrapper(DataPoints& points, int record, const char* name) : wrapper(nullptr, name) {
        wrapper.setIndexDimensions(3);
        wrapper.setIndexInteger(record, 0);
        wrapper.attachTo(&points);
    }
    ~RecordWrapper() { wrapper.attachTo(nullptr); }
    TranslatableWrapper wrapper;
};

}  // namespace

// The type's name and menu come from the entry found by extension, and a set made directly must
// point at that same entry, not at an equal copy.
TEST(DataPoints, RegisteredForGdpFiles) {
    const ObjectTypeInfo* info = ObjectTypeRegistry::findTypeByExtension(".gdp");
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->name, "DataPoints");
    EXPECT_EQ(info->menu, ObjectTypeRegistry::standardMenu);
    DataPoints points;
    EXPECT_EQ(points.getTypeInfo(), info);
}

// Spot checks on each kind of column come first, so that a wrong load is told apart from a wrong
// save. Then the saved text is compared whole, and a second load and save must reproduce it.
TEST(DataPoints, SavingIsExact) {
    ScratchFolder folder;
    auto points = loadPoints(folder, exampleFile);
    ASSERT_EQ(points->getNumRecords(), 3);
    EXPECT_EQ(points->getGlyphKind(), DataPoints::GLYPH_PER_RECORD);
    EXPECT_STREQ(points->recordGlyphName(2), "SPH");
    EXPECT_EQ(*points->getText(0), "first point");
    EXPECT_FLOAT_EQ(points->getSize(1), 2.0f);
    // The code letter R stands at entry 10 of the shared colour table, and the record's colour is
    // compared with that entry.
    EXPECT_EQ(points->recordColor(0), GeoData::colorCodeTable[10]);
    const fs::path saved = folder.path / "saved.gdp";
    ASSERT_EQ(points->SaveAs(saved), 0);
    EXPECT_EQ(readAll(saved), exampleSaved);
    // And what was saved reads back to the same file.
    auto again = loadPoints(folder, readAll(saved));
    ASSERT_EQ(again->SaveAs(folder.path / "again.gdp"), 0);
    EXPECT_EQ(readAll(folder.path / "again.gdp"), exampleSaved);
}

// Leaving out XYZ must not shift the other columns: GLYPH COLUMN 4 is still the fourth word of a
// record, because the coordinates keep columns 1 to 3.
TEST(DataPoints, WithoutAnXyzLineRecordsStillBeginWithXyz) {
    ScratchFolder folder;
    std::string text = exampleFile;
    const std::string xyz = "XYZ\n";
    text.erase(text.find(xyz), xyz.size());
    auto points = loadPoints(folder, text);
    ASSERT_EQ(points->getNumRecords(), 3);
    // The nine coordinates in the example run from 1 to 9, so record i holds 3 * i + axis + 1 on
    // each axis: record 1 on axis 2 gives 3 + 2 + 1 = 6.
    for (int i = 0; i < 3; ++i)
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_EQ(points->getPoint(i)[axis], 3 * i + axis + 1) << i << " " << axis;
    EXPECT_STREQ(points->recordGlyphName(1), "CUB");
    EXPECT_EQ(*points->getText(2), "third");
    // Written as read: the same file as from the header that names XYZ.
    const fs::path saved = folder.path / "saved.gdp";
    ASSERT_EQ(points->SaveAs(saved), 0);
    EXPECT_EQ(readAll(saved), exampleSaved);
}

// Coordinates are compared as doubles and the size as a float, each with exact equality. A writer
// that printed six significant digits would turn 123456.789 into 123457 and fail here.
TEST(DataPoints, SavingKeepsEveryDigit) {
    ScratchFolder folder;
    auto points = loadPoints(folder, header("N_RECORDS 1\nXYZ\nSIZE COLUMN 4\n") +
                                         "123456.789 0.1 -4321.125 0.000123456789\n");
    ASSERT_EQ(points->SaveAs(folder.path / "s.gdp"), 0);
    auto again = loadPoints(folder, readAll(folder.path / "s.gdp"));
    EXPECT_EQ(again->getPoint(0)[0], 123456.789);
    EXPECT_EQ(again->getPoint(0)[1], 0.1);
    EXPECT_EQ(again->getPoint(0)[2], -4321.125);
    EXPECT_EQ(again->getSize(0), 0.000123456789f);
}

// The numbers of a saved file's column, read as doubles.
std::vector<double> savedColumn(const std::string& text, size_t field) {
    // The field counts from 0 while the header's columns count from 1, so column 4 is field 3.
    // Words are split at blanks without regard to quotes, so a text containing spaces before the
    // field would shift it. A record with too few words adds no value, which makes the result
    // shorter than the record count.
    std::vector<double> values;
    std::istringstream lines(text.substr(text.find("LOCAL_ORIGIN")));
    std::string line;
    // Drops the LOCAL_ORIGIN line itself, the last of the header, so the loop meets records only.
    std::getline(lines, line);
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string word;
        for (size_t f = 0; f <= field && words >> word; ++f)
            if (f == field)
                values.push_back(std::strtod(word.c_str(), nullptr));
    }
    return values;
}

// A column's storage type depends on the numbers read into it, and a save must give back those
// numbers either way. Each case loads, checks the type, moves the set, saves, compares the column
// exactly and then repeats the trip from the saved text.
TEST(DataPoints, DataColumnsSaveEveryNumberAsItWasRead) {
    ScratchFolder folder;
    struct Case {
        const char* what;
        const char* format;
        std::vector<const char*> fields;
        std::vector<double> held;  // what the column holds, and a save writes
        int type;
    };
    // A float counts as holding 0.1 although its binary value is inexact, because the decimal
    // comes back when written; 1.23456789 has too many digits for that. Near 6.5 million floats
    // lie 0.5 apart, so 6543210.125 needs a double. With AS_OFFSET a plain number is added to the
    // value before it and "=" sets one outright: after =1700000000.25, 0.5 gives 1700000000.75 and
    // 1.25 gives 1700000002.
    const Case cases[] = {
        {"times in seconds since 1970", "AS_NUMBER",
         {"1700000000.25", "1700000001.5", "1700000002.75", "1700000004"},
         {1700000000.25, 1700000001.5, 1700000002.75, 1700000004}, SmartMemory::TYPE_DOUBLE},
        {"decimals a float holds", "AS_NUMBER", {"0.1", "-2.5", "12.375", "1e-3"}, {0.1, -2.5, 12.375, 1e-3},
         SmartMemory::TYPE_FLOAT},
        // Held as floats until the first number a float cannot hold.
        {"one number a float cannot hold", "AS_NUMBER", {"0.1", "2.5", "1.23456789", "7"},
         {0.1, 2.5, 1.23456789, 7}, SmartMemory::TYPE_DOUBLE},
        {"large coordinates", "", {"6543210.125", "-6543210.5", "6543211", "0"},
         {6543210.125, -6543210.5, 6543211, 0}, SmartMemory::TYPE_DOUBLE},
        {"times as offsets", "AS_OFFSET", {"=1700000000.25", "0.5", "1.25", "=1700000100"},
         {1700000000.25, 1700000000.75, 1700000002, 1700000100}, SmartMemory::TYPE_DOUBLE},
        {"small offsets", "AS_OFFSET", {"1", "2", "0.5", "=4"}, {1, 3, 3.5, 4}, SmartMemory::TYPE_FLOAT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string text = header(std::string("N_RECORDS 4\nXYZ\nDATA COLUMN 4 \"v\" ") + c.format + "\n");
        // The position counts up with the record, and the field under test is the fourth word,
        // which savedColumn later reads as field 3.
        for (size_t i = 0; i < c.fields.size(); ++i)
            text += std::to_string(i) + " 0 0 " + c.fields[i] + "\n";
        auto points = loadPoints(folder, text);
        EXPECT_EQ(points->getDataColumn(0).type, c.type);
        // Moved, as a drag moves the set, and saved.
        points->setPositionXYZ(10, 20, 0);
        ASSERT_EQ(points->SaveAs(folder.path / "saved.gdp"), 0);
        const std::string saved = readAll(folder.path / "saved.gdp");
        // Exact equality on doubles is intended. A float 0.1 widened to double before printing
        // would come out as 0.10000000149 and differ from the 0.1 expected.
        EXPECT_EQ(savedColumn(saved, 3), c.held) << saved;
        // Read back, it holds and saves the same.
        auto again = loadPoints(folder, saved);
        ASSERT_EQ(again->SaveAs(folder.path / "again.gdp"), 0);
        EXPECT_EQ(readAll(folder.path / "again.gdp"), saved);
    }
    // A record inserted between two continues them at the column's
    // precision; an edit stores the number given.
    auto points = loadPoints(folder, header("N_RECORDS 2\nXYZ\nDATA COLUMN 4 \"t\"\n") +
                                         "0 0 0 1700000000.25\n1 0 0 1700000001.25\n");
    // The new record 1 falls halfway between 1700000000.25 and 1700000001.25, at 1700000000.75.
    // Floats of that size are 128 apart, so a single step through float arithmetic on the way
    // would lose the difference altogether.
    ASSERT_TRUE(points->insertKeyframeData(InterpolationSupport::KEYFRAME, 1, 0));
    SmartArray& times = points->getDataColumn(0).values[0];
    EXPECT_EQ(times.select(1).getDouble(), 1700000000.75);
    // What was record 1 became record 2 through the insertion, so the editor holds index 2. The
    // value goes in as a string and must arrive in the column, and come back through
    // getAttributeValue, with its full precision.
    RecordWrapper editor(*points, 2, "timeEditor");
    SmartValue value;
    value.setStringRef("1700000009.5");
    EXPECT_EQ(points->setAttributeValue(&editor.wrapper, value, DataPoints::FIRST_DATA_ATTRIBUTE), 0);
    EXPECT_EQ(times.select(2).getDouble(), 1700000009.5);
    SmartValue read;
    EXPECT_EQ(points->getAttributeValue(&editor.wrapper, read, DataPoints::FIRST_DATA_ATTRIBUTE), 0);
    EXPECT_EQ(read.getDouble(), 1700000009.5);
}

// In the file a double quote delimits a text, so one inside a text or a column name cannot be
// written as it stands. The save writes a single quote instead and says so on stderr. The check
// that matters most is the last one: the text of the following record still reads correctly.
TEST(DataPoints, QuotesInTextsDoNotBreakTheSavedFile) {
    ScratchFolder folder;
    Interp tcl;
    auto points = loadPoints(folder, header("N_RECORDS 2\nXYZ\nTEXT COLUMN 4\nDATA COLUMN 5 na\"me\n") +
                                         "0 0 0 \"one\" 1\n1 1 1 \"two\" 2\n");
    // The name stands unquoted in the header, so it is read in upper case with its inner quote
    // kept; a quoted name such as "depth" keeps its case.
    ASSERT_EQ(points->getDataName(0), "NA\"ME");
    TranslatableWrapper wrapper(nullptr, "dpQuoter");
    // No record is chosen, so the wrapper stays at index 0 and the edit below changes the text of
    // record 0.
    wrapper.setIndexDimensions(3);
    wrapper.attachTo(points.get());
    SmartValue value;
    value.setStringRef("say \"hi\"");
    points->setAttributeValue(&wrapper, value, DataPoints::ATTRIBUTE_TEXT);
    wrapper.attachTo(nullptr);
    testing::internal::CaptureStderr();
    ASSERT_EQ(points->SaveAs(folder.path / "q.gdp"), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("saved as a single quote"), std::string::npos);
    auto again = loadPoints(folder, readAll(folder.path / "q.gdp"));
    ASSERT_EQ(again->getNumRecords(), 2);
    EXPECT_EQ(*again->getText(0), "say 'hi'");
    EXPECT_EQ(again->getDataName(0), "NA'ME");
    EXPECT_EQ(*again->getText(1), "two");
}

// Full names are accepted beside the three-letter ones. The kinds number the glyphs in the order
// the message lists them after POINT: CON is 0, CYL 2 and SPH 5. An unknown name is reported, but
// the load still succeeds and the set is drawn as points.
TEST(DataPoints, GlyphNames) {
    ScratchFolder folder;
    auto sphere = loadPoints(folder, header("N_RECORDS 0\nGLYPH SPHERE\n"));
    EXPECT_EQ(sphere->getGlyphKind(), 5);
    auto cone = loadPoints(folder, header("N_RECORDS 0\nGLYPH CONE\n"));
    EXPECT_EQ(cone->getGlyphKind(), 0);
    LoadResult result;
    auto ball = loadPoints(folder, header("N_RECORDS 0\nGLYPH BALL\n"), &result);
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(result.err,
              "Invalid glyph identifier BALL.  Expecting POINT, CON, CUB, CYL, DIA, INV, or SPH.\n");
    EXPECT_EQ(ball->getGlyphKind(), DataPoints::GLYPH_POINT);
}

// Running out of lines is not a failed load: the code stays 0, the message gives the new count,
// and the records already read are kept. Five are claimed here and two found.
TEST(DataPoints, ShortFileKeepsTheRecordsRead) {
    ScratchFolder folder;
    LoadResult result;
    auto points = loadPoints(folder, header("N_RECORDS 5\nXYZ\n") + "1 2 3\n4 5 6\n", &result);
    EXPECT_EQ(result.code, 0);
    EXPECT_NE(result.err.find("Short file.  Truncated number of records to 2\n"), std::string::npos)
        << result.err;
    ASSERT_EQ(points->getNumRecords(), 2);
    EXPECT_EQ(points->getPoint(1)[2], 6.0);
}

TEST(DataPoints, ClaimedRecordCountsNeverSizeTheArrays) {
    ScratchFolder folder;
    // Up to the largest int claimed, two there: sized by the file, the
    // load neither runs out of memory nor takes long, and keeps both.
    for (const char* claimed : {"3", "500000000", "2000000000", "2147483647"}) {
        SCOPED_TRACE(claimed);
        LoadResult result;
        // The columns with arrays of their own, SIZE, TEXT and DATA, are all present, so each of
        // them has to be sized by what is there and not by the claim. The bad glyph name adds a
        // message from the header to the one about the short file.
        auto points = loadPoints(folder,
                                 header(std::string("N_RECORDS ") + claimed +
                                        "\nGLYPH BALL\nXYZ\nSIZE COLUMN 4\nTEXT COLUMN 5\n"
                                        "DATA COLUMN 6 \"d\"\n") +
                                     "1 2 3 4 \"a\" 5\n6 7 8 9 \"b\" 10\n",
                                 &result);
        EXPECT_EQ(result.code, 0) << result.err;
        // The whole text is compared, not searched: each message must appear exactly once and in
        // reading order, so a header that was gone through twice while counting records would show
        // up as a repeated glyph message.
        EXPECT_EQ(result.err,
                  "Invalid glyph identifier BALL.  Expecting POINT, CON, CUB, CYL, DIA, INV, or "
                  "SPH.\nShort file.  Truncated number of records to 2\n");
        ASSERT_EQ(points->getNumRecords(), 2);
        EXPECT_EQ(points->getPoint(1)[2], 8.0);
        EXPECT_EQ(*points->getText(1), "b");
        EXPECT_EQ(points->getGlyphKind(), DataPoints::GLYPH_POINT);
    }
    // A negative count is refused.
    LoadResult result;
    auto refused = loadPoints(folder, header("N_RECORDS -4\nXYZ\n"), &result);
    // Unlike a count that is too high, which is cut down with a message, a negative one fails the
    // load with code 1.
    EXPECT_EQ(result.code, 1);
}

// A column line may come before the record count is known, so its array cannot be given its final
// size when the line is read. The last record is checked for each kind of column, since that is
// where an array left too short would tell.
TEST(DataPoints, HeaderLinesInAnyOrderSizeTheirArrays) {
    ScratchFolder folder;
    // SIZE, TEXT and GLYPH COLUMN before N_RECORDS.
    auto points = loadPoints(folder, "BEGIN DATA_POINTS 1.0\nSIZE COLUMN 5\nTEXT COLUMN 6\n"
                                     "GLYPH COLUMN 4\nN_RECORDS 3\nXYZ\nLOCAL_ORIGIN 0 0 0\n"
                                     "0 0 0 CUB 1 \"a\"\n1 0 0 DIA 2 \"b\"\n2 0 0 INV 3 \"c\"\n");
    ASSERT_EQ(points->getNumRecords(), 3);
    EXPECT_EQ(points->getSize(2), 3.0f);
    EXPECT_EQ(*points->getText(2), "c");
    EXPECT_STREQ(points->recordGlyphName(2), "INV");
}

// Record 0 has two words, so its z reads as 0 and its missing colour code gives table entry 8.
// Record 1 has five: the fifth, R, gives entry 10, and the text expected in column 6 reads as
// empty. Neither record is dropped for being short.
TEST(DataPoints, ColumnsBeyondARecordReadAsMissing) {
    ScratchFolder folder;
    auto points = loadPoints(folder, header("N_RECORDS 2\nXYZ\nCOLOR CODE 5\nTEXT COLUMN 6\n"
                                            "DATA COLUMN 7 \"d\"\n") +
                                         "1 2\n4 5 6 7 R\n");
    ASSERT_EQ(points->getNumRecords(), 2);
    EXPECT_EQ(points->getPoint(0)[2], 0.0);
    EXPECT_EQ(points->recordColor(0), GeoData::colorCodeTable[8]);
    EXPECT_EQ(points->recordColor(1), GeoData::colorCodeTable[10]);
    EXPECT_EQ(*points->getText(1), "");
}

// POINT and an unknown name such as BALL both leave the record with a null glyph, so callers of
// recordGlyph must allow for null. As the unknown name is not kept, the save writes POINT for
// both.
TEST(DataPoints, RecordsNamingNoGlyphArePointsAndSaveAsPoint) {
    ScratchFolder folder;
    LoadResult result;
    auto points = loadPoints(folder, header("N_RECORDS 3\nGLYPH COLUMN 4\nXYZ\n") +
                                         "0 0 0 POINT\n1 0 0 BALL\n2 0 0 CYL\n",
                             &result);
    EXPECT_EQ(points->recordGlyph(0), nullptr);
    EXPECT_EQ(points->recordGlyph(1), nullptr);
    EXPECT_EQ(points->recordGlyph(2), Glyph::programGlyph(2));
    ASSERT_EQ(points->SaveAs(folder.path / "p.gdp"), 0);
    const std::string saved = readAll(folder.path / "p.gdp");
    EXPECT_NE(saved.find("\n0 0 0 POINT\n1 0 0 POINT\n2 0 0 CYL\n"), std::string::npos) << saved;
}

TEST(DataPoints, Commands) {
    ScratchFolder folder;
    Interp tcl;
    DataPoints set;
    // init: the count is checked first.
    EXPECT_EQ(tcl.run(set, {"init"}), TCL_ERROR);
    EXPECT_EQ(tcl.run(set, {"init", "-1"}), TCL_ERROR);
    EXPECT_EQ(tcl.run(set, {"init", "abc"}), TCL_ERROR);
    // This count does not fit an int, while the 2000000000 of the next call does; both have to be
    // refused, so checking the conversion alone is not enough.
    EXPECT_EQ(tcl.run(set, {"init", "99999999999"}), TCL_ERROR);
    EXPECT_EQ(tcl.run(set, {"init", "2000000000"}), TCL_ERROR);
    // More records than half the machine's memory holds.
    if (static_cast<double>(sysconf(_SC_PHYS_PAGES)) * sysconf(_SC_PAGE_SIZE) < 60e9) {
        EXPECT_EQ(tcl.run(set, {"init", "500000000"}), TCL_ERROR);
    }
    // The refused calls above left the set empty and still open to a first init, which the next
    // step relies on.
    EXPECT_EQ(set.getNumRecords(), 0);
    ASSERT_EQ(tcl.run(set, {"init", "3"}), TCL_OK);
    ASSERT_EQ(set.getNumRecords(), 3);
    EXPECT_EQ(set.getGlyphKind(), 8);
    // On a set that already has records init answers TCL_OK but changes nothing: there are still
    // three records, not seven.
    EXPECT_EQ(tcl.run(set, {"init", "7"}), TCL_OK);
    EXPECT_EQ(set.getNumRecords(), 3);

    EXPECT_EQ(tcl.run(set, {"position", "1", "4", "5", "6"}), TCL_OK);
    EXPECT_EQ(set.getPoint(1)[1], 5.0);
    // With three records the valid indices are 0 to 2, so 3, -1 and 5 lie outside. The other
    // entries leave out a coordinate or the value itself.
    for (std::vector<const char*> bad :
         {std::vector<const char*>{"position", "3", "1", "1", "1"},
          {"position", "-1", "1", "1", "1"}, {"position", "1", "1", "1"},
          {"color", "5", "1", "0", "0"}, {"size", "0"}, {"dropline"}, {"showpoint"}}) {
        EXPECT_EQ(tcl.run(set, bad), TCL_ERROR) << bad[0];
    }
    EXPECT_EQ(tcl.run(set, {"color", "2", "1", "0", "0.5"}), TCL_OK);
    EXPECT_EQ(set.recordColor(2)[2], 0.5f);
    // No per-record sizes: an error, not a silent success.
    EXPECT_EQ(tcl.run(set, {"size", "0", "3"}), TCL_ERROR);
    EXPECT_NE(tcl.result(), "");
    EXPECT_EQ(tcl.run(set, {"dropline", "on"}), TCL_OK);
    EXPECT_EQ(set.getDropLine(), GeoData::K_ON);
    EXPECT_EQ(tcl.run(set, {"showpoint", "yes"}), TCL_OK);
    EXPECT_EQ(set.getShowPoint(), GeoData::K_ON);

    // Colour codes own no colour of their own: color is an error.
    auto coded = loadPoints(folder, header("N_RECORDS 1\nXYZ\nCOLOR CODE 4\nSIZE COLUMN 5\n") +
                                        "0 0 0 R 2\n");
    EXPECT_EQ(tcl.run(*coded, {"color", "0", "1", "1", "1"}), TCL_ERROR);
    EXPECT_NE(tcl.result(), "");
    // SIZE COLUMN gave this set a size for each record, so the command that failed above on the
    // set made by init succeeds here.
    EXPECT_EQ(tcl.run(*coded, {"size", "0", "3"}), TCL_OK);
    EXPECT_EQ(coded->getSize(0), 3.0f);
}

// Takes the commands along the way a script does: Tcl evaluates tq, which finds the object by its
// id and hands the remaining words to it. The interpreter is declared ahead of the scene and the
// command interface, so it is destroyed after both.
TEST(DataPoints, ToldThroughTq) {
    CategoryNodes::attachToRoot();
    ScratchFolder folder;
    Interp tcl;
    Scene3D scene{0, nullptr};
    tqCommandInterface commands;
    ASSERT_EQ(commands.createCommand(tcl.interp), 0);
    auto points = loadPoints(folder, header("N_RECORDS 2\nXYZ\nSIZE COLUMN 4\n") +
                                         "0 0 0 1\n1 1 1 2\n");
    ASSERT_EQ(scene.AddObject(points.get(), tcl.interp), 0);
    const std::string id = std::to_string(points->getId());
    // Returns the code together with the result string, copied at once because the next evaluation
    // replaces the interpreter's result.
    auto eval = [&](const std::string& script) {
        const int code = Tcl_Eval(tcl.interp, script.c_str());
        return std::make_pair(code, std::string(Tcl_GetStringResult(tcl.interp)));
    };
    EXPECT_EQ(eval("tq tellObject " + id + " trailingSection 2.5"),
              std::make_pair(TCL_OK, std::string("2.500000")));
    EXPECT_EQ(eval("tq tellObject " + id + " size 1 4").first, TCL_OK);
    EXPECT_EQ(points->getSize(1), 4.0f);
    // The set has two records, so index 2 is the first one past the end; the error must come
    // through tq as TCL_ERROR.
    EXPECT_EQ(eval("tq tellObject " + id + " size 2 4").first, TCL_ERROR);
    EXPECT_EQ(eval("tq tellObject " + id + " position 0 7 8 9").first, TCL_OK);
    EXPECT_EQ(points->getPoint(0)[2], 9.0);
}

// The subcommands answer with the value now in force, numbers with six decimals. An unknown
// attribute name leaves the attribute at -1, which means none, and a lone "-" goes back to that.
// The value 0 after "time" is the index of the first data column.
TEST(DataPoints, TimeAttributeAndTrailingSection) {
    ScratchFolder folder;
    Interp tcl;
    auto points = loadPoints(folder, gridFile(3, "DATA COLUMN 4 \"time\"\n"));
    EXPECT_EQ(tcl.run(*points, {"trailingSection", "10"}), TCL_OK);
    EXPECT_EQ(tcl.result(), "10.000000");
    EXPECT_EQ(tcl.run(*points, {"trailingSection"}), TCL_OK);
    EXPECT_EQ(tcl.result(), "10.000000");
    EXPECT_EQ(tcl.run(*points, {"timeAttribute", "name", "nothing"}), TCL_ERROR);
    EXPECT_EQ(tcl.result(),
              "Invalid timeAttribute nothing.  Try using listAttributes to find a valid attribute.");
    EXPECT_EQ(points->getTimeAttribute(), -1);
    EXPECT_EQ(tcl.run(*points, {"timeAttribute", "name", "time"}), TCL_OK);
    EXPECT_EQ(tcl.result(), "time");
    EXPECT_EQ(points->getTimeAttribute(), 0);
    EXPECT_EQ(tcl.run(*points, {"timeAttribute", "name", "-"}), TCL_OK);
    EXPECT_EQ(points->getTimeAttribute(), -1);
    EXPECT_EQ(tcl.run(*points, {"timeAttribute", "offset", "3.5"}), TCL_OK);
    EXPECT_EQ(tcl.result(), "3.500000");
    // The word now takes the time control's present time once and stores it as the offset, which
    // is why the two can be compared directly.
    EXPECT_EQ(tcl.run(*points, {"timeAttribute", "offset", "now"}), TCL_OK);
    EXPECT_EQ(points->getTimeOffset(), TimeControl::getTime());
    EXPECT_EQ(tcl.run(*points, {"timeAttribute", "scale", "2"}), TCL_OK);
    EXPECT_EQ(tcl.result(), "2.000000");
    const std::string usage = "Invalid syntax.  Usage:\n"
                              "timeAttribute name [<attribute> | -]\n"
                              "timeAttribute offset [<startingTime> | now]\n"
                              "timeAttribute scale [<timeScale>]\n";
    EXPECT_EQ(tcl.run(*points, {"timeAttribute"}), TCL_ERROR);
    EXPECT_EQ(tcl.result(), usage);
    EXPECT_EQ(tcl.run(*points, {"timeAttribute", "other"}), TCL_ERROR);
    EXPECT_EQ(tcl.result(), usage);
    // listCommands adds its words to whatever the result already holds, so the usage text left by
    // the last command must be cleared first.
    Tcl_ResetResult(tcl.interp);
    points->listCommands(tcl.interp);
    // rfind with a start of 0 can match only at the very beginning, so this checks that the set's
    // own two commands are listed ahead of the others.
    EXPECT_EQ(tcl.result().rfind("trailingSection timeAttribute ", 0), 0u) << tcl.result();
}

// A text from a file may hold brackets and an unmatched brace, which Tcl would act on if the text
// were pasted into a script. It therefore travels as an element of a list object and must come out
// as the same single word.
TEST(DataPoints, PickedTextsReachThePanelAsListWords) {
    ScratchFolder folder;
    Interp tcl;  // Tcl's objects need the library set up
    auto points = loadPoints(folder, header("N_RECORDS 2\nXYZ\nTEXT COLUMN 4\n") +
                                         "0 0 0 \"plain\"\n1 0 0 \"[exec rm -rf /] {x\"\n");
    const unsigned hit[] = {1, 1};  // one name below the set's: record 1
    EXPECT_EQ(points->picked(1, nullptr, hit, 1), true);
    EXPECT_TRUE(points->isSelected());
    ASSERT_EQ(points->getInfoLines().size(), 2u);
    EXPECT_EQ(points->getInfoLines()[0], "[exec rm -rf /] {x");
    EXPECT_EQ(points->getInfoLines()[1], "--- Generic Info:---\n");
    Tcl_Obj* list = points->infoList();
    // The element fetched below is borrowed from the list, so a reference is held until the
    // comparison is done and dropped only afterwards.
    Tcl_IncrRefCount(list);
    Tcl_Obj* first = nullptr;
    ASSERT_EQ(Tcl_ListObjIndex(nullptr, list, 0, &first), TCL_OK);
    EXPECT_STREQ(Tcl_GetString(first), "[exec rm -rf /] {x");
    Tcl_DecrRefCount(list);
    // The selection is shared by the whole program. It is cleared while the set still exists,
    // since the set is freed when the test returns.
    Object::selectObject(nullptr, true);
}

// Selecting a set sends events, and a handler may delete the set while picked is still running on
// it. After the selection call picked must therefore not touch its members or report on the set,
// yet it still returns true for the click.
TEST(DataPoints, AClickMayEndTheSetItSelects) {
    ScratchFolder folder;
    std::unique_ptr<DataPoints> owned =
        loadPoints(folder, header("N_RECORDS 2\nXYZ\nTEXT COLUMN 4\n") +
                               "0 0 0 \"plain\"\n1 0 0 \"other\"\n");
    // Ownership is given up because the handler does the deleting; a unique_ptr still holding the
    // set would free it a second time.
    DataPoints* points = owned.release();
    points->setEditable(true);
    // A handler of the selection's change deletes the set.
    RecordingInteractor killer;
    // The shared pointer is set to null before the delete, so further change events, including any
    // sent during the deletion itself, find nothing left to delete. The test also reads the null
    // afterwards as proof that the handler ran.
    killer.action = [&points](int type, Event*) {
        if (type == objectChangedEvent() && points) {
            DataPoints* doomed = points;
            points = nullptr;
            delete doomed;
        }
        return 0;
    };
    RecordingInteractor listener;
    InputMediator::getUser()->push(&listener);
    InputMediator::getInternal()->push(&killer);
    const uint32_t hit[] = {1, 1};
    EXPECT_TRUE(static_cast<Pickable*>(points)->picked(Pickable::PICK_CLICK, nullptr, hit, 1));
    // Both interactors are locals, so they are taken off the mediators before the test ends and
    // their storage goes.
    InputMediator::getInternal()->remove(&killer);
    InputMediator::getUser()->remove(&listener);
    EXPECT_EQ(points, nullptr);
    // Nothing more was told of the dead set.
    const int selected = getObjectSelectedEventType() & ~EventCode::DataKindMask;
    for (int type : listener.types)
        EXPECT_NE(type & ~EventCode::DataKindMask, selected);
    Object::selectObject(nullptr, true);
}

// Follows a hit from the selection buffer through the pick interactor and the set to the text
// panel. The interpreter plays the panel: two procedures append to or clear a global list, which
// the test reads back after each pick.
TEST(DataPoints, PicksFillTheScenesPanelAndPressesGoOnToTheObject) {
    ScratchFolder folder;
    CategoryNodes::attachToRoot();
    Scene3D scene(0, nullptr);
    tqCommandInterface commands;
    Tcl_Interp* tcl = Tcl_CreateInterp();
    ASSERT_EQ(0, commands.createCommand(tcl));
    ASSERT_EQ(Tcl_Eval(tcl, "set panel {}\n"
                            "proc appendObjectInfo {text} {lappend ::panel $text}\n"
                            "proc clearObjectInfo {} {set ::panel {}}"),
              TCL_OK);
    const fs::path file = folder.write("marks.gdp", header("N_RECORDS 2\nXYZ\nTEXT COLUMN 4\n") +
                                                        "0 0 0 \"plain\"\n"
                                                        "1 0 0 \"[exec rm -rf /] {x\"\n");
    // The command is built from word objects, so the file's path needs no Tcl quoting. Each word
    // holds a reference during the call, as Tcl_EvalObjv requires, and loses it after.
    Tcl_Obj* load[3] = {Tcl_NewStringObj("tq", -1), Tcl_NewStringObj("loadobject", -1),
                        Tcl_NewStringObj(file.c_str(), -1)};
    for (Tcl_Obj* word : load)
        Tcl_IncrRefCount(word);
    testing::internal::CaptureStderr();
    ASSERT_EQ(Tcl_EvalObjv(tcl, 3, load, 0), TCL_OK) << Tcl_GetStringResult(tcl);
    testing::internal::GetCapturedStderr();
    for (Tcl_Obj* word : load)
        Tcl_DecrRefCount(word);
    // The loaded set is reached as the first child of the scene's root, so rewind has to come
    // before currentChild.
    scene.getRoot()->rewind();
    auto* points = dynamic_cast<DataPoints*>(scene.getRoot()->currentChild());
    ASSERT_NE(points, nullptr);
    Pickable* pickable = points;
    // One hit record in the selection buffer: the set's pick name and the
    // names its drawing pushed below it, offered as the pick interactor
    // offers it.
    auto pick = [&](std::uint16_t kind, std::vector<uint32_t> pushed) {
        // The layout of a GL hit record: the number of names, the nearest and farthest depth, then
        // the names from the bottom of the stack up. For {1} it is 2, 100, 100, the set's pick
        // name, 1. The count includes the pick name, hence the + 1.
        std::vector<uint32_t> buffer = {static_cast<uint32_t>(pushed.size() + 1), 100u, 100u,
                                        points->getPickName()};
        buffer.insert(buffer.end(), pushed.begin(), pushed.end());
        return PickInteractor::offerHits(kind, nullptr, buffer.data(), buffer.size(), 1);
    };

    // Returns a copy of the lines, so they stay valid when a later pick or script changes the
    // list. If the variable is missing or is not a list, the result is empty and the size checks
    // fail.
    auto panel = [&] {
        std::vector<std::string> lines;
        Tcl_Obj* list = Tcl_GetVar2Ex(tcl, "panel", nullptr, TCL_GLOBAL_ONLY);
        int n = 0;
        Tcl_Obj** items = nullptr;
        if (list && Tcl_ListObjGetElements(nullptr, list, &n, &items) == TCL_OK)
            for (int i = 0; i < n; ++i)
                lines.emplace_back(Tcl_GetString(items[i]));
        return lines;
    };
    EXPECT_TRUE(pick(Pickable::PICK_CLICK, {1}));
    EXPECT_TRUE(points->isSelected());
    std::vector<std::string> lines = panel();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "[exec rm -rf /] {x\n");
    EXPECT_EQ(lines[1], "--- Generic Info:---\n");
    EXPECT_EQ(lines[2], "Type:\tDataPoints\n");

    // A click on the selected set is the object's: reported again, still
    // selected, and the record's text is not shown twice.
    Tcl_Eval(tcl, "set panel {}");
    // This hit names record 0, so its text "plain" must come first in the panel, ahead of the
    // generic information.
    EXPECT_TRUE(pick(Pickable::PICK_CLICK, {0}));
    lines = panel();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "plain\n");

    // A press on an editable set takes its line and point and goes on to
    // the object, which answers only when it responds to presses.
    Object::selectObject(nullptr, true);
    points->setEditable(true);
    // The first pushed name is taken as the line and the second as the point within it. The pick
    // returns false because the set only notes them and leaves the press to others.
    EXPECT_FALSE(pick(Pickable::PICK_PRESS, {1, 0}));
    EXPECT_EQ(points->getSelectedLine(), 1);
    EXPECT_EQ(points->getSelectedPoint(), 0);
    // A second press is the object's too: without a window nothing locks.
    EXPECT_FALSE(pickable->picked(Pickable::PICK_SECOND_PRESS, nullptr, nullptr, 0));
    Object::selectObject(nullptr, true);
    Tcl_DeleteInterp(tcl);
}

// A wrapper's index may be fractional, and position and attributes are then blended between the
// neighbouring records. The second half changes the number of records, so the wrapper is detached
// before it begins.
TEST(DataPoints, KeyframeWrappersRideThePoints) {
    ScratchFolder folder;
    auto points = loadPoints(folder, header("N_RECORDS 5\nXYZ\nDATA COLUMN 4 \"depth\"\n") +
                                         "0 0 0 0\n10 0 0 10\n20 4 0 20\n30 0 0 30\n40 8 2 40\n");
    // The attributes: SIZE, TEXT, GLYPH, then the data columns.
    EXPECT_EQ(points->InterpolationSupport::getAttributeCount(), 4);
    EXPECT_STREQ(points->InterpolationSupport::getAttributeName(nullptr, 3), "depth");

    TranslatableWrapper wrapper(nullptr, "dpRider");
    wrapper.setIndexDimensions(3);
    // Index 1.5 lies halfway between record 1 at (10, 0, 0) and record 2 at (20, 4, 0), hence the
    // position (15, 2) and a depth of 15.
    wrapper.setIndexFloat(1.5f, 0);
    wrapper.attachTo(points.get());
    const double* at = wrapper.getPosition(0x803f00);
    ASSERT_NE(at, nullptr);
    EXPECT_DOUBLE_EQ(at[0], 15.0);
    EXPECT_DOUBLE_EQ(at[1], 2.0);
    SmartValue value;
    EXPECT_EQ(points->getAttributeValue(&wrapper, value, 3), 0);
    EXPECT_FLOAT_EQ(value.getFloat(), 15.0f);
    // Attribute 2 is the glyph. This set has no glyph column, and the read succeeds all the same,
    // giving the name POINT.
    EXPECT_EQ(points->getAttributeValue(&wrapper, value, 2), 0);
    EXPECT_STREQ(value.getString(), "POINT");
    wrapper.attachTo(nullptr);

    // A record inserted between records 3 and 4 lands at their midpoint.
    ASSERT_TRUE(points->insertKeyframeData(InterpolationSupport::KEYFRAME, 4, 0));
    ASSERT_EQ(points->getNumRecords(), 6);
    // Halfway between (30, 0, 0) and (40, 8, 2). The old record 4 moves up to index 5.
    EXPECT_DOUBLE_EQ(points->getPoint(4)[0], 35.0);
    EXPECT_DOUBLE_EQ(points->getPoint(4)[1], 4.0);
    EXPECT_DOUBLE_EQ(points->getPoint(4)[2], 1.0);
    EXPECT_DOUBLE_EQ(points->getPoint(5)[0], 40.0);
    // Appending continues the line; a gap continues it further.
    ASSERT_TRUE(points->insertKeyframeData(InterpolationSupport::KEYFRAME, 8, 0));
    ASSERT_EQ(points->getNumRecords(), 9);
    EXPECT_DOUBLE_EQ(points->getPoint(6)[0], 45.0);
    EXPECT_DOUBLE_EQ(points->getPoint(8)[0], 55.0);
    // Other dimensions and the only record are refused.
    EXPECT_FALSE(points->insertKeyframeData(InterpolationSupport::ITEM, -1, 1));
    ASSERT_TRUE(points->deleteKeyframeData(InterpolationSupport::KEYFRAME, 4, 0));
    EXPECT_DOUBLE_EQ(points->getPoint(4)[0], 40.0);
    DataPoints single;
    Interp tcl;
    tcl.run(single, {"init", "1"});
    // A set must keep at least one record, so deleting the only one is refused.
    EXPECT_FALSE(single.deleteKeyframeData(InterpolationSupport::KEYFRAME, 0, 0));
    // Insertion places from outside are checked.
    EXPECT_FALSE(points->insertKeyframeData(InterpolationSupport::KEYFRAME, -3, 0));
    EXPECT_FALSE(points->insertKeyframeData(InterpolationSupport::KEYFRAME, 2000000000, 0));
}

// The set follows the wrapper of the program's point handle: its record becomes the selected line
// on attaching and again whenever the index changes while attached.
TEST(DataPoints, ThePointHandlesWrapperSelectsItsRecord) {
    ScratchFolder folder;
    auto points = loadPoints(folder, header("N_RECORDS 5\nXYZ\n") +
                                         "0 0 0\n1 0 0\n2 0 0\n3 0 0\n4 0 0\n");
    // pointHandle is a global and the replacement is a local, so the old value is put back before
    // the test ends and no later test sees a pointer to a dead handle.
    PlanarPointHandle* previous = pointHandle;
    PlanarPointHandle handle;
    pointHandle = &handle;
    PosableStateWrapper* wrapper = handle.getWrapper();
    wrapper->setIndexInteger(3, 0);
    wrapper->attachTo(points.get());
    EXPECT_EQ(points->getSelectedLine(), 3);
    wrapper->setIndexInteger(1, 0);
    EXPECT_EQ(points->getSelectedLine(), 1);
    wrapper->attachTo(nullptr);
    pointHandle = previous;
}

// Edits go to record 1, where the wrapper stands. A glyph name is accepted in lower case and in
// full; an unknown one returns 1 and leaves the glyph as it was.
TEST(DataPoints, KeyframeAttributeEdits) {
    ScratchFolder folder;
    auto points = loadPoints(folder, header("N_RECORDS 2\nXYZ\nGLYPH COLUMN 4\nSIZE COLUMN 5\n") +
                                         "0 0 0 CUB 1\n1 0 0 DIA 2\n");
    RecordWrapper editor(*points, 1, "dpEditor");
    TranslatableWrapper& wrapper = editor.wrapper;
    SmartValue value;
    value.setStringRef("sphere");
    EXPECT_EQ(points->setAttributeValue(&wrapper, value, DataPoints::ATTRIBUTE_GLYPH), 0);
    EXPECT_STREQ(points->recordGlyphName(1), "SPH");
    value.setStringRef("nothing");
    testing::internal::CaptureStderr();
    EXPECT_EQ(points->setAttributeValue(&wrapper, value, DataPoints::ATTRIBUTE_GLYPH), 1);
    testing::internal::GetCapturedStderr();
    EXPECT_STREQ(points->recordGlyphName(1), "SPH");
    value.setFloat(7.0f);
    EXPECT_EQ(points->setAttributeValue(&wrapper, value, DataPoints::ATTRIBUTE_SIZE), 0);
    EXPECT_EQ(points->getSize(1), 7.0f);
    value.setStringRef("label");
    EXPECT_EQ(points->setAttributeValue(&wrapper, value, DataPoints::ATTRIBUTE_TEXT), 0);
    // The set was loaded without a text column. Setting one text gives it texts for the whole set,
    // with the records not edited reading as empty.
    ASSERT_TRUE(points->hasTexts());
    EXPECT_EQ(*points->getText(1), "label");
    EXPECT_EQ(*points->getText(0), "");
    EXPECT_FALSE(points->acquireAttribute(DataPoints::ATTRIBUTE_SIZE));
}

// --- drawing ---

TEST_F(DataPointsGL, DegradationThinsAndTruncates) {
    // Two ways of drawing less are compared. Thinning draws records spread over the set, with
    // larger points to make up for the gaps; TRUNCATE draws the first part only. The detail value
    // is a degradation, so 0 draws everything.
    REQUIRE_OFFSCREEN_GL(*gl);
    ScratchFolder folder;
    auto points = loadPoints(folder, gridFile(100000, "SIZE CONSTANT 1\n"));
    ASSERT_EQ(points->getNumRecords(), 100000);
    float size = 0;
    auto drawAt = [&](float detail) {
        return pointsOf(feedback([&] {
            points->Draw(detail, nullptr);
        }));
    };
    std::vector<FeedbackVertex> all = drawAt(0.0f);
    ASSERT_EQ(all.size(), 100000u);
    // Samples the order instead of asserting 100000 times. As 997 shares no factor with 1000, the
    // samples wander across the columns of the grid.
    for (size_t i = 0; i < all.size(); i += 997)
        ASSERT_EQ(recordAt(all[i]), static_cast<int>(i));
    std::vector<FeedbackVertex> thinned = drawAt(0.5f);
    // At 0.5 the stride is 200, so 100000 / 200 = 500 records remain: 0, 200, 400 and so on.
    ASSERT_EQ(thinned.size(), 500u);
    for (size_t k = 0; k < thinned.size(); ++k)
        ASSERT_EQ(recordAt(thinned[k]), static_cast<int>(200 * k));
    EXPECT_EQ(points->getDrawStride(), 200);
    // Twice the size: a thinned point covers 2 x 2 pixels, a full one 1.
    auto litPixels = [&](float detail) {
        glViewport(0, 0, 64, 64);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(-32, 32, -32, 32, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        // Every record drawn at the corner of pixel (32, 32).
        glScalef(0, 0, 0);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        points->Draw(detail, nullptr);
        glFinish();
        std::vector<unsigned char> pixels(64 * 64 * 4);
        glReadPixels(0, 0, 64, 64, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        int lit = 0;
        // Reads the red byte of each RGBA pixel, so it relies on the points being drawn bright on
        // the black background.
        for (size_t p = 0; p < pixels.size(); p += 4)
            lit += pixels[p] > 128;
        return lit;
    };
    EXPECT_EQ(litPixels(0.0f), 1);
    EXPECT_EQ(litPixels(0.5f), 4);
    glGetFloatv(GL_POINT_SIZE, &size);
    // Thinning enlarges the points only for its own draw; the size must be back at 1 afterwards,
    // or whatever is drawn next would inherit it.
    EXPECT_EQ(size, 1.0f);

    auto truncated = loadPoints(folder, gridFile(100000, "DEGRADATION TRUNCATE\n"));
    std::vector<FeedbackVertex> head = pointsOf(feedback([&] { truncated->Draw(0.6f, nullptr); }));
    // At 0.6 the first half is drawn, records 0 to 49999. At 0.1, below, the whole set still
    // appears.
    ASSERT_EQ(head.size(), 50000u);
    EXPECT_EQ(recordAt(head.back()), 49999);
    EXPECT_EQ(pointsOf(feedback([&] { truncated->Draw(0.1f, nullptr); })).size(), 100000u);
}

namespace {

// A set of that text shown over the last 10 s of its "time" column, with
// the time bar stopped: the records a full draw shows at a time, in order.
struct TrailingWindow {
    explicit TrailingWindow(const std::string& text) {
        // The clock is fixed at 0, so the bar's time changes through setTime alone and the records
        // drawn do not depend on how fast the test runs.
        TimeControl::setClockFunction([] { return 0.0; });
        bar.stop();
        points = loadPoints(folder, text);
        tcl.run(*points, {"trailingSection", "10"});
        // Whether the column was accepted is kept rather than asserted, because a fatal assertion
        // cannot be used in a constructor; the tests check it before drawing.
        timed = tcl.run(*points, {"timeAttribute", "name", "time"}) == TCL_OK;
    }
    std::vector<int> shownAt(double time) {
        // The time must be set before the draw, which reads it to choose the records. They are
        // recovered from the feedback in drawing order, so the lists compared by the tests also
        // check that order.
        bar.setTime(time, false);
        std::vector<int> records;
        for (const FeedbackVertex& v : pointsOf(feedback([&] { points->Draw(0.0f, nullptr); })))
            records.push_back(recordAt(v));
        return records;
    }
    ScratchFolder folder;
    Interp tcl;
    TimeControl bar;
    // Declared after the folder, interpreter and time bar, so it is destroyed before them.
    std::unique_ptr<DataPoints> points;
    bool timed = false;
};

}  // namespace

TEST_F(DataPointsGL, TrailingTimeWindow) {
    REQUIRE_OFFSCREEN_GL(*gl);
    TrailingWindow window(gridFile(41, "DATA COLUMN 4 \"time\"\n"));
    ASSERT_TRUE(window.timed);
    std::vector<int> expected;
    // Record i has time i, so at 25 a window of 10 s covers 15 to 25, with both ends included:
    // eleven records.
    for (int i = 15; i <= 25; ++i)
        expected.push_back(i);
    EXPECT_EQ(window.shownAt(25), expected);
    ASSERT_EQ(TimeControl::getTime(), 25.0);
    // Every time at or before now: the last record is drawn too.
    std::vector<int> tail = window.shownAt(100);
    ASSERT_FALSE(tail.empty());
    EXPECT_EQ(tail.back(), 40);
    EXPECT_EQ(window.shownAt(45), (std::vector<int>{35, 36, 37, 38, 39, 40}));
    // Moving back in time.
    EXPECT_EQ(window.shownAt(3), (std::vector<int>{0, 1, 2, 3}));
}

// A logger writes NaN where a record has no time: the window passes such
// records over, shown with their neighbours, at either end and inside.
TEST_F(DataPointsGL, TrailingTimeWindowPassesRecordsWithoutATimeOver) {
    REQUIRE_OFFSCREEN_GL(*gl);
    std::string text = header("N_RECORDS 41\nXYZ\nDATA COLUMN 4 \"time\"\n");
    for (int i = 0; i <= 40; ++i) {
        // Comparisons with NaN are false, so a search by time that lands on such a record learns
        // nothing about which way to go. The gaps sit at both ends and in the middle, where a
        // search is likely to look.
        const bool gap = i == 0 || i == 20 || i == 40;
        text += std::to_string(i) + " 0 0 " + (gap ? std::string("nan") : std::to_string(i)) + "\n";
    }
    TrailingWindow window(text);
    ASSERT_TRUE(window.timed);
    std::vector<int> expected;
    for (int i = 15; i <= 25; ++i)
        expected.push_back(i);
    EXPECT_EQ(window.shownAt(25), expected);
    // Record 0 has no time but lies beside record 1, which is within the window, so it is drawn
    // too. At 38 the gap at record 40 is past the window and must not pull in the records after
    // 38.
    EXPECT_EQ(window.shownAt(5), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(window.shownAt(38), (std::vector<int>{28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38}));
}

TEST_F(DataPointsGL, AttributeColoursComeFromTheColourTable) {
    REQUIRE_OFFSCREEN_GL(*gl);
    ScratchFolder folder;
    Clut clut;
    auto points = loadPoints(folder, header("N_RECORDS 3\nXYZ\nCOLOR ATTRIBUTE 4\n") +
                                         "10 0 0 -5000\n20 0 0 0\n30 0 0 1900\n");
    // The set keeps using the table while it draws. The table is a local, so both sets let go of
    // it at the end of the test.
    points->setTexture(&clut);
    std::vector<FeedbackVertex> drawn = pointsOf(feedback([&] { points->Draw(0.0f, nullptr); }));
    ASSERT_EQ(drawn.size(), 3u);
    const double values[] = {-5000, 0, 1900};
    for (int i = 0; i < 3; ++i) {
        const unsigned char* expected = clut.getColor(values[i]);
        ASSERT_NE(expected, nullptr);
        // Feedback gives colours from 0 to 1, so they are scaled to 255 and rounded before being
        // compared with the table's bytes.
        EXPECT_EQ(std::lround(drawn[i].r * 255), expected[0]) << i;
        EXPECT_EQ(std::lround(drawn[i].g * 255), expected[1]) << i;
        EXPECT_EQ(std::lround(drawn[i].b * 255), expected[2]) << i;
    }
    // As height: the pose's z is added.
    auto heights = loadPoints(folder, header("N_RECORDS 1\nXYZ\nCOLOR ATTRIBUTE 3 AS_HEIGHT\n") +
                                          "0 0 -100\n");
    // Column 3 is the record's own z, here -100. With AS_HEIGHT the pose's z is added first: -100
    // + 2000 = 1900, and after the move to 100 below it is 0.
    heights->setPositionXYZ(0, 0, 2000);
    heights->setTexture(&clut);
    const unsigned char* expected = clut.getColor(1900.0);
    EXPECT_EQ(heights->clutColor(0)[0], expected[0]);
    EXPECT_EQ(heights->clutColor(0)[1], expected[1]);
    EXPECT_EQ(heights->clutColor(0)[2], expected[2]);
    // Moving the pose in z recolours the points.
    heights->setPositionXYZ(0, 0, 100);
    expected = clut.getColor(0.0);
    EXPECT_EQ(heights->clutColor(0)[0], expected[0]);
    EXPECT_EQ(heights->clutColor(0)[1], expected[1]);
    // Saved back: the attribute is the Z column and takes none of its own.
    ASSERT_EQ(heights->SaveAs(folder.path / "h.gdp"), 0);
    EXPECT_NE(readAll(folder.path / "h.gdp").find("COLOR ATTRIBUTE 3 AS_HEIGHT\n"), std::string::npos);
    points->setTexture(nullptr);
    heights->setTexture(nullptr);
}

// The high resolution pass is spread over calls: DrawHighRes draws the next ten glyph records and
// returns 0 until there is nothing left. With 25 records the calls draw 10, 10, 5 and then none,
// and that empty call is the one that returns 1.
TEST_F(DataPointsGL, HighResolutionDrawsGlyphRecordsTenACall) {
    REQUIRE_OFFSCREEN_GL(*gl);
    ScratchFolder folder;
    auto points = loadPoints(folder, gridFile(25, "GLYPH CUB\n"));
    std::vector<int> polygonsPerCall;
    int done = 0;
    // The limit of five calls keeps the test from running on if the pass never reports that it is
    // done.
    for (int call = 0; call < 5 && !done; ++call) {
        std::vector<FeedbackItem> items = feedback([&] {
            // Clear of the view's edges, so no glyph is clipped.
            glTranslatef(100, 100, 0);
            done = points->DrawHighRes(2, nullptr);
        });
        int polygons = 0;
        for (const FeedbackItem& item : items)
            polygons += item.token == GL_POLYGON_TOKEN;
        polygonsPerCall.push_back(polygons);
    }
    // Every record draws the same cube: the polygons count the records.
    ASSERT_GE(polygonsPerCall.size(), 4u);
    EXPECT_EQ(polygonsPerCall[1], polygonsPerCall[0]);
    EXPECT_EQ(polygonsPerCall[2], polygonsPerCall[0] / 2);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(polygonsPerCall.back(), 0);
    // The interactive pass starts it again.
    feedback([&] { points->Draw(0.0f, nullptr); });
    // Progress is kept in the set between calls. The interactive draw resets it, so the next call
    // starts at the first record and returns 0 again.
    EXPECT_EQ(points->DrawHighRes(2, nullptr), 0);
}

// Kinds may be mixed within a set: a glyph is scaled by its record's size, while POINT and the
// unknown BALL both come out as GL points.
TEST_F(DataPointsGL, GlyphRecordsDrawTheirGlyphsScaledAndPoints) {
    REQUIRE_OFFSCREEN_GL(*gl);
    ScratchFolder folder;
    auto points = loadPoints(folder, header("N_RECORDS 3\nXYZ\nGLYPH COLUMN 4\nSIZE COLUMN 5\n") +
                                         "100 100 0 UCU 2\n200 100 0 POINT 3\n300 100 0 BALL 1\n");
    std::vector<FeedbackItem> items = feedback([&] { points->Draw(0.0f, nullptr); });
    int pointCount = 0;
    float minX = 1e9f, maxX = -1e9f;
    for (const FeedbackItem& item : items) {
        if (item.token == GL_POINT_TOKEN) {
            // Points are counted and then skipped, so the extent measured below belongs to the
            // cube alone and is not stretched by the points at 200 and 300.
            ++pointCount;
            continue;
        }
        for (const FeedbackVertex& v : item.vertices) {
            minX = std::min(minX, v.x);
            maxX = std::max(maxX, v.x);
        }
    }
    // Records 1 and 2 are points; record 0 a unit cube scaled by 2.
    EXPECT_EQ(pointCount, 2);
    // The cube reaches 1 unit either side of its centre, so with size 2 at x = 100 it spans 98 to
    // 102.
    EXPECT_FLOAT_EQ(minX, 98.0f);
    EXPECT_FLOAT_EQ(maxX, 102.0f);
}

// Fog is enabled before the first draw. Both passes must still draw with it on and leave GL_FOG
// disabled behind them, so that it does not spread to other objects.
TEST_F(DataPointsGL, FogCoordinatesLoadOnceAContextExists) {
    REQUIRE_OFFSCREEN_GL(*gl);
    ScratchFolder folder;
    auto points = loadPoints(folder, header("N_RECORDS 2\nXYZ\nGLYPH UCU\n") + "100 100 0\n200 100 0\n");
    points->setFogEnabled(true);
    std::vector<FeedbackItem> items = feedback([&] { points->Draw(0.0f, nullptr); });
    EXPECT_FALSE(items.empty());
    EXPECT_FALSE(glIsEnabled(GL_FOG));
    EXPECT_EQ(points->DrawHighRes(2, nullptr), 0);
    EXPECT_FALSE(glIsEnabled(GL_FOG));
}

TEST_F(DataPointsGL, PicksNameRecordsOnlyWithTexts) {
    REQUIRE_OFFSCREEN_GL(*gl);
    ScratchFolder folder;
    auto withTexts = loadPoints(folder, header("N_RECORDS 3\nXYZ\nTEXT COLUMN 4\n") +
                                            "100 100 0 \"a\"\n200 100 0 \"b\"\n300 100 0 \"c\"\n");
    auto plain = loadPoints(folder, header("N_RECORDS 3\nXYZ\n") +
                                        "100 100 0\n200 100 0\n300 100 0\n");
    for (DataPoints* set : {withTexts.get(), plain.get()}) {
        const bool texts = set == withTexts.get();
        std::vector<std::vector<GLuint>> hits = select([&] {
            // Two names go on the stack: the set's own and a 0 for the drawing to replace with a
            // record number. A hit therefore has exactly two names, and a 0 left in place means no
            // record was named.
            glPushName(static_cast<GLuint>(set->getPickName()));
            glPushName(0);
            // Only the region round the second record.
            glMatrixMode(GL_PROJECTION);
            // Replaces the view with a box 20 units wide round (200, 100). The records at x = 100
            // and 300 fall outside it, so there is one hit per set.
            glLoadIdentity();
            glOrtho(190, 210, 90, 110, -1000, 1000);
            glMatrixMode(GL_MODELVIEW);
            set->setDrawingForPick(true);
            set->Draw(0.0f, nullptr);
            set->setDrawingForPick(false);
        });
        ASSERT_EQ(hits.size(), 1u) << texts;
        ASSERT_EQ(hits[0].size(), 2u);
        EXPECT_EQ(hits[0][0], static_cast<GLuint>(set->getPickName()));
        // Without texts the fast path names no record.
        EXPECT_EQ(hits[0][1], texts ? 1u : 0u);
    }
}

// The sphere is checked by its shape: more than 100 polygons rules out a point or a cube, and a
// centre at 500 with a rightmost vertex near 501.5 gives a radius of 1.5.
TEST_F(DataPointsGL, SpheresNeedNoGlutInitialisationOfTheirOwn) {
    REQUIRE_OFFSCREEN_GL(*gl);
    ScratchFolder folder;
    auto points = loadPoints(folder, header("N_RECORDS 1\nXYZ\nGLYPH SPH\n") + "500 500 0\n");
    std::vector<FeedbackItem> items = feedback([&] { points->Draw(0.0f, nullptr); });
    int polygons = 0;
    float maxX = 0;
    for (const FeedbackItem& item : items) {
        polygons += item.token == GL_POLYGON_TOKEN;
        for (const FeedbackVertex& v : item.vertices)
            maxX = std::max(maxX, v.x);
    }
    EXPECT_GT(polygons, 100);
    EXPECT_NEAR(maxX, 501.5f, 0.01f);
}

// A set longer than one draw piece: every point reaches GL once, in order,
// with its own colour, thinned or not.
TEST_F(DataPointsGL, SetsLongerThanADrawPieceDrawEveryPoint) {
    REQUIRE_OFFSCREEN_GL(*gl);
    ScratchFolder folder;
    // Two full pieces and a short one of 5 vertices, so both the joins and the incomplete last
    // piece are covered.
    const int n = 2 * GeoData::DRAW_BATCH_VERTICES + 5;
    // The red value repeats every ten records, so colours that slipped against the positions at a
    // join would show unless the slip were a multiple of ten.
    auto red = [](int i) { return static_cast<float>(i % 10) / 10.0f; };
    std::string text = header("N_RECORDS " + std::to_string(n) + "\nXYZ\nCOLOR RGB_COLUMNS 4 5 6\n");
    char line[64];
    for (int i = 0; i < n; ++i) {
        std::snprintf(line, sizeof line, "%d %d 0 %g 0.5 1\n", i % 1000, i / 1000,
                      static_cast<double>(red(i)));
        text += line;
    }
    auto points = loadPoints(folder, text);
    ASSERT_EQ(points->getNumRecords(), n);
    // Every point, then every second one: both more than a piece.
    for (float detail : {0.0f, 600.0f / static_cast<float>(n)}) {
        SCOPED_TRACE(detail);
        std::vector<FeedbackVertex> drawn = pointsOf(feedback([&] { points->Draw(detail, nullptr); }));
        const int stride = points->getDrawStride();
        ASSERT_EQ(stride, detail > 0.0f ? 2 : 1);
        // Division rounded up, because record 0 is always drawn: 11 records at stride 2 would give
        // 6, namely 0, 2, 4, 6, 8 and 10. At stride 2 this set still draws 3 points more than one
        // piece holds.
        ASSERT_EQ(drawn.size(), static_cast<size_t>((n + stride - 1) / stride));
        for (size_t k = 0; k < drawn.size(); ++k) {
            const int i = static_cast<int>(k) * stride;
            ASSERT_EQ(recordAt(drawn[k]), i) << k;
            ASSERT_NEAR(drawn[k].r, red(i), 1e-3) << k;
            ASSERT_NEAR(drawn[k].g, 0.5f, 1e-3) << k;
        }
    }
}
