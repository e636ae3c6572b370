// Textured screens as files, scene elements and scripts meet them: the
// SCREEN form (curved panels, the border word, texture lines), the
// sub-commands' answers, saving, colour formats, screens placed by world
// files, distortion-grid series made by ncgen, playback and its user
// events, and what a screen draws.

#include <gtest/gtest.h>
#include <tcl.h>

#include <cmath>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "engine/events/EventType.h"
#include "engine/scene/ObjectTypeRegistry.h"
#include "engine/scene/Scene3D.h"
#include "engine/pose/PosableStateBase.h"
#include "engine/view/ViewManager.h"
#include "engine/view/Window3D.h"
#include "kelp/Image.h"
#include "objects/TextureScreen.h"
#include "tests/support/MovieWriter.h"
#include "tests/support/NetcdfFixtures.h"
#include "tests/wq/OffscreenGL.h"
#include "textures/ImageMap.h"
#include "textures/MovieMap.h"

#include "ObjectsTestSupport.h"

namespace {

using objects_test::ScratchFolder;
using objects_test::TclScene;

// A picture of one colour, w x h.
void writeScreenPicture(const std::string& path, int w, int h, kelp::Pixel colour) {
    // The raster is filled with a single pixel value, so a test can compare any texel with that
    // colour. The assertion on Save ends only this helper when it fails, since a fatal assertion
    // returns from the function it stands in; the calling test runs on and fails again at its
    // first load.
    auto raster = std::make_shared<kelp::Raster<kelp::Pixel>>(w, h);
    raster->fill(colour);
    ASSERT_TRUE(kelp::Image(raster).Save(path));
}

// Gives each test its own scratch folder and its own Tcl scene. The helpers write a file into the
// folder, load it through the same "tq loadobject" command a script would use, and look the new
// object up by name, so the tests exercise the loader as well as the screen.
class TextureScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Texture kinds register with their code.
        delete new ImageMap;
        delete new MovieMap;
        // The interpreter that hears user events is set through a static call, not per screen. The
        // userEvent procedure defined next appends the argument list of each call to the global
        // heard, so a test can read back the events, their order and their number.
        EventType::setNotifyInterpreter(tcl.tcl);
        ASSERT_EQ(tcl.eval("proc userEvent {args} {lappend ::heard $args}"), TCL_OK);
    }
    // Runs before the fixture's members are destroyed, so the static pointer is cleared while the
    // interpreter still exists and no later test can notify through one that is gone.
    void TearDown() override { EventType::setNotifyInterpreter(nullptr); }

    std::string file(const std::string& leaf, const std::string& text) {
        return folder.write(leaf, text).string();
    }
    // A screen read from a SCREEN file through the scene's loader.
    TextureScreen* loadScreen(const std::string& leaf, const std::string& body,
                              std::string* errors = nullptr) {
        // The header line is put in here, so a body starts with the file's second line. Braces
        // around the path below make Tcl take it as one word even if the folder's name holds a
        // blank.
        const std::string path = file(leaf, "BEGIN SCREEN 1.0\n" + body);
        // The capture is ended straight after the load and before any return, because googletest
        // allows only one capture of stderr at a time and a second start would abort the run.
        testing::internal::CaptureStderr();
        const int code = tcl.eval("tq loadobject {" + path + "}");
        const std::string said = testing::internal::GetCapturedStderr();
        if (errors)
            *errors = said;
        // A refused file gives a null pointer, and Tcl's result then still holds the message.
        // Tests that expect a refusal compare with nullptr, while the others print tcl.result.
        if (code != TCL_OK)
            return nullptr;
        // The object is named after its file with the first dot turned into an underscore, so
        // "curved.screen" is looked up as "curved_screen". The leaf must hold a dot: without one
        // find gives npos and replace throws.
        std::string name = leaf;
        name.replace(name.find('.'), 1, "_");
        return dynamic_cast<TextureScreen*>(tcl.scene.findObjectByName(name));
    }
    std::string tell(const std::string& name, const std::string& words) {
        // The return code is dropped on purpose of the callers' comparisons: after an error the
        // result holds the error message, which then differs from the expected answer and shows in
        // the failure text.
        tcl.eval("tq tellObject " + name + " " + words);
        return tcl.result;
    }

    // Members are destroyed in reverse order, so the scene and its objects go before the folder
    // their files lie in. Keep the folder declared first.
    ScratchFolder folder;
    TclScene tcl;
};

}  // namespace

TEST_F(TextureScreenTest, CurvedPanelsLieOnTheirArcAndAFlatScreenSpansItsWidth) {
    TextureScreen* curved =
        loadScreen("curved.screen", "SCREEN_WIDTH 6\nSCREEN_HEIGHT 2\nPANELS 3\nPANEL_ANGLE 30\n"
                                    "LOCAL_ORIGIN 0 0 0\n");
    ASSERT_NE(curved, nullptr) << tcl.result;
    ASSERT_EQ(curved->getVertexCount(), 8);
    // Three panels share the width of 6, so each is a chord of 2 on the arc. Half a chord over the
    // sine of half the panel angle gives the radius: 1 / sin 15° = 3.864.
    const double radius = 1.0 / std::sin(15.0 * M_PI / 180.0);
    // Vertices come in pairs along the arc, the upper one at the even index and the lower one at
    // the odd. Three panels have four edges and so eight vertices. The height of 2 puts the upper
    // ones at z = 1 and the lower ones at z = -1, and all lie at the radius from the origin.
    for (int i = 0; i < 8; ++i) {
        const double* v = curved->getVertex(i);
        EXPECT_NEAR(std::hypot(v[0], v[1]), radius, 1e-6) << i;
        EXPECT_NEAR(radius, 3.864, 1e-3);
        EXPECT_DOUBLE_EQ(v[2], i % 2 == 0 ? 1.0 : -1.0);
        // Compares each upper vertex with the upper one before it, two places back. The straight
        // distance between them must be the panel width of 2, which shows that the width is
        // measured along the chords and not along the arc.
        if (i >= 2 && i % 2 == 0) {
            const double* before = curved->getVertex(i - 2);
            EXPECT_NEAR(std::hypot(v[0] - before[0], v[1] - before[1]), 2.0, 1e-9) << i;
        }
    }
    // Vertex 6 is the upper one of the last pair, so the texture has run its full width across all
    // three panels by then.
    EXPECT_FLOAT_EQ(curved->getTexCoord(6)[0], 1.0f);

    TextureScreen* flat = loadScreen("flat.screen", "SCREEN_WIDTH 4\nSCREEN_HEIGHT 1\n");
    ASSERT_NE(flat, nullptr) << tcl.result;
    ASSERT_EQ(flat->getVertexCount(), 4);
    EXPECT_DOUBLE_EQ(flat->getVertex(0)[0], -2.0);
    EXPECT_DOUBLE_EQ(flat->getVertex(3)[0], 2.0);
    EXPECT_DOUBLE_EQ(flat->getVertex(3)[1], 0.0);
    EXPECT_FALSE(flat->getFirstTexture());  // the file ends after its header
}

TEST_F(TextureScreenTest, OnlyTheExactWordOnKeepsTheBorderAndOtherWordsAreWarnedOf) {
    struct Case {
        const char* word;
        bool border;
        bool warned;
    };
    // Numbers the files, so that each case loads a screen with a name of its own and the lookup
    // cannot find the one from the case before.
    int k = 0;
    for (const Case& c : {Case{"ON", true, false}, Case{"OFF", false, false},
                          Case{"off", false, true}, Case{"on", false, true}}) {
        std::string errors;
        TextureScreen* screen = loadScreen("border" + std::to_string(k++) + ".screen",
                                           std::string("BORDER ") + c.word + "\n", &errors);
        ASSERT_NE(screen, nullptr) << c.word;
        // The comparison is case-sensitive, and a word that is not recognised turns the border
        // off: "on" gives a screen without a border, together with a warning. The file still
        // loads, as the assertion above requires.
        EXPECT_EQ(screen->hasBorder(), c.border) << c.word;
        EXPECT_EQ(errors.find(std::string("Invalid keyword ") + c.word) != std::string::npos,
                  c.warned)
            << c.word << ": " << errors;
    }
    // An unknown keyword refuses the whole file, unlike an unknown word after BORDER, which only
    // brings a warning.
    EXPECT_EQ(loadScreen("unknown.screen", "SCREEN_DEPTH 3\n"), nullptr);
    // Lines of numbers are passed over.
    EXPECT_NE(loadScreen("numbers.screen", "1 2 3\nSCREEN_WIDTH 2\n"), nullptr);
    // The number of panels is bounded: a count this large refuses the file before a screen can be
    // used.
    EXPECT_EQ(loadScreen("panels.screen", "PANELS 100000\n"), nullptr);
}

TEST_F(TextureScreenTest, TextureLinesNameFilesBesideTheScreenAndShortSecondLinesAreIgnored) {
    writeScreenPicture(folder.path / "photo.jpg", 40, 20, kelp::Pixel(200, 0, 0));
    // Blanks around the texture's name are stripped before it is looked up in the screen's own
    // folder. The line after it, "ab", is too short to be taken as a second texture, so it neither
    // adds one nor fails the screen.
    TextureScreen* one = loadScreen("one.screen", "SCREEN_HEIGHT 3\nLOCAL_ORIGIN 1 2 3\n  photo.jpg  \nab\n");
    ASSERT_NE(one, nullptr) << tcl.result;
    ASSERT_NE(one->getFirstTexture(), nullptr);
    EXPECT_EQ(one->getSecondTexture(), nullptr);
    EXPECT_EQ(one->getFirstTexture()->getFileName(), folder.path / "photo.jpg");
    EXPECT_FALSE(one->getFirstTexture()->isLoaded());  // loaded on a click or LOAD
    // Sized from the picture: 40 x 20 at the height 3.
    EXPECT_FLOAT_EQ(one->getWidth(), 6.0f);
    EXPECT_DOUBLE_EQ(one->getPosition()[2], 3.0);

    // LOAD makes the loader read the picture at once. The second name ends in capitals and must
    // still be recognised as a JPEG kind, since an unknown kind would fail the screen. Only the
    // first texture is asked whether it is loaded, because no file photo.JPG is written here.
    TextureScreen* two = loadScreen("two.screen", "LOAD\nLOCAL_ORIGIN 0 0 0\nphoto.jpg\nphoto.JPG\n");
    ASSERT_NE(two, nullptr);
    ASSERT_NE(two->getSecondTexture(), nullptr);
    EXPECT_TRUE(two->getFirstTexture()->isLoaded());

    // A texture of no known kind fails the screen; one that cannot be sized
    // leaves a unit screen.
    EXPECT_EQ(loadScreen("kind.screen", "LOCAL_ORIGIN 0 0 0\nphoto.xyz\n"), nullptr);
    TextureScreen* unknown = loadScreen("unsized.screen", "LOCAL_ORIGIN 0 0 0\nmissing.jpg\n");
    ASSERT_NE(unknown, nullptr);
    EXPECT_FLOAT_EQ(unknown->getWidth(), 1.0f);
    EXPECT_FLOAT_EQ(unknown->getHeight(), 1.0f);
}

TEST_F(TextureScreenTest, SubCommandsAnswerWhatTheySetAndTheMenuAndListAreExact) {
    TextureScreen* screen = loadScreen("s.screen", "SCREEN_WIDTH 2\nSCREEN_HEIGHT 1\n");
    ASSERT_NE(screen, nullptr);
    struct Case {
        const char* words;
        const char* answer;
    };
    // The cases run in order on one screen and build on each other: "seeThrough" without a value
    // reads what "seeThrough 1" set. Two numbers after borderColor are too few, so the colour
    // stays and the old one is answered; three replace it. "loop" and "ignoreHeightExaggeration"
    // answer nothing.
    for (const Case& c : {Case{"showborder", "1"}, Case{"showborder 0", "0"},
                          Case{"fusionTransparency 0.5", "0.500000"},
                          Case{"seeThrough 1", "1"}, Case{"seeThrough", "1"},
                          Case{"borderColor", "1.000000 0.000000 0.000000"},
                          Case{"borderColor 1 0", "1.000000 0.000000 0.000000"},
                          Case{"borderColor 0 1 0.5", "0.000000 1.000000 0.500000"},
                          Case{"borderWidth 3", "3.000000"}, Case{"emphasisFactor 2", "2.000000"},
                          Case{"emphasisFactor 1", "1.000000"}, Case{"loop", ""}, Case{"loop 0", ""},
                          Case{"screenWidth 4", "4.000000"}, Case{"screenHeight", "1.000000"},
                          Case{"ignoreHeightExaggeration", ""}}) {
        EXPECT_EQ(tell("s_screen", c.words), c.answer) << c.words;
    }
    // A new width rebuilds the screen.
    EXPECT_DOUBLE_EQ(screen->getVertex(0)[0], -2.0);
    // A width that is not a number is a Tcl error and must leave the screen as it was, still 4
    // wide from the case above.
    EXPECT_EQ(tcl.eval("tq tellObject s_screen screenWidth wide"), TCL_ERROR);
    EXPECT_FLOAT_EQ(screen->getWidth(), 4.0f);

    // The text searched for starts and ends with a blank, so the names must stand in this order as
    // whole words with nothing in between. Other sub-commands may stand before and after them.
    const std::string list = tell("s_screen", "list");
    EXPECT_NE(list.find(" play stop pause loop showborder fusionTransparency refresh screenWidth "
                        "screenHeight seeThrough borderColor borderWidth emphasisFactor hide "),
              std::string::npos)
        << list;
    // The menu is one Tcl list of labels and commands in turn, compared character by character,
    // including the blank before its closing brace. A new or reordered entry has to be changed
    // here too.
    EXPECT_EQ(ObjectTypeRegistry::findType("TextureScreen")->menu,
              "{{Attributes} {attribute panel show} {} {} {Hide} hide {show} show {Wireframe} "
              "{wireframe 1} {Solid} {wireframe 0} {Allow Edit} {edit 1} {DisallowEdit} {edit 0} "
              "{Goto} goto {hud on} {hud 1} {hud off} {hud 0} {Play} play {Stop} stop {Pause} "
              "pause }");
    EXPECT_EQ(ObjectTypeRegistry::findType("TextureScreen")->extension, "screen");
}

TEST_F(TextureScreenTest, SavingScalesTheSizeAndNamesTheTexturesBesideTheScreen) {
    writeScreenPicture(folder.path / "photo.jpg", 40, 20, kelp::Pixel(200, 0, 0));
    TextureScreen* screen = loadScreen(
        "scaled.screen", "SCREEN_WIDTH 2\nSCREEN_HEIGHT 1\nYAW 30\nBORDER OFF\nPANELS 2\n"
                         "LOCAL_ORIGIN 5 6 7\nphoto.jpg\nphoto.jpg\n");
    ASSERT_NE(screen, nullptr);
    // The scale belongs to the object's pose and not to its width, yet the file has no line for it
    // in this test. Saving therefore multiplies it into the size: width 2 becomes 6 and height 1
    // becomes 3.
    screen->getPosableState()->setScale(3.0, 0x80003f);
    // Save answers 0 when it succeeds and writes to the file the screen was read from, so
    // scaled.screen is replaced by the text read next.
    ASSERT_EQ(screen->Save(), 0);
    const std::string text = objects_test::readAll(folder.path / "scaled.screen");
    EXPECT_NE(text.find("SCREEN_WIDTH 6.000000\n"), std::string::npos) << text;
    EXPECT_NE(text.find("SCREEN_HEIGHT 3.000000\n"), std::string::npos) << text;
    EXPECT_NE(text.find("YAW 30.000000\n"), std::string::npos) << text;
    EXPECT_NE(text.find("PANELS 2\n"), std::string::npos) << text;
    // The textures are written by leaf name alone, after LOCAL_ORIGIN and in order, so the folder
    // can be moved with its pictures. The same picture given twice stays two lines.
    EXPECT_NE(text.find("LOCAL_ORIGIN 5.000000 6.000000 7.000000\nphoto.jpg\nphoto.jpg\n"),
              std::string::npos)
        << text;
    // It reads back as it was saved.
    TextureScreen* again = loadScreen("again.screen", text.substr(text.find('\n') + 1));
    ASSERT_NE(again, nullptr);
    // The width read back is 6, the scaled one. The saved text was passed on without its first
    // line, because loadScreen writes the header itself and a second one would be read as part of
    // the body.
    EXPECT_FLOAT_EQ(again->getWidth(), 6.0f);
    EXPECT_FALSE(again->hasBorder());
    EXPECT_EQ(again->getPanels(), 2);
    ASSERT_NE(again->getSecondTexture(), nullptr);
}

TEST_F(TextureScreenTest, TheColourFormatChoosesTheTexturesQuality) {
    writeScreenPicture(folder.path / "photo.jpg", 4, 4, kelp::Pixel(200, 0, 0));
    TextureScreen screen;
    ASSERT_TRUE(screen.setTexture((folder.path / "photo.jpg").string()));
    struct Case {
        int nybbles;
        bool transparency;
        int level;
    };
    // Transparency changes the level for one and two nybbles: with one it is 1 with transparency
    // and 2 without, with two it is 0 or 2. None at all gives 3 either way, and a count beyond
    // four, such as 9, is taken like the full format.
    for (const Case& c : {Case{0, true, 3}, Case{0, false, 3}, Case{1, true, 1}, Case{1, false, 2},
                          Case{2, true, 0}, Case{2, false, 2}, Case{3, false, 0}, Case{4, true, 0},
                          Case{9, true, 0}}) {
        // The texture is set before the format, so this also shows that a change of format reaches
        // a texture the screen already has.
        screen.setColorFormat(c.nybbles, c.transparency);
        EXPECT_EQ(screen.getFirstTexture()->getQuality(), c.level) << c.nybbles << c.transparency;
    }
    screen.setColorFormat(1, true);
    // One nybble for each of the four channels is OpenGL's RGBA4 format, which goes with level 1
    // in the table above.
    EXPECT_EQ(screen.getFirstTexture()->getInternalFormat(), GLenum(GL_RGBA4));
}

TEST_F(TextureScreenTest, AWorldFilePlacesTheScreenFlatHangingFromItsUpperLeftCorner) {
    writeScreenPicture(folder.path / "chart.tif", 200, 100, kelp::Pixel(0, 0, 200));
    // The lines of a world file are the pixel's x size, two rotation terms, its y size and the x
    // and y of the corner. 200 pixels of 0.5 give the width of 100 and 100 pixels give the height
    // of 50; the negative y size makes the rows run south.
    file("chart.tfw", "0.5\n0\n0\n-0.5\n1000\n2000\n");
    const std::string scene = file("placed.tqx",
        "<TQ><Object type=\"TextureScreen\" label=\"Chart\" texturefile=\"chart.tfw\" "
        "colorNybbles=\"1\" allowTransparency=\"true\"/></TQ>");
    testing::internal::CaptureStderr();
    ASSERT_EQ(tcl.eval("tq loadobject {" + scene + "}"), TCL_OK) << tcl.result;
    testing::internal::GetCapturedStderr();
    auto* screen = dynamic_cast<TextureScreen*>(tcl.scene.findObjectByName("Chart"));
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(screen->isGeoreferenced());
    EXPECT_FLOAT_EQ(screen->getWidth(), 100.0f);
    EXPECT_FLOAT_EQ(screen->getHeight(), 50.0f);
    EXPECT_DOUBLE_EQ(screen->getPosition()[0], 1000.0);
    EXPECT_DOUBLE_EQ(screen->getPosition()[1], 2000.0);
    ASSERT_EQ(screen->getVertexCount(), 4);
    // Vertices are relative to the screen's position, which is the upper left corner here and not
    // the centre. They come in pairs of north and south from west to east, all at z = 0, since a
    // placed screen lies flat.
    const double expected[4][3] = {{0, 0, 0}, {0, -50, 0}, {100, 0, 0}, {100, -50, 0}};
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 3; ++k)
            EXPECT_DOUBLE_EQ(screen->getVertex(i)[k], expected[i][k]) << i << "," << k;
    // The bounds are in world coordinates, so position and vertices are added: the north edge is
    // 2000 and the south edge 2000 - 50 = 1950, with 1000 to 1100 from west to east.
    const BBox& box = screen->getBounds();
    EXPECT_DOUBLE_EQ(box.n, 2000.0);
    EXPECT_DOUBLE_EQ(box.s, 1950.0);
    EXPECT_DOUBLE_EQ(box.w, 1000.0);
    EXPECT_DOUBLE_EQ(box.e, 1100.0);
    // The attributes colorNybbles and allowTransparency reach the texture as setColorFormat would
    // pass them: one nybble with transparency is level 1.
    EXPECT_EQ(screen->getFirstTexture()->getQuality(), 1);

    // Saved in a scene, the element keeps its texture and reads back.
    std::string error;
    ASSERT_TRUE(tcl.scene.SaveXML(tcl.tcl, (folder.path / "saved.tqx").string(), "", error)) << error;
    const std::string saved = objects_test::readAll(folder.path / "saved.tqx");
    EXPECT_NE(saved.find("type=\"TextureScreen\""), std::string::npos) << saved;
    // Named from the scene's folder, so that the scene travels with it.
    EXPECT_NE(saved.find("texturefile=\"chart.tfw\""), std::string::npos) << saved;
    // The first screen is deleted before the saved scene is read. Both carry the label Chart, and
    // the lookup below could otherwise return the old object and prove nothing about the file.
    ASSERT_EQ(tcl.eval("tq tellObject Chart delete"), TCL_OK);
    tcl.scene.getRoot()->removeObject(nullptr);
    testing::internal::CaptureStderr();
    ASSERT_EQ(tcl.eval("tq loadobject {" + (folder.path / "saved.tqx").string() + "}"), TCL_OK)
        << tcl.result;
    testing::internal::GetCapturedStderr();
    auto* back = dynamic_cast<TextureScreen*>(tcl.scene.findObjectByName("Chart"));
    ASSERT_NE(back, nullptr);
    ASSERT_NE(back->getFirstTexture(), nullptr);
    EXPECT_TRUE(back->isGeoreferenced());
    EXPECT_FLOAT_EQ(back->getWidth(), 100.0f);
    EXPECT_EQ(back->getFirstTexture()->getQuality(), 1);
}

TEST_F(TextureScreenTest, WithoutATextureFileTheElementKeepsAUnitScreen) {
    const std::string scene =
        file("bare.tqx", "<TQ><Object type=\"TextureScreen\" label=\"Bare\"/></TQ>");
    ASSERT_EQ(tcl.eval("tq loadobject {" + scene + "}"), TCL_OK) << tcl.result;
    auto* screen = dynamic_cast<TextureScreen*>(tcl.scene.findObjectByName("Bare"));
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->getFirstTexture(), nullptr);
    // The unit screen stands upright around its origin: its first vertex is the upper left corner,
    // half a unit to the left and half a unit up.
    EXPECT_DOUBLE_EQ(screen->getVertex(0)[0], -0.5);
    EXPECT_DOUBLE_EQ(screen->getVertex(0)[2], 0.5);
}

TEST_F(TextureScreenTest, PlayStopAndPauseTellTheGuiThroughUserEvent) {
    TextureScreen* screen = loadScreen("shown.screen", "SCREEN_WIDTH 1\n");
    ASSERT_NE(screen, nullptr);
    // The sub-commands answer an empty string even though this screen has no texture to play, and
    // the event goes out all the same.
    for (const char* word : {"play", "stop", "pause"})
        EXPECT_EQ(tell("shown_screen", word), "") << word;
    ASSERT_EQ(tcl.eval("set ::heard"), TCL_OK);
    // Each event carries its kind, the object's full dotted path and the word, so a script can
    // tell which screen it came from. Comparing the whole list also fails on an event sent twice.
    EXPECT_EQ(tcl.result,
              "{textureScreen .Posable.Object.shown_screen play} "
              "{textureScreen .Posable.Object.shown_screen stop} "
              "{textureScreen .Posable.Object.shown_screen pause}");
}

TEST_F(TextureScreenTest, AMovieThatEndsStopsTheScreenOnceAndOneNotYetDrawnDoesNot) {
    movietest::MovieSpec spec;
    spec.path = (folder.path / "clip.mpg").string();
    // Four frames at 25 a second last 0.16 seconds, while the loop below waits at least five
    // seconds at one millisecond a turn. A slow machine has ample room, and a movie that never
    // ends still lets the test finish and fail.
    spec.frames = 4;
    spec.fps = 25;
    ASSERT_EQ(movietest::writeMovie(spec), "");
    TextureScreen* screen = loadScreen("movie.screen", "LOAD\nLOCAL_ORIGIN 0 0 0\nclip.mpg\n");
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(screen->getFirstTexture()->isLoaded());
    // Looping is turned off so that the movie can reach an end. This has to be told before the
    // wait, or isAnimated might never turn false.
    tell("movie_screen", "loop 0");
    tell("movie_screen", "play");
    // Never drawn: update answers false all along; the screen waits.
    for (int i = 0; i < 5000 && screen->getFirstTexture()->isAnimated(); ++i) {
        // Every call passes the same time, so the end must be found from the movie's own playback
        // and not from the time given to Idle. The sleep lets that playback go on between calls.
        screen->Idle(0.0);
        usleep(1000);
    }
    EXPECT_FALSE(screen->getFirstTexture()->isAnimated());
    // Further calls after the end must not send "stop" again. The list compared below holds
    // exactly one play and one stop.
    for (int i = 0; i < 5; ++i)
        screen->Idle(0.0);
    ASSERT_EQ(tcl.eval("set ::heard"), TCL_OK);
    EXPECT_EQ(tcl.result,
              "{textureScreen .Posable.Object.movie_screen play} "
              "{textureScreen .Posable.Object.movie_screen stop}");
}

namespace {

// Grids of 2 rows by 3 columns at the times given: grid k moves every
// point by k in x.
std::string gridSeriesCdl(const std::string& times, int steps, int rows = 2, int columns = 3) {
    // Values are written in the order time, row, column, xy, with the last running fastest, as CDL
    // expects. Step 1 with three columns begins "1, 0, 2, 0, 3, 0": the x values are column plus
    // step, and y is the row.
    std::string grids;
    for (int k = 0; k < steps; ++k)
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c)
                grids += (grids.empty() ? "" : ", ") + std::to_string(c + k) + ", " +
                         std::to_string(r);
    // The times go in as the caller wrote them, so the text must hold as many numbers as there are
    // steps; the time dimension is taken from steps and not counted from the text.
    return "netcdf grids {\ndimensions:\n  time = " + std::to_string(steps) + " ; row = " +
           std::to_string(rows) + " ; column = " + std::to_string(columns) +
           " ; xy = 2 ;\nvariables:\n  double time(time) ;\n  float grids(time, row, column, xy) ;\n"
           "data:\n  time = " + times + " ;\n  grids = " + grids + " ;\n}\n";
}

}  // namespace

TEST_F(TextureScreenTest, GridSeriesFollowTheTimeAndRefuseWhatCannotBeDrawn) {
    writeScreenPicture(folder.path / "photo.jpg", 4, 4, kelp::Pixel(200, 0, 0));
    // Builds a netCDF file from CDL text with ncgen, which must be on the path, and loads a scene
    // element that names it. The label is the name up to its dot, "steps" for "steps.nc". The
    // answer pairs the screen, which may be null, with what the load wrote to stderr.
    auto series = [&](const std::string& name, const std::string& cdl) {
        const std::string source = file(name + ".cdl", cdl);
        EXPECT_EQ(std::system(("ncgen -o '" + (folder.path / name).string() + "' '" + source + "'")
                                  .c_str()),
                  0);
        const std::string scene = file(name + ".tqx",
            "<TQ><Object type=\"TextureScreen\" label=\"" + name.substr(0, name.find('.')) +
            "\" texturefile=\"photo.jpg\" distortion_grid_file=\"" + name + "\"/></TQ>");
        testing::internal::CaptureStderr();
        EXPECT_EQ(tcl.eval("tq loadobject {" + scene + "}"), TCL_OK) << tcl.result;
        const std::string said = testing::internal::GetCapturedStderr();
        return std::make_pair(
            dynamic_cast<TextureScreen*>(tcl.scene.findObjectByName(name.substr(0, name.find('.')))),
            said);
    };
    auto [screen, said] = series("steps.nc", gridSeriesCdl("10, 20, 30", 3));
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(screen->gridsAreActive()) << said;
    EXPECT_EQ(screen->getGridColumns(), 3);
    EXPECT_EQ(screen->getGridRows(), 2);
    struct Case {
        double time;
        int step;
        bool outside;
    };
    // The step shown is the last one whose time has been reached, held at the first and last
    // beyond the ends: 15 shows step 0, 25 shows step 1, 99 stays at step 2. The end times 10 and
    // 30 themselves already count as outside. Time also runs backwards here, from 25 to 20 and
    // from 99 to 12.
    for (const Case& c : {Case{5.0, 0, true}, Case{10.0, 0, true}, Case{15.0, 0, false},
                          Case{25.0, 1, false}, Case{20.0, 1, false}, Case{30.0, 2, true},
                          Case{99.0, 2, true}, Case{12.0, 0, false}}) {
        screen->Idle(c.time);
        EXPECT_EQ(screen->getGridStep(), c.step) << c.time;
        EXPECT_EQ(screen->isOutOfTimeRange(), c.outside) << c.time;
        // The first point of grid k has x = k, so its value shows that the points were changed
        // along with the step number.
        EXPECT_FLOAT_EQ(screen->getGridPoints()[0], float(c.step)) << c.time;
    }

    // Times must rise strictly, which rules out both the backward and the repeated series, and a
    // grid needs at least two rows and two columns to form a quad. The last two arguments are rows
    // and then columns, so "thin" has one row and "narrow" one column.
    for (const auto& refused :
         {std::make_pair("backwards.nc", gridSeriesCdl("10, 30, 20", 3)),
          std::make_pair("repeated.nc", gridSeriesCdl("10, 10, 20", 3)),
          std::make_pair("thin.nc", gridSeriesCdl("10, 20", 2, 1, 3)),
          std::make_pair("narrow.nc", gridSeriesCdl("10, 20", 2, 3, 1))}) {
        auto [bad, message] = series(refused.first, refused.second);
        // A bad grid file does not refuse the screen: it loads with its picture, shows no grids
        // and leaves a message.
        ASSERT_NE(bad, nullptr) << refused.first;
        EXPECT_FALSE(bad->gridsAreActive()) << refused.first;
        EXPECT_FALSE(message.empty()) << refused.first;
    }
}

// Grids as xarray packs them: 16-bit points with scale_factor 0.5, a
// _FillValue marking a point of step 2 that has no place, and a time
// axis of integers counting minutes since 1970. The points read decoded
// and the steps at their scene seconds; the step with no data keeps the
// grid shown before it. A time axis in the 360-day calendar leaves the
// screen without grids, naming the units.
TEST_F(TextureScreenTest, PackedGridsWithADatedAxisReadAsTheirDecodedPoints) {
    writeScreenPicture(folder.path / "photo.jpg", 4, 4, kelp::Pixel(200, 0, 0));
    // Like the helper in the test before, but the name comes without its ending: ".nc" is added
    // here and the label is the bare name.
    auto series = [&](const std::string& name, const std::string& cdl) {
        const std::string source = file(name + ".cdl", cdl);
        EXPECT_EQ(std::system(("ncgen -o '" + (folder.path / (name + ".nc")).string() + "' '" + source + "'")
                                  .c_str()),
                  0);
        const std::string scene = file(name + ".tqx", "<TQ><Object type=\"TextureScreen\" label=\"" + name +
                                                          "\" texturefile=\"photo.jpg\" distortion_grid_file=\"" +
                                                          name + ".nc\"/></TQ>");
        testing::internal::CaptureStderr();
        EXPECT_EQ(tcl.eval("tq loadobject {" + scene + "}"), TCL_OK) << tcl.result;
        const std::string said = testing::internal::GetCapturedStderr();
        return std::make_pair(dynamic_cast<TextureScreen*>(tcl.scene.findObjectByName(name)), said);
    };
    // Step k moves every point by k in x; stored doubled.
    std::string grids;
    // With the scale of 0.5 a stored 2 * (c + k) reads as c + k, and a stored 2 * r + 1 reads as r
    // + 0.5. The underscore is CDL's word for the fill value and stands for the x of the last
    // point of step 2. No stored number is negative, so none can be mistaken for the fill value
    // -1.
    for (int k = 0; k < 3; ++k)
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 3; ++c)
                grids += (grids.empty() ? "" : ", ") + std::string(k == 2 && r == 1 && c == 2 ? "_" : std::to_string(2 * (c + k))) +
                         ", " + std::to_string(2 * r + 1);
    const std::string packed = "netcdf grids {\ndimensions:\n  time = 3 ; row = 2 ; column = 3 ; xy = 2 ;\n"
                               "variables:\n  int time(time) ;\n   time:units = \"minutes since 1970-01-01\" ;\n"
                               "  short grids(time, row, column, xy) ;\n   grids:scale_factor = 0.5 ;\n"
                               "   grids:_FillValue = -1s ;\ndata:\n  time = 1, 2, 3 ;\n  grids = " + grids + " ;\n}\n";
    auto [screen, said] = series("packed", packed);
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(screen->gridsAreActive()) << said;
    // One, two and three minutes are 60, 120 and 180 seconds. So 60 is step 0, while 130 and 175
    // both fall in step 1. Were the axis read as plain numbers, all three times would lie past its
    // end.
    for (const auto& [time, step] : {std::make_pair(60.0, 0), std::make_pair(130.0, 1), std::make_pair(175.0, 1)}) {
        screen->Idle(time);
        EXPECT_EQ(screen->getGridStep(), step) << time;
        EXPECT_FLOAT_EQ(screen->getGridPoints()[0], float(step)) << time;
        EXPECT_FLOAT_EQ(screen->getGridPoints()[1], 0.5f) << time;
        // Six points of two values make twelve, so index 11 is the y of the last point: row 1 is
        // stored as 3 and reads as 1.5.
        EXPECT_FLOAT_EQ(screen->getGridPoints()[11], 1.5f) << time;
    }
    // Step 2 has a point with no data: step 1's grid stays.
    testing::internal::CaptureStderr();
    // 200 seconds lies past the last step at 180, so step 2 is the one asked for. The capture
    // keeps whatever is written about it out of the test's output.
    screen->Idle(200.0);
    testing::internal::GetCapturedStderr();
    EXPECT_FLOAT_EQ(screen->getGridPoints()[0], 1.0f);

    const std::string noleap = "netcdf grids {\ndimensions:\n  time = 1 ; row = 2 ; column = 2 ; xy = 2 ;\n"
                               "variables:\n  double time(time) ;\n   time:units = \"days since 2000-01-01\" ;\n"
                               "   time:calendar = \"360_day\" ;\n  float grids(time, row, column, xy) ;\n"
                               "data:\n  time = 1 ;\n  grids = 0, 0, 1, 0, 0, 1, 1, 1 ;\n}\n";
    auto [refused, message] = series("noleap", noleap);
    ASSERT_NE(refused, nullptr);
    EXPECT_FALSE(refused->gridsAreActive());
    // The message has to name the variable, its calendar and its units, so that the user can find
    // the cause in the file.
    EXPECT_NE(message.find("Error loading grid timesteps in netcdf file. The variable \"time\": its calendar "
                           "\"360_day\" (of units \"days since 2000-01-01\")"),
              std::string::npos)
        << message;
}

TEST_F(TextureScreenTest, AGridsTextureCoordinatesReachItsLastColumnAndRow) {
    OffscreenGL gl;
    if (!gl.ok())
        GTEST_SKIP() << "needs a display: " << gl.why();
    writeScreenPicture(folder.path / "photo.jpg", 4, 4, kelp::Pixel(200, 0, 0));
    const std::string source = file("feed.cdl", gridSeriesCdl("10, 20", 2));
    ASSERT_EQ(std::system(("ncgen -o '" + (folder.path / "feed.nc").string() + "' '" + source + "'")
                              .c_str()),
              0);
    const std::string scene = file("feed.tqx",
        "<TQ><Object type=\"TextureScreen\" label=\"Fed\" texturefile=\"photo.jpg\" "
        "distortion_grid_file=\"feed.nc\" border=\"false\"/></TQ>");
    testing::internal::CaptureStderr();
    ASSERT_EQ(tcl.eval("tq loadobject {" + scene + "}"), TCL_OK);
    testing::internal::GetCapturedStderr();
    auto* screen = dynamic_cast<TextureScreen*>(tcl.scene.findObjectByName("Fed"));
    ASSERT_TRUE(screen && screen->gridsAreActive());
    // Holds far more than is needed: a triangle takes 2 values for its token and count and 11 for
    // each vertex, 35 in all. If the buffer were too small, glRenderMode would answer a negative
    // number and the loop below would count nothing.
    std::vector<GLfloat> buffer(4096);
    glViewport(0, 0, 64, 64);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // The first grid spans 0 to 2 in x and 0 to 1 in the other direction, so this view holds it
    // with a margin on all sides. Clipped polygons would report changed corners and texture
    // coordinates.
    glOrtho(-1, 3, -1, 2, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glRotatef(-90.0f, 1.0f, 0.0f, 0.0f);  // the screen's x-z plane onto the view
    // A screen of panels alone faces the view.
    TextureScreen panels;
    glFeedbackBuffer(GLsizei(buffer.size()), GL_3D_COLOR_TEXTURE, buffer.data());
    glRenderMode(GL_FEEDBACK);
    panels.Draw(0.0f, nullptr);
    // A check on the set-up itself: the panels must leave something in the feedback buffer under
    // this view. If the grid then leaves nothing, its own facing or drawing is the cause and not
    // the view.
    EXPECT_GT(glRenderMode(GL_RENDER), 0);
    glFeedbackBuffer(GLsizei(buffer.size()), GL_3D_COLOR_TEXTURE, buffer.data());
    glRenderMode(GL_FEEDBACK);
    testing::internal::CaptureStderr();
    screen->Draw(0.0f, nullptr);
    testing::internal::GetCapturedStderr();
    const GLint used = glRenderMode(GL_RENDER);
    float sMax = 0, tMax = 0;
    int polygons = 0;
    // Each record is the polygon token, the number of vertices and then the vertices. A vertex has
    // 11 values: three of position, four of colour and four of texture coordinates, so s is at
    // offset 7 and t at 8. The walk stops at the first token of another kind.
    for (GLint i = 0; i < used;) {
        if (GLint(buffer[std::size_t(i)]) != GL_POLYGON_TOKEN)
            break;
        const int n = int(buffer[std::size_t(i) + 1]);
        ++polygons;
        i += 2;
        for (int v = 0; v < n; ++v, i += 11) {
            sMax = std::max(sMax, buffer[std::size_t(i) + 7]);
            tMax = std::max(tMax, buffer[std::size_t(i) + 8]);
        }
    }
    // One strip of two quads, facing the way the panels of a screen face.
    EXPECT_EQ(polygons, 4);
    // Through the image's texture matrix: coordinates 1 reach the image's
    // far edge (4 of a 4-texel texture).
    EXPECT_FLOAT_EQ(sMax, 1.0f);
    // Both maxima must be exactly 1. A coordinate computed as index over count, and not over count
    // minus one, would end at 2/3 for the three columns and at 1/2 for the two rows.
    EXPECT_FLOAT_EQ(tMax, 1.0f);
}

TEST_F(TextureScreenTest, ResizingRebuildsTheScreenAndClicksLoadThenToggleSeeThrough) {
    writeScreenPicture(folder.path / "click.tif", 20, 10, kelp::Pixel(200, 20, 20));
    TextureScreen* screen = loadScreen("click.screen", "SCREEN_WIDTH 2\nLOCAL_ORIGIN 0 0 0\nclick.tif\n");
    ASSERT_NE(screen, nullptr);
    // The width given in the file holds although a texture is named as well, so the screen runs
    // from -1 to 1.
    EXPECT_DOUBLE_EQ(screen->getVertex(0)[0], -1.0);
    EXPECT_EQ(tell("click_screen", "screenWidth 6"), "6.000000");
    EXPECT_EQ(tell("click_screen", "screenHeight 4"), "4.000000");
    // After both commands the size is 6 by 4 around the same centre: vertex 0 is the upper left
    // corner at (-3, 2) and vertex 3 the lower right one at (3, -2).
    EXPECT_DOUBLE_EQ(screen->getVertex(0)[0], -3.0);
    EXPECT_DOUBLE_EQ(screen->getVertex(0)[2], 2.0);
    EXPECT_DOUBLE_EQ(screen->getVertex(3)[0], 3.0);
    EXPECT_DOUBLE_EQ(screen->getVertex(3)[2], -2.0);

    // Not loaded (no LOAD): the first click loads it, later ones toggle.
    ASSERT_FALSE(screen->getFirstTexture()->isLoaded());
    screen->picked(Pickable::PICK_CLICK, nullptr, nullptr, 0);
    EXPECT_TRUE(screen->getFirstTexture()->isLoaded());
    // The click that loads the picture must not toggle as well, or the user would see through the
    // image as soon as it appears.
    EXPECT_FALSE(screen->isSeeThrough());
    screen->picked(Pickable::PICK_CLICK, nullptr, nullptr, 0);
    EXPECT_TRUE(screen->isSeeThrough());
    screen->picked(Pickable::PICK_CLICK, nullptr, nullptr, 0);
    EXPECT_FALSE(screen->isSeeThrough());
}

TEST_F(TextureScreenTest, APlacedScreenOverTerrainBecomesTransparentOnlyWithFusion) {
    // Fading the image over the terrain rebuilds its texture.
    OffscreenGL gl;
    REQUIRE_OFFSCREEN_GL(gl);
    writeScreenPicture(folder.path / "fused.tif", 20, 10, kelp::Pixel(0, 0, 200));
    // Twenty by ten pixels of 1 m from the corner (1000, 2000) cover x from 1000 to 1020 and y
    // from 1990 to 2000. The grid under.zelk starts at (1005, 1985) with 10 m cells and so reaches
    // into that area; away.zelk lies kilometres off.
    file("fused.tfw", "1\n0\n0\n-1\n1000\n2000\n");
    file("fused.tqx", "<TQ><Object type=\"TextureScreen\" label=\"Fused\" texturefile=\"fused.tfw\" "
                      "load=\"true\"/></TQ>");
    // The same picture in the same place without a fusion fraction. It is the control: whatever
    // the grid does to Fused, this screen must stay opaque.
    file("plain.tqx", "<TQ><Object type=\"TextureScreen\" label=\"Plain\" texturefile=\"fused.tfw\" "
                      "load=\"true\"/></TQ>");
    const std::string grid = "BEGIN ZELK 1.1\nCOLS_ROWS 3 2\nCELLSIZE 10\nSHAPE FULLGRID\n"
                             "LOCAL_ORIGIN 1005 1985 0\n-1 -2 -3\n-4 -5 -6\n";
    file("under.zelk", grid);
    file("away.zelk", "BEGIN ZELK 1.1\nCOLS_ROWS 3 2\nCELLSIZE 10\nSHAPE FULLGRID\n"
                      "LOCAL_ORIGIN 5000 5000 0\n-1 -2 -3\n-4 -5 -6\n");
    testing::internal::CaptureStderr();
    ASSERT_EQ(tcl.eval("tq loadobject {" + (folder.path / "fused.tqx").string() + "}"), TCL_OK);
    ASSERT_EQ(tcl.eval("tq loadobject {" + (folder.path / "plain.tqx").string() + "}"), TCL_OK);
    auto* fused = dynamic_cast<TextureScreen*>(tcl.scene.findObjectByName("Fused"));
    auto* plain = dynamic_cast<TextureScreen*>(tcl.scene.findObjectByName("Plain"));
    ASSERT_NE(fused, nullptr);
    ASSERT_NE(plain, nullptr);
    ASSERT_TRUE(fused->isGeoreferenced());
    EXPECT_EQ(tell("Fused", "fusionTransparency 0.5"), "0.500000");
    // The scene tells every object of the others (as the window's key f does).
    ASSERT_EQ(tcl.eval("tq loadobject {" + (folder.path / "away.zelk").string() + "}"), TCL_OK);
    tcl.scene.objectAdded(nullptr);
    // Checked with only the distant grid loaded, so the level of 1 found later can be put down to
    // the grid that overlaps and not to terrain being present at all.
    EXPECT_EQ(fused->getTransparencyLevel(), 0);
    ASSERT_EQ(tcl.eval("tq loadobject {" + (folder.path / "under.zelk").string() + "}"), TCL_OK);
    tcl.scene.objectAdded(nullptr);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(fused->getTransparencyLevel(), 1);
    // Without a fusion fraction the screen stays opaque.
    EXPECT_EQ(plain->getTransparencyLevel(), 0);
}

TEST_F(TextureScreenTest, AFarScreenGrowsMostWhenItsYawFacesTheEye) {
    OffscreenGL gl;
    REQUIRE_OFFSCREEN_GL(gl);
    auto window = std::make_unique<Window3D>("");
    window->Reshape(0, 0, 64, 48);
    ViewManager* view = window->getViewManager();
    ASSERT_NE(view, nullptr);
    // The eye far to the south: the screen at the origin bears 0 degrees.
    view->getPosableState()->setPositionXYZ(0, -200000, 0, PoseMask::CURRENT | PoseMask::POSITION);
    view->setEye(GL_BACK, true);
    TextureScreen screen;
    screen.setPriority(100);
    // Turns the screen, draws it once and answers the growth used in that draw. The new yaw has to
    // be applied before drawing, and the emphasis is only read afterwards, because it belongs to
    // the last draw.
    auto grownAt = [&](float yaw) {
        screen.setYaw(yaw);
        screen.applyOrientation();
        testing::internal::CaptureStderr();
        screen.Draw(0.0f, window.get());
        testing::internal::GetCapturedStderr();
        return screen.getLastEmphasis();
    };
    const float facing = grownAt(0.0f), across = grownAt(90.0f), behind = grownAt(180.0f);
    // Makes sure that the screen grew at all, so that the ratio below compares real growth and not
    // two sizes left at 1.
    ASSERT_GT(across, 1.0f);
    // 1 + p/100 within a degree of the bearing, 1 + p/200 beyond 11.
    EXPECT_NEAR(facing / across, 2.0f / 1.5f, 1e-4);
    // With the priority of 100 the factors are 2 facing and 1.5 otherwise, a ratio of 4/3. A
    // screen turned by 180 degrees counts as turned away, although it lies on the same line of
    // sight.
    EXPECT_FLOAT_EQ(behind, across);
    // Without a priority the screen keeps its size.
    screen.setPriority(0);
    EXPECT_FLOAT_EQ(grownAt(0.0f), 1.0f);
}

// A distortion-grid series as netCDF4-python writes it with zlib and one
// chunk for all its steps, played step by step under a library cache
// that holds no chunk (standing for one beyond the library's 64 MB): each
// step shows the points netCDF4-python reads, and the whole play inflates
// the chunk once, where each step inflated it again.
TEST_F(TextureScreenTest, AGridSeriesInOneChunkInflatesItOnceForAllItsSteps) {
    writeScreenPicture(folder.path / "photo.jpg", 4, 4, kelp::Pixel(200, 0, 0));
    const std::filesystem::path grids = folder.path / "grids.nc";
    std::string printed;
    // The fixed seed gives the same points on each run. The chunk has the shape of the whole
    // variable, so a single step cannot be read without inflating all twelve. The file is then
    // opened anew and its values are written as little-endian doubles, so the comparison is with
    // what the library reads and not with what the script had in memory.
    ASSERT_TRUE(netcdf_fixtures::runNetcdf4Python(folder.path, R"(
path = sys.argv[1]
rng = np.random.default_rng(120)
data = netCDF4.Dataset(path, 'w')
for name, size in (('time', 12), ('row', 100), ('column', 120), ('xy', 2)):
    data.createDimension(name, size)
time = data.createVariable('time', 'f8', ('time',))
time[:] = 10.0 * np.arange(1, 13)
points = data.createVariable('grids', 'f4', ('time', 'row', 'column', 'xy'), zlib=True,
                             chunksizes=(12, 100, 120, 2))
points[:] = rng.uniform(-1, 1, (12, 100, 120, 2))
data.close()
data = netCDF4.Dataset(path)
np.asarray(data['grids'][:], dtype='<f8').tofile(path + '.expected')
)",
                                                 {grids.string()}, printed))
        << printed;
    const std::vector<double> expected = netcdf_fixtures::readDoubles(grids.string() + ".expected");
    // 100 rows by 120 columns by two coordinates are 24000 values a step, and step s starts at s *
    // 24000 in the expected values.
    const std::size_t perStep = 100 * 120 * 2;
    ASSERT_EQ(expected.size(), 12 * perStep);
    const std::string scene = file("grids.tqx", "<TQ><Object type=\"TextureScreen\" label=\"played\" "
                                                "texturefile=\"photo.jpg\" distortion_grid_file=\"grids.nc\"/></TQ>");
    // Must be in place before the scene is loaded, since that is when the grid file is opened. The
    // byte count is taken right after it, so that both the load and the play are measured.
    netcdf_fixtures::SmallChunkCache small;
    const std::uint64_t before = netcdf_fixtures::bytesReadSoFar();
    testing::internal::CaptureStderr();
    ASSERT_EQ(tcl.eval("tq loadobject {" + scene + "}"), TCL_OK) << tcl.result;
    const std::string said = testing::internal::GetCapturedStderr();
    auto* screen = dynamic_cast<TextureScreen*>(tcl.scene.findObjectByName("played"));
    ASSERT_NE(screen, nullptr) << said;
    ASSERT_TRUE(screen->gridsAreActive()) << said;
    for (int step = 0; step < 12; ++step) {
        // The times lie midway between steps: 15 falls in step 0 and 25 in step 1. The last, 125,
        // is past the final time of 120 and stays at step 11.
        screen->Idle(10.0 * (step + 1) + 5.0);
        ASSERT_EQ(screen->getGridStep(), step);
        const std::vector<float>& points = screen->getGridPoints();
        ASSERT_EQ(points.size(), perStep);
        int wrong = 0;
        // Exact equality is right here: the file holds 32-bit floats, and widening them to double
        // and narrowing them again gives the same value.
        for (std::size_t i = 0; i < perStep; ++i)
            wrong += points[i] != float(expected[step * perStep + i]);
        EXPECT_EQ(wrong, 0) << "step " << step;
    }
    const std::uint64_t read = netcdf_fixtures::bytesReadSoFar() - before;
    // The bound is the file's size and a quarter, plus 64 KiB for headers and small reads. The
    // random points make the one chunk nearly the whole file, so reading it even a second time
    // would pass the bound.
    EXPECT_LT(read, netcdf_fixtures::fileBytes(grids) * 5 / 4 + (64 << 10))
        << read << " bytes read from a file of " << netcdf_fixtures::fileBytes(grids);
}

namespace {

// A level tile of n x n cells of 10 m from (x, y), every cell 20 m deep.
std::string screenGridText(int n, double x, double y) {
    // The origin's z of -100 and the cells' value of 80 add up to -20, the depth of the tile. With
    // n = 40 the tile is 400 m wide.
    std::string text = "BEGIN ZELK 1.1\nCOLS_ROWS " + std::to_string(n) + " " + std::to_string(n) +
                       "\nCELLSIZE 10\nSHAPE FULLGRID\nLOCAL_ORIGIN " + std::to_string(x) + " " +
                       std::to_string(y) + " -100\n";
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < n; ++c)
            text += "80 ";
        text += "\n";
    }
    return text;
}

// Texel (x, y) of level 0 of the texture, as GL holds it.
std::array<int, 4> screenTexel(const TextureMap& texture, int x, int y) {
    // OpenGL gives back a whole level and no part of it, so all texels are read as RGBA, four
    // bytes each, and one is picked out. The texture is left bound, and the context it belongs to
    // must be current.
    std::vector<unsigned char> texels(std::size_t(texture.getTextureWidth()) * texture.getTextureHeight() * 4);
    glBindTexture(GL_TEXTURE_2D, texture.getTextureName());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    const unsigned char* t = texels.data() + (std::size_t(y) * texture.getTextureWidth() + x) * 4;
    return {t[0], t[1], t[2], t[3]};
}

// Binding is where the texture brings OpenGL's copy up to date, so this has to come before
// screenTexel whenever the pixels may have changed. Messages written meanwhile are kept out of the
// test's output.
void bindScreenTexture(TextureMap& texture) {
    testing::internal::CaptureStderr();
    texture.bind();
    texture.unbind();
    testing::internal::GetCapturedStderr();
}

}  // namespace

TEST_F(TextureScreenTest, AGridMovingUnderAFlatScreenSendsOnlyThePixelsItChanges) {
    OffscreenGL gl;
    REQUIRE_OFFSCREEN_GL(gl);
    // 256 x 256 pixels of 10 m from (0, 2560) east and south, fading to
    // half over terrain; a 400 m grid from (500, 500).
    writeScreenPicture(folder.path / "moving.tif", 256, 256, kelp::Pixel(200, 0, 0));
    file("moving.tfw", "10\n0\n0\n-10\n0\n2560\n");
    file("moving.tqx", "<TQ><Object type=\"TextureScreen\" label=\"Moving\" texturefile=\"moving.tfw\" "
                       "load=\"true\" fusionTransparency=\"0.5\"/></TQ>");
    file("g.zelk", screenGridText(40, 500, 500));
    testing::internal::CaptureStderr();
    ASSERT_EQ(tcl.eval("tq loadobject {" + (folder.path / "moving.tqx").string() + "}"), TCL_OK);
    ASSERT_EQ(tcl.eval("tq loadobject {" + (folder.path / "g.zelk").string() + "}"), TCL_OK);
    testing::internal::GetCapturedStderr();
    auto* screen = dynamic_cast<TextureScreen*>(tcl.scene.findObjectByName("Moving"));
    ASSERT_NE(screen, nullptr);
    TextureMap* texture = screen->getFirstTexture();
    ASSERT_NE(texture, nullptr);
    bindScreenTexture(*texture);
    // Texel row 70 lies over the grid, and its columns 49 to 89 (a texel
    // whose east side lies on the grid's west edge touches it).
    EXPECT_EQ(screenTexel(*texture, 48, 70)[3], 255);
    // Rows are counted from the south edge, as OpenGL counts them: row 70 covers y from 700 to
    // 710, inside the grid's 500 to 900. In x the grid runs from 500 to 900, so texel 49, from 490
    // to 500, touches it and texel 89 is the last. The fraction of 0.5 shows as alpha 128.
    EXPECT_EQ(screenTexel(*texture, 49, 70)[3], 128);
    EXPECT_EQ(screenTexel(*texture, 89, 70)[3], 128);
    EXPECT_EQ(screenTexel(*texture, 90, 70)[3], 255);
    // Moves the grid by 40 m, which is four texels, lets Idle notice the new place and then binds
    // to send the change.
    auto moveEast = [&] {
        ASSERT_EQ(tcl.eval("tq posable offset Object.g_zelk x 40"), TCL_OK) << tcl.result;
        screen->Idle(0.0);
        bindScreenTexture(*texture);
    };
    moveEast();
    // A texel of the same rows far east of the grid, changed without a
    // word: the next moves send the strips the grid crosses, not it.
    unsigned char* far = texture->editableTexels() + (std::size_t(70) * 256 + 230) * 4;
    // Changes the red of texel (230, 70) from 200 to 1 in memory only. It serves as a marker: if a
    // move sent whole rows or the whole image, the 1 would turn up in OpenGL's copy.
    far[0] = 1;
    for (int k = 0; k < 3; ++k)
        moveEast();
    EXPECT_EQ(screenTexel(*texture, 230, 70), (std::array<int, 4>{200, 0, 0, 255}));
    // The grid lies from 660 to 1060 m: texels 65 to 105 of the row fade,
    // the ones beside them are the image's own again.
    EXPECT_EQ(screenTexel(*texture, 64, 70)[3], 255);
    // Four moves of 40 m take the west edge from 500 to 660, and texel 65 covers 650 to 660. Texel
    // 64 was faded by earlier places of the grid, so its full alpha shows that texels left behind
    // are restored.
    EXPECT_EQ(screenTexel(*texture, 65, 70)[3], 128);
    EXPECT_EQ(screenTexel(*texture, 105, 70)[3], 128);
    EXPECT_EQ(screenTexel(*texture, 106, 70)[3], 255);
    // Puts the marker back, so that memory and OpenGL's copy agree again.
    far[0] = 200;
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// The fraction told after a grid lies under the screen: its texels take it
// at once, and the level raised for the grid is not written as the
// screen's own.
TEST_F(TextureScreenTest, AFusionToldOverAGridTakesEffectAtOnceAndItsRaisedLevelIsNotSaved) {
    OffscreenGL gl;
    REQUIRE_OFFSCREEN_GL(gl);
    writeScreenPicture(folder.path / "told.tif", 256, 256, kelp::Pixel(200, 0, 0));
    file("told.tfw", "10\n0\n0\n-10\n0\n2560\n");
    file("told.tqx", "<TQ><Object type=\"TextureScreen\" label=\"Told\" texturefile=\"told.tfw\" "
                     "load=\"true\" fusionTransparency=\"0.5\"/></TQ>");
    file("under.zelk", screenGridText(40, 500, 500));
    testing::internal::CaptureStderr();
    ASSERT_EQ(tcl.eval("tq loadobject {" + (folder.path / "told.tqx").string() + "}"), TCL_OK);
    ASSERT_EQ(tcl.eval("tq loadobject {" + (folder.path / "under.zelk").string() + "}"), TCL_OK);
    testing::internal::GetCapturedStderr();
    auto* told = dynamic_cast<TextureScreen*>(tcl.scene.findObjectByName("Told"));
    ASSERT_NE(told, nullptr);
    TextureMap* texture = told->getFirstTexture();
    ASSERT_NE(texture, nullptr);
    bindScreenTexture(*texture);
    ASSERT_EQ(screenTexel(*texture, 49, 70)[3], 128);
    ASSERT_EQ(told->getTransparencyLevel(), 1);
    // Looks up the transparency attribute among the settings the screen describes for a scene
    // file, or answers "none" when it is left out. The flag asks for the whole set and not just a
    // part.
    auto transparency = [&](bool whole) {
        Object::SceneElementParts parts;
        told->describeSettings(parts, whole);
        for (const auto& [name, value] : parts.attributes)
            if (name == "transparency")
                return value;
        return std::string("none");
    };
    EXPECT_EQ(transparency(false), "none");
    // The level in use is 1 at this point, raised for the grid. The screen must report its own
    // level, 0, or the scene would be saved with a value that only the grid's presence explains.
    EXPECT_EQ(transparency(true), "0");
    // The alphas expected here are the fraction times 256: 0.75 gives 192 and 0.25 gives 64. Going
    // from 0 to 0.25 shows that the new alpha comes from the image's own and not from the faded
    // one, as nothing could be scaled back up from 0.
    for (const auto& [fraction, alpha, level] :
         {std::tuple{"0.75", 192, 1}, std::tuple{"0", 0, 0}, std::tuple{"0.25", 64, 1}}) {
        tell("Told", std::string("fusionTransparency ") + fraction);
        bindScreenTexture(*texture);
        EXPECT_EQ(screenTexel(*texture, 49, 70)[3], alpha) << fraction;
        EXPECT_EQ(screenTexel(*texture, 89, 70)[3], alpha) << fraction;
        // Beside the grid the image keeps its own alpha.
        EXPECT_EQ(screenTexel(*texture, 48, 70)[3], 255) << fraction;
        // A fraction of 0 takes the raised level back to 0, and the next one above 0 raises it
        // again, without the grid having moved.
        EXPECT_EQ(told->getTransparencyLevel(), level) << fraction;
    }
}

TEST_F(TextureScreenTest, AFadingScreenDrawsAfterAGridHoweverTheGridCameUnderIt) {
    // A red image over 0 to 2560 m fading to half; a grid loaded 4 km east.
    writeScreenPicture(folder.path / "fading.tif", 64, 64, kelp::Pixel(200, 0, 0));
    // 64 pixels of 40 m cover 2560 m in each direction from the corner (0, 2560). The grid is
    // loaded at x = 4500, so they do not overlap at first.
    file("fading.tfw", "40\n0\n0\n-40\n0\n2560\n");
    file("fading.tqx", "<TQ><Object type=\"TextureScreen\" label=\"Fading\" texturefile=\"fading.tfw\" "
                       "load=\"true\" fusionTransparency=\"0.5\"/></TQ>");
    file("east.zelk", screenGridText(40, 4500, 500));
    testing::internal::CaptureStderr();
    ASSERT_EQ(tcl.eval("tq loadobject {" + (folder.path / "fading.tqx").string() + "}"), TCL_OK);
    ASSERT_EQ(tcl.eval("tq loadobject {" + (folder.path / "east.zelk").string() + "}"), TCL_OK);
    testing::internal::GetCapturedStderr();
    auto* screen = dynamic_cast<TextureScreen*>(tcl.scene.findObjectByName("Fading"));
    ASSERT_NE(screen, nullptr);
    // Runs the script and then a single Idle, which is where the screen looks again at what lies
    // under it. Each step starts from the state the one before left behind, so the order of the
    // checks below matters.
    auto levelAfter = [&](const std::string& script) {
        EXPECT_EQ(tcl.eval(script), TCL_OK) << script << ": " << tcl.result;
        screen->Idle(0.0);
        return int(screen->getTransparencyLevel());
    };
    // The command "list" does nothing, so this is the level after loading and one Idle, with the
    // grid out of reach.
    EXPECT_EQ(levelAfter("list"), 0);
    // Moved under it: drawn after the grid; moved away: opaque again.
    EXPECT_EQ(levelAfter("tq posable set Object.east_zelk xyz 500 500 -100"), 1);
    // The grid goes back to its first place and stays there. Later steps move the screen: at x =
    // 4000 it reaches to 6560 and covers the grid, at x = 0 it ends at 2560 and does not.
    EXPECT_EQ(levelAfter("tq posable set Object.east_zelk xyz 4500 500 -100"), 0);
    // The screen moved onto the grid.
    EXPECT_EQ(levelAfter("tq posable set Object.Fading xyz 4000 2560 0"), 1);
    // A level of its own is the screen's to keep.
    EXPECT_EQ(levelAfter("tq tellObject Fading transparencyLevel 2"), 2);
    // The level of 2 was told to the screen, not raised for the grid, so it must survive moving
    // off the grid. Only a raised level is taken back.
    EXPECT_EQ(levelAfter("tq posable set Object.Fading xyz 0 2560 0"), 2);
    // Given back its level 0 over the grid, it is drawn after it again.
    EXPECT_EQ(levelAfter("tq posable set Object.Fading xyz 4000 2560 0; tq tellObject Fading transparencyLevel 0"), 1);
    // The grid reloaded where it lies: the same; deleted: none remains,
    // opaque again.
    EXPECT_EQ(levelAfter("tq tellObject east_zelk reload"), 1);
    // The grid disappears without the screen or anything else moving, so the screen must notice
    // that no grid is left and not keep relying on the one it last found.
    EXPECT_EQ(levelAfter("tq tellObject east_zelk delete"), 0);
    tcl.clear();
}
