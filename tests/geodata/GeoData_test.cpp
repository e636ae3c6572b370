// The shared data-set header read and written through a small data set
// of our own, which also reaches what only line and triangle sets use:
// two pick levels, per-record COLUMN data arrays, the differentiate flags.

#include "tests/geodata/GeoDataTestSupport.h"

#include <cstring>
#include <functional>

#include "geodata/GeoData.h"
#include "utilities/SmartArray.h"

using namespace geodatatest;

namespace {

// Loads small headers and record lists into a minimal GeoData subclass and checks the modes,
// column slots, messages and saved text that result. loadSet puts a body under a BEGIN line in a
// scratch file and loads it; TestSet::readFrom then has the base class read the header, builds the
// data arrays and fills them record by record. The tests read the outcome through the getters and
// dataFloat, or through saved, which writes the set out and returns the file's text. The last test
// needs no file, as it calls static functions.
const char* const testKeywords[] = {GEODATA_SHARED_KEYWORDS, ""};

// A set whose records are one line of fields each; with two pick levels
// its COLUMN data hold one array per record (two elements, as the line
// sets size them for a record's points).
class TestSet : public GeoData {
public:
    explicit TestSet(int levels = 1) : GeoData(16, "DATA_LINES", testKeywords, 1, 0) {
        pickLevels = levels;
    }
    const char* className() const override { return "TestSet"; }
    int readFrom(FILE* in) override {
        const int header = Object::readFrom(in);
        if (header != 0)
            return header;
        // This needs the header's record count and DATA lines, and the loop below writes into the
        // arrays it makes, so it has to run between the two.
        buildDataColumns();
        for (int i = 0; i < numRecords; ++i) {
            char** fields = readLine(false, false);
            // Getting no fields ends the loop but still returns 0, so numRecords can be higher
            // than the number of records filled.
            if (!fields)
                break;
            for (DataColumn& column : dataColumns) {
                // With a single array the record is the index inside it, so record 3 goes to
                // element 3 of array 0; otherwise record 3 has array 3 and its value goes to
                // element 0.
                if (column.values.size() == 1) {
                    storeDataValue(fields, column, 0, i, column.column);
                } else {
                    // The mask takes off option flags such as DIFFERENTIATE, which stay in
                    // column.type, so that allocate gets the plain type.
                    column.values[static_cast<size_t>(i)].allocate(2, column.type & DATA_TYPE_MASK, false);
                    storeDataValue(fields, column, i, 0, column.column);
                }
            }
            if (!sizes.empty() && columnOfSlot[SLOT_SIZE] >= 0)
                sizes[static_cast<size_t>(i)] = static_cast<float>(std::atof(fields[columnOfSlot[SLOT_SIZE]]));
            if (!texts.empty() && columnOfSlot[SLOT_TEXT] >= 0)
                texts[static_cast<size_t>(i)] = fields[columnOfSlot[SLOT_TEXT]];
        }
        return 0;
    }
    // Without an element the record serves as the index, which suits a shared array. A set with
    // one array per record has to pass the element too: dataFloat(0, 1, 0) reads the first element
    // of record 1. select picks the place that getFloat then reads.
    float dataFloat(int column, int record, int element = -1) {
        DataColumn& data = getDataColumn(column);
        SmartArray& values = data.values.size() == 1 ? data.values[0] : data.values[static_cast<size_t>(record)];
        values.select(element < 0 ? record : element);
        return values.getFloat();
    }
    RecordArray<float>& sizeArray() { return sizes; }
};

LoadResult loadSet(TestSet& set, const ScratchFolder& folder, const std::string& body) {
    static int counter = 0;
    return load(set, folder.write("t" + std::to_string(counter++) + ".gdl",
                                  "BEGIN DATA_LINES 1.0\n" + body));
}

// Standard error is captured even when err is null, which keeps a save's messages out of the
// test's output. The file name is fixed, so a later save in the same folder replaces the earlier
// one.
std::string saved(TestSet& set, const ScratchFolder& folder, std::string* err = nullptr) {
    const fs::path file = folder.path / "saved.gdl";
    testing::internal::CaptureStderr();
    const int code = set.SaveAs(file);
    const std::string errors = testing::internal::GetCapturedStderr();
    if (err)
        *err = errors;
    EXPECT_EQ(code, 0);
    return readAll(file);
}

}  // namespace

TEST(GeoData, HeaderCases) {
    struct Case {
        std::string lines;
        int code;
        std::string err;  // exact, or empty for none
        std::function<void(TestSet&)> check;
    };
    // The colour modes follow a pattern: the last hex digit tells the source, 1 for columns, 2 for
    // per record and 4 for constant, and the digits above it tell the kind. CODE, for one, gives
    // 0x41, 0x42 and 0x44. TEXTURE names no source and gives 0x80.
    const Case cases[] = {
        {"", 0, "", [](TestSet& s) {
             EXPECT_EQ(s.getColorMode(), 0x44u);
             EXPECT_EQ(s.getConstantColorCode(), 11);
         }},
        {"N_COLUMNS 5\nXYZ_COLUMNS 1 2 6\n", 1,
         "Invalid column 6 in XYZ_COLUMNS.  Must be between 1 and N_COLUMNS (5).\n", nullptr},
        {"XYZ_COLUMNS 3 1 2\n", 0, "", [](TestSet& s) {
             // The file counts columns from 1 and the slots count from 0, so X in column 3 gives 2
             // and Z in column 2 gives 1.
             EXPECT_EQ(s.getColumnOfSlot(GeoData::SLOT_X), 2);
             EXPECT_EQ(s.getColumnOfSlot(GeoData::SLOT_Z), 1);
         }},
        {"COLOR ATTRIBUTE 4 AS_HEIGHT\n", 0, "", [](TestSet& s) {
             EXPECT_EQ(s.getColorMode(), 0x1111u);
             EXPECT_EQ(s.getColumnOfSlot(GeoData::SLOT_COLOR), 3);
         }},
        {"COLOR ATTRIBUTE 4 OTHER\n", 0, "", [](TestSet& s) { EXPECT_EQ(s.getColorMode(), 0x111u); }},
        {"COLOR ATTRIBUTE\n", 1,
         "Invalid column 0 in COLOR ATTRIBUTE.  Must be between 1 and N_COLUMNS (0).\n", nullptr},
        {"COLOR RGB_COLUMNS 4 5 6\n", 0, "", [](TestSet& s) {
             EXPECT_EQ(s.getColorMode(), 0x21u);
             EXPECT_EQ(s.getColumnOfSlot(GeoData::SLOT_BLUE), 5);
         }},
        {"COLOR CODE 4\n", 0, "", [](TestSet& s) { EXPECT_EQ(s.getColorMode(), 0x41u); }},
        {"COLOR TEXTURE\n", 0, "", [](TestSet& s) { EXPECT_EQ(s.getColorMode(), 0x80u); }},
        {"COLOR TEXTURE_COLUMNS 4 5\n", 0, "", [](TestSet& s) {
             EXPECT_EQ(s.getColorMode(), 0x481u);
             EXPECT_EQ(s.getColumnOfSlot(GeoData::SLOT_TEXTURE_T), 4);
         }},
        {"COLOR PER_RECORD CODE\n", 0, "", [](TestSet& s) { EXPECT_EQ(s.getColorMode(), 0x42u); }},
        {"COLOR PER_RECORD ATTRIBUTE\n", 0, "", [](TestSet& s) { EXPECT_EQ(s.getColorMode(), 0x112u); }},
        {"COLOR CONSTANT CODE r\n", 0, "", [](TestSet& s) {
             EXPECT_EQ(s.getColorMode(), 0x44u);
             EXPECT_EQ(s.getConstantColorCode(), 10);
         }},
        {"COLOR CONSTANT RGB 0.1 0.2 0.3\n", 0, "", [](TestSet& s) {
             EXPECT_EQ(s.getColorMode(), 0x24u);
             EXPECT_FLOAT_EQ(s.getConstantRGB()[2], 0.3f);
         }},
        {"COLOR NONE\n", 1,
         "Invalid COLOR argument: NONE.  Must be ATTRIBUTE, RGB_COLUMNS, CODE, TEXTURE, "
         "TEXTURE_COLUMNS or PER_RECORD.\n",
         nullptr},
        {"COLOR PER_RECORD NONE\n", 1,
         "Invalid COLOR PER_RECORD argument: NONE.  Must be ATTRIBUTE, RGB_COLUMNS, or CODE.\n", nullptr},
        {"COLOR CONSTANT NONE\n", 1, "Invalid COLOR CONSTANT argument: NONE.  Must be RGB or CODE.\n",
         nullptr},
        {"SIZE NONE\n", 1, "Invalid SIZE argument: NONE.  Must be CONSTANT, COLUMN, or PER_RECORD.\n",
         nullptr},
        {"SIZE COLUMNS XQ 4 5\n", 1, "Invalid SIZE dimension: Q.  Must be X, Y, or Z.\n", nullptr},
        {"SIZE COLUMNS XYZCK 4 5 6 7 2.5\n", 0, "", [](TestSet& s) {
             // Each letter takes the next number: X, Y and Z the columns 4, 5 and 6, C the column
             // 7 for SLOT_SIZE, and K the scale 2.5, which is a value and no column.
             EXPECT_EQ(s.getSizeMode(), 9u);
             EXPECT_FLOAT_EQ(s.getSizeScale(), 2.5f);
             EXPECT_EQ(s.getColumnOfSlot(GeoData::SLOT_SIZE_X), 3);
             EXPECT_EQ(s.getColumnOfSlot(GeoData::SLOT_SIZE), 6);
         }},
        {"SIZE COLUMN 4 3\n", 0, "", [](TestSet& s) {
             EXPECT_EQ(s.getSizeMode(), 1u);
             EXPECT_FLOAT_EQ(s.getSizeScale(), 3.0f);
         }},
        {"SIZE CONSTANT 7\n", 0, "", [](TestSet& s) { EXPECT_FLOAT_EQ(s.getSizeScale(), 7.0f); }},
        {"TEXT CODE\n", 1, "Invalid TEXT argument: CODE.  Must be NONE, COLUMN, or PER_RECORD.\n", nullptr},
        {"TEXT PER_RECORD\n", 0, "", [](TestSet& s) { EXPECT_EQ(s.getTextMode(), 2u); }},
        {"DATA NONE x\n", 1, "Invalid DATA argument: NONE.  Must be COLUMN or PER_RECORD.\n", nullptr},
        {"DATA COLUMN 4\n", 1, "Missing name for DATA line.\n", nullptr},
        {"REVERSED_XY\n", 1,
         "REVERSED_XY keyword is not supported because of the alternate syntax available.\n", nullptr},
        {"DATA COLUMN 4 \"Speed\" AS_EXPONENTIAL\nDATA PER_RECORD \"w\" DIFFERENTIATE\n", 0, "",
         [](TestSet& s) {
             // Both types end in 2, and the option word adds a high bit: 0x1000 for
             // AS_EXPONENTIAL, 0x4000 for DIFFERENTIATE.
             ASSERT_EQ(s.getNumDataColumns(), 2);
             EXPECT_EQ(s.getDataName(0), "Speed");
             EXPECT_EQ(s.getDataColumn(0).type, 0x1002);
             EXPECT_EQ(s.getDataColumn(1).type, 0x4002);
             EXPECT_EQ(s.getDataColumn(1).kind, GeoData::DATA_KIND_PER_RECORD);
         }},
    };
    ScratchFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        TestSet set;
        LoadResult result = loadSet(set, folder, "N_RECORDS 0\n" + c.lines + "LOCAL_ORIGIN 0 0 0\n");
        EXPECT_EQ(result.code, c.code);
        if (!c.err.empty() || c.code == 0) {
            EXPECT_EQ(result.err, c.err);
        }
        if (c.check)
            c.check(set);
    }
    // A word outside the table fails the line with the keyword warning.
    TestSet set;
    LoadResult result = loadSet(set, folder, "COLOR PURPLE\nLOCAL_ORIGIN 0 0 0\n");
    EXPECT_EQ(result.code, 1);
}

TEST(GeoData, HeaderWriter) {
    ScratchFolder folder;
    {
        TestSet set;
        loadSet(set, folder, "N_RECORDS 0\nLOCAL_ORIGIN 0 0 0\n");
        std::string err;
        // No N_COLUMNS line was read; the writer gives the highest column in use, 3 for the
        // coordinates here, 9 in the next block and 6 in the last.
        EXPECT_EQ(saved(set, folder, &err),
                  "BEGIN DATA_LINES 1.0\nXYZ\nCOLOR CONSTANT CODE W\nSIZE CONSTANT 1\nTEXT NONE\n"
                  "N_COLUMNS 3\nLOCAL_ORIGIN 0.000000 0.000000 0.000000\n");
        EXPECT_EQ(err, "Don't know how to save size information properly!\n");
    }
    {
        TestSet set;
        loadSet(set, folder, "N_RECORDS 0\nXYZ\nCOLOR ATTRIBUTE 3\nSIZE COLUMNS XYZCK 4 5 6 7 2.5\n"
                             "TEXT COLUMN 8\nDATA PER_RECORD \"p\"\nDATA COLUMN 9 \"q\" AS_OFFSET\n"
                             "DEGRADATION OFF\nLOCAL_ORIGIN 1 2 3\n");
        // AS_OFFSET comes back as AS_NUMBER because offsets are summed up while loading, as
        // DataColumnValues shows. Saved under the old word, the sums would be added up a second
        // time on the next load.
        EXPECT_EQ(saved(set, folder),
                  "BEGIN DATA_LINES 1.0\nXYZ\nCOLOR ATTRIBUTE 3\nSIZE COLUMNS XYZCK 4 5 6 7 2.5\n"
                  "TEXT COLUMN 8\nDATA PER_RECORD \"p\" AS_NUMBER\nDATA COLUMN 9 \"q\" AS_NUMBER\n"
                  "N_COLUMNS 9\nDEGRADATION OFF\nLOCAL_ORIGIN 1.000000 2.000000 3.000000\n");
    }
    {
        TestSet set;
        loadSet(set, folder, "N_RECORDS 0\nCOLOR RGB_COLUMNS 4 5 6\nSIZE PER_RECORD\n"
                             "TEXT PER_RECORD\nLOCAL_ORIGIN 0 0 0\n");
        const std::string text = saved(set, folder);
        EXPECT_NE(text.find("COLOR RGB_COLUMNS 4 5 6\nSIZE PER_RECORD\nTEXT PER_RECORD\nN_COLUMNS 6\n"),
                  std::string::npos)
            << text;
    }
}

TEST(GeoData, DataColumnValues) {
    ScratchFolder folder;
    TestSet set;
    LoadResult result = loadSet(set, folder,
                                "N_RECORDS 4\nDATA COLUMN 4 \"sum\" AS_OFFSET\n"
                                "DATA COLUMN 5 \"exp\" AS_EXPONENTIAL\nLOCAL_ORIGIN 0 0 0\n"
                                "0 0 0 10 8\n0 0 0 2 1\n0 0 0 =5 0.5\n0 0 0 1 1024\n");
    ASSERT_EQ(result.code, 0) << result.err;
    // A plain offset adds to the record before it, and = starts afresh: 10, then 10 + 2 = 12, then
    // 5, then 5 + 1 = 6.
    EXPECT_FLOAT_EQ(set.dataFloat(0, 0), 10);
    EXPECT_FLOAT_EQ(set.dataFloat(0, 1), 12);
    EXPECT_FLOAT_EQ(set.dataFloat(0, 2), 5);
    EXPECT_FLOAT_EQ(set.dataFloat(0, 3), 6);
    // Exponential values are kept as base 2 logarithms: 8 gives 3, 0.5 gives -1 and 1024 gives 10.
    EXPECT_FLOAT_EQ(set.dataFloat(1, 0), 3);
    EXPECT_FLOAT_EQ(set.dataFloat(1, 2), -1);
    EXPECT_FLOAT_EQ(set.dataFloat(1, 3), 10);
    // The names are attributes after the object's own.
    const int base = set.PosableStateUser::getAttributeCount();
    // Data column n has the attribute index base + n. One past the last column the name is an
    // empty string, not null, and an unknown name gives -1.
    EXPECT_EQ(set.getAttributeIndex("exp"), base + 1);
    EXPECT_STREQ(set.getAttributeName(base), "sum");
    EXPECT_EQ(set.getAttributeIndex("none"), -1);
    EXPECT_STREQ(set.getAttributeName(base + 2), "");
    EXPECT_EQ(set.getAttributeIndex("visible"), 1);
    // The list of keys ends at -1. K_DATA yields the names of both data columns, so three keys
    // give four names.
    const int keys[] = {GeoData::K_SIZE, GeoData::K_DATA, GeoData::K_TEXT, -1};
    std::vector<const char*> names = set.listAttributeNames(keys);
    ASSERT_EQ(names.size(), 4u);
    EXPECT_STREQ(names[0], "SIZE");
    EXPECT_STREQ(names[2], "exp");
    EXPECT_STREQ(names[3], "TEXT");
}

TEST(GeoData, LineSetsKeepOneArrayPerRecordAndTwoPickLevels) {
    ScratchFolder folder;
    TestSet lines(2);
    LoadResult result = loadSet(lines, folder,
                                "N_RECORDS 3\nDATA COLUMN 4 \"depth\" DOUBLE_DIFFERENTIATE\n"
                                "DATA PER_RECORD \"w\"\nTEXT COLUMN 5\nSIZE COLUMN 6\n"
                                "LOCAL_ORIGIN 0 0 0\n0 0 0 1 \"a\" 1\n0 0 0 2 \"b\" 2\n0 0 0 3 \"c\" 3\n");
    ASSERT_EQ(result.code, 0) << result.err;
    const GeoData::DataColumn& depth = lines.getDataColumn(0);
    // The differentiate flag stays for the line sets to apply.
    EXPECT_EQ(depth.type, 0x8002);
    // Three records give depth three arrays of two elements, while the PER_RECORD column w stays
    // one array of three elements, even with two pick levels.
    ASSERT_EQ(depth.values.size(), 3u);
    EXPECT_EQ(depth.values[1].getSize(), 2);
    EXPECT_FLOAT_EQ(lines.dataFloat(0, 1, 0), 2);
    EXPECT_EQ(lines.getDataColumn(1).values.size(), 1u);
    EXPECT_EQ(lines.getDataColumn(1).values[0].getSize(), 3);

    // Inserting before the selection moves it up; a new record gets size
    // 1, no text and a fresh two-element array.
    lines.setSelectedLine(1);
    // The texts a, b, c become a, empty, b, c, so the selected b goes from place 1 to place 2.
    lines.insertRecord(1);
    ASSERT_EQ(lines.getNumRecords(), 4);
    EXPECT_EQ(lines.getSelectedLine(), 2);
    EXPECT_EQ(lines.getSize(1), 1.0f);
    EXPECT_EQ(*lines.getText(1), "");
    EXPECT_EQ(*lines.getText(2), "b");
    EXPECT_EQ(lines.getDataColumn(0).values[1].getSize(), 2);
    EXPECT_FLOAT_EQ(lines.dataFloat(0, 2, 0), 2);
    EXPECT_EQ(lines.getDataColumn(1).values[0].getSize(), 4);
    // Past the end: copies up to the place.
    lines.insertRecord(6);
    // Place 6 in a set of four makes seven records: 4 and 5 are filled in and the new one is 6.
    ASSERT_EQ(lines.getNumRecords(), 7);
    EXPECT_EQ(lines.getSize(6), 1.0f);
    EXPECT_EQ(*lines.getText(3), "c");
    // Removing the selected record clears the selection.
    lines.removeRecord(2);
    EXPECT_EQ(lines.getSelectedLine(), -1);
    EXPECT_EQ(lines.getNumRecords(), 6);
    EXPECT_EQ(*lines.getText(2), "c");

    // A press on an editable line set selects line and point.
    lines.setEditable(true);
    const unsigned names[] = {2, 2, 5};  // the count of names, then line and point
    lines.picked(2, nullptr, names, 1);
    EXPECT_EQ(lines.getSelectedLine(), 2);
    EXPECT_EQ(lines.getSelectedPoint(), 5);
    ASSERT_GE(lines.getInfoLines().size(), 2u);
    EXPECT_EQ(lines.getInfoLines()[0], "Selected line: 2");
    EXPECT_EQ(lines.getInfoLines()[1], "Selected point: 5");
    // A click: line from the first name, point from the second.
    Object::selectObject(nullptr, true);
    const unsigned click[] = {2, 1, 4};
    EXPECT_EQ(lines.picked(1, nullptr, click, 1), true);
    EXPECT_EQ(lines.getSelectedLine(), 1);
    EXPECT_EQ(lines.getSelectedPoint(), 4);
    // The selection is reached through Object, not through the set, so it is cleared before lines,
    // a local, goes away.
    Object::selectObject(nullptr, true);
}

TEST(GeoData, ColourCodesAndNormals) {
    EXPECT_EQ(GeoData::letterToColorCode('K'), 0);
    EXPECT_EQ(GeoData::letterToColorCode('W'), 11);
    EXPECT_EQ(GeoData::letterToColorCode('w'), 8);
    EXPECT_EQ(GeoData::colorCodeToLetter(10), 'R');
    EXPECT_EQ(GeoData::colorCodeToLetter(12), 'P');
    EXPECT_EQ(GeoData::rgbToColorCode(1.0f, 0.2f, 0.2f), 10);
    EXPECT_EQ(GeoData::rgbToColorCode(0.2f, 0.8f, 0.2f), 2);
    EXPECT_EQ(GeoData::rgbToColorCode(0.5f, 0.5f, 0.5f), -1);
    const double p0[3] = {0, 0, 0}, p1[3] = {1, 0, 0}, p2[3] = {0, 1, 0};
    double n[3];
    GeoData::triangleNormal(p0, p1, p2, n, 1.0f);
    // The normal points against the right-hand rule: (1, 0, 0) x (0, 1, 0) is (0, 0, 1), and the
    // result has -1 in z.
    EXPECT_DOUBLE_EQ(n[2], -1.0);
    const double q2[3] = {0, 0, 1};
    GeoData::triangleNormal(p0, p1, q2, n, 2.0f);
    // Here the cross product is (0, -1, 0), so its reverse has y = 1; a last argument of 2 leaves
    // the length at 1.
    EXPECT_DOUBLE_EQ(n[1], 1.0);
}
