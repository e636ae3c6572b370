// The field-sheet writer on real files in a scratch project folder.

#include "cutil/FieldSheet.h"

#include <dirent.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cutil/ErrorMessage.h"
#include "tests/support/FileText.h"
#include "tests/support/ReplacingWrites.h"

namespace {

// Binary mode keeps "\r\n" and a missing final newline exactly as given. The stream is a temporary
// that closes at the end of the statement, so the whole text is in the file before the next call
// opens it. An existing file is emptied first.
void write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Names come in readdir's order, which is unspecified, so a folder of several files would need
// sorting before a comparison. Names starting with a dot are skipped, "." and ".." among them, and
// a folder that can't be opened gives an empty list.
std::vector<std::string> filesIn(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.')
                names.push_back(entry->d_name);
        closedir(dir);
    }
    return names;
}

class FieldSheetTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so it needs a writable array rather than a
        // string literal.
        char pattern[] = "/tmp/fieldsheetXXXXXX";
        root = mkdtemp(pattern);
        folder = root + "/Fieldsheets/P/S";
        // mkdir makes one level at a time, so each parent stands before its child in the list.
        for (const std::string& dir : {root + "/Fieldsheets", root + "/Fieldsheets/P", folder})
            mkdir(dir.c_str(), 0755);
        sheet = fieldsheet_new(root.c_str(), "P", "S", "D");
        ASSERT_NE(nullptr, sheet);
        messages = root + "/messages.txt";
        // The message output is shared by the whole program, which is why TearDown has to put it
        // back.
        error_set_output(messages.c_str());
    }
    void TearDown() override {
        // Output leaves the scratch file before the folder holding it is deleted.
        error_set_output("stderr");
        fieldsheet_free(sheet);
        const std::string command = "rm -rf '" + root + "'";
        ASSERT_EQ(0, std::system(command.c_str()));
    }
    // Flushing first brings buffered messages into the file. The answer is everything said since
    // SetUp, not just what the last call added.
    std::string said() {
        error_flush();
        return readAll(messages);
    }
    // The definition file takes the sheet's last name and the .fsh file its folder's name: D.def
    // and S.fsh, both in Fieldsheets/P/S.
    std::string defPath() const { return folder + "/D.def"; }
    std::string fshPath() const { return folder + "/S.fsh"; }

    std::string root, folder, messages;
    FieldSheet* sheet = nullptr;
};

TEST_F(FieldSheetTest, PathsJoinTheProjectLayoutWithSlashes) {
    FieldSheet* other = fieldsheet_new("/data", "P", "S", "D");
    ASSERT_NE(nullptr, other);
    EXPECT_STREQ("/data/Fieldsheets/P/S/D.def", other->defPath);
    EXPECT_STREQ("/data/Fieldsheets/P/S/S.fsh", other->fshPath);
    EXPECT_STREQ("D", other->defName);
    EXPECT_EQ(FIELDSHEET_OK, fieldsheet_error);
    fieldsheet_free(other);
}

TEST_F(FieldSheetTest, OutdatedRewritesEveryOutdatedLineAndKeepsTheRestAndThePermissions) {
    // The "\r\n" and the unterminated last line show that lines without the key are copied byte
    // for byte.
    write(defPath(), "[GENERAL]\r\nOUTDATED = FALSE\nNAME = x\nlast line without newline");
    // 0640 is not what a new file gets under the usual umask, so a rewrite that put a fresh file
    // in place without copying the mode would show below.
    chmod(defPath().c_str(), 0640);
    ASSERT_EQ(1, fieldsheet_set_outdated(sheet, 1));
    // The second call meets a line that already says TRUE. It must still succeed and leave the
    // same text, neither doubling the line nor failing for want of a change.
    ASSERT_EQ(1, fieldsheet_set_outdated(sheet, 1));
    EXPECT_EQ("[GENERAL]\r\nOUTDATED = TRUE\nNAME = x\nlast line without newline", readAll(defPath()));
    ASSERT_EQ(1, fieldsheet_set_outdated(sheet, 0));
    EXPECT_EQ("[GENERAL]\r\nOUTDATED = FALSE\nNAME = x\nlast line without newline", readAll(defPath()));
    struct stat status;
    ASSERT_EQ(0, stat(defPath().c_str(), &status));
    // The mask drops the file type from st_mode and keeps the permission, set-id and sticky bits.
    EXPECT_EQ(0640u, status.st_mode & 07777);
    EXPECT_EQ(std::vector<std::string>{"D.def"}, filesIn(folder));  // no temporary left
    EXPECT_EQ(FIELDSHEET_OK, fieldsheet_error);
}

// The rewrite of a sheet's file is written as every save writes one:
// through a link into the file it names, where it lies when it has two
// names, keeping its access list and attributes, refused for a read-only
// file, and for a name as long as the system takes.
TEST_F(FieldSheetTest, RewritesWriteAsAnOrdinaryOpenWould) {
    const std::string text = "[GENERAL]\nOUTDATED = FALSE\n";
    const std::string elsewhere = root + "/elsewhere.def";
    write(elsewhere, text);
    // A relative target is resolved from the link's own folder: three levels up from
    // Fieldsheets/P/S is root, where elsewhere.def lies.
    ASSERT_EQ(0, symlink("../../../elsewhere.def", defPath().c_str()));
    ASSERT_EQ(1, fieldsheet_set_outdated(sheet, 1));
    struct stat status;
    // lstat describes the link itself, where stat would follow it. A rewrite that renamed a new
    // file over the path would leave a regular file here.
    ASSERT_EQ(0, lstat(defPath().c_str(), &status));
    EXPECT_TRUE(S_ISLNK(status.st_mode));
    EXPECT_EQ("[GENERAL]\nOUTDATED = TRUE\n", readAll(elsewhere));

    // A sheet of two names is rewritten where it lies: both name it still.
    unlink(defPath().c_str());
    // The link had to go first, otherwise this write would pass through it into elsewhere.def.
    write(defPath(), text);
    const std::string alias = root + "/alias.def";
    ASSERT_EQ(0, link(defPath().c_str(), alias.c_str()));
    ASSERT_EQ(1, fieldsheet_set_outdated(sheet, 1));
    // Both names share one inode. Had the rewrite renamed a new file over D.def, the alias would
    // still hold the old text.
    EXPECT_EQ("[GENERAL]\nOUTDATED = TRUE\n", readAll(alias));
    unlink(alias.c_str());

    // A sheet with an access list and an attribute keeps them.
    unlink(defPath().c_str());
    write(defPath(), text);
    expectKeepsRights(defPath(), [this] { return fieldsheet_set_outdated(sheet, 1) == 1; });
    EXPECT_EQ("[GENERAL]\nOUTDATED = TRUE\n", readAll(defPath()));

    unlink(defPath().c_str());
    write(defPath(), text);
    chmod(defPath().c_str(), 0444);
    {
        // Root may write a file whatever its mode bits say, so the refusal is only asked for while
        // this guard is in scope.
        NoFileOverride asAUser;
        EXPECT_EQ(0, fieldsheet_set_outdated(sheet, 1));
    }
    // A refused rewrite must leave the old text whole, and the listing after it shows no temporary
    // beside it.
    EXPECT_EQ(text, readAll(defPath()));
    EXPECT_EQ(std::vector<std::string>{"D.def"}, filesIn(folder));

    const std::string longest = replacingWrites::longName("");
    FieldSheet* named = fieldsheet_new(root.c_str(), "P", "S", longest.c_str());
    ASSERT_NE(nullptr, named);
    // The path comes from the new sheet, since defPath() names D.def only.
    write(named->defPath, text);
    EXPECT_EQ(1, fieldsheet_set_outdated(named, 1));
    EXPECT_EQ("[GENERAL]\nOUTDATED = TRUE\n", readAll(named->defPath));
    fieldsheet_free(named);
}

TEST_F(FieldSheetTest, LongLinesAreReadWhole) {
    // Read in 1023-character pieces, this line's second piece would begin
    // with OUTDATED and be replaced.
    const std::string comment = "; " + std::string(1021, 'x') + "OUTDATED = FALSE trailing\n";
    // The first line holds the key at offset 2 + 1021 = 1023 and must stay as it is, because the
    // key counts only at the start of a line. The second line starts with it and is the one
    // replaced.
    const std::string text = comment + "OUTDATED = FALSE\n";
    write(defPath(), text);
    ASSERT_EQ(1, fieldsheet_set_outdated(sheet, 1));
    EXPECT_EQ(comment + "OUTDATED = TRUE\n", readAll(defPath()));

    // 3 * 1023 = 3069 characters put ROTATION exactly where a fourth piece would start. Taken as a
    // key, its 5 would make the sheet rotated and the answer 0, so an answer of 1 shows the line
    // was read whole.
    const std::string line(3 * 1023, 'y');  // a piece would begin with ROTATION
    write(fshPath(), "CORNER = 1 2\nDIMENSIONS = 3 4\nROTATION = 0\n" + line + "ROTATION = 5\n" +
                         "COORDINATESYSTEMKEY = UTM-19N\n");
    FieldSheetGeometry geometry;
    EXPECT_EQ(1, fieldsheet_read_geometry(fshPath().c_str(), &geometry));
    // The projection handed back in the geometry belongs to the caller.
    projection_free(geometry.projection);
}

TEST_F(FieldSheetTest, LinesGoBeforeEachOutdatedLineWithHalfTheAngleAndResolution) {
    write(defPath(), "RESOLUTION = 2.0\nOUTDATED = FALSE\nEND\n");
    const char* names[] = {"line1", "line2"};
    // The angle is given in degrees and written in radians: half of 90 is 45 degrees, or 0.785398.
    // Half the resolution of 2.0 gives 1.000000. The entries keep the order of the names.
    ASSERT_EQ(1, fieldsheet_add_lines(sheet, names, 2, 90.0f));
    EXPECT_EQ("RESOLUTION = 2.0\n"
              "LINE = line1,0.785398,1.000000,9.000000,1,1,1\n"
              "LINE = line2,0.785398,1.000000,9.000000,1,1,1\n"
              "OUTDATED = FALSE\nEND\n",
              readAll(defPath()));
    // Without a resolution first the entries carry 0.
    write(defPath(), "OUTDATED = TRUE\n");
    // The count decides how many names are used, so line2 is left out. Half of 10 degrees is
    // 0.087266 radians.
    ASSERT_EQ(1, fieldsheet_add_lines(sheet, names, 1, 10.0f));
    EXPECT_EQ("LINE = line1,0.087266,0.000000,9.000000,1,1,1\nOUTDATED = TRUE\n", readAll(defPath()));
}

TEST_F(FieldSheetTest, ProductsGoAfterTheProductsAndFieldSheetLines) {
    write(fshPath(), "[PRODUCTS]\n\"Field Sheet\" layer\nother\n");
    const char* names[] = {"grid A"};
    // Each product gives two lines: its weightedgrid entry goes right below [PRODUCTS], and its
    // display entry right below the line starting with "Field Sheet". The last argument chooses ON
    // or OFF.
    ASSERT_EQ(1, fieldsheet_add_products(sheet, names, 1, 1));
    EXPECT_EQ("[PRODUCTS]\n\"grid A\" weightedgrid\n\"Field Sheet\" layer\n\"grid A\" ON\nother\n",
              readAll(fshPath()));
    write(fshPath(), "\"Field Sheet\"\n");
    // With no [PRODUCTS] line there is no place for the weightedgrid entry, so only the display
    // line is added.
    ASSERT_EQ(1, fieldsheet_add_products(sheet, names, 1, 0));
    EXPECT_EQ("\"Field Sheet\"\n\"grid A\" OFF\n", readAll(fshPath()));
}

TEST_F(FieldSheetTest, ShadingReplacesTheOldSectionWithTheConfigurationAtTheDepthRange) {
    const std::string config = root + "/sun.cfg";
    write(config, "[IMAGE SHADING]\nMIN COLOUR DEPTH = 1,ON\nMAX COLOUR DEPTH = 2,ON\nAZIMUTH = 45\n");
    // The depths come from the definition, written with two decimals, so 12.5 becomes 12.50, and
    // ON becomes OFF. Other configuration lines such as AZIMUTH are copied unchanged.
    const std::string shaded = "[IMAGE SHADING]\nMIN COLOUR DEPTH = 12.50,OFF\n"
                               "MAX COLOUR DEPTH = 80.25,OFF\nAZIMUTH = 45\n";
    write(defPath(), "MIN DEPTH = 12.5\nMAX DEPTH = 80.25\n[IMAGE SHADING]\nOLD = 1\n");
    ASSERT_EQ(1, fieldsheet_set_shading(sheet, config.c_str()));
    EXPECT_EQ("MIN DEPTH = 12.5\nMAX DEPTH = 80.25\n" + shaded, readAll(defPath()));
    // Without a shading section the whole definition stays in front.
    write(defPath(), "MIN DEPTH = 12.5\nMAX DEPTH = 80.25\nNAME = x");
    // The definition ends without a newline here, so one has to be added before the section.
    // Otherwise its heading would run on from "NAME = x".
    ASSERT_EQ(1, fieldsheet_set_shading(sheet, config.c_str()));
    EXPECT_EQ("MIN DEPTH = 12.5\nMAX DEPTH = 80.25\nNAME = x\n" + shaded, readAll(defPath()));
}

TEST_F(FieldSheetTest, MissingFilesLeaveEverythingAsItWas) {
    // No definition file.
    EXPECT_EQ(0, fieldsheet_set_outdated(sheet, 1));
    EXPECT_EQ(FIELDSHEET_NO_FILE, fieldsheet_error);
    EXPECT_EQ("hips_support: error: failed to open \"" + defPath() + "\" for input.\n", said());
    EXPECT_EQ(0, fieldsheet_add_products(sheet, nullptr, 0, 1));  // prints nothing
    EXPECT_EQ(FIELDSHEET_NO_FILE, fieldsheet_error);

    // No configuration file: the definition is unchanged, no temporary stays.
    const std::string definition = "MIN DEPTH = 1\n[IMAGE SHADING]\nOLD = 1\n";
    write(defPath(), definition);
    const std::string config = root + "/missing.cfg";
    EXPECT_EQ(0, fieldsheet_set_shading(sheet, config.c_str()));
    EXPECT_EQ(FIELDSHEET_NO_FILE, fieldsheet_error);
    EXPECT_EQ(definition, readAll(defPath()));
    EXPECT_EQ(std::vector<std::string>{"D.def"}, filesIn(folder));
    // said() still holds the message from the first failure, so this one is searched for rather
    // than compared whole.
    EXPECT_NE(std::string::npos,
              said().find("error: failed to open \"" + config +
                          "\" to replace sun illumination config.\n"));
}

TEST_F(FieldSheetTest, GeometryNeedsAnUnrotatedUtmSheet) {
    const std::string body = "CORNER = 100.5 200.25\nDIMENSIONS = 300 400\nROTATION = 0\n";
    // Accepted keys have a zone from 1 to 60 with N or S, alone or followed by a Nad83 or WGS84
    // part. The twenty-digit zone doesn't fit a long and must be refused, not cut down to some
    // valid number. The last rows spoil one geometry line each: a rotation, a missing second
    // corner value and a corner that is not a number.
    const struct {
        std::string text;
        int answer;
        int code;
        long zone;  // 0 with no projection; negative in the south
    } cases[] = {
        {body + "COORDINATESYSTEMKEY = UTM-19N\n", 1, FIELDSHEET_OK, 19},
        {body + "COORDINATESYSTEMKEY = UTM-19S\n", 1, FIELDSHEET_OK, -19},
        {body + "COORDINATESYSTEMKEY = UTM-19N-Nad83-x\n", 1, FIELDSHEET_OK, 19},
        {body + "COORDINATESYSTEMKEY = UTM-1N-WGS84-x\n", 1, FIELDSHEET_OK, 1},
        {body + "COORDINATESYSTEMKEY = UTM-60S\n", 1, FIELDSHEET_OK, -60},
        {body + "COORDINATESYSTEMKEY = UTM-19N-foo-x\n", 0, FIELDSHEET_INCOMPATIBLE, 0},
        {body + "COORDINATESYSTEMKEY = UTM-0N\n", 0, FIELDSHEET_INCOMPATIBLE, 0},
        {body + "COORDINATESYSTEMKEY = UTM-61N\n", 0, FIELDSHEET_INCOMPATIBLE, 0},
        {body + "COORDINATESYSTEMKEY = UTM-99999999999999999999N\n", 0, FIELDSHEET_INCOMPATIBLE, 0},
        {body + "COORDINATESYSTEMKEY = GEO\n", 0, FIELDSHEET_INCOMPATIBLE, 0},
        {body, 0, FIELDSHEET_INCOMPATIBLE, 0},
        {"CORNER = 1 2\nDIMENSIONS = 3 4\nROTATION = 0.5\nCOORDINATESYSTEMKEY = UTM-19N\n", 0,
         FIELDSHEET_INCOMPATIBLE, 0},
        {"CORNER = 1\nDIMENSIONS = 3 4\nROTATION = 0\nCOORDINATESYSTEMKEY = UTM-19N\n", 0,
         FIELDSHEET_INCOMPATIBLE, 0},
        {"CORNER = nan 2\nDIMENSIONS = 3 4\nROTATION = 0\nCOORDINATESYSTEMKEY = UTM-19N\n", 0,
         FIELDSHEET_INCOMPATIBLE, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        write(fshPath(), c.text);
        FieldSheetGeometry geometry;
        EXPECT_EQ(c.answer, fieldsheet_read_geometry(fshPath().c_str(), &geometry));
        EXPECT_EQ(c.code, fieldsheet_error);
        if (c.zone == 0) {
            // A refused sheet must set the pointer to null, not leave it uninitialised, so that a
            // caller can test it.
            EXPECT_EQ(nullptr, geometry.projection);
            continue;
        }
        ASSERT_NE(nullptr, geometry.projection);
        EXPECT_EQ(PROJECTION_UTM, geometry.projection->kind);
        // A zone's central meridian is zone * 6 - 183: zone 19 gives -69, zone 1 gives -177 and
        // zone 60 gives 177. The sign in the table only marks the hemisphere, hence labs.
        EXPECT_EQ(std::labs(c.zone) * 6 - 183, geometry.projection->p0);
        // The key names no latitude, only a hemisphere, so 45 or -45 stands for north or south.
        EXPECT_EQ(c.zone > 0 ? 45 : -45, geometry.projection->p1);
        EXPECT_EQ(100.5, geometry.cornerX);
        EXPECT_EQ(200.25, geometry.cornerY);
        EXPECT_EQ(300, geometry.width);
        EXPECT_EQ(400, geometry.height);
        EXPECT_EQ(0, geometry.rotation);
        projection_free(geometry.projection);
    }
    FieldSheetGeometry geometry;
    EXPECT_EQ(0, fieldsheet_read_geometry((folder + "/none.fsh").c_str(), &geometry));
    EXPECT_EQ(FIELDSHEET_NO_FILE, fieldsheet_error);
    EXPECT_STREQ("FSH file in not compaible with VORN model",
                 error_text(FIELDSHEET_INCOMPATIBLE, nullptr));
}

}  // namespace
