// Keyword text files read and written for real in a scratch folder: the
// tokenizer, the BEGIN header and its version rule, bad lines told apart
// from the end of the file, the typed getters, saving through a temporary
// file, and the progress dialog in a real interpreter.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/scene/Object.h"
#include "engine/scene/Persistence.h"
#include "engine/base/ProgramWide.h"
#include "engine/view/ToglWindow.h"
#include "tq/tqCommandInterface.h"
#include "tests/support/FileText.h"
#include "tests/support/TempFolder.h"
#include "textures/Clut.h"

#include <tcl.h>

// After the engine's headers: X11's macros would clash with them.
#include "tests/support/DisplayCheck.h"

namespace fs = std::filesystem;

namespace {

// The eight words before the empty string are the keywords and their positions are their indices,
// from PROJECT at 0 to SCALE at 7. The look-up tests rely on this order and on the empty string as
// the end mark.
const char* const objectKeywords[] = {"PROJECT", "LOCAL_ORIGIN", "REVERSED_XY", "DEGRADATION",
                                      "ON", "OFF", "NAME", "SCALE", ""};

// A fresh folder per test, removed afterwards.
struct PersistenceFolder : TempFolder {
    PersistenceFolder() : TempFolder("persistence") {}
};

// Copies the current fields into strings so that a whole line can be compared at once. A slot
// emptied by takeField shows as "(null)", because building a string from a null pointer is
// undefined. With no fields the loop never touches the pointer, which may then be null.
std::vector<std::string> fieldsOf(const Persistence& file) {
    std::vector<std::string> out;
    char** fields = file.getFields();
    for (int i = 0; i < file.getNumFields(); ++i)
        out.push_back(fields[i] ? fields[i] : "(null)");
    return out;
}

// Joins the word with single blanks and none at the ends, so repeat("f", 3) gives "f f f" and the
// count equals the number of fields the tokenizer should see.
std::string repeat(const std::string& word, int times) {
    std::string out;
    for (int i = 0; i < times; ++i)
        out += (i ? " " : "") + word;
    return out;
}

class KeywordFile : public Persistence {
public:
    KeywordFile() { setKeywords(objectKeywords); }
};

// --- tokenizer ---

struct SplitCase {
    const char* label;
    std::string text;
    bool keywordFirst;
    bool upperCase;
    std::vector<std::string> fields;
    Persistence::LineStatus status;
    // The whole text expected on standard error, final line break included. An empty string means
    // that nothing may be printed.
    std::string message;
};

TEST(PersistenceSplit, TokenizerCases) {
    // An error in a line keeps what was read before it: the unclosed quote still leaves NAME, and
    // 21 words leave the first 20. The unknown word stops the split at once, so "bogus 1 2" gives
    // one field, not three. Its message ends in "in !" because these objects have no file name to
    // take a folder from.
    const std::vector<SplitCase> cases = {
        {"comment after two fields", "SCALE 2 % double size", false, true, {"SCALE", "2"},
         Persistence::LINE_OK, ""},
        {"only a comment", "   % nothing here", false, true, {}, Persistence::LINE_OK, ""},
        {"blank line", " \t ", false, true, {}, Persistence::LINE_OK, ""},
        {"quoted literal keeps its case", "name \"My Object\" 3", false, true,
         {"NAME", "My Object", "3"}, Persistence::LINE_OK, ""},
        {"plain words upper-cased", "name my object", false, true, {"NAME", "MY", "OBJECT"},
         Persistence::LINE_OK, ""},
        {"case kept without the switch", "name my", false, false, {"name", "my"},
         Persistence::LINE_OK, ""},
        {"closing quote separates", "\"a\"b", false, true, {"a", "B"}, Persistence::LINE_OK, ""},
        {"empty literal", "x \"\" y", false, true, {"X", "", "Y"}, Persistence::LINE_OK, ""},
        {"percent inside a word starts the comment", "abc%def ghi", false, true, {"ABC"},
         Persistence::LINE_OK, ""},
        {"percent inside a literal is text", "\"50% off\"", false, true, {"50% off"},
         Persistence::LINE_OK, ""},
        {"quote inside a word is ordinary", "ab\"cd", false, true, {"AB\"CD"},
         Persistence::LINE_OK, ""},
        {"twenty fields read whole", repeat("f", 20), false, true,
         std::vector<std::string>(20, "F"), Persistence::LINE_OK, ""},
        {"the 21st field ends the line", repeat("f", 21), false, true,
         std::vector<std::string>(20, "F"), Persistence::LINE_TOO_MANY_FIELDS,
         "Too many fields in a single input file line!\n"},
        {"unclosed quote with no file to go on", "NAME \"abc def", false, true, {"NAME"},
         Persistence::LINE_UNMATCHED_QUOTE, "Unmatched quote at \"abc def\n"},
        {"keyword first: a keyword", "scale 2", true, true, {"SCALE", "2"},
         Persistence::LINE_OK, ""},
        {"keyword first: a decimal passes", "12.5 3", true, true, {"12.5", "3"},
         Persistence::LINE_OK, ""},
        {"keyword first: a negative number passes", "-3", true, true, {"-3"},
         Persistence::LINE_OK, ""},
        {"keyword first: an unknown word", "bogus 1 2", true, true, {"BOGUS"},
         Persistence::LINE_NOT_A_KEYWORD, "Invalid keyword BOGUS in !\n"},
    };
    for (const SplitCase& c : cases) {
        // A new object for each case keeps fields, status and last error from leaking into the
        // next one.
        KeywordFile file;
        testing::internal::CaptureStderr();
        // The third argument turns printing on. The status is set either way, which
        // QuietSplitPrintsNothing checks with the same argument off.
        char** fields = file.splitLine(c.text.c_str(), c.keywordFirst, true, c.upperCase);
        const std::string message = testing::internal::GetCapturedStderr();
        EXPECT_EQ(fieldsOf(file), c.fields) << c.label;
        EXPECT_EQ(file.getLineStatus(), c.status) << c.label;
        EXPECT_EQ(message, c.message) << c.label;
        // A null result means no fields, not an error: a blank line gives null with LINE_OK, while
        // 21 words give a valid pointer with an error status. Callers of splitLine must look at
        // the status.
        EXPECT_EQ(fields == nullptr, c.fields.empty()) << c.label;
        if (fields) {
            // The field array ends in a null pointer even when all 20 fields are in use, so it
            // needs room for 21 entries.
            EXPECT_EQ(fields[file.getNumFields()], nullptr) << c.label;
        }
    }
}

TEST(PersistenceSplit, QuietSplitPrintsNothing) {
    KeywordFile file;
    testing::internal::CaptureStderr();
    file.splitLine(repeat("f", 25).c_str(), false, false, true);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(file.getLineStatus(), Persistence::LINE_TOO_MANY_FIELDS);
    // The stored message has no line break; one is added only when it is printed, as the expected
    // text in TokenizerCases shows.
    EXPECT_EQ(file.getLastError(), "Too many fields in a single input file line!");
}

TEST(PersistenceSplit, TakeFieldHandsOverACopy) {
    KeywordFile file;
    file.splitLine("NAME \"Deep Reef\"", false, true, true);
    // The caller now owns the text and must release it with delete[]. The slot is left null, so a
    // second take of the same field yields null instead of a second owner.
    char* taken = file.takeField(1);
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(file.getFields()[1], nullptr);
    EXPECT_EQ(file.takeField(1), nullptr);
    file.splitLine("OTHER LINE", false, true, true);
    EXPECT_STREQ(taken, "Deep Reef");  // outlives the next split
    delete[] taken;
    // Copying a null pointer gives null, so an absent field can be passed on without a check.
    EXPECT_EQ(copyString(nullptr), nullptr);
}

// --- reading files ---

TEST(PersistenceRead, LiteralRunsOnOverLinesKeepingTheLineBreak) {
    PersistenceFolder folder;
    KeywordFile file;
    // These are three physical lines but two logical ones, since the open quote on the first pulls
    // in the second.
    ASSERT_EQ(file.openInput(folder.write("a.txt", "NAME \"first\nsecond\" 3\nSCALE 2\n")), 0);
    ASSERT_NE(file.readLine(true, true), nullptr);
    EXPECT_EQ(fieldsOf(file), (std::vector<std::string>{"NAME", "first\nsecond", "3"}));
    ASSERT_NE(file.readLine(true, true), nullptr);
    EXPECT_EQ(fieldsOf(file), (std::vector<std::string>{"SCALE", "2"}));
    EXPECT_EQ(file.getLineNumber(), 3);
    // A null result from readLine can mean the end of the file or a bad line. The status and
    // readFailed tell them apart, and here it is the plain end.
    EXPECT_EQ(file.readLine(true, true), nullptr);
    EXPECT_EQ(file.getLineStatus(), Persistence::LINE_END_OF_FILE);
    EXPECT_FALSE(file.readFailed());
    file.endLoad();
}

TEST(PersistenceRead, SkipsEmptyBlankAndCommentLinesAndReadsALastLineWithoutBreak) {
    PersistenceFolder folder;
    KeywordFile file;
    // The carriage returns must not end up in a field, or the second one would read as "2\r". The
    // final ON has no line break and still counts as a line.
    ASSERT_EQ(file.openInput(folder.write("a.txt", "\n   \n% note\r\nSCALE 2\r\n\nON")), 0);
    ASSERT_NE(file.readLine(false, true), nullptr);
    EXPECT_EQ(fieldsOf(file), (std::vector<std::string>{"SCALE", "2"}));
    ASSERT_NE(file.readLine(false, true), nullptr);
    EXPECT_EQ(fieldsOf(file), (std::vector<std::string>{"ON"}));
    EXPECT_EQ(file.readLine(false, true), nullptr);
    EXPECT_FALSE(file.readFailed());
}

TEST(PersistenceRead, NulBytesReadAsBlanks) {
    PersistenceFolder folder;
    KeywordFile file;
    // The length is given because a string built from a plain pointer would stop at the first NUL.
    // Nineteen bytes reach exactly to the N of ON, so the last line is read without a break.
    const std::string text("SC\0ALE \"a\0b\" 2\n\0\nON\n", 19);
    ASSERT_EQ(file.openInput(folder.write("nul.txt", text)), 0);
    ASSERT_NE(file.readLine(false, true), nullptr);
    // Outside a literal the NUL separates words, so one run of letters becomes SC and ALE. Inside
    // the quotes it turns into a blank and the literal stays one field.
    EXPECT_EQ(fieldsOf(file), (std::vector<std::string>{"SC", "ALE", "a b", "2"}));
    ASSERT_NE(file.readLine(false, true), nullptr);
    EXPECT_EQ(fieldsOf(file), (std::vector<std::string>{"ON"}));
    EXPECT_EQ(file.getLineNumber(), 3);
}

TEST(PersistenceRead, LongestLineIsReadWhole) {
    PersistenceFolder folder;
    KeywordFile file;
    // Exactly the limit of 99999 characters, with the line break not counted. One field may fill
    // the whole line.
    const std::string word(Persistence::MAX_LINE, 'w');
    ASSERT_EQ(file.openInput(folder.write("a.txt", word + "\nON\n")), 0);
    ASSERT_NE(file.readLine(false, false), nullptr);
    EXPECT_EQ(file.getNumFields(), 1);
    EXPECT_EQ(std::strlen(file.getFields()[0]), Persistence::MAX_LINE);
    ASSERT_NE(file.readLine(false, false), nullptr);
    EXPECT_STREQ(file.getFields()[0], "ON");
}

// A bad line is an error of its own, never the end of the file: the
// reading stops with the message, and the good line before it was read.
TEST(PersistenceRead, BadLinesFailTheReadWithTheirMessage) {
    struct BadLine {
        const char* label;
        std::string line;
        Persistence::LineStatus status;
        // Only the start is compared, since some messages go on with the path of the scratch
        // folder or with a long piece of the input.
        std::string message;  // start of the message
    };
    // Each half is 60000 characters, so both physical lines stay under the line limit and only the
    // literal, at over 120000 characters in total, breaks its own limit of 100000.
    const std::string longLiteral = "\"" + std::string(60000, 'q') + "\n" + std::string(60000, 'q');
    const std::vector<BadLine> cases = {
        {"21 fields", "SCALE " + repeat("1", 20) + "\n",
         Persistence::LINE_TOO_MANY_FIELDS, "Too many fields in a single input file line!"},
        {"quote never closed", "NAME \"open\nSCALE 2\n", Persistence::LINE_UNMATCHED_QUOTE,
         "Unmatched quote at \"open\nSCALE 2\n"},
        {"literal too long", "NAME " + longLiteral + "\n", Persistence::LINE_LITERAL_TOO_LONG,
         "Quoted literal too long (greater than 100000 at \"qqq"},
        {"unknown keyword", "BOGUS 1\n", Persistence::LINE_NOT_A_KEYWORD, "Invalid keyword BOGUS in "},
        {"line over 99999 characters", "SCALE " + std::string(Persistence::MAX_LINE, '7') + "\n",
         Persistence::LINE_TOO_LONG,
         "Line too long (more than 99999 characters) at line 2 of "},
        {"literal running into an over-long line",
         "NAME \"open\n" + std::string(Persistence::MAX_LINE + 1, 'x') + "\"\n", Persistence::LINE_TOO_LONG,
         "Line too long (more than 99999 characters) at line 3 of "},
    };
    for (const BadLine& c : cases) {
        PersistenceFolder folder;
        // The good line in front shows that the failure belongs to the bad line alone. The one
        // behind it would be returned if the reader skipped the bad line and went on.
        const fs::path path = folder.write("bad.txt", "ON\n" + c.line + "OFF\n");
        KeywordFile file;
        ASSERT_EQ(file.openInput(path), 0);
        // Takes the good first line before the capture starts, so the captured text belongs to the
        // bad line only.
        ASSERT_NE(file.readLine(true, true), nullptr) << c.label;
        testing::internal::CaptureStderr();
        EXPECT_EQ(file.readLine(true, true), nullptr) << c.label;
        const std::string printed = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(file.readFailed()) << c.label;
        EXPECT_EQ(file.getLineStatus(), c.status) << c.label;
        EXPECT_EQ(file.getLastError().compare(0, c.message.size(), c.message), 0)
            << c.label << ": " << file.getLastError().substr(0, 120);
        // The printed text and the stored message must be the same apart from the line break, so a
        // caller may show either.
        EXPECT_EQ(printed, file.getLastError() + "\n") << c.label;
        // Unlike splitLine, a failed readLine keeps no fields: the 21-field line leaves none here,
        // where a direct split would leave 20.
        EXPECT_EQ(file.getNumFields(), 0) << c.label;
    }
}

TEST(PersistenceRead, OverLongLineNamesFileAndLineAndIsNeverTwoLines) {
    PersistenceFolder folder;
    // The tail of the long line would read as a keyword line of its own.
    const fs::path path =
        folder.write("long.txt", "ON\n" + std::string(Persistence::MAX_LINE, ' ') + "SCALE 2\nOFF\n");
    KeywordFile file;
    ASSERT_EQ(file.openInput(path), 0);
    ASSERT_NE(file.readLine(true, true), nullptr);
    testing::internal::CaptureStderr();
    // If the reader cut the line at 99999 characters, the first piece would be all blanks and be
    // skipped, and the rest would pass as a valid "SCALE 2". The whole line has to fail instead.
    EXPECT_EQ(file.readLine(true, true), nullptr);
    // Ends the capture and drops the text, which keeps the expected message out of the test
    // output.
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(file.getLineStatus(), Persistence::LINE_TOO_LONG);
    EXPECT_EQ(file.getLastError(), "Line too long (more than 99999 characters) at line 2 of " +
                                       path.string() + "!");
}

TEST(PersistenceRead, OpenFailuresAreReported) {
    PersistenceFolder folder;
    KeywordFile file;
    // Without an argument the stored file name is used, and this object has none yet.
    EXPECT_EQ(file.openInput(), 1);
    EXPECT_EQ(file.getLastError(), "Load error, no filename specified!");
    EXPECT_EQ(file.openInput(folder.path / "missing.txt"), 1);
    EXPECT_EQ(file.getLastError(), "Load error, can't open file: " + (folder.path / "missing.txt").string());
    // On Linux fopen can open a directory for reading and only the later reads fail, so a
    // successful open alone would not prove that the path is a file.
    EXPECT_EQ(file.openInput(folder.path), 1);  // a folder is no file
    EXPECT_EQ(file.getInput(), nullptr);
    // Reading with no open file counts as the end of the file, not as a bad line.
    EXPECT_EQ(file.readLine(false, true), nullptr);
    EXPECT_EQ(file.getLineStatus(), Persistence::LINE_END_OF_FILE);
}

// --- header ---

class Zelk : public KeywordFile {
public:
    // Setting a tag makes startLoad look for a BEGIN header. The defaults stand for a class at
    // version 1.0.
    Zelk(int version = 1, int revision = 0) { setFileType("ZELK", version, revision); }
};

TEST(PersistenceHeader, BeginIsFoundAfterFreeTextInAnyCase) {
    PersistenceFolder folder;
    Zelk file;
    const fs::path path =
        folder.write("t.zelk", "free text\nmore\n\nthe BEGIN of it\nbegin ZELK 1.0 extra\nON\n");
    // "the BEGIN of it" is passed over because the word must open the line. startLoad stops right
    // behind the real header, ignoring the extra field, so the next read gives ON.
    ASSERT_EQ(file.startLoad(path), 0);
    ASSERT_NE(file.readLine(true, true), nullptr);
    EXPECT_STREQ(file.getFields()[0], "ON");
    file.endLoad();
    EXPECT_EQ(file.getInput(), nullptr);
    EXPECT_EQ(file.getName(), "t.zelk");  // an empty name takes the leaf
}

TEST(PersistenceHeader, HeaderMessages) {
    struct HeaderCase {
        const char* label;
        std::string text;
        int result;
        std::string message;
    };
    // BEGIN has to stand in the first column; with a blank before it the search runs to the end of
    // the file. Unquoted tags are upper-cased before the comparison, so zelk matches ZELK, while a
    // quoted "zelk" keeps its case and fails. An over-long header fails as a whole, although its
    // first three fields would be valid.
    const std::vector<HeaderCase> cases = {
        {"leading blank is no header", " BEGIN ZELK 1.0\n", 1,
         "Unexpected end of file looking for BEGIN in h.zelk!\n"},
        {"no version", "BEGIN ZELK\n", 1, "Missing file type and/or version after BEGIN in h.zelk!\n"},
        {"nothing after BEGIN", "BEGIN\n", 1, "Missing file type and/or version after BEGIN in h.zelk!\n"},
        {"other tag", "BEGIN CAPTION 1.0\n", 1, "Incorrect file type! Expecting ZELK in h.zelk!\n"},
        {"lower-case tag is upper-cased", "begin zelk 1.0\n", 0, ""},
        {"quoted tag keeps its case", "BEGIN \"zelk\" 1.0\n", 1,
         "Incorrect file type! Expecting ZELK in h.zelk!\n"},
        {"newer revision", "BEGIN ZELK 1.1\n", 1,
         "Incorrect version or revision! Expecting 1.0 in h.zelk!\n"},
        {"header too long", "BEGIN ZELK 1.0 " + std::string(Persistence::MAX_LINE, 'x') + "\n", 1,
         "Line too long (more than 99999 characters) at line 1 of "},
    };
    for (const HeaderCase& c : cases) {
        PersistenceFolder folder;
        Zelk file;
        testing::internal::CaptureStderr();
        EXPECT_EQ(file.startLoad(folder.write("h.zelk", c.text)), c.result) << c.label;
        const std::string printed = testing::internal::GetCapturedStderr();
        EXPECT_EQ(printed.compare(0, c.message.size(), c.message), 0) << c.label << ": " << printed;
        // Comparing zero characters succeeds for any output, so a case without a message needs its
        // own check that nothing was printed.
        if (c.message.empty()) {
            EXPECT_EQ(printed, "") << c.label;
        }
    }
}

TEST(PersistenceHeader, VersionRule) {
    struct VersionCase {
        const char* version;
        bool accepted;
    };
    // A class at 2.1.
    const std::vector<VersionCase> cases = {
        {"1.9", true},   {"2.0", true},   {"2.1", true},   {"2", true},  {"2.", true},
        {"0.99", true},  {"2.2", false},  {"3.0", false},  {"V1.0", false}, {"x.5", false},
        {"1a.0", false}, {"-1.0", false}, {"99999999999.0", false}, {"2147483648.0", false},
        {"2.99999999999", false}, {"1.99999999999", false}, {"2.-4", true},
    };
    // A lower version is accepted with any readable revision, an equal one only if its revision is
    // not higher: 1.9 passes because 1 is below 2, 2.2 fails because 2 is above 1. A missing
    // revision counts as 0, so "2" and "2." pass. Both parts must fit an int, which is why
    // 1.99999999999 fails despite its lower version. A negative version is refused, but the
    // revision in "2.-4" is simply below 1.
    Zelk at21(2, 1);
    for (const VersionCase& c : cases)
        EXPECT_EQ(at21.acceptsVersion(c.version), c.accepted) << c.version;

    // Through a file: the version message, and a class at 1.0 refusing V1.0.
    PersistenceFolder folder;
    // Unreadable versions and newer ones give the same message, and it names the version of the
    // class, not the one found in the file.
    for (const char* refused : {"V1.0", "x.5", "2.0", "1.1"}) {
        Zelk at10;
        testing::internal::CaptureStderr();
        EXPECT_EQ(at10.startLoad(folder.write("v.zelk", std::string("BEGIN ZELK ") + refused + "\n")), 1);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "Incorrect version or revision! Expecting 1.0 in v.zelk!\n")
            << refused;
    }
}

TEST(PersistenceHeader, ClassWithoutTagOrRawFileChecksNoHeader) {
    PersistenceFolder folder;
    const fs::path path = folder.write("plain.txt", "SCALE 1\nBEGIN ZELK 1.0\n");
    KeywordFile untagged;
    ASSERT_EQ(untagged.startLoad(path), 0);
    ASSERT_NE(untagged.readLine(false, true), nullptr);
    EXPECT_STREQ(untagged.getFields()[0], "SCALE");

    Zelk raw;
    // The raw flag overrides the tag. The stream stays at its first byte, ready for a caller that
    // reads the file itself.
    raw.setRawFile(true);
    ASSERT_EQ(raw.startLoad(path), 0);
    EXPECT_EQ(std::fgetc(raw.getInput()), 'S');
}

// --- keyword look-up ---

TEST(PersistenceKeywords, LookupNumbersAndHeaderRefusal) {
    KeywordFile file;
    // The look-up messages below name the folder of this path and leave out the file itself.
    file.setFileName("/data/survey/reef.cap");
    EXPECT_EQ(file.getKeywordCount(), 8);
    EXPECT_EQ(file.keywordIndex("PROJECT", false), 0);
    EXPECT_EQ(file.keywordIndex("SCALE", false), 7);
    // The look-up respects case unless the third argument is true. readLine and splitLine can
    // upper-case unquoted words beforehand, which makes the exact look-up enough for them.
    EXPECT_EQ(file.keywordIndex("scale", false), -1);
    EXPECT_EQ(file.keywordIndex("scale", false, true), 7);
    EXPECT_EQ(file.keywordIndex(nullptr, true), -1);
    // A number is recognised by a digit, a sign or a point and gets one shared index. That index
    // is not negative, so a caller testing for 0 or more takes numbers as valid; one that uses the
    // index to find a keyword must rule out NUMBER_INDEX first.
    for (const char* number : {"12", "-3", "+4", ".5"}) {
        EXPECT_EQ(file.keywordIndex(number, false), Persistence::NUMBER_INDEX) << number;
        EXPECT_GE(file.keywordIndex(number, false), 0) << number;
    }
    EXPECT_EQ(file.getKeyword(Persistence::NUMBER_INDEX), nullptr);
    EXPECT_STREQ(file.getKeyword(3), "DEGRADATION");
    EXPECT_EQ(file.getKeyword(8), nullptr);

    testing::internal::CaptureStderr();
    EXPECT_EQ(file.keywordIndex("WHAT", true), -1);
    // The header look-up refuses numbers, although keywordIndex accepts them, and reports them
    // like an unknown word.
    EXPECT_EQ(file.headerKeywordIndex("12.5"), -1);
    EXPECT_EQ(file.headerKeywordIndex("LOCAL_ORIGIN"), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Invalid keyword WHAT in /data/survey!\nInvalid keyword 12.5 in /data/survey!\n");

    // The list ends at the first empty string, so C is never counted and the null behind it is not
    // reached.
    const char* const stopsAtEmpty[] = {"A", "B", "", "C", nullptr};
    file.setKeywords(stopsAtEmpty);
    EXPECT_EQ(file.getKeywordCount(), 2);
    file.setKeywords(nullptr);
    EXPECT_EQ(file.getKeywordCount(), 0);
}

// --- typed getters ---

TEST(PersistenceGetters, PointsNumbersAndColours) {
    KeywordFile file;
    file.splitLine("10 20 30", false, true, true);
    int index = 0;
    double point[3];
    // The third argument says that Y comes before X in the line: 10 goes to point[1] and 20 to
    // point[0], while Z stays in place.
    file.getDoubleXYZ(point, index, true);
    EXPECT_EQ(index, 3);
    EXPECT_DOUBLE_EQ(point[0], 20);
    EXPECT_DOUBLE_EQ(point[1], 10);
    EXPECT_DOUBLE_EQ(point[2], 30);
    index = 0;
    float single[3];
    file.getFloatXYZ(single, index, false);
    EXPECT_FLOAT_EQ(single[0], 10);
    EXPECT_FLOAT_EQ(single[2], 30);

    file.splitLine("10", false, true, true);
    index = 0;
    // The single field is still taken as Y. The missing coordinates become 0, and the index moves
    // only past the field that was there.
    file.getDoubleXYZ(point, index, true);
    EXPECT_EQ(index, 1);
    EXPECT_DOUBLE_EQ(point[0], 0);
    EXPECT_DOUBLE_EQ(point[1], 10);
    EXPECT_DOUBLE_EQ(point[2], 0);

    // Filled with 9 so that a channel the getter failed to write would show up.
    unsigned char rgba[4] = {9, 9, 9, 9};
    file.splitLine("1 0.5", false, true, true);
    index = 0;
    file.getColorFraction(rgba, index);
    // Fractions are multiplied by 255 and cut, not rounded: 0.5 gives 127.5 and so 127. A missing
    // colour becomes 0, but a missing alpha becomes 255, fully opaque.
    EXPECT_EQ(std::vector<int>(rgba, rgba + 4), (std::vector<int>{255, 127, 0, 255}));
    // Values outside 0 to 1 are clamped, so 2 becomes 255 and -1 becomes 0. A NaN also gives 0,
    // and 0.25 gives 63.75, cut to 63.
    file.splitLine("2 -1 nan 0.25", false, false, true);
    index = 0;
    file.getColorFraction(rgba, index);
    EXPECT_EQ(std::vector<int>(rgba, rgba + 4), (std::vector<int>{255, 0, 0, 63}));

    file.splitLine("10 20 30", false, true, true);
    index = 0;
    file.getRGBA(rgba, index);
    EXPECT_EQ(std::vector<int>(rgba, rgba + 4), (std::vector<int>{10, 20, 30, 255}));
    file.splitLine("10", false, true, true);
    index = 0;
    file.getRGB(rgba, index);
    EXPECT_EQ(std::vector<int>(rgba, rgba + 3), (std::vector<int>{10, 0, 0}));

    // Offsets skip characters in every field read, never past its end.
    file.splitLine("X12 Y7.5 Z", false, true, true);
    index = 0;
    EXPECT_EQ(file.getInt(index, 1), 12);
    EXPECT_DOUBLE_EQ(file.getDouble(index, 1), 7.5);
    // The offset of 40 is longer than the field "Z". The value is 0, but the field was present, so
    // the index still moves on to 3.
    EXPECT_DOUBLE_EQ(file.scanDouble(index, 40), 0.0);
    EXPECT_EQ(index, 3);
    EXPECT_EQ(file.getInt(index), 0);  // missing: the index stays
    EXPECT_EQ(index, 3);
    // The getters ending in At take a field number and move no index. A number outside the line
    // gives 0.
    EXPECT_EQ(file.getIntAt(0, 1), 12);
    EXPECT_DOUBLE_EQ(file.getDoubleAt(1, 1), 7.5);
    EXPECT_DOUBLE_EQ(file.getDoubleAt(-1), 0.0);

    file.splitLine("99999999999 -99999999999 1e3", false, true, true);
    index = 0;
    // Integers that do not fit are held at the nearest limit instead of wrapping round.
    EXPECT_EQ(file.getInt(index), 2147483647);
    // Written as a subtraction because 2147483648 does not fit an int, so its negation would have
    // a wider type.
    EXPECT_EQ(file.getInt(index), -2147483647 - 1);
    EXPECT_DOUBLE_EQ(file.scanDouble(index), 1000.0);
}

// Numbers read from a line have the bits C's strtod gives the field,
// whichever of the readers takes it: plain numbers, the forms only strtod
// reads, trailing text, ranges beyond a double, NaN payloads.
TEST(PersistenceGetters, NumbersHaveStrtodsBits) {
    const char* const texts[] = {
        "0", "-0", "1.5", ".5", "5.", "-12.75e-3", "0.1000000000000000055511151231257827",
        "123456789012345678901234567890", "1.7976931348623157e308", "1.7976931348623159e308",
        "1e400", "-1e400", "4.9e-324", "2e-324", "1e-400", "2.2250738585072011e-308",
        "0x1p3", "+5", "1.5abc", "1e", "e5", "-", ".", "1,5", "inf", "-Infinity", "nan",
        "nan(123)", "-nan", "NAN(0x7)", " 3.5"};
    KeywordFile file;
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        const double expected = std::strtod(text, nullptr);
        // Quoted, so that a field may start with a blank.
        file.splitLine((std::string("\"") + text + "\" 7").c_str(), false, true, false);
        ASSERT_EQ(file.getNumFields(), 2);
        const double fromLine = file.getDoubleAt(0);
        const double direct = Persistence::fieldToDouble(text);
        // The bytes are compared because == cannot do it: -0 equals 0, and a NaN does not equal
        // even itself.
        EXPECT_EQ(std::memcmp(&fromLine, &expected, sizeof expected), 0) << fromLine;
        EXPECT_EQ(std::memcmp(&direct, &expected, sizeof expected), 0) << direct;
        // The neighbouring field must keep its value, whatever form of number stood before it.
        EXPECT_EQ(file.getDoubleAt(1), 7.0);
    }
}

TEST(PersistenceGetters, WriteColorFraction) {
    PersistenceFolder folder;
    const fs::path path = folder.path / "colours.txt";
    FILE* out = std::fopen(path.c_str(), "w");
    ASSERT_NE(out, nullptr);
    const unsigned char white[4] = {255, 255, 255, 255};
    const unsigned char halfBlack[4] = {0, 0, 0, 128};
    // With the last argument false, alpha is written only when the colour is not opaque: white
    // gives three numbers, while 128 gives a fourth, 128 / 255 = 0.501961. With true it is written
    // in both cases.
    Persistence::writeColorFraction(out, white, false);
    std::fputc('|', out);
    Persistence::writeColorFraction(out, halfBlack, false);
    std::fputc('|', out);
    Persistence::writeColorFraction(out, white, true);
    // Closing flushes the buffered text, which must happen before the file is read back.
    std::fclose(out);
    EXPECT_EQ(readAll(path), " 1 1 1| 0 0 0 0.501961| 1 1 1 1");
}

// --- names and ids ---

class ProbeTexture : public Clut {};

TEST(PersistenceState, IdsNamesAndFileNames) {
    KeywordFile first;
    Object object;
    ProbeTexture texture;
    // Ids come from one running counter shared by all these classes, so they are compared with the
    // first object's id. Earlier tests in the same process may have used up any number of them,
    // and creating another such object between these three would break the sums.
    EXPECT_EQ(object.getId(), first.getId() + 1);
    EXPECT_EQ(texture.getId(), first.getId() + 2);

    KeywordFile file;
    // An empty path is refused with 1 and leaves the name empty, so the next valid path can still
    // supply it.
    EXPECT_EQ(file.setFileName(""), 1);
    EXPECT_EQ(file.getName(), "");
    EXPECT_EQ(file.setFileName("/survey/reef 2.cap"), 0);
    EXPECT_EQ(file.getName(), "reef 2.cap");
    file.setFileName("/survey/other.cap");
    EXPECT_EQ(file.getName(), "reef 2.cap");  // a name once set is kept
    // Blanks and dots turn into underscores, which makes "reef 2.cap" into "reef_2_cap".
    file.sanitizeName();
    EXPECT_EQ(file.getName(), "reef_2_cap");
    EXPECT_TRUE(file.setName("Bank"));
    EXPECT_EQ(file.getName(), "Bank");

    // A subordinate reads its owner's open file and lets it go unclosed.
    PersistenceFolder folder;
    KeywordFile owner;
    ASSERT_EQ(owner.openInput(folder.write("o.txt", "ON\nOFF\n")), 0);
    {
        KeywordFile subordinate;
        EXPECT_EQ(subordinate.attachFile(owner), 0);
        EXPECT_EQ(subordinate.getName(), "o.txt");
        ASSERT_NE(subordinate.readLine(false, true), nullptr);
        subordinate.detachFile();
        EXPECT_EQ(subordinate.getFileName(), fs::path());
    }
    // The subordinate took ON from the shared stream, so the owner goes on with OFF. This also
    // shows that detaching and destroying the subordinate left the owner's file open and no line
    // read ahead.
    ASSERT_NE(owner.readLine(false, true), nullptr);
    EXPECT_STREQ(owner.getFields()[0], "OFF");
}

// --- saving ---

TEST(PersistenceSave, WritesThroughATemporaryFileAndKeepsTheOldOneOnFailure) {
    PersistenceFolder folder;
    const fs::path path = folder.write("s.cap", "BEGIN CAPTION 1.0\nold\n");
    // A mode that a newly created file would not normally get, so the check after the save shows
    // that it was carried over to the replacement.
    chmod(path.c_str(), 0640);
    KeywordFile file;
    ASSERT_EQ(file.startLoad(path), 0);
    file.endLoad();

    // Without a path the save goes back to the loaded file.
    ASSERT_EQ(file.startSave(), 0);
    std::fputs("new\n", file.getOutput());
    EXPECT_EQ(readAll(path), "BEGIN CAPTION 1.0\nold\n");  // untouched until the end
    // Only here does the finished text take the place of the old file; until then it sits in the
    // temporary one.
    EXPECT_EQ(file.endSave(), 0);
    EXPECT_EQ(readAll(path), "new\n");
    struct stat info;
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);

    // A save given up leaves the old file whole.
    ASSERT_EQ(file.startSave(), 0);
    std::fputs("half", file.getOutput());
    // Passing false gives the save up. The result is 1 although no write failed, so 0 stands only
    // for a file really replaced.
    EXPECT_EQ(file.endSave(false), 1);
    EXPECT_EQ(readAll(path), "new\n");

    // An unfinished save is discarded with the object.
    {
        KeywordFile unfinished;
        ASSERT_EQ(unfinished.startSave(path), 0);
        std::fputs("lost", unfinished.getOutput());
    }
    EXPECT_EQ(readAll(path), "new\n");
    int entries = 0;
    for (const auto& entry : fs::directory_iterator(folder.path)) {
        (void)entry;
        ++entries;
    }
    EXPECT_EQ(entries, 1);  // no temporary file left behind

    // A save file name once set is kept when the file name changes.
    KeywordFile other;
    ASSERT_EQ(other.startSave(folder.path / "first.cap"), 0);
    EXPECT_EQ(other.endSave(), 0);
    // This changes the file name alone. The save below still goes to first.cap, the path given to
    // the first startSave.
    other.setFileName(folder.path / "second.cap");
    ASSERT_EQ(other.startSave(), 0);
    std::fputs("x", other.getOutput());
    EXPECT_EQ(other.endSave(), 0);
    EXPECT_EQ(readAll(folder.path / "first.cap"), "x");
    EXPECT_FALSE(fs::exists(folder.path / "second.cap"));
}

TEST(PersistenceSave, ErrorsAreReported) {
    PersistenceFolder folder;
    KeywordFile file;
    testing::internal::CaptureStderr();
    EXPECT_EQ(file.startSave(), 1);
    // The folder "no" does not exist, so nothing can be created there. The message names the
    // target the caller asked for, not a temporary file.
    const fs::path nowhere = folder.path / "no" / "such.cap";
    EXPECT_EQ(file.startSave(nowhere), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Can't save, no filename!\nCan't save, error opening file: " + nowhere.string() + "\n");
    EXPECT_EQ(file.getOutput(), nullptr);
    // Ending a save that was never opened is an error and not a silent success.
    EXPECT_EQ(file.endSave(), 1);

    // On Linux writes to this device fail as if the disk were full; where it does not exist the
    // check is left out.
    if (fs::exists("/dev/full")) {
        // A write error fails the save: the target is not replaced.
        const fs::path path = folder.write("full.cap", "kept\n");
        KeywordFile full;
        ASSERT_EQ(full.startSave(path), 0);
        FILE* real = full.getOutput();
        // Redirects the stream in place: the pointer held by the object stays the same but now
        // leads to the full device.
        ASSERT_NE(std::freopen("/dev/full", "w", real), nullptr);
        // So short a text stays in the stream's buffer, and the error appears only when it is
        // flushed. endSave must therefore check the flush or close as well as the earlier writes.
        std::fputs("never", real);
        testing::internal::CaptureStderr();
        EXPECT_EQ(full.endSave(), 1);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "Can't save, error writing file: " + path.string() + "\n");
        EXPECT_EQ(readAll(path), "kept\n");
    }
}

// --- progress dialog ---

class PersistenceProgress : public ::testing::Test {
protected:
    void SetUp() override { SKIP_WITHOUT_DISPLAY(); }

    // Runs once for all tests of the fixture. Without a display it returns early and the
    // interpreter stays null, which is harmless because SetUp then skips each test.
    static void SetUpTestSuite() {
        // Tk needs a display.
        if (!tethyra_test::missingDisplay().empty())
            return;
        mainProcessId = static_cast<int>(getpid());
        // Tcl wants this call before the first interpreter is created.
        Tcl_FindExecutable("test_engine");
        tqCommandInterface::install();
        interp = Tcl_CreateInterp();
        // This comes before the procedures below because one of them is called destroy, the name
        // of Tk's own command, which it replaces in this interpreter. Each puts its own name in
        // front of its arguments, so word 0 of a recorded call tells which procedure ran.
        ASSERT_EQ(ToglWindow::appInit(interp), TCL_OK) << Tcl_GetStringResult(interp);
        // Stand-ins for the GUI script's dialog procedures that record
        // the words they were called with.
        ASSERT_EQ(eval("proc ProgressDlg {args} {lappend ::calls [linsert $args 0 ProgressDlg]}\n"
                       "namespace eval Dialog {}\n"
                       "proc Dialog::configure {args} {lappend ::calls [linsert $args 0 configure]}\n"
                       "proc destroy {args} {lappend ::calls [linsert $args 0 destroy]}\n"),
                  TCL_OK)
            << Tcl_GetStringResult(interp);
    }

    // Runs the script at global level and returns Tcl's code; the result or error text stays in
    // the interpreter until the next script.
    static int eval(const std::string& script) {
        return Tcl_EvalEx(interp, script.c_str(), -1, TCL_EVAL_GLOBAL);
    }
    static std::string var(const char* name) {
        const char* value = Tcl_GetVar(interp, name, TCL_GLOBAL_ONLY);
        // An unset variable gives a null pointer, which must not reach the string constructor.
        return value ? value : "(unset)";
    }

    static Tcl_Interp* interp;
};

Tcl_Interp* PersistenceProgress::interp = nullptr;

TEST_F(PersistenceProgress, DialogWordsStayWordsWhateverTheFolderName) {
    ASSERT_EQ(eval("set ::calls {}; set ::hacked 0"), TCL_OK);
    KeywordFile file;
    // The folder name holds brackets, an unmatched brace, a dollar sign and a quote. If it were
    // pasted into a script as plain text, Tcl would run the bracketed part and set the variable to
    // 1, or fail on the brace.
    file.setFileName("/data/odd [set ::hacked 1] {x/$y\"/grid.txt");
    // A progress of -1 means that no dialog is open. Showing one sets it to 0 and hiding it
    // restores -1.
    EXPECT_DOUBLE_EQ(Persistence::getProgress(), -1.0);
    file.showProgress();
    EXPECT_DOUBLE_EQ(Persistence::getProgress(), 0.0);
    // A title set while the progress is still 0 is dropped, so it adds nothing to the recorded
    // calls.
    file.setProgressTitle("ignored at 0");
    file.updateProgress(42.5, "Half \"way\" [set ::hacked 2]");
    // The dialog was told to watch this global variable, so setting it is enough to move the bar.
    EXPECT_EQ(var("objProg"), "42.5");
    // Without a new title only the variable changes and no configure call is made.
    file.updateProgress(50.0);
    file.hideProgress();
    EXPECT_DOUBLE_EQ(Persistence::getProgress(), -1.0);
    file.updateProgress(60.0);  // no dialog: nothing happens
    EXPECT_DOUBLE_EQ(Persistence::getProgress(), -1.0);
    EXPECT_EQ(var("hacked"), "0");

    ASSERT_EQ(eval("llength $::calls"), TCL_OK);
    // The three calls are opening, one title change and closing. The title at 0, the update
    // without a title and the one after hiding add none.
    EXPECT_STREQ(Tcl_GetStringResult(interp), "3");
    // Word 7 is the title. It names the folder of the file and arrives as one word with its
    // special characters unchanged.
    ASSERT_EQ(eval("lindex $::calls 0 7"), TCL_OK);
    EXPECT_STREQ(Tcl_GetStringResult(interp), "Loading /data/odd [set ::hacked 1] {x/$y\"...");
    ASSERT_EQ(eval("lrange [lindex $::calls 0] 0 6"), TCL_OK);
    EXPECT_STREQ(Tcl_GetStringResult(interp),
                 "ProgressDlg .objProgress -maximum 100 -variable objProg -title");
    ASSERT_EQ(eval("lindex $::calls 0 9"), TCL_OK);
    EXPECT_STREQ(Tcl_GetStringResult(interp), ".");
    ASSERT_EQ(eval("lindex $::calls 1"), TCL_OK);
    EXPECT_STREQ(Tcl_GetStringResult(interp),
                 "configure .objProgress -title {Half \"way\" [set ::hacked 2]}");
    ASSERT_EQ(eval("lindex $::calls 2"), TCL_OK);
    EXPECT_STREQ(Tcl_GetStringResult(interp), "destroy .objProgress");

    KeywordFile unnamed;
    ASSERT_EQ(eval("set ::calls {}"), TCL_OK);
    unnamed.showProgress();
    // Showing again while the dialog is open calls the procedure a second time, now with the given
    // title instead of the default, which is plain "Loading..." when there is no folder to name.
    unnamed.showProgress("Reading tides");
    unnamed.hideProgress();
    ASSERT_EQ(eval("list [lindex $::calls 0 7] [lindex $::calls 1 7] [lindex $::calls 0 8]"), TCL_OK);
    EXPECT_STREQ(Tcl_GetStringResult(interp), "Loading... {Reading tides} -parent");
}

}  // namespace
