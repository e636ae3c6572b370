// Object keyword files read and written for real in a scratch folder: the
// six shared header keywords, what ends the header, refused lines, saving
// with generated names through a temporary file, and the projection of
// geographic input.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <chrono>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/scene/FileSavers.h"
#include "engine/scene/Object.h"
#include "engine/scene/ObjectTypeRegistry.h"
#include "engine/base/ProgramWide.h"
#include "engine/pose/ProjectionSpec.h"
#include "engine/scene/Scene3D.h"
#include "tq/tqCommandInterface.h"
#include "tests/support/FileText.h"
#include "tests/support/ReplacingWrites.h"
#include "tests/support/TempFolder.h"
#include "utilities/SmartValue.h"

namespace fs = std::filesystem;

namespace {

// A fresh folder per test, removed afterwards; while it lives it is the
// working directory (where generated save names go).
class WorkingFolder : public TempFolder {
public:
    WorkingFolder() : TempFolder("objectfile"), previous(fs::current_path()) {
        fs::current_path(path);
    }
    ~WorkingFolder() { fs::current_path(previous); }

    fs::path previous;
};

// An object type with a keyword file of its own: the header, then one data
// line that it keeps.
class Caption : public Object {
public:
    Caption() { setFileType("CAPTION", 1, 0); }
    const char* className() const override { return "Caption"; }
    ObjectTypeInfo* getTypeInfo() override { return registration(); }
    int readFrom(FILE* in) override {
        const int header = Object::readFrom(in);
        if (header != 0)
            return header;
        if (char** words = readLine(false, false))
            dataLine = words[0];
        return readFailed() ? 1 : 0;
    }
    int writeKeywords(FILE* out) override {
        if (failWriting)
            return 1;
        Object::writeKeywords(out);
        if (!text.empty())
            std::fprintf(out, "%s\n", text.c_str());
        return 0;
    }

    // Registered when first asked (so that the registry's own tests see
    // an empty registry).
    static ObjectTypeInfo* registration() {
        static ObjectTypeInfo* info = ObjectTypeRegistry::registerType(
            "Caption", "cap", [] { return static_cast<Object*>(new Caption); },
            ObjectTypeRegistry::standardMenu);
        return info;
    }

    std::string dataLine;
    bool writesWholeFile() const override { return wholeFile; }

    std::string text = "HELLO";
    bool failWriting = false;
    bool wholeFile = true;
};

struct LoadResult {
    int code;
    std::string out;
    std::string err;
};

LoadResult load(Object& object, const fs::path& file) {
    object.setFileName(file);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int code = object.Load();
    LoadResult result{code, testing::internal::GetCapturedStdout(),
                      testing::internal::GetCapturedStderr()};
    return result;
}

TEST(ObjectKeywordFile, SharedHeaderKeywords) {
    WorkingFolder folder;
    {
        // REVERSED_XY and DEGRADATION OFF: the base reads to the end.
        Caption caption;
        LoadResult result =
            load(caption, folder.write("a.cap", "BEGIN CAPTION 1.0\nREVERSED_XY\ndegradation off\n"));
        EXPECT_EQ(result.code, 0) << result.err;
        EXPECT_TRUE(caption.isReversedXY());
        EXPECT_EQ(caption.getDegradation(), Object::OFF);
        EXPECT_EQ(caption.getDegradation(), 5);
        EXPECT_TRUE(caption.dataLine.empty());
    }
    {
        // LOCAL_ORIGIN ends the header: the next line is the type's.
        Caption caption;
        LoadResult result = load(
            caption, folder.write("b.cap", "BEGIN CAPTION 1.0\n% note\nLOCAL_ORIGIN 10 20 30 % origin\nDEGRADATION\n"));
        EXPECT_EQ(result.code, 0) << result.err;
        EXPECT_EQ(caption.getPositionAxis(0), 10);
        EXPECT_EQ(caption.getPositionAxis(1), 20);
        EXPECT_EQ(caption.getPositionAxis(2), 30);
        EXPECT_EQ(caption.dataLine, "DEGRADATION");
        EXPECT_EQ(caption.getProjection(), nullptr);
    }
    {
        // Reversed XY swaps the first two; missing values read as 0.
        Caption caption;
        LoadResult result =
            load(caption, folder.write("c.cap", "BEGIN CAPTION 1.0\nREVERSED_XY\nLOCAL_ORIGIN 10 20\nX\n"));
        EXPECT_EQ(result.code, 0) << result.err;
        EXPECT_EQ(caption.getPositionAxis(0), 20);
        EXPECT_EQ(caption.getPositionAxis(1), 10);
        EXPECT_EQ(caption.getPositionAxis(2), 0);
    }
    {
        // A lower-case PROJECT with auto: geographic input, nothing else.
        Caption caption;
        LoadResult result = load(caption, folder.write("d.cap", "BEGIN CAPTION 1.0\nproject auto\nX\n"));
        EXPECT_EQ(result.code, 0) << result.err;
        EXPECT_TRUE(caption.hasGeographicInput());
        EXPECT_EQ(caption.getProjection(), nullptr);
        EXPECT_EQ(caption.dataLine, "X");
    }
    {
        // A named projection, then LOCAL_ORIGIN IN names another.
        Caption caption;
        LoadResult result = load(caption, folder.write("e.cap", "BEGIN CAPTION 1.0\n"
                                                                "LOCAL_ORIGIN 1 2 3 IN utm.zone10\n"));
        EXPECT_EQ(result.code, 0) << result.err;
        EXPECT_EQ(caption.getProjection(), ProjectionSpec::utmZone(10));
        EXPECT_EQ(caption.getPositionAxis(2), 3);
    }
}

TEST(ObjectKeywordFile, RefusedHeaders) {
    struct Case {
        const char* text;
        const char* out;  // expected in the standard output
        const char* err;  // expected in the error stream
    };
    const std::string longLine = "LOCAL_ORIGIN " + std::string(100000, '1') + "\n";
    const Case cases[] = {
        // A line of numbers is no keyword, whatever its first number.
        {"BEGIN CAPTION 1.0\n0 1 2\n", "", "Invalid keyword 0"},
        {"BEGIN CAPTION 1.0\nSIDEWAYS\n", "", "Invalid keyword SIDEWAYS"},
        {"BEGIN CAPTION 1.0\nDEGRADATION SIDEWAYS\n", "", "Invalid keyword SIDEWAYS"},
        {"BEGIN CAPTION 1.0\nDEGRADATION 4\n", "", "Invalid keyword 4"},
        {"BEGIN CAPTION 1.0\nDEGRADATION\n", "", ""},
        {"BEGIN CAPTION 1.0\nON\n", "Invalid keyword ON\n", ""},
        {"BEGIN CAPTION 1.0\nPROJECT\n", "",
         "Missing argument(s) on PROJECT line.  Should be\nPROJECT <projection>\n"},
        {"BEGIN CAPTION 1.0\nPROJECT NOWHERE\n", "", "Cannot find projection NOWHERE\n"},
        {"BEGIN CAPTION 1.0\nLOCAL_ORIGIN 1 2 3 IN\n", "", "Missing projection after IN"},
        {"BEGIN CAPTION 1.0\nLOCAL_ORIGIN 1 2 3 IN NOWHERE\n", "", "Cannot find projection NOWHERE"},
        // An origin that is no place fails the load, naming its line.
        {"BEGIN CAPTION 1.0\nLOCAL_ORIGIN nan 0 0\n", "",
         "LOCAL_ORIGIN on line 2 of bad.cap is not a finite position."},
        {"BEGIN CAPTION 1.0\nREVERSED_XY\nLOCAL_ORIGIN 0 inf 0\n", "",
         "LOCAL_ORIGIN on line 3 of bad.cap is not a finite position."},
        {"BEGIN CAPTION 1.0\nLOCAL_ORIGIN 1e400 0 0\n", "", "is not a finite position."},
        {"BEGIN CAPTION 1.0\nLOCAL_ORIGIN 0 0 -nan\n", "", "is not a finite position."},
        {"BEGIN CAPTION 1.0\nPROJECT AUTO CENTER nan 5 0\n", "",
         "PROJECT CENTER on line 2 of bad.cap is not a finite position."},
        {"BEGIN CAPTION 1.0\nREVERSED_XY \"open\n", "", ""},
        {"BEGIN CAPTION 2.0\nREVERSED_XY\n", "", ""},
        {"REVERSED_XY\n", "", ""},
    };
    WorkingFolder folder;
    for (const Case& c : cases) {
        Caption caption;
        LoadResult result = load(caption, folder.write("bad.cap", c.text));
        EXPECT_EQ(result.code, 1) << c.text;
        EXPECT_NE(result.out.find(c.out), std::string::npos) << c.text << "\n" << result.out;
        EXPECT_NE(result.err.find(c.err), std::string::npos) << c.text << "\n" << result.err;
        EXPECT_EQ(caption.getPositionAxis(0), 0) << c.text;
    }
    // An over-long line is refused, not read as two lines.
    Caption caption;
    LoadResult result = load(caption, folder.write("long.cap", "BEGIN CAPTION 1.0\n" + longLine));
    EXPECT_EQ(result.code, 1);
    EXPECT_EQ(caption.getPositionAxis(0), 0);
    // A missing file fails too.
    Caption missing;
    EXPECT_EQ(load(missing, folder.path / "none.cap").code, 1);
}

TEST(ObjectKeywordFile, ProjectCentreFixesTheLocalOrigin) {
    WorkingFolder folder;
    Caption caption;
    LoadResult result = load(caption, folder.write("p.cap", "BEGIN CAPTION 1.0\n"
                                                            "PROJECT UTM.ZONE10 CENTER -123 49 -5\nX\n"));
    ASSERT_EQ(result.code, 0) << result.err;
    ProjectionSpec* zone = ProjectionSpec::utmZone(10);
    EXPECT_EQ(caption.getProjection(), zone);
    EXPECT_TRUE(caption.hasGeographicInput());
    EXPECT_TRUE(caption.isLocalOriginFixed());
    double easting = 0, northing = 0;
    ASSERT_TRUE(zone->apply(-123, 49, easting, northing));
    EXPECT_DOUBLE_EQ(caption.getPositionAxis(0), easting);
    EXPECT_DOUBLE_EQ(caption.getPositionAxis(1), northing);
    EXPECT_DOUBLE_EQ(caption.getPositionAxis(2), -5);
    EXPECT_EQ(caption.dataLine, "X");
}

TEST(ObjectKeywordFile, ConflictingProjectionsWarnAndKeepTheScenes) {
    WorkingFolder folder;
    Scene3D scene(0, nullptr);
    tqCommandInterface commands;
    tqCommandInterface* previous = commandInterface;
    commandInterface = &commands;
    ProjectionSpec::init();
    ASSERT_EQ(scene.setProjection(ProjectionSpec::utmZone(10), false), 0);

    Caption caption;
    LoadResult result =
        load(caption, folder.write("w.cap", "BEGIN CAPTION 1.0\nLOCAL_ORIGIN 1 2 3 IN UTM.ZONE11\n"));
    EXPECT_EQ(result.code, 0);
    EXPECT_NE(result.err.find("Warning: conflicting projections.\n"
                              ".PROJECTION.UTM.ZONE11 was requested, but .PROJECTION.UTM.ZONE10 "
                              "is active.\n"),
              std::string::npos)
        << result.err;
    EXPECT_EQ(caption.getProjection(), ProjectionSpec::utmZone(11));
    EXPECT_EQ(scene.getCurrentProjection(), ProjectionSpec::utmZone(10));

    // The same projection as the scene's: no warning.
    Caption agreeing;
    result = load(agreeing, folder.write("v.cap", "BEGIN CAPTION 1.0\nLOCAL_ORIGIN 1 2 3 IN UTM.ZONE10\n"));
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(result.err.find("Warning"), std::string::npos);

    // chooseProjection takes the scene's; setUtmZone says whether they agree.
    Caption chooser;
    chooser.chooseProjection(100.0);
    EXPECT_EQ(chooser.getProjection(), ProjectionSpec::utmZone(10));
    Caption zoned;
    EXPECT_FALSE(zoned.setUtmZone(12));
    EXPECT_EQ(zoned.getProjection(), ProjectionSpec::utmZone(12));
    EXPECT_TRUE(zoned.setUtmZone(10));

    scene.setProjection(nullptr, true);
    commandInterface = previous;
}

TEST(ObjectKeywordFile, GeneratedSaveNames) {
    WorkingFolder folder;
    folder.write("Caption   0.cap", "old");
    Caption unnamed;
    unnamed.text.clear();
    unnamed.setModified(true);
    ASSERT_EQ(unnamed.Save(), 0);
    EXPECT_EQ(unnamed.getFileName(), folder.path / "Caption   1.cap");
    EXPECT_FALSE(unnamed.isModified());
    // With default degradation and no projection only LOCAL_ORIGIN follows.
    EXPECT_EQ(readAll(folder.path / "Caption   1.cap"),
              "BEGIN CAPTION 1.0\nLOCAL_ORIGIN 0.000000 0.000000 0.000000\n");
    EXPECT_EQ(readAll(folder.path / "Caption   0.cap"), "old");

    struct Case {
        const char* name;
        const char* file;
    };
    const Case cases[] = {
        {"ab1", "Caption   0_ab.cap"},
        {"x", "Caption   2.cap"},      // one character: no prefix
        {"", "Caption   3.cap"},
        {"Reef_7 north", "Caption   0_Ree.cap"},  // the run stops at '_'
    };
    for (const Case& c : cases) {
        Caption caption;
        if (c.name[0])
            caption.Persistence::setName(c.name);
        ASSERT_EQ(caption.Save(), 0) << c.name;
        EXPECT_EQ(caption.getFileName(), folder.path / c.file) << c.name;
        EXPECT_TRUE(fs::exists(folder.path / c.file)) << c.name;
    }
    // No temporary file is left behind.
    for (const auto& entry : fs::directory_iterator(folder.path))
        EXPECT_EQ(entry.path().filename().string().find(".saving."), std::string::npos);
}

TEST(ObjectKeywordFile, SavedKeywordsReadBack) {
    WorkingFolder folder;
    ProjectionSpec::init();
    Caption caption;
    caption.setPositionXYZ(1.5, -2.25, 3);
    caption.setProjection(ProjectionSpec::utmZone(19));
    SmartValue value;
    value.setStringRef("OFF");
    ASSERT_EQ(caption.setAttribute(value, 7), 0);
    ASSERT_EQ(caption.SaveAs(folder.path / "round.cap"), 0);
    EXPECT_EQ(readAll(folder.path / "round.cap"),
              "BEGIN CAPTION 1.0\nDEGRADATION OFF\n"
              "LOCAL_ORIGIN 1.500000 -2.250000 3.000000 IN .PROJECTION.UTM.ZONE19\nHELLO\n");
    Caption again;
    LoadResult result = load(again, folder.path / "round.cap");
    ASSERT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(again.getDegradation(), Object::OFF);
    EXPECT_EQ(again.getProjection(), ProjectionSpec::utmZone(19));
    EXPECT_DOUBLE_EQ(again.getPositionAxis(1), -2.25);
    EXPECT_EQ(again.dataLine, "HELLO");
    EXPECT_EQ(again.getName(), "round_cap");  // named after the file, sanitised

    // saveById saves only for the object's own id.
    caption.saveById(caption.getId() + 1, folder.path / "other.cap");
    EXPECT_FALSE(fs::exists(folder.path / "other.cap"));
    caption.saveById(caption.getId(), folder.path / "other.cap");
    EXPECT_TRUE(fs::exists(folder.path / "other.cap"));
}

// Every object's save goes through the one write of the keyword files.
TEST(ObjectKeywordFile, SavesWriteAsAnOrdinaryOpenWould) {
    WorkingFolder folder;
    Caption caption;
    expectWritesAsAnOrdinaryOpen("Object::SaveAs", ".cap", [&caption](const std::string& path) {
        return caption.SaveAs(path) == 0;
    });
    // A refusal names the file and the system's reason; the object keeps
    // its file and stays edited.
    const fs::path locked = folder.write("locked.cap", "BEGIN CAPTION 1.0\n");
    fs::permissions(locked, fs::perms(0444));
    Caption edited;
    edited.setFileName(locked);
    edited.setModified(true);
    testing::internal::CaptureStderr();
    {
        NoFileOverride asAUser;
        EXPECT_EQ(edited.Save(), 1);
    }
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(edited.getLastError(),
              "Can't save locked.cap: cannot write " + locked.string() + ": Permission denied");
    EXPECT_TRUE(edited.isModified());
    EXPECT_EQ(readAll(locked), "BEGIN CAPTION 1.0\n");
}

// Of two objects that read one file, the second's save is refused once
// the first saved its edits there, by whichever name of the file, and
// also once the first is gone, and whatever happened to the file since:
// touched, rewritten with the same bytes, a name of it removed, changed by
// another program. The first's own save is refused once the file is no
// longer what it wrote (its name removed, it writes a new file there).
// Either takes the save once it read the file again.
TEST(ObjectKeywordFile, ASaveIsRefusedWhileTheFileIsNotTheOneItsObjectRead) {
    WorkingFolder folder;
    const auto holdsEdits = [](const fs::path& file) {
        return "Can't save second: " + file.string() +
               " holds the edits of first, loaded from the same file; the edits of this one are in no file";
    };
    const struct Case {
        const char* what;
        bool twoNames;
        bool firstSavesAgain;
        // The second is told whose edits are there, or, where the file
        // is another one now, that it changed.
        bool namesTheFirst;
        std::function<void(const fs::path& file, const fs::path& alias)> after;
    } cases[] = {
        {"nothing", false, true, true, [](const fs::path&, const fs::path&) {}},
        {"touched", false, false, true,
         [](const fs::path& file, const fs::path&) {
             fs::last_write_time(file, fs::last_write_time(file) + std::chrono::seconds(1));
         }},
        {"the same bytes renamed over it", false, false, false,
         [](const fs::path& file, const fs::path&) {
             fs::copy_file(file, file.string() + ".copy");
             fs::rename(file.string() + ".copy", file);
         }},
        {"changed", false, false, true,
         [](const fs::path& file, const fs::path&) { std::ofstream(file, std::ios::app) << "% more\n"; }},
        {"a name removed", true, true, true, [](const fs::path& file, const fs::path&) { fs::remove(file); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path file = folder.write("shared.cap", "BEGIN CAPTION 1.0\n");
        const fs::path alias = folder.path / "alias.cap";
        fs::remove(alias);
        if (c.twoNames)
            fs::create_hard_link(file, alias);
        auto first = std::make_unique<Caption>();
        first->setName("first");
        first->setFileName(file);
        FileSavers::read(*first);
        Caption second;
        second.setName("second");
        second.setFileName(c.twoNames ? alias : file);
        FileSavers::read(second);
        first->setModified(true);
        ASSERT_EQ(first->Save(), 0) << first->getLastError();
        const std::string saved = readAll(file);
        c.after(file, alias);
        testing::internal::CaptureStderr();
        first->setModified(true);
        EXPECT_EQ(first->Save(), c.firstSavesAgain ? 0 : 1);
        if (!c.firstSavesAgain) {
            EXPECT_EQ(first->getLastError(),
                      "Can't save first: " + file.string() +
                          " is no longer the file this object read: it was written, touched, replaced "
                          "or renamed since; the edits of this one are in no file");
        }
        first.reset();
        second.setModified(true);
        EXPECT_EQ(second.Save(), 1);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(second.getLastError(),
                  c.namesTheFirst ? holdsEdits(c.twoNames ? alias : file)
                                  : "Can't save second: " + file.string() +
                                        " is no longer the file this object read: it was written, "
                                        "touched, replaced or renamed since; the edits of this one "
                                        "are in no file");
        EXPECT_TRUE(second.isModified());
        if (!c.twoNames) {
            EXPECT_EQ(readAll(file).rfind(saved, 0), 0u);
        }
        // Read again, it holds the file.
        FileSavers::read(second);
        EXPECT_EQ(second.Save(), 0) << second.getLastError();
        fs::remove(file);
        fs::remove(alias);
    }
}

TEST(ObjectKeywordFile, FailedSavesKeepTheOldFileAndTheModifiedFlag) {
    WorkingFolder folder;
    const fs::path file = folder.write("keep.cap", "BEGIN CAPTION 1.0\nold data\n");

    // A type without a file tag cannot be saved at all.
    Object plain;
    plain.setFileName(file);
    testing::internal::CaptureStderr();
    EXPECT_EQ(plain.Save(), 1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("no keyword file form"), std::string::npos);

    // The type's writer fails.
    Caption failing;
    failing.setFileName(file);
    failing.setModified(true);
    failing.failWriting = true;
    testing::internal::CaptureStderr();
    EXPECT_EQ(failing.Save(), 1);
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(failing.isModified());
    EXPECT_EQ(failing.getLastError().rfind("Can't save keep.cap: the data could not be written", 0), 0u)
        << failing.getLastError();

    // A type whose writer cannot write its data refuses every save: to its
    // own file, to another (which it does not take as its file), and
    // without a file (no name is made up for it).
    Caption partial;
    partial.setFileName(file);
    partial.setModified(true);
    partial.wholeFile = false;
    testing::internal::CaptureStderr();
    EXPECT_EQ(partial.Save(), 1);
    EXPECT_EQ(partial.SaveAs(folder.path / "elsewhere.cap"), 1);
    const std::string refusals = testing::internal::GetCapturedStderr();
    EXPECT_NE(refusals.find("Can't save keep.cap: objects of type Caption cannot write their data back"),
              std::string::npos)
        << refusals;
    EXPECT_EQ(partial.getFileName(), file);
    EXPECT_TRUE(partial.isModified());
    Caption unnamed;
    unnamed.wholeFile = false;
    testing::internal::CaptureStderr();
    EXPECT_EQ(unnamed.Save(), 1);
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(unnamed.getFileName().empty());

    // The disk refuses the data: the file-size limit stands in for a full
    // disk.
    Caption big;
    big.setFileName(file);
    big.setModified(true);
    big.text = std::string(1 << 16, 'x');
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct rlimit small = saved;
    small.rlim_cur = 4096;
    signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    testing::internal::CaptureStderr();
    const int code = big.Save();
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, SIG_DFL);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, 1);
    EXPECT_NE(err.find("error writing file"), std::string::npos) << err;
    EXPECT_TRUE(big.isModified());
    EXPECT_NE(big.getLastError().find("File too large"), std::string::npos) << big.getLastError();
    // Saved to another file that cannot be written, it keeps its own, and
    // the answer says why.
    testing::internal::CaptureStderr();
    EXPECT_EQ(big.SaveAs(folder.path / "missing" / "big.cap"), 1);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(big.getFileName(), file);
    EXPECT_NE(big.getLastError().find("No such file or directory"), std::string::npos)
        << big.getLastError();

    EXPECT_EQ(readAll(file), "BEGIN CAPTION 1.0\nold data\n");
    for (const auto& entry : fs::directory_iterator(folder.path))
        EXPECT_EQ(entry.path().filename(), "keep.cap");
}

TEST(ObjectKeywordFile, DefaultExtension) {
    Caption caption;
    EXPECT_EQ(caption.getDefaultExtension(), ".cap");
    caption.setFileName("notes/label.txt");
    EXPECT_EQ(caption.getDefaultExtension(), ".txt");
    Object plain;
    EXPECT_EQ(plain.getDefaultExtension(), ".");
}

TEST(ObjectKeywordFile, ProjectingGeographicInput) {
    ProjectionSpec::init();
    ProjectionSpec* zone = ProjectionSpec::utmZone(20);
    double e0, n0, e1, n1;
    ASSERT_TRUE(zone->apply(-63.5, 44.6, e0, n0));
    ASSERT_TRUE(zone->apply(-63.4, 44.7, e1, n1));

    // Without geographic input nothing happens.
    Caption plain;
    double x[2] = {-63.5, -63.4}, y[2] = {44.6, 44.7};
    plain.projectXY(2, x, y, true);
    EXPECT_EQ(x[0], -63.5);

    // The first point becomes the local origin.
    Caption caption;
    caption.setGeographicInput(true);
    caption.setProjection(zone);
    caption.projectXY(2, x, y, false);
    EXPECT_TRUE(caption.isLocalOriginFixed());
    EXPECT_DOUBLE_EQ(caption.getPositionAxis(0), e0);
    EXPECT_DOUBLE_EQ(caption.getPositionAxis(1), n0);
    EXPECT_DOUBLE_EQ(x[0], 0.0);
    EXPECT_DOUBLE_EQ(y[0], 0.0);
    EXPECT_NEAR(x[1], e1 - e0, 1e-6);
    EXPECT_NEAR(y[1], n1 - n0, 1e-6);
    EXPECT_TRUE(caption.hasGeographicInput());

    // A fixed origin stays; z values stay; geographic input may end.
    double points[1][3] = {{-63.4, 44.7, -12}};
    testing::internal::CaptureStdout();
    caption.projectPoints(1, points, true);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Projecting using ZONE20 ... \n");
    EXPECT_NEAR(points[0][0], e1 - e0, 1e-6);
    EXPECT_NEAR(points[0][1], n1 - n0, 1e-6);
    EXPECT_EQ(points[0][2], -12);
    EXPECT_FALSE(caption.hasGeographicInput());
}

}  // namespace
