// Scene files with the object types users keep in them, through `tq` on a
// real scene: every element after a vessel loads, a saved scene loads back
// with each object's type, place and states, a reloaded object is the only
// one its address reaches, and `tq loadobject` of a scene answers by what
// loaded.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/pose/PosableStateBase.h"
#include "engine/scene/ObjectCollection.h"
#include "objects/BasicVessel.h"
#include "objects/Vessel.h"
#include "objects/Zelk.h"
#include "tests/objects/ObjectsTestSupport.h"
#include "textures/TextureMap.h"
#include "utilities/DottedAddress.h"
#include "utilities/Mortal.h"

using namespace objects_test;

namespace {

// A grid of 3 columns by 2 rows, so six values on two lines. The tests write it as seabed.zelk and
// then find the object as seabed_zelk, with an underscore where the file name has its dot.
const char* const smallTile =
    "BEGIN ZELK 1.1\nCOLS_ROWS 3 2\nCELLSIZE 10\nSHAPE FULLGRID\n"
    "LOCAL_ORIGIN 100 200 -50\n1 2 3\n4 -5 0\n";

// Gives each test its own folder, interpreter and scene. Commands whose error text matters go
// through quietly, which loadScene also uses; listed evaluates directly, so it replaces the
// interpreter's result but leaves errors as it was.
class SceneFiles : public ::testing::Test {
protected:
    // GoogleTest calls this before the fixture's members are destroyed, so the scene is emptied
    // while the interpreter is still there.
    void TearDown() override { clearScene(); }

    // What `tq clearScene` and the next idle pass do.
    void clearScene() {
        ObjectCollection* root = tq.scene.getRoot();
        // The mark has to come before the sweep below, which is given null because no single
        // object is meant.
        root->markForDeletion();
        root->removeObject(nullptr);
    }
    // `tq <words>` with the error stream kept in errors.
    int quietly(const std::string& script) {
        // GoogleTest allows one stderr capture at a time, so this must be closed before the next
        // begins and calls cannot nest. Each call overwrites errors.
        testing::internal::CaptureStderr();
        const int code = tq.eval(script);
        errors = testing::internal::GetCapturedStderr();
        return code;
    }
    int loadScene(const std::string& leaf, const std::string& text) {
        // The braces make Tcl take the path as one word without substitution, so spaces and
        // backslashes in it survive.
        return quietly("tq loadobject {" + folder.write(leaf, text).string() + "}");
    }
    Object* named(const std::string& name) { return tq.scene.findObjectByName(name); }
    std::vector<std::string> listed(const std::string& address) {
        tq.eval("tq address list " + address);
        std::vector<std::string> names;
        // The elements belong to the interpreter's result, which the next eval may release, so
        // their text is copied out. If the result is not a well-formed list, count stays 0 and the
        // answer is empty.
        Tcl_Obj* list = Tcl_GetObjResult(tq.tcl);
        int count = 0;
        Tcl_Obj** items = nullptr;
        Tcl_ListObjGetElements(tq.tcl, list, &count, &items);
        for (int i = 0; i < count; ++i)
            names.emplace_back(Tcl_GetString(items[i]));
        return names;
    }

    // Declared before the scene and therefore destroyed after it: the files outlast the objects
    // loaded from them.
    ScratchFolder folder;
    TclScene tq;
    std::string errors;
};

TEST_F(SceneFiles, EveryElementAfterAVesselLoads) {
    // Written first because the second case names it, without a folder, as the vessel's
    // gps_filename.
    folder.write("track.nmea", "$GPZDA,120000.00,14,12,2026,00,00*45\r\n");
    struct Case {
        const char* scene;
        std::vector<const char*> labels;
    };
    const Case cases[] = {
        {"<TQ><Object type='BasicVessel' label='boat'/>"
         "<Object type='ObjectCollection' label='after'/></TQ>",
         {"boat", "after"}},
        {"<TQ><Object type='Vessel' label='one' gps_filename='track.nmea' ais_udp='true'/>"
         "<Object type='Vessel' label='two'/><Collection label='three'/></TQ>",
         {"one", "two", "three"}},
        // Position samples and a detailed model below the vessel.
        {"<TQ><Object type='BasicVessel' label='sampled'>"
         "<Position position='1 2 0' time='10'/><Collection label='model'/></Object>"
         "<Object type='BasicVessel' label='next'/></TQ>",
         {"sampled", "model", "next"}},
        // Inside a collection, and after it.
        {"<TQ><Collection label='fleet'><Object type='BasicVessel' label='inner'/>"
         "<Object type='BasicVessel' label='beside'/></Collection>"
         "<Collection label='last'/></TQ>",
         {"fleet", "inner", "beside", "last"}},
    };
    int n = 0;
    for (const Case& c : cases) {
        // The counter gives each case its own file, vessels0.tqx to vessels3.tqx.
        SCOPED_TRACE(c.scene);
        EXPECT_EQ(loadScene("vessels" + std::to_string(n++) + ".tqx", c.scene), TCL_OK)
            << tq.result << errors;
        // The search by name must also reach nested objects: "model" sits below a vessel and
        // "inner" inside a collection.
        for (const char* label : c.labels)
            EXPECT_NE(named(label), nullptr) << label;
        clearScene();
    }
}

TEST_F(SceneFiles, ASavedSceneLoadsBackAsItWas) {
    folder.write("sea.clut", "clut2.0\n0 255 0 0 127\n10 0 255 0 128\ndone\n");
    // The colour table has to be loaded before FindTexture below can hand it to the tug.
    ASSERT_EQ(quietly("tq loadobject {" + (folder.path / "sea.clut").string() + "}"), TCL_OK)
        << errors;
    const std::string tile = folder.write("seabed.zelk", smallTile).string();
    // Order matters: tellObject reaches an object by its address, so each object is made before
    // its states are set.
    const std::vector<std::string> setUp = {
        "tq newobject BasicVessel ship 100 200 -30",
        "tq newobject ObjectCollection buoys 10 20 0",
        "tq newobject Vessel tug 1 2 3",
        "tq loadobject {" + tile + "}",
        "tq tellObject Object.ship wireframe 1",
        "tq tellObject Object.buoys hide",
        "tq tellObject Object.seabed_zelk setPosition 5 6 7",
        "tq tellObject Object.seabed_zelk hide",
    };
    for (const std::string& line : setUp)
        ASSERT_EQ(quietly(line), TCL_OK) << line << ": " << tq.result << errors;
    // A vessel inside the plain collection, and a texture on the tug.
    auto* buoys = dynamic_cast<ObjectCollection*>(named("buoys"));
    ASSERT_NE(buoys, nullptr);
    // The newobject commands leave their objects directly under the collection named Object, so
    // the nested vessel is made through the registry and added by hand.
    auto* inner = dynamic_cast<BasicVessel*>(ObjectTypeRegistry::create("BasicVessel"));
    inner->setName("moored");
    inner->setPositionXYZ(-4, 5, 0);
    buoys->addObject(inner, true);
    named("tug")->setTexture(tq.scene.FindTexture("sea.clut"));

    struct Expected {
        const char* name;
        const char* type;
        double at[3];
        bool visible, wireframe, textured;
        const char* parent;
    };
    // Visibility here is an object's own state: "buoys" is hidden, yet "moored" inside it is still
    // expected to be visible.
    const Expected expected[] = {
        {"ship", "BasicVessel", {100, 200, -30}, true, true, false, "Object"},
        {"buoys", "ObjectCollection", {10, 20, 0}, false, false, false, "Object"},
        {"moored", "BasicVessel", {-4, 5, 0}, true, false, false, "buoys"},
        {"tug", "Vessel", {1, 2, 3}, true, false, true, "Object"},
        {"seabed_zelk", "Zelk", {5, 6, 7}, false, false, false, "Object"},
    };
    // Run before saving and again after loading, so a failure under "made" points at the set-up
    // and one under "loaded again" at the round trip. A failing ASSERT leaves only this lambda;
    // the test itself goes on.
    const auto check = [&](const char* when) {
        SCOPED_TRACE(when);
        for (const Expected& e : expected) {
            SCOPED_TRACE(e.name);
            Object* object = named(e.name);
            ASSERT_NE(object, nullptr);
            ASSERT_NE(object->getTypeInfo(), nullptr);
            EXPECT_EQ(object->getTypeInfo()->name, e.type);
            for (int axis = 0; axis < 3; ++axis)
                EXPECT_DOUBLE_EQ(object->getPosition()[axis], e.at[axis]) << axis;
            EXPECT_EQ(object->isVisible(), e.visible);
            EXPECT_EQ(object->isWireframe(), e.wireframe);
            EXPECT_EQ(object->getOwnTexture() != nullptr, e.textured);
            ObjectCollection* parent = object->getParent();
            ASSERT_NE(parent, nullptr);
            EXPECT_EQ(parent->getName(), e.parent);
        }
    };
    check("made");
    const std::string saved = (folder.path / "saved.tqx").string();
    ASSERT_EQ(quietly("tq savescene {" + saved + "} {}"), TCL_OK) << tq.result;
    clearScene();
    // Without this, the second check could pass on the original objects instead of the loaded
    // ones.
    ASSERT_EQ(named("ship"), nullptr);
    ASSERT_EQ(quietly("tq loadobject {" + saved + "}"), TCL_OK) << tq.result << errors;
    check("loaded again");
    EXPECT_EQ(listed("Posable.Object.buoys"), std::vector<std::string>{".Posable.Object.buoys.moored"});
    // Saved again, the file is the same.
    const std::string again = (folder.path / "again.tqx").string();
    // This saves the loaded scene, so equal text also covers whatever the file holds that check
    // does not compare.
    ASSERT_EQ(quietly("tq savescene {" + again + "} {}"), TCL_OK);
    EXPECT_EQ(readAll(again), readAll(saved));
}

TEST_F(SceneFiles, AReloadedObjectIsTheOnlyOneItsAddressReaches) {
    const std::string tile = folder.write("seabed.zelk", smallTile).string();
    ASSERT_EQ(quietly("tq loadobject {" + tile + "}"), TCL_OK) << errors;
    // Turns false once the object is freed, which a plain pointer could not show.
    Watch<Object> first(named("seabed_zelk"));
    ASSERT_TRUE(first);
    // Copied now because first is empty after the reload.
    const int id = first->getId();
    // The second round reloads an object that itself came from a reload, under the same id.
    for (int reload = 1; reload <= 2; ++reload) {
        SCOPED_TRACE(reload);
        ASSERT_EQ(quietly("tq reloadobject " + std::to_string(id)), TCL_OK) << tq.result;
        // Exactly one entry: a dropped object still registered would add another.
        EXPECT_EQ(listed("Posable.Object"), std::vector<std::string>{".Posable.Object.seabed_zelk"});
        Object* now = named("seabed_zelk");
        ASSERT_NE(now, nullptr);
        EXPECT_EQ(now->getId(), id);
        EXPECT_FALSE(first);  // the dropped one is freed
        ASSERT_EQ(tq.eval("tq tellObject Object.seabed_zelk getName"), TCL_OK) << tq.result;
        auto* reached = dynamic_cast<PosableStateBase*>(
            DottedAddress::root()->findItem(".Posable.Object.seabed_zelk"));
        ASSERT_NE(reached, nullptr);
        // Both sides are compared as PosableStateUser pointers, since a base's address can differ
        // from that of the whole object.
        EXPECT_EQ(reached->getUser(), dynamic_cast<PosableStateUser*>(now));
        // Watches the replacement; otherwise the freed check would hold trivially in the next
        // round.
        first = now;
    }
}

TEST_F(SceneFiles, LoadobjectOfASceneAnswersByWhatLoaded) {
    // The collection comes before the self-reference, so "inSelf" is made before the inner include
    // is refused, and the case counts as partly loaded.
    folder.write("self.tqx", "<TQ><Object type='ObjectCollection' label='inSelf'/>"
                             "<Object filename='self.tqx'/></TQ>");
    folder.write("sea.clut", "clut2.0\n0 255 0 0 127\ndone\n");
    struct Case {
        const char* scene;
        bool tookSome;        // the rest of the scene loaded
        // Empty for the texture case too: the texture counts as something loaded, but no object is
        // looked up for it.
        const char* loaded;   // an object the scene made, or empty
        const char* message;  // what the failing element logged
        const char* told;     // the element the answer names (its folder after @)
    };
    const Case cases[] = {
        {"<TQ><Object type='ObjectCollection' label='kept'/><Object filename='missing.zelk'/></TQ>",
         true, "kept", "Problem loading ", "@missing.zelk: cannot open file"},
        {"<TQ><Object type='ObjectCollection' label='kept'/><Object filename='noextension'/></TQ>",
         true, "kept", "Problem loading ", "@noextension: no object type reads a file without an extension"},
        {"<TQ><Object type='ObjectCollection' label='kept'/><Object type='NoSuchType'/></TQ>",
         true, "kept", "Error creating object of type NoSuchType",
         "an Object element of type NoSuchType: no object type is named NoSuchType"},
        {"<TQ><Object filename='self.tqx'/></TQ>", true, "inSelf", "Refusing to read ",
         "@self.tqx: the scene includes itself"},
        {"<TQ><Texture filename='sea.clut' label='Sea'/><Object filename='missing.zelk'/></TQ>",
         true, "", "Problem loading ", "@missing.zelk: cannot open file"},
        {"<TQ><Object filename='missing.zelk'/></TQ>", false, "", "Problem loading ",
         "@missing.zelk: cannot open file"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scene);
        const std::string leaf = "partial" + std::to_string(n++) + ".tqx";
        // Never plain success: what did not load is named, with why.
        EXPECT_EQ(loadScene(leaf, c.scene), TCL_ERROR) << tq.result;
        std::string told = c.told;
        // For "@missing.zelk: cannot open file" the folder is joined in front of the whole text,
        // giving the full path followed by the reason. The NoSuchType answer names no file and
        // stays as written.
        if (told[0] == '@')
            told = (folder.path / told.substr(1)).string();
        const std::string scene = (folder.path / leaf).string();
        EXPECT_EQ(tq.result, c.tookSome ? "The scene " + scene +
                                              " was loaded, but not everything in it could be:\n" + told
                                        : "Problem loading " + scene + ": nothing in the scene loaded:\n" +
                                              told);
        if (*c.loaded)
            EXPECT_NE(named(c.loaded), nullptr);
        // The log goes to the error stream, apart from the command's result compared above.
        EXPECT_NE(errors.find(c.message), std::string::npos) << errors;
        // Three cases use the label "kept", so one left over would let the next case pass wrongly.
        clearScene();
    }
}

}  // namespace
