// The scene through real files and `tq`: the loader by extension, scene
// files plain and in netCDF (made with ncgen), the round trip through
// savescene, the writer's exact text, the faults it guards against, the
// idle pass's pacing and the object and scene sub-commands.

#include "engine/scene/Scene3D.h"

#include <gtest/gtest.h>
#include <tcl.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/events/EventType.h"
#include "engine/base/ProgramWide.h"
#include "engine/view/SessionRecorder.h"
#include "engine/view/Window3D.h"
#include "interactors/EventHandler.h"
#include "tq/tqCommandInterface.h"
#include "ledgerline/Logger.h"
#include "main/MainWindow.h"
#include "textures/Clut.h"
#include "textures/TextureMap.h"
#include "utilities/DottedAddress.h"
#include "tests/engine/scene/SceneTestSupport.h"
#include "tests/support/ReplacingWrites.h"

using namespace scenetest;

namespace {

// A texture kind of the tests' own: loads when its file exists.
class TestTexture : public Clut {
public:
    // Returns 0 for success as the loader expects and looks just at whether the file exists, so
    // the tests can write any text as a table's contents.
    int Load() override { return std::filesystem::exists(getFileName()) ? 0 : 1; }
    static void registerKind() {
        // The function-local static makes the registration run once per process, though SetUp
        // calls this before each test.
        static const bool done =
            TextureMap::registerKind("ttex", [] { return static_cast<TextureMap*>(new TestTexture); });
        (void)done;
    }
};

// A texture that changes at every update.
class TickingTexture : public Clut {
public:
    // Reports a change whatever the time given, so one idle pass over a scene holding two of these
    // raises two object-changed events.
    bool update(double) override { return true; }
};

// An object that records the objects it is told were added; one that
// follows added objects (as a chart does) or one that does not (as a
// terrain tile, whose fusing waits for the user).
class JoinListener : public Beacon {
public:
    // The answer to followsAddedObjects is fixed at construction, so one class plays both roles in
    // a test.
    explicit JoinListener(bool follows) : follows(follows) {}
    bool followsAddedObjects() const override { return follows; }
    // Names are kept in the order they arrive, which lets a test check the order of the telling as
    // well as who was told. A null object would show up as "-".
    void objectAdded(Object* object) override { told.push_back(object ? object->getName() : "-"); }
    bool follows;
    std::vector<std::string> told;
};

// Gives each test a new scene, interpreter and scratch folder. Scripts go in through eval, files
// through load, and the outcome is read back as addresses (tree) or as the text of a saved file
// (saved).
class SceneTest : public ::testing::Test {
protected:
    void SetUp() override {
        CategoryNodes::attachToRoot();
        registerTypes();
        TestTexture::registerKind();
        // The main window is a global shared with the rest of the program. It is set aside so the
        // scene runs without a window, and TearDown puts it back.
        savedMain = mainWindow;
        mainWindow = nullptr;
        scene = std::make_unique<Scene3D>(0, nullptr);
        tcl = Tcl_CreateInterp();
        // A fatal failure here skips the test's body, but TearDown still runs.
        ASSERT_EQ(0, commands.createCommand(tcl));
    }
    // Objects go first, while both the interpreter and the scene still exist. The global main
    // window is restored once the scene is gone.
    void TearDown() override {
        clear(*scene);
        Tcl_DeleteInterp(tcl);
        scene.reset();
        mainWindow = savedMain;
    }

    // Marking has to come first: the null passed to removeObject names no particular object, so
    // what goes is what has been marked.
    static void clear(Scene3D& which) {
        which.getRoot()->markForDeletion();
        which.getRoot()->removeObject(nullptr);
    }
    int eval(const std::string& script) {
        code = Tcl_Eval(tcl, script.c_str());
        // Copied into a string because Tcl's own result buffer may change with the next command,
        // while tests compare the result later.
        result = Tcl_GetStringResult(tcl);
        return code;
    }
    // Lists the full dotted address of what lies below the root, a collection before its children,
    // so comparing two lists checks names, nesting and order at once.
    std::vector<std::string> tree() {
        std::vector<std::string> names;
        addressTree(scene->getRoot()->getAddress(), names);
        return names;
    }
    std::string saved(const std::string& directory = "") {
        // The counter gives each save within a test a new file name, so a second save cannot be
        // compared with its own overwritten file.
        const std::string file = folder.file("saved-" + std::to_string(saves++) + ".tqx");
        std::string error;
        EXPECT_TRUE(scene->SaveXML(tcl, file, directory, error)) << error;
        return readAll(file);
    }
    // Loads through the scene's loader as `tq loadobject` does.
    void load(const std::string& path) {
        // A null answer is not necessarily a failure: a scene file or a texture goes into the
        // scene during the load and returns nothing. A file that holds a single object returns it,
        // and the caller must add it.
        if (Object* object = scene->LoadObject(path, tcl, nullptr, false, nullptr))
            scene->AddObject(object, tcl);
    }

    Folder folder;
    std::unique_ptr<Scene3D> scene;
    // The interpreter's `tq` command is created through this object, so it must outlive the
    // interpreter. TearDown deletes the interpreter before the fields are destroyed.
    tqCommandInterface commands;
    Tcl_Interp* tcl = nullptr;
    Window3D* savedMain = nullptr;
    int code = -1;
    int saves = 0;
    std::string result;
};

// Mixes the cases a reader must handle: escaped characters in labels, a collection inside another,
// objects given by type and by file, a texture referred to by label, and a second scene file
// included by name.
const char* const sceneText =
    "<?xml version=\"1.0\"?>\n"
    "<TQ>\n"
    "  <Texture filename=\"shade.ttex\" label=\"Shade\" default=\"yes\"/>\n"
    "  <Texture filename=\"other.ttex\" label=\"Other\"/>\n"
    "  <Collection label=\"Harbour &amp; Bay\" priority=\"2\">\n"
    "    <Object filename=\"buoys/north.tbuoy\" label=\"North buoy. &lt;1&gt; &quot;A&quot;\"/>\n"
    "    <Collection label=\"Inner\">\n"
    "      <Object type=\"Beacon\" label=\"Light 2\" local_origin=\"1 2 3\" texture=\"Other\"/>\n"
    "    </Collection>\n"
    "  </Collection>\n"
    "  <Object filename=\"sub/inner.tqx\"/>\n"
    "  <Object type=\"Beacon\" label=\"Last\"/>\n"
    "</TQ>\n";

// The scene text names its files by relative path, so these must lie in the same folder as the
// scene file that is loaded.
void writeFixture(const Folder& folder) {
    folder.write("shade.ttex", "shade");
    folder.write("other.ttex", "other");
    folder.write("buoys/north.tbuoy", "BEGIN BUOY 1.0\nREVERSED_XY\n");
    folder.write("sub/inner.tqx", "<TQ><Object type=\"Beacon\" label=\"Deep\"/></TQ>");
}

TEST_F(SceneTest, RoundTripKeepsTheTreeElementsAndAttributes) {
    writeFixture(folder);
    const std::string main = folder.write("main.tqx", sceneText);
    load(main);
    const std::vector<std::string> first = tree();
    // Spaces and dots in a label become underscores, as a dot separates the parts of an address:
    // "North buoy. <1>" turns into "North_buoy__<1>", with two underscores for the dot and the
    // space after it. "Deep" comes from the included scene and stands at the top level, at the
    // place of the element that included it.
    const std::vector<std::string> expected = {
        ".Posable.Object.Harbour_&_Bay",
        ".Posable.Object.Harbour_&_Bay.North_buoy__<1>_\"A\"",
        ".Posable.Object.Harbour_&_Bay.Inner",
        ".Posable.Object.Harbour_&_Bay.Inner.Light_2",
        ".Posable.Object.Deep",
        ".Posable.Object.Last"};
    EXPECT_EQ(first, expected);
    ASSERT_EQ(scene->getTextureCount(), 2);
    // The scene text says default="yes" on the first texture, so this shows that the word is
    // understood and that the second texture does not take over.
    EXPECT_EQ(scene->getCurrentTexture(), scene->FindTexture("Shade"));
    Object* light = scene->findObjectByName("Light_2");
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->getPosition()[2], 3);
    EXPECT_EQ(light->getOwnTexture(), scene->FindTexture("Other"));
    // The file holds the cleaned name, escaped again for XML, and not the label first read.
    // Cleaning it a second time changes nothing, which is why the second save below can equal the
    // first.
    const std::string text = saved();
    EXPECT_NE(text.find("label=\"North_buoy__&lt;1&gt;_&quot;A&quot;\""), std::string::npos) << text;
    EXPECT_NE(text.find("<Collection local_origin=\"0 0 0\" label=\"Harbour_&amp;_Bay\" priority=\"2\" >"),
              std::string::npos)
        << text;

    // Loading the saved scene again gives the same tree and the same file.
    const std::string again = folder.write("again.tqx", text);
    clear(*scene);
    // The right-hand side is built before the assignment destroys the old scene, so two scenes
    // exist for a moment. Replacing the scene also leaves the old textures behind, which clear
    // does not touch.
    scene = std::make_unique<Scene3D>(0, nullptr);
    load(again);
    EXPECT_EQ(tree(), first);
    EXPECT_EQ(saved(), text);
}

TEST_F(SceneTest, BuildsceneWritesNestedCollectionsThatReadBackIntoTheSameTree) {
    writeFixture(folder);
    load(folder.write("main.tqx", sceneText));
    const std::vector<std::string> first = tree();
    const std::string built = folder.file("built.tqx");
    // With no file argument, buildscene writes to the channel held in the Tcl variable outfile, so
    // the script opens it first under that name.
    ASSERT_EQ(eval("set outfile [open {" + built + "} w]; tq buildscene {}"), TCL_OK) << result;
    // Closing the channel flushes it. Reading the file before this could find it incomplete.
    ASSERT_EQ(eval("close $outfile"), TCL_OK);
    // Elements are indented by a tab for each level: one for the collection at the top, three for
    // the light that lies two collections deep.
    const std::string text = readAll(built);
    // A collection's element is the one savescene writes: place, name and
    // priority with it.
    EXPECT_NE(text.find("\t<Collection local_origin=\"0 0 0\" label=\"Harbour_&amp;_Bay\" priority=\"2\" >\n"),
              std::string::npos)
        << text;
    // An object's element is the one savescene writes, its place with it.
    EXPECT_NE(text.find("\t\t\t<Object type=\"Beacon\" local_origin=\"1 2 3\" label=\"Light_2\" "
                        "texture=\"Other\" />"),
              std::string::npos)
        << text;
    clear(*scene);
    scene = std::make_unique<Scene3D>(0, nullptr);
    writeFixture(folder);
    // The textures are not part of this test: they are added first.
    for (const char* texture : {"shade.ttex", "other.ttex"})
        scene->AddTexture(scene->LoadTexture(folder.file(texture), tcl));
    load(built);
    // Just the tree is compared here, not the text, as this writer's indentation differs from
    // savescene's.
    EXPECT_EQ(tree(), first);
}

TEST_F(SceneTest, TheSameSceneInANetcdfFileLoadsAlike) {
    writeFixture(folder);
    load(folder.write("plain.tqx", sceneText));
    const std::vector<std::string> plain = tree();
    const std::string plainText = saved();
    clear(*scene);

    // Turns the scene into a CDL string literal: quotes and backslashes get a backslash in front,
    // and a line break becomes the two characters \n. For example, label="Inner" becomes
    // label=\"Inner\".
    std::string escaped;
    for (char c : std::string(sceneText)) {
        if (c == '"' || c == '\\')
            escaped += '\\';
        if (c == '\n') {
            escaped += "\\n";
            continue;
        }
        escaped += c;
    }
    const std::string cdl = folder.write(
        "scene.cdl", "netcdf scene {\n// global attributes:\n\t\t:tqx = \"" + escaped + "\" ;\n}\n");
    // The netCDF file carries the same extension as an XML scene, so the loader has to tell the
    // two apart by their contents.
    const std::string nc = folder.file("carried.tqx");
    // Needs ncgen on the path. The names are in single quotes for the shell.
    ASSERT_EQ(std::system(("ncgen -o '" + nc + "' '" + cdl + "'").c_str()), 0);
    scene = std::make_unique<Scene3D>(0, nullptr);
    // Counts the process's open descriptors through Linux's /proc. A descriptor the listing itself
    // holds is in both counts, so it does not upset the comparison.
    const auto openFiles = [] {
        return std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                             std::filesystem::directory_iterator());
    };
    // Taken before stderr is captured and compared after the capture has ended, so the capture's
    // own files do not count as a leak.
    const auto filesBefore = openFiles();
    testing::internal::CaptureStderr();
    load(nc);
    testing::internal::GetCapturedStderr();
    // The netCDF file is closed when its load ends.
    EXPECT_EQ(openFiles(), filesBefore);
    EXPECT_EQ(tree(), plain);
    // The saved text can match because both scene files lie in the same folder, so the names
    // written relative to it are the same.
    EXPECT_EQ(saved(), plainText);

    // Without the attribute: the message, then nothing loaded.
    const std::string bare = folder.file("bare.tqx");
    // A valid netCDF file with another attribute, so the load gets past recognising the format and
    // fails on the attribute alone.
    ASSERT_EQ(std::system(("ncgen -o '" + bare + "' '" +
                           folder.write("bare.cdl", "netcdf bare {\n:title = \"none\" ;\n}\n") + "'")
                              .c_str()),
              0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(scene->LoadObject(bare, tcl, nullptr, false, nullptr), nullptr);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("tqx attribute not found in netCDF file: " + bare), std::string::npos) << err;
    EXPECT_NE(err.find("No object loaded!"), std::string::npos) << err;
}

TEST_F(SceneTest, SavesceneWritesExactlyTheSceneFile) {
    folder.write("shade.ttex", "x");
    // AddTexture answers 0 when it takes the texture. With no label given, the texture goes by its
    // file name, as the expected text shows.
    ASSERT_EQ(scene->AddTexture(scene->LoadTexture(folder.file("shade.ttex"), tcl)), 0);
    scene->SetDefaultTexture(scene->getTextureByIndex(0)->getId());
    auto* harbour = new ObjectCollection(true, 0);
    harbour->setName("Harbour");
    scene->AddObject(harbour, tcl);
    auto* light = new Beacon;
    light->setName("Light");
    light->setPositionXYZ(1.5, -2, 0);
    harbour->addObject(light, true);
    auto* loose = new Beacon;
    loose->setName("Loose");
    scene->AddObject(loose, tcl);
    // Textures come before the objects. The default attribute is written as "true", a collection
    // without a priority gets no priority attribute, and coordinates are written without trailing
    // zeros: 1.5 -2 0.
    const std::string expected =
        "<?xml version=\"1.0\"?>\n<TQ>\n"
        "<Texture filename=\"shade.ttex\" label=\"shade.ttex\" default=\"true\" />\n"
        "<Collection local_origin=\"0 0 0\" label=\"Harbour\" >\n"
        "<Object type=\"Beacon\" local_origin=\"1.5 -2 0\" label=\"Light\" />\n"
        "</Collection>\n"
        "<Object type=\"Beacon\" local_origin=\"0 0 0\" label=\"Loose\" />\n"
        "</TQ>\n";
    EXPECT_EQ(saved(), expected);

    // Through tq, and a file that cannot be written.
    const std::string target = folder.file("viaTq.tqx");
    EXPECT_EQ(eval("tq savescene {" + target + "} {}"), TCL_OK) << result;
    EXPECT_EQ(readAll(target), expected);
    testing::internal::CaptureStderr();
    // The folder does not exist, so the open itself fails. The command must turn that into a Tcl
    // error that carries the system's reason.
    EXPECT_EQ(eval("tq savescene /nonexistent/folder/x.tqx {}"), TCL_ERROR);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(result,
              "Can't save, error opening file: /nonexistent/folder/x.tqx: No such file or directory");
    EXPECT_FALSE(std::filesystem::exists(target + ".saving"));
}

// Both scene writers, savescene and the file File > Save Scene writes,
// write as every save does.
TEST_F(SceneTest, SceneWritersWriteAsAnOrdinaryOpenWould) {
    auto* light = new Beacon;
    light->setName("Light");
    scene->AddObject(light, tcl);
    // The helper chooses the paths and the lambda runs one save, answering whether it was
    // accepted. The same checks then serve both writers.
    expectWritesAsAnOrdinaryOpen("tq savescene", ".tqx", [this](const std::string& path) {
        return eval("tq savescene {" + path + "} {}") == TCL_OK;
    });
    expectWritesAsAnOrdinaryOpen("tq buildscene with a file", ".tqx", [this](const std::string& path) {
        return eval("tq buildscene {} {" + path + "}") == TCL_OK;
    });
    // A refusal says the system's reason, as Tcl words it, with its code.
    const std::string locked = folder.write("locked.tqx", "old");
    // Mode 0444 lets everyone read and nobody write.
    std::filesystem::permissions(locked, std::filesystem::perms(0444));
    {
        // In force for this block only: the closing brace ends it before the file is read back.
        NoFileOverride asAUser;
        EXPECT_EQ(eval("tq buildscene {} {" + locked + "}"), TCL_ERROR);
        EXPECT_EQ(result, "permission denied");
        // Read straight after the failed command, as a later error would replace the variable.
        EXPECT_EQ(std::string(Tcl_GetVar(tcl, "errorCode", TCL_GLOBAL_ONLY)),
                  "POSIX EACCES {permission denied}");
        testing::internal::CaptureStderr();
        EXPECT_EQ(eval("tq savescene {" + locked + "} {}"), TCL_ERROR);
        testing::internal::GetCapturedStderr();
        // The two writers word the same refusal differently: buildscene gives Tcl's lower-case
        // message alone, savescene a sentence with the file's name and the system's own wording.
        EXPECT_EQ(result, "Can't save, error opening file: " + locked + ": Permission denied");
    }
    // A refused save must leave the old contents as they were, not an emptied or half-written
    // file.
    EXPECT_EQ(readAll(locked), "old");
}

// A scene saved in one folder while the program works in another names its
// files as the scene's folder reaches them: opened from a third working
// folder it finds them all. A table that has no file is not written.
TEST_F(SceneTest, ASavedSceneFindsItsFilesFromAnyWorkingFolder) {
    // The working folder belongs to the whole process, so it is remembered here and put back
    // before the results of the save are checked.
    const std::filesystem::path before = std::filesystem::current_path();
    folder.write("data/shade.ttex", "x");
    folder.write("data/a.tbuoy", "BEGIN BUOY 1.0\n");
    folder.write("elsewhere/placeholder", "");
    std::filesystem::current_path(folder.file("data"));
    // Loaded by a bare name that has meaning in the data folder alone. The saved scene must not
    // repeat it in that form.
    load("a.tbuoy");
    ASSERT_EQ(scene->AddTexture(scene->LoadTexture("shade.ttex", tcl)), 0);
    // Added without being loaded and with a file name that does not exist. The scene accepts it,
    // but the expected text below has no element for it.
    auto* builtIn = new TestTexture;
    builtIn->setFileName("missing.ttex");
    builtIn->setName("built-in");
    ASSERT_EQ(scene->AddTexture(builtIn), 0);
    const std::string scenes = folder.file("scenes");
    std::filesystem::create_directories(scenes);
    std::string error;
    // The outcome is kept and asserted after the working folder is restored, since a failed ASSERT
    // leaves the test at once and would leave the later tests in the wrong folder.
    const bool saved = scene->SaveXML(tcl, scenes + "/saved.tqx", "", error);
    std::filesystem::current_path(folder.file("elsewhere"));
    const std::string text = readAll(scenes + "/saved.tqx");
    clear(*scene);
    scene = std::make_unique<Scene3D>(0, nullptr);
    testing::internal::CaptureStderr();
    load(scenes + "/saved.tqx");
    testing::internal::GetCapturedStderr();
    std::filesystem::current_path(before);
    ASSERT_TRUE(saved) << error;
    // The data folder does not lie below the scene's folder, so both files are written with full
    // paths. The buoy had no label, so its name is its file name with the dot replaced: a_tbuoy.
    EXPECT_EQ(text,
              "<?xml version=\"1.0\"?>\n<TQ>\n"
              "<Texture filename=\"" + folder.file("data") + "/shade.ttex\" label=\"shade.ttex\" />\n"
              "<Object filename=\"" + folder.file("data") + "/a.tbuoy\" local_origin=\"0 0 0\" label=\"a_tbuoy\" />\n"
              "</TQ>\n");
    EXPECT_TRUE(scene->lastLoadSucceeded()) << scene->lastLoadProblem();
    EXPECT_NE(scene->findObjectByName("a_tbuoy"), nullptr);
    EXPECT_NE(scene->FindTexture("shade.ttex"), nullptr);
}

// A link planted where a fixed temporary name would be is never written
// through: the save writes only its own file.
TEST_F(SceneTest, SavesceneNeverWritesThroughALinkBesideTheTarget) {
    const std::string victim = folder.write("victim.txt", "untouched");
    const std::string target = folder.file("linked.tqx");
    // Opening the path target + ".saving" for writing would follow this link and overwrite the
    // victim.
    std::filesystem::create_symlink(victim, target + ".saving");
    EXPECT_EQ(eval("tq savescene {" + target + "} {}"), TCL_OK) << result;
    // A scene with nothing in it is still written as a whole document with its root element.
    EXPECT_EQ(readAll(target), "<?xml version=\"1.0\"?>\n<TQ>\n</TQ>\n");
    EXPECT_EQ(readAll(victim), "untouched");
}

TEST_F(SceneTest, TheLoaderGoesByExtension) {
    folder.write("shade.ttex", "x");
    folder.write("a.tbuoy", "BEGIN BUOY 1.0\n");
    folder.write("plain.tqx", "<TQ><Object type=\"Beacon\" label=\"FromScene\"/></TQ>");
    folder.write("noext", "x");
    folder.write("what.unknownext", "x");
    // The columns separate two answers: whether an object is returned, and whether the load counts
    // as a success. A scene or texture can succeed without returning an object.
    struct Case {
        const char* file;
        bool object;
        bool took;
        const char* message;
    };
    const Case cases[] = {
        {"plain.tqx", false, true, ""},
        {"shade.ttex", false, true, ""},
        {"shade.ttex", false, false, ""},  // the same name again: not added
        {"a.tbuoy", true, true, ""},
        {"noext", false, false, "No object loaded!"},
        {"what.unknownext", false, false, "No object loaded!"},
        {"missing.tbuoy", false, false, ""},
    };
    // The order of the cases matters: the second shade.ttex is refused because the first is
    // already in the scene.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        testing::internal::CaptureStderr();
        Object* object = scene->LoadObject(folder.file(c.file), tcl, "labelled", false, nullptr);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(object != nullptr, c.object);
        EXPECT_EQ(scene->lastLoadSucceeded(), c.took);
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
        if (object) {
            // The label handed to LoadObject wins over the name the object would take from its
            // file.
            EXPECT_EQ(object->getName(), "labelled");
            scene->AddObject(object, tcl);
        }
    }
    EXPECT_EQ(scene->getTextureCount(), 1);
    EXPECT_NE(scene->findObjectByName("FromScene"), nullptr);

    // tq loadobject: a file that gives nothing is an error.
    EXPECT_EQ(eval("tq loadobject {" + folder.file("noext") + "}"), TCL_ERROR);
    EXPECT_EQ(result, "Problem loading " + folder.file("noext") +
                          ": no object type reads a file without an extension");
    EXPECT_EQ(eval("tq loadobject {" + folder.file("a.tbuoy") + "}"), TCL_OK);
    EXPECT_EQ(result, "");
    EXPECT_EQ(eval("tq loadobject"), TCL_ERROR);
    EXPECT_EQ(result, "Usage: tq loadobject file");
}

TEST_F(SceneTest, ASceneIncludingItselfIsReadOnce) {
    // Together the two files hold a direct loop, a naming itself, and an indirect one, a naming b
    // which names a.
    folder.write("b.tqx", "<TQ><Object type=\"Beacon\" label=\"InB\"/><Object filename=\"a.tqx\"/></TQ>");
    const std::string a = folder.write(
        "a.tqx", "<TQ><Object filename=\"a.tqx\"/><Object filename=\"b.tqx\"/>"
                 "<Object type=\"Beacon\" label=\"InA\"/></TQ>");
    testing::internal::CaptureStderr();
    load(a);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Refusing to read"), std::string::npos) << err;
    // Traced: a's reference to itself is refused, then b is read and adds InB, b's reference back
    // to a is refused, and reading goes on in a with InA. A refusal skips one element and not the
    // rest of the file.
    EXPECT_EQ(tree(), (std::vector<std::string>{".Posable.Object.InB", ".Posable.Object.InA"}));
}

TEST_F(SceneTest, ABadScaleIsIgnoredAndMissingRootsAreReported) {
    // A zero or negative divisor, a negative scale and a word are alike rejected with a warning.
    // The file is rewritten for each, so each load reads new text.
    for (const char* scale : {"1:0", "-3", "x", "1:-2"}) {
        SCOPED_TRACE(scale);
        const std::string file = folder.write(
            "s.tqx", std::string("<TQ scale=\"") + scale + "\"><Object type=\"Beacon\"/></TQ>");
        testing::internal::CaptureStderr();
        load(file);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("Ignoring the scene's scale"), std::string::npos) << err;
    }
    // One file is well-formed XML with the wrong root and the other is cut off in mid-element.
    // They must give different messages, each naming its file.
    const std::string other = folder.write("o.tqx", "<Other/>");
    const std::string broken = folder.write("b.tqx", "<TQ><Object");
    testing::internal::CaptureStderr();
    load(other);
    load(broken);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("TQ root not found in xml file: " + other), std::string::npos) << err;
    EXPECT_NE(err.find("Not a netCDF or xml file: " + broken), std::string::npos) << err;
}

TEST_F(SceneTest, IdlePassPacesTheFrameRate) {
    scene->AddObject(new Beacon, tcl);
    struct Case {
        int ms;
        float lod;
        float expected;
        int after;
    };
    // Fast frames lower the level and slow ones raise it. At 5 ms both cuts apply, 1 × 0.9 × 0.95
    // = 0.855; at 15 ms just the second. At 45 ms it grows by 1%, but 0.05 is first lifted to 0.1,
    // giving 0.101. At 60 ms 0.5 jumps to 0.75, while 0.95 grows by just 1% to 0.9595. Times below
    // 30 are recorded as 30.
    const Case cases[] = {
        {5, 1.0f, 1.0f * 0.9f * 0.95f, 30},
        {15, 1.0f, 0.95f, 30},
        {35, 0.5f, 0.5f, 35},
        {45, 0.5f, 0.5f * 1.01f, 45},
        {60, 0.5f, 0.75f, 60},
        {60, 0.95f, 0.95f * 1.01f, 60},
        {45, 0.05f, 0.1f * 1.01f, 45},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ms);
        scene->setLod(c.lod);
        // This is static and paceFrame may change it, so it is set again for each case.
        Scene3D::lastFrameMilliseconds = c.ms;
        // Marks a low-resolution frame as drawn. Without it the pass changes nothing, as the last
        // part of this test shows.
        scene->drewLowRes = 1;
        scene->paceFrame();
        EXPECT_FLOAT_EQ(scene->getLod(), c.expected);
        EXPECT_EQ(Scene3D::lastFrameMilliseconds, c.after);
    }
    // Nothing drawn: nothing changes.
    scene->setLod(0.5f);
    Scene3D::lastFrameMilliseconds = 5;
    scene->drewLowRes = 0;
    scene->paceFrame();
    EXPECT_EQ(scene->getLod(), 0.5f);
    EXPECT_EQ(Scene3D::lastFrameMilliseconds, 5);
}

TEST_F(SceneTest, FrameIntervalFollowsFramesSlowlyAndIs40WhileRecording) {
    Scene3D::lastFrameMilliseconds = 30;
    EXPECT_EQ(Scene3D::getFrameInterval(), 30);
    Scene3D::lastFrameMilliseconds = 100;
    // The interval is remembered between calls and moves part of the way: after 30, a frame of 100
    // ms takes it to 39, not 100. The order of these calls is therefore part of the test.
    EXPECT_EQ(Scene3D::getFrameInterval(), 39);
    ASSERT_NE(sessionRecorder, nullptr);
    ASSERT_EQ(sessionRecorder->record(folder.file("session.txt").c_str()), 0);
    // While recording, the answer is a fixed 40 whatever the last frame took.
    EXPECT_EQ(Scene3D::getFrameInterval(), 40);
    sessionRecorder->stop();
    Scene3D::lastFrameMilliseconds = 30;
    // Each call moves the remembered interval a little, so calling until it reads 30 undoes the
    // effect of the slow frame for the tests that follow.
    while (Scene3D::getFrameInterval() != 30) {
    }
}

TEST_F(SceneTest, DeletedObjectsGoOnlyWhenTheHighResolutionPassDidNotDraw) {
    auto* doomed = new Beacon;
    // The watch gives two answers: it turns false once the object is deleted, while
    // awaitingRelease goes on giving the pointer until the memory is freed.
    Watch<Object> watched(doomed);
    scene->AddObject(doomed, tcl);
    scene->AddObject(new Beacon, tcl);
    ASSERT_EQ(eval("tq deleteobject " + std::to_string(doomed->getId())), TCL_OK);
    // Deleted at once for whoever watches it; its memory waits for the purge.
    EXPECT_FALSE(watched);
    EXPECT_EQ(watched.awaitingRelease(), doomed);
    // Stands for a high-resolution pass that has drawn. The end of the idle pass must then leave
    // the marked object in memory.
    scene->drewHighRes = 1;
    scene->HandleInput(END_IDLE_EVENT, nullptr);
    EXPECT_EQ(watched.awaitingRelease(), doomed);
    scene->HandleInput(BEGIN_IDLE_EVENT, nullptr);  // clears the flags
    scene->HandleInput(END_IDLE_EVENT, nullptr);
    EXPECT_EQ(watched.awaitingRelease(), nullptr);
}

// A collection that notes whether it was destroyed while a command or a
// change of its visibility still ran inside it. The counts are the
// program's, not the object's: they outlive it.
class DoomedCollection : public ObjectCollection {
public:
    DoomedCollection() : ObjectCollection(true, 0) {}
    // Or-ed in, so that one bad destruction stays recorded even if later ones are in order.
    ~DoomedCollection() override { destroyedWhileRunning |= running > 0; }
    int perform(int argc, const char** argv, Tcl_Interp* interp) override {
        // A counter and not a flag, because calls can nest: a command may call hide or show on the
        // same object, and the inner return must not look like the end of the outer call.
        ++running;
        const int answer = ObjectCollection::perform(argc, argv, interp);
        --running;
        return answer;
    }
    void hide(int id) override {
        ++running;
        ObjectCollection::hide(id);
        --running;
    }
    void show(int id) override {
        ++running;
        ObjectCollection::show(id);
        --running;
    }
    static inline int running = 0;
    static inline bool destroyedWhileRunning = false;
};

TEST_F(SceneTest, AnObjectChangedHandlerMayDeleteWhatTheCommandTells) {
    // The handler deletes the object told (at the top, between two
    // siblings), or the collection that holds it and a sibling, and runs
    // the idle pass, as `update` in a handler does; the command then goes
    // on with what it was told.
    const struct {
        const char* command;  // %d: the doomed object's id; %s: its address
        bool nested;
    } cases[] = {
        {"tq tellObject %d wireframe 1", false},
        {"tq tellObject %d transparencyLevel 2", false},
        {"tq tellObject %d hide", true},
        {"tq tellObject %s wireframe 1", false},
        {"tq tellObject %s hide", true},
        {"tq hideobject %d", false},
        {"tq hideobject %d", true},
        {"tq showobject %d", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.command) + (c.nested ? ", nested" : ""));
        auto* holder = new ObjectCollection(true, 0);
        holder->setName("holder");
        scene->AddObject(holder, tcl);
        auto* doomed = new DoomedCollection;
        doomed->setName("doomed");
        if (c.nested)
            holder->addObject(doomed);
        else
            scene->AddObject(doomed, tcl);
        holder->addObject(new Beacon);
        scene->AddObject(new Beacon, tcl);
        doomed->hide(-1);  // so that showobject changes it
        Watch<Object> watched(doomed);
        // In the nested cases the handler deletes the holder, so the doomed collection goes
        // because its parent does.
        const int goes = c.nested ? holder->getId() : doomed->getId();
        const std::string address = doomed->addressText();
        RecordingInteractor handler;
        bool handled = false;
        handler.action = [&](int type, Event*) {
            // The flag is set before the deletion runs, so a further object-changed event raised
            // by it cannot start the handler's work again.
            if (type != objectChangedEvent() || handled)
                return 0;
            handled = true;
            EXPECT_EQ(eval("tq deleteobject " + std::to_string(goes)), TCL_OK);
            // The first event clears the drawing flags and the second purges. Together they are
            // the earliest point at which a marked object could be freed, here in the middle of
            // the command.
            scene->HandleInput(BEGIN_IDLE_EVENT, nullptr);
            scene->HandleInput(END_IDLE_EVENT, nullptr);
            return 0;
        };
        // The mediator is given the address of a local, which must be removed before this round of
        // the loop ends.
        InputMediator::getInternal()->push(&handler);
        DoomedCollection::destroyedWhileRunning = false;
        std::string command = c.command;
        const std::size_t at = command.find('%');
        // Replaces the two characters of %d or %s, so the same table covers objects named by id
        // and by address.
        command.replace(at, 2, command[at + 1] == 'd' ? std::to_string(doomed->getId()) : address);
        EXPECT_EQ(eval(command), TCL_OK) << result;
        InputMediator::getInternal()->remove(&handler);
        EXPECT_TRUE(handled);
        EXPECT_FALSE(watched);
        // The object must already count as deleted, yet its destructor must not have run while one
        // of its own methods was still on the stack.
        EXPECT_FALSE(DoomedCollection::destroyedWhileRunning);
        EXPECT_EQ(DoomedCollection::running, 0);
        // Removes what the round left, so that the next one can use the names holder and doomed
        // again.
        clear(*scene);
    }
}

TEST_F(SceneTest, AWindowDeletedWhileRefiningLetsTheHighResolutionLockGo) {
    auto* first = new Window3D("sceneLockFirst");
    auto* second = new Window3D("sceneLockSecond");
    ASSERT_TRUE(scene->acquireHighResLock(first));
    EXPECT_FALSE(scene->acquireHighResLock(second));
    // The lock is held in a window's name and refuses others until it is released. The first
    // window does not release it, so its destruction has to, or no other window could refine
    // again.
    delete first;
    EXPECT_TRUE(scene->acquireHighResLock(second));
    scene->releaseHighResLock(second);
    delete second;
}

TEST_F(SceneTest, TexturesAddedByAHandlerOfATextureChangeLeaveTheIdlePassSound) {
    for (const char* name : {"Ticking", "Ticking too"}) {
        auto* ticking = new TickingTexture;
        // The names differ because a second texture of the same name would be refused.
        ticking->setName(name);
        ASSERT_EQ(scene->AddTexture(ticking), 0);
    }
    int changes = 0;
    auto* handler = new EventHandler("");
    handler->setCallbackFor(
        [&]() {
            // Enough to move the list's storage while the pass walks it.
            if (changes++ == 0)
                for (int i = 0; i < 64; ++i) {
                    auto* added = new Clut;
                    added->setName("Added " + std::to_string(i));
                    scene->AddTexture(added);
                }
            return 0;
        },
        objectChangedEvent());
    InputMediator::getInternal()->push(handler, -1);
    // The first event comes from inside the walk over the textures, and its handler grows the list
    // being walked. The pass must still reach the second ticking texture.
    scene->update();
    InputMediator::getInternal()->remove(handler, -1);
    delete handler;
    // Both ticking textures reported their change.
    EXPECT_EQ(changes, 2);
    // The 2 ticking textures and the 64 added by the first event.
    EXPECT_EQ(scene->getTextureCount(), 66);
}

TEST_F(SceneTest, QueuedSubwindowRequestsAreServedAtTheNextPassAndReported) {
    auto* object = new Beacon;
    object->setName("Tracked");
    scene->AddObject(object, tcl);
    scene->queueSubwindow(object, nullptr);
    EXPECT_EQ(scene->getQueuedSubwindowCount(), 1);
    testing::internal::CaptureStderr();
    // A request for which no sub-window can be made is reported by the object's name and still
    // leaves the queue, so it is not tried again at each pass.
    scene->HandleInput(BEGIN_IDLE_EVENT, nullptr);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(scene->getQueuedSubwindowCount(), 0);
    EXPECT_NE(err.find("No sub-window made for Tracked"), std::string::npos) << err;
}

TEST_F(SceneTest, ObjectsThatFollowAddedOnesAreToldOfEachAsItJoins) {
    auto* early = new Beacon;
    early->setName("early");
    scene->AddObject(early, tcl);
    // A follower joining learns of what is there; one that does not
    // follow is told nothing as objects join.
    auto* chart = new JoinListener(true);
    chart->setName("chart");
    auto* tile = new JoinListener(false);
    tile->setName("tile");
    scene->AddObject(chart, tcl);
    scene->AddObject(tile, tcl);
    // "early" was there before the chart joined and "tile" came after, so both ways of learning
    // show. The chart is not told of itself.
    EXPECT_EQ(chart->told, (std::vector<std::string>{"early", "tile"}));
    // A collection and what joins it later, at any depth, as a scene's
    // Collection element fills it; a follower in it as well.
    auto* group = new ObjectCollection(true, 0);
    group->setName("group");
    scene->AddObject(group, tcl);
    auto* inner = new Beacon;
    inner->setName("inner");
    group->addObject(inner, true);
    auto* nested = new JoinListener(true);
    nested->setName("nested");
    group->addObject(nested, true);
    EXPECT_EQ(chart->told, (std::vector<std::string>{"early", "tile", "group", "inner", "nested"}));
    // On joining, a follower is told of the tree in order, parents before children, leaving itself
    // out. That includes the collection it was put into.
    EXPECT_EQ(nested->told, (std::vector<std::string>{"early", "chart", "tile", "group", "inner"}));
    EXPECT_TRUE(tile->told.empty());
    // A collection not in the scene tells nobody; joining, it brings its
    // children along.
    auto* loose = new ObjectCollection(true, 0);
    loose->setName("loose");
    auto* held = new Beacon;
    held->setName("held");
    // The collection is not yet in the scene, so the chart's count stays at 5. Adding the
    // collection then brings two names, loose and held, which makes 7.
    loose->addObject(held, true);
    EXPECT_EQ(chart->told.size(), 5u);
    scene->AddObject(loose, tcl);
    EXPECT_EQ(chart->told.back(), "held");
    EXPECT_EQ(chart->told.size(), 7u);
    // A deleted follower hears of nothing more.
    chart->markForDeletion();
    auto* late = new Beacon;
    late->setName("late");
    scene->AddObject(late, tcl);
    EXPECT_EQ(chart->told.size(), 7u);
    EXPECT_EQ(nested->told.back(), "late");
    EXPECT_TRUE(tile->told.empty());
}

TEST_F(SceneTest, ObjectSubCommandsAnswerAsScriptsExpect) {
    EXPECT_EQ(eval("tq widgets"), TCL_OK);
    EXPECT_EQ(result, "1\n");
    EXPECT_EQ(eval("tq widgets off"), TCL_OK);
    EXPECT_EQ(result, "0\n");
    // The words for on and off are taken in any of several forms, here with a capital. The answer
    // is 1 or 0 with a line break.
    EXPECT_EQ(eval("tq widgets Yes"), TCL_OK);
    EXPECT_EQ(result, "1\n");
    EXPECT_EQ(eval("tq widgets a b"), TCL_ERROR);
    EXPECT_EQ(result, "Usage: tq widgets [on/off]\n");

    EXPECT_EQ(eval("tq maxTransparencyLevel"), TCL_OK);
    EXPECT_EQ(result, "1");
    EXPECT_EQ(eval("tq maxTransparencyLevel -1"), TCL_ERROR);
    EXPECT_EQ(result, "");
    // Too large a value is held at 32767, the largest 16-bit signed number, and does not wrap
    // round to 70000 − 65536 = 4464. Negative values are refused, not raised to 0.
    EXPECT_EQ(eval("tq maxTransparencyLevel 70000"), TCL_OK);
    EXPECT_EQ(eval("tq maxTransparencyLevel"), TCL_OK);
    EXPECT_EQ(result, "32767");
    EXPECT_EQ(eval("tq maxTransparencyLevel -70000"), TCL_ERROR);
    EXPECT_EQ(eval("tq maxTransparencyLevel 0"), TCL_OK);
    EXPECT_EQ(eval("tq maxTransparencyLevel"), TCL_OK);
    EXPECT_EQ(result, "0");

    const std::string usage =
        "Usage: newobject type label [posSelfInit| x y z]\n  When position is not supplied, it "
        "will default to 0,0,0 unless posSelfInit flag is found, indicating the object will take "
        "care of initializing its position.";
    // Each form falls between the allowed ones: no position needs the flag posSelfInit, and a
    // position needs all three numbers.
    for (const char* wrong : {"tq newobject Beacon", "tq newobject Beacon a b", "tq newobject Beacon a 1 2"}) {
        EXPECT_EQ(eval(wrong), TCL_ERROR) << wrong;
        EXPECT_EQ(result, usage);
    }
    EXPECT_EQ(eval("tq newobject Beacon Placed 1 2 3"), TCL_OK);
    Object* placed = scene->findObjectByName("Placed");
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(placed->getPosition()[1], 2);
    EXPECT_EQ(eval("tq newobject Beacon Self posSelfInit"), TCL_OK);
    testing::internal::CaptureStderr();
    // An unknown type is no Tcl error: the command succeeds and the message goes to stderr, so a
    // script has to look for the object itself.
    EXPECT_EQ(eval("tq newobject NoSuchType x"), TCL_OK);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "No object created!\n");

    EXPECT_EQ(eval("tq getobjext " + std::to_string(placed->getId())), TCL_OK);
    // An object made by type and not from a file answers with a lone dot, while an id that does
    // not exist gives an empty result and no error.
    EXPECT_EQ(result, ".");
    EXPECT_EQ(eval("tq getobjext 999999"), TCL_OK);
    EXPECT_EQ(result, "");

    for (const char* word : {"deleteobject", "explainobject"}) {
        EXPECT_EQ(eval(std::string("tq ") + word + " 999999"), TCL_ERROR);
        EXPECT_EQ(result, "Invalid object: 999999");
        EXPECT_EQ(eval(std::string("tq ") + word), TCL_ERROR);
        EXPECT_EQ(result, std::string("Usage: tq ") + word + " id");
    }
    EXPECT_EQ(eval("tq htmlInfo object " + std::to_string(placed->getId())), TCL_OK);
    EXPECT_FALSE(result.empty());
    EXPECT_EQ(eval("tq htmlInfo " + std::to_string(placed->getId())), TCL_ERROR);
    EXPECT_EQ(result, "");

    // Type lists: equal lengths, no aliases, "{}" for none.
    ObjectTypeRegistry::registerAlias("BeaconAlias", "Beacon", nullptr);
    ASSERT_EQ(eval("llength [tq getObjectTypes]"), TCL_OK);
    const std::string types = result;
    ASSERT_EQ(eval("llength [tq getObjectExtensions]"), TCL_OK);
    EXPECT_EQ(result, types);
    ASSERT_EQ(eval("lsearch [tq getObjectTypes] BeaconAlias"), TCL_OK);
    EXPECT_EQ(result, "-1");
    // Equal lengths matter because scripts use an index found in one list to look up the other, as
    // here for Buoy.
    ASSERT_EQ(eval("lindex [tq getObjectExtensions] [lsearch [tq getObjectTypes] Buoy]"), TCL_OK);
    EXPECT_EQ(result, "tbuoy");
    // Looks at the raw text of the list, as reading it by element would hide how the empty entry
    // is written.
    ASSERT_EQ(eval("string range [tq getObjectExtensions] 0 1"), TCL_OK);
    EXPECT_EQ(result, "{}");

    // clearScene marks everything; the next purge empties the scene.
    EXPECT_EQ(eval("tq clearScene"), TCL_OK);
    scene->HandleInput(END_IDLE_EVENT, nullptr);
    EXPECT_TRUE(scene->getRoot()->isEmpty());
}

}  // namespace

namespace {

// A scene held in a static made before any other scene, left to go at exit.
[[noreturn]] void exitWithASceneInAStatic() {
    // Constructed empty, before the scene exists. Statics are destroyed in reverse order, so those
    // first made by the scene's constructor go before this pointer deletes the scene. The scene's
    // destructor must cope with that.
    static std::unique_ptr<Scene3D> held;
    held = std::make_unique<Scene3D>(0, nullptr);
    // Runs the destructors of statics, which is where the scene goes. Returning from the function
    // would not test that.
    std::exit(0);
}

}  // namespace

TEST(SceneAtExit, ASceneHeldInAStaticGoesCleanlyAtExit) {
    // In this style the child process runs the test program afresh up to this test, so no scene
    // from an earlier test has been made in it and the order of the statics holds.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(exitWithASceneInAStatic(), testing::ExitedWithCode(0), "");
}
