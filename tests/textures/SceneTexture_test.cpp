// Textures in the scene, through the commands scripts use: tq loadobject of
// colour tables (both forms), pictures with world files and an image
// series made by ncgen; scene files' Texture elements and texture names;
// objects finding textures by name, id or list index; the series following
// the scene's time in the idle pass; and a changed colour table applied
// again to the objects that drape it.

#include <gtest/gtest.h>
#include <tcl.h>

#include <memory>
#include <string>

#include "engine/events/CategoryNodes.h"
#include "engine/events/Event.h"
#include "engine/events/EventType.h"
#include "engine/events/InputMediator.h"
#include "engine/scene/Object.h"
#include "engine/scene/ObjectCollection.h"
#include "engine/scene/ObjectTypeRegistry.h"
#include "engine/scene/Scene3D.h"
#include "engine/view/TimeControl.h"
#include "tq/tqCommandInterface.h"
#include "kelp/Image.h"
#include "textures/Clut.h"
#include "textures/ImageMap.h"

#include "TextureTestSupport.h"

namespace {

// Counts how often a texture is applied to it.
class Draper : public Object {
public:
    const char* className() const override { return "Draper"; }
    ObjectTypeInfo* getTypeInfo() override { return registration(); }
    static ObjectTypeInfo* registration() {
        // A function's static is initialised once, so the type is registered on the first call and
        // later calls, one for each test, return the same entry.
        static ObjectTypeInfo* info = ObjectTypeRegistry::registerType(
            "Draper", "", [] { return static_cast<Object*>(new Draper); },
            ObjectTypeRegistry::standardMenu);
        return info;
    }
    int applied = 0;
    TextureMap* last = nullptr;
    // Records the call and draws nothing, so a test can compare the count before and after an
    // event and see which texture came last.
    void applyTexture(TextureMap* texture) override {
        ++applied;
        last = texture;
    }
};

// Three steps of one row with two pixels each. The first component is 10, 20 or 30 like the step's
// time, which tells the steps apart. A netCDF byte is signed, so 127 is the largest value it can
// hold.
const char* sceneSeriesCdl = R"(netcdf series {
dimensions:
  time = 3 ; row = 1 ; column = 2 ; comp = 4 ;
variables:
  double time(time) ;
  byte images(time, row, column, comp) ;
data:
  time = 10, 20, 30 ;
  images = 10, 0, 0, 127, 10, 0, 0, 127,
           20, 0, 0, 127, 20, 0, 0, 127,
           30, 0, 0, 127, 30, 0, 0, 127 ;
}
)";

void writePlainPicture(const std::string& path, int w, int h) {
    auto raster = std::make_shared<kelp::Raster<kelp::Pixel>>(w, h);
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i)
            raster->row(j)[i] = kelp::Pixel(200, 100, 50, 255);
    // A fatal failure in a helper ends the helper alone: the calling test goes on without the
    // picture and fails later, at its load.
    ASSERT_TRUE(kelp::Image(raster).Save(path));
}

class SceneTextureTest : public OffscreenGLSuite {
protected:
    void SetUp() override {
        CategoryNodes::attachToRoot();
        // Scene files create objects by the name of their type, so Draper has to be registered
        // before a test loads a file that has one.
        Draper::registration();
        holder = std::make_unique<Scene3D>(0, nullptr);
        tcl = Tcl_CreateInterp();
        ASSERT_EQ(0, commands.createCommand(tcl));
    }
    void TearDown() override {
        // The interpreter holds the tq command that works on the scene, so it is deleted while the
        // scene still exists.
        Tcl_DeleteInterp(tcl);
        holder.reset();
    }
    int eval(const std::string& script) {
        const int code = Tcl_Eval(tcl, script.c_str());
        // Copied straight away, because the string belongs to the interpreter and the next command
        // can replace it.
        result = Tcl_GetStringResult(tcl);
        return code;
    }
    // tq loadobject of the file, as a list word.
    int load(const std::string& path) {
        // Passing ready-made words keeps Tcl from parsing the path, so a file such as "2m
        // grid.clut" arrives as one argument. The words must hold a reference while Tcl_EvalObjv
        // uses them, and dropping that reference afterwards frees them.
        Tcl_Obj* words[3] = {Tcl_NewStringObj("tq", -1), Tcl_NewStringObj("loadobject", -1),
                             Tcl_NewStringObj(path.c_str(), -1)};
        for (Tcl_Obj* word : words)
            Tcl_IncrRefCount(word);
        // What loading prints is captured and thrown away to keep the test output readable.
        // Captures cannot be nested, so a caller must not have one open.
        testing::internal::CaptureStderr();
        const int code = Tcl_EvalObjv(tcl, 3, words, 0);
        testing::internal::GetCapturedStderr();
        for (Tcl_Obj* word : words)
            Tcl_DecrRefCount(word);
        result = Tcl_GetStringResult(tcl);
        return code;
    }
    std::string makeSeries(const std::string& name) {
        const std::string source = dir.file(name + ".cdl", sceneSeriesCdl);
        const std::string out = dir.at(name);
        // Needs the ncgen program on the machine. The single quotes keep blanks in the paths
        // together, but a name that itself has a single quote would break the command. If ncgen
        // fails, the path is still returned and the load that follows fails.
        EXPECT_TRUE(run("ncgen -o '" + out + "' '" + source + "'"));
        return out;
    }

    ScratchDir dir;
    std::unique_ptr<Scene3D> holder;
    tqCommandInterface commands;
    Tcl_Interp* tcl = nullptr;
    std::string result;
};

TEST_F(SceneTextureTest, LoadobjectAddsEachKindOfTextureFileToTheScene) {
    REQUIRE_OFFSCREEN_GL(*gl);
    // A picture is placed by loading its world file.
    writePlainPicture(dir.at("photo.jpg"), 8, 4);
    writePlainPicture(dir.at("chart.tif"), 8, 4);
    // The pictures above have to exist before their world files are loaded, since the world file
    // is what gets passed to tq. Its six numbers may stand on one line, as for the JPEG, or on a
    // line each, as for the TIFF. The series is made while this table is being initialised.
    const struct {
        std::string path;
        int kind;
        bool animated;
    } files[] = {
        {dir.file("shallow.clut", "clut1.0\n0 255 0 0 7\n10 0 0 255 7\ndone\n"), TextureMap::CLUT,
         false},
        {dir.file("deep.clut", "clut2.0\n-100 0 0 255 128\n0 0 255 0 255\ndone\n"),
         TextureMap::CLUT, false},
        {dir.file("photo.jgw", "2 0 0 -2 500 600\n"), TextureMap::IMAGE_MAP, false},
        {dir.file("chart.tfw", "0.5\n0\n0\n-0.5\n1000\n2000\n"), TextureMap::IMAGE_MAP, false},
        {makeSeries("series.nc"), TextureMap::IMAGE_MAP, true},
    };
    // Counting starts from what the scene already holds, so the test does not depend on how many
    // textures a new scene has.
    int count = holder->getTextureCount();
    for (const auto& file : files) {
        ASSERT_EQ(load(file.path), TCL_OK) << file.path << ": " << result;
        EXPECT_EQ(result, "");
        ASSERT_EQ(holder->getTextureCount(), ++count) << file.path;
        // New textures go to the end of the list and indices start at 0, so the one just added is
        // at count - 1.
        TextureMap* texture = holder->getTextureByIndex(count - 1);
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->getType(), file.kind) << file.path;
        if (file.kind == TextureMap::IMAGE_MAP) {
            EXPECT_TRUE(texture->isLoaded()) << file.path;
        }
        EXPECT_EQ(texture->isAnimated(), file.animated) << file.path;
        EXPECT_EQ(holder->FindTexture(texture->getName()), texture);
        // An id written in decimal works as a name too, which is how scripts can address a
        // texture.
        EXPECT_EQ(holder->FindTexture(std::to_string(texture->getId())), texture);
    }
    // The world file placed the JPEG.
    auto* photo = dynamic_cast<ImageMap*>(holder->getTextureByIndex(count - 3));
    // Counting back from the end, the series is at count - 1, the TIFF at count - 2 and the JPEG
    // at count - 3. Its world file starts with the pixel size, 2, and has the origin's x, 500, as
    // its fifth number.
    ASSERT_NE(photo, nullptr);
    EXPECT_FLOAT_EQ(photo->getOriginX(), 500.0f);
    EXPECT_FLOAT_EQ(photo->getPixelSizeX(), 2.0f);

    // The same file twice, or one that is no picture, adds nothing.
    EXPECT_EQ(load(files[1].path), TCL_ERROR);
    EXPECT_EQ(holder->getTextureCount(), count);
    const std::string fake = dir.file("fake.jpg", "not a picture");
    EXPECT_EQ(load(fake), TCL_ERROR);
    // The whole answer is compared, so a change to the wording or to the way the path is shown has
    // to be made here as well.
    EXPECT_EQ(result, "Problem loading " + fake + ": not a texture file that can be read");
    EXPECT_EQ(holder->getTextureCount(), count);
}

TEST_F(SceneTextureTest, ObjectsFindTexturesByNameIdOrIndex) {
    REQUIRE_OFFSCREEN_GL(*gl);
    ASSERT_EQ(load(dir.file("depths.clut", "clut2.0\n0 1 2 3 255\n5 4 5 6 255\ndone\n")),
              TCL_OK);
    ASSERT_EQ(load(dir.file("2m grid.clut", "clut2.0\n0 1 2 3 255\ndone\n")), TCL_OK);
    TextureMap* depths = holder->FindTexture("depths.clut");
    TextureMap* grid = holder->FindTexture("2m grid.clut");
    ASSERT_NE(depths, nullptr);
    ASSERT_NE(grid, nullptr);
    // A name that starts with digits is no id.
    EXPECT_EQ(holder->FindTexture("2m"), nullptr);
    EXPECT_EQ(holder->FindTexture(""), nullptr);

    // Handed to the scene's collection and not deleted by the test itself. At the end it is marked
    // and then removeObject is called.
    auto* object = new Draper;
    object->setName("Buoy");
    holder->getRoot()->addObject(object, false);
    // addressText supplies the word by which tellObject finds this very object, so the script does
    // not rely on its name.
    const std::string tell = std::string("tq tellObject ") + object->addressText() + " setTexture ";
    ASSERT_EQ(eval(tell + "depths.clut"), TCL_OK) << result;
    EXPECT_EQ(object->getOwnTexture(), depths);
    EXPECT_EQ(object->last, depths);
    ASSERT_EQ(eval(tell + std::to_string(grid->getId())), TCL_OK);
    EXPECT_EQ(object->getOwnTexture(), grid);
    // The braces make one word of the name. An unknown name is no error for the script: the
    // command succeeds and the object is left without a texture.
    ASSERT_EQ(eval(tell + "{no such texture}"), TCL_OK);
    EXPECT_EQ(object->getOwnTexture(), nullptr);

    // The index set on an object counts from 1, unlike getTextureByIndex: with size textures, size
    // is the last one and size - 1 the one before it. 0, negative numbers and numbers past the end
    // mean no texture. The case of 0 follows one that set a texture, so it also shows that the old
    // one is cleared.
    const int size = holder->getTextureCount();
    const struct {
        int index;
        TextureMap* expected;
    } indices[] = {{size - 1, depths}, {size, grid}, {0, nullptr}, {size + 1, nullptr}, {-3, nullptr}};
    for (const auto& c : indices) {
        object->setTextureIndex(c.index);
        // setTextureIndex on its own is not enough; the index is turned into a texture by this
        // call. Further down the collection's resolveTextures does the same for the objects it
        // holds.
        object->resolveTextureIndex();
        EXPECT_EQ(object->getOwnTexture(), c.expected) << c.index;
    }
    object->setTextureIndex(size);
    holder->getRoot()->resolveTextures();
    EXPECT_EQ(object->getOwnTexture(), grid);
    object->markForDeletion();
    holder->getRoot()->removeObject(nullptr);
}

TEST_F(SceneTextureTest, SceneFileTexturesAndTextureNamesOfObjects) {
    REQUIRE_OFFSCREEN_GL(*gl);
    std::filesystem::create_directories(dir.at("tables"));
    dir.file("tables/seabed.clut", "clut2.0\n-50 0 0 255 255\n0 0 255 0 255\ndone\n");
    writePlainPicture(dir.at("tables/harbour.jpg"), 4, 4);
    dir.file("tables/harbour.jgw", "1 0 0 -1 0 4\n");
    // File names in a scene are taken from the scene file's own folder. The table's label replaces
    // its file name as the name to look it up by, and default="1" makes it the current texture.
    // The picture is named directly here, with its world file lying beside it.
    const std::string scenePath = dir.file(
        "harbour.tqx",
        "<?xml version=\"1.0\"?>\n<TQ>\n"
        "<Texture filename=\"tables/seabed.clut\" label=\"Seabed colours\" default=\"1\"/>\n"
        "<Texture filename=\"tables/harbour.jpg\"/>\n"
        "<Collection label=\"Harbour\">\n"
        "  <Object type=\"Draper\" label=\"Tide\" texture=\"Seabed colours\"/>\n"
        "</Collection>\n"
        "</TQ>\n");
    const int before = holder->getTextureCount();
    ASSERT_EQ(load(scenePath), TCL_OK) << result;
    // The textures follow the order of their elements, so the table is at before and the picture
    // at before + 1.
    ASSERT_EQ(holder->getTextureCount(), before + 2);
    TextureMap* seabed = holder->FindTexture("Seabed colours");
    ASSERT_NE(seabed, nullptr);
    EXPECT_EQ(seabed->getType(), TextureMap::CLUT);
    EXPECT_EQ(holder->getCurrentTexture(), seabed);
    EXPECT_EQ(holder->getTextureByIndex(before + 1)->getType(), TextureMap::IMAGE_MAP);
    Object* tide = holder->getRoot()->findByName("Tide");
    ASSERT_NE(tide, nullptr);
    // The name in the object's element has been resolved by the load itself, without a call of
    // Idle.
    EXPECT_EQ(tide->getOwnTexture(), seabed);
}

TEST_F(SceneTextureTest, TablesOfOneFileNameAreListedOnceEachAndScenesKeepTheirOwn) {
    REQUIRE_OFFSCREEN_GL(*gl);
    for (const char* folder : {"a", "b", "c", "d"})
        std::filesystem::create_directories(dir.at(folder));
    dir.file("a/depth.clut", "clut2.0\n0 255 0 0 255\ndone\n");
    dir.file("b/depth.clut", "clut2.0\n0 0 0 255 255\ndone\n");
    dir.file("c/depth.clut", "clut2.0\n0 0 255 0 255\ndone\n");
    dir.file("d/depth.clut", "clut2.0\n0 255 255 0 255\ndone\n");
    // A second path to a's file. The text of the two paths differs, so comparing paths as strings
    // would take them for two files.
    std::filesystem::create_directory_symlink(dir.at("a"), dir.at("link"));
    const int before = holder->getTextureCount();
    // tq loadobject: another file of the name is listed as "(2)"; the same
    // file by another path is not listed again, and the answer says so.
    ASSERT_EQ(load(dir.at("a/depth.clut")), TCL_OK) << result;
    ASSERT_EQ(load(dir.at("b/depth.clut")), TCL_OK) << result;
    TextureMap* a = holder->FindTexture("depth.clut");
    TextureMap* b = holder->FindTexture("depth.clut (2)");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    // An error for the script, although nothing is broken: the answer carries the id and name
    // under which the file is already listed, so that the script can use that one.
    EXPECT_EQ(load(dir.at("link/depth.clut")), TCL_ERROR);
    EXPECT_NE(result.find("listed already, as " + std::to_string(a->getId()) + " - depth.clut"),
              std::string::npos)
        << result;
    EXPECT_EQ(holder->getTextureCount(), before + 2);

    // Scenes: c's table is listed as "(3)" and its element, which names
    // "depth.clut" (before the Texture element, too), gets it; a scene that
    // names a's file by another path lists nothing and its element gets a's;
    // labels follow the same rule, and a scene inside another names the
    // tables of its own first, then those of the scene around it.
    const std::string c = dir.file("c/survey.tqx",
                                   "<TQ><Object type=\"Draper\" label=\"early\" texture=\"depth.clut\"/>"
                                   "<Texture filename=\"depth.clut\" default=\"1\"/>"
                                   "<Object type=\"Draper\" label=\"cRamp\" texture=\"depth.clut\"/></TQ>\n");
    // This scene reaches a's file through the link. The plain name "depth.clut" has to mean the
    // table of its own Texture element, whatever other tables of that name are listed.
    const std::string again = dir.file("again.tqx",
                                       "<TQ><Texture filename=\"link/depth.clut\"/>"
                                       "<Object type=\"Draper\" label=\"againRamp\" texture=\"depth.clut\"/></TQ>\n");
    // "shallow" is a label in this scene and in the outer one, for different files, while "deep"
    // is a label in the outer scene alone. The two objects therefore test both steps of the
    // search: the scene's own tables first, then those around it.
    dir.file("d/inner.tqx", "<TQ><Texture filename=\"depth.clut\" label=\"shallow\"/>"
                            "<Object type=\"Draper\" label=\"innerRamp\" texture=\"shallow\"/>"
                            "<Object type=\"Draper\" label=\"innerOuter\" texture=\"deep\"/></TQ>\n");
    const std::string outer = dir.file("d/outer.tqx",
                                       "<TQ><Texture filename=\"../b/depth.clut\" label=\"shallow\"/>"
                                       "<Texture filename=\"../a/depth.clut\" label=\"deep\"/>"
                                       "<Object filename=\"inner.tqx\"/>"
                                       "<Object type=\"Draper\" label=\"outerRamp\" texture=\"shallow\"/></TQ>\n");
    // The order matters: a and b are listed already, so c, loaded first here, becomes "(3)". The
    // two later scenes have no default attribute, and c's table remains the current one.
    for (const std::string& scene : {c, again, outer})
        ASSERT_EQ(load(scene), TCL_OK) << scene << ": " << result;
    TextureMap* cTable = holder->FindTexture("depth.clut (3)");
    ASSERT_NE(cTable, nullptr);
    EXPECT_EQ(holder->getCurrentTexture(), cTable);
    // The outer scene's "shallow" is b's file, listed already as
    // "depth.clut (2)": the inner scene's file takes the name.
    TextureMap* dTable = holder->FindTexture("shallow");
    ASSERT_NE(dTable, nullptr);
    EXPECT_EQ(holder->FindTexture("shallow (2)"), nullptr);
    // Four files make four entries, a and b through tq and c and d through scenes. The further
    // mentions of a and b, by link, by relative path or under a label, add none.
    EXPECT_EQ(holder->getTextureCount(), before + 4);
    // The pending names resolve at the idle pass.
    holder->getRoot()->Idle(0.0);
    // Each row gives an object and the table its name must lead to. "shallow" leads to d's table
    // for the inner object and to b's for the outer one, and neither a's file nor b's is listed
    // under the label the scene gave it.
    const struct {
        const char* object;
        TextureMap* table;
    } expected[] = {{"early", cTable},     {"cRamp", cTable},      {"againRamp", a},
                    {"innerRamp", dTable}, {"innerOuter", a},      {"outerRamp", b}};
    for (const auto& e : expected) {
        Object* object = holder->getRoot()->findByName(e.object);
        ASSERT_NE(object, nullptr) << e.object;
        EXPECT_EQ(object->getOwnTexture(), e.table) << e.object;
    }
    holder->getRoot()->removeObject(nullptr);
}

TEST_F(SceneTextureTest, TheIdlePassMovesASeriesAndAChangedTableIsAppliedAgain) {
    REQUIRE_OFFSCREEN_GL(*gl);
    ASSERT_EQ(load(makeSeries("tide.nc")), TCL_OK) << result;
    auto* series = dynamic_cast<ImageMap*>(holder->getTextureByIndex(holder->getTextureCount() - 1));
    ASSERT_NE(series, nullptr);
    testing::internal::CaptureStderr();
    series->bind();  // the series moves once it is on the card
    series->unbind();
    testing::internal::GetCapturedStderr();
    // The clock is not handed to the scene. Setting its time has to be enough for the next update
    // to find it.
    TimeControl clock;
    clock.setTime(25.0, false);
    holder->update();
    // The steps are at 10, 20 and 30. At 25 the latest one reached is 20, which has index 1, and
    // at 35, past the end, the last step stays.
    EXPECT_EQ(series->getCurrentTimeIndex(), 1);
    clock.setTime(35.0, false);
    holder->update();
    EXPECT_EQ(series->getCurrentTimeIndex(), 2);

    ASSERT_EQ(load(dir.file("live.clut", "clut2.0\n0 1 2 3 255\n5 4 5 6 255\ndone\n")), TCL_OK);
    TextureMap* table = holder->FindTexture("live.clut");
    ASSERT_NE(table, nullptr);
    auto* draping = new Draper;
    auto* other = new Draper;
    holder->getRoot()->addObject(draping, false);
    holder->getRoot()->addObject(other, false);
    draping->setTexture(table);
    other->setTexture(series);
    // Setting a texture may apply it as well, so the counts are taken after both calls and the
    // test looks at the difference.
    const int drapingBefore = draping->applied;
    const int otherBefore = other->applied;
    InputMediator* internal = InputMediator::getInternal();
    ASSERT_NE(internal, nullptr);
    // The scene has to be on the mediator to receive the event, and it is taken off again below,
    // before TearDown destroys it. The event names the changed table by its address.
    internal->push(holder.get());
    internal->trigger(getClutChangedEventType(), EventValue(static_cast<const void*>(table)),
                      EventValue(0));
    internal->remove(holder.get());
    // Exactly one more call for the object that drapes the table, and none for the one that drapes
    // the series: the scene has to compare textures and not refresh every object.
    EXPECT_EQ(draping->applied, drapingBefore + 1);
    EXPECT_EQ(draping->last, table);
    EXPECT_EQ(other->applied, otherBefore);
    draping->markForDeletion();
    other->markForDeletion();
    holder->getRoot()->removeObject(nullptr);
}

}  // namespace
