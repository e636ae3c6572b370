// A scene taken through `tq savescene` and back, as a user moves a scene
// with its data: loaded from a folder of the test's own, saved there,
// cleared, the folder copied elsewhere, the saved file loaded from the
// copy into the emptied scene, and saved again from there. Names a save
// wrote absolute would differ between the two saves, so an identical
// second save shows that every kept path travelled with the scene.
#pragma once

#include <gtest/gtest.h>
#include <tcl.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/scene/ObjectCollection.h"
#include "engine/scene/Scene3D.h"
#include "tests/support/FileText.h"
#include "tests/support/TempFolder.h"

class SceneRoundTrip {
public:
    SceneRoundTrip(Tcl_Interp* interp, Scene3D& scene) : tcl(interp), scene(scene) {}
    ~SceneRoundTrip() { clear(); }

    // `tq loadobject` of the scene text, written as first.tqx in the
    // source folder (beside the files the test wrote there).
    int load(const std::string& sceneText) {
        return run("tq loadobject {" + source.write("first.tqx", sceneText).string() + "}");
    }
    // Saves as saved.tqx, empties the scene, copies the source folder and
    // loads the saved file from the copy.
    int saveAndReload() {
        int code = run("tq savescene {" + (source.path / "saved.tqx").string() + "} {}");
        if (code != TCL_OK)
            return code;
        saved = readAll(source.path / "saved.tqx");
        clear();
        std::filesystem::copy(source.path, copy.path,
                              std::filesystem::copy_options::recursive |
                                  std::filesystem::copy_options::overwrite_existing);
        return run("tq loadobject {" + (copy.path / "saved.tqx").string() + "}");
    }
    // Saves the reloaded scene as again.tqx beside the copy: its text.
    std::string saveAgain() {
        if (run("tq savescene {" + (copy.path / "again.tqx").string() + "} {}") != TCL_OK)
            return "savescene failed: " + result;
        return readAll(copy.path / "again.tqx");
    }
    // Deletes every object the scene holds, as `tq deleteobject` and the
    // next idle pass do.
    void clear() {
        std::vector<int> ids;
        ObjectCollection* root = scene.getRoot();
        for (bool more = !root->rewind(); more; more = root->nextChild() != nullptr)
            if (Object* child = root->currentChild())
                ids.push_back(child->getId());
        for (int id : ids)
            Tcl_Eval(tcl, ("tq deleteobject " + std::to_string(id)).c_str());
        root->removeObject();
    }

    TempFolder source{"roundtrip"};
    TempFolder copy{"roundtrip_copy"};
    std::string saved;   // the first save's text
    std::string result;  // the last command's result
    std::string errors;  // what it wrote on the error stream

private:
    int run(const std::string& script) {
        testing::internal::CaptureStderr();
        const int code = Tcl_Eval(tcl, script.c_str());
        errors = testing::internal::GetCapturedStderr();
        result = Tcl_GetStringResult(tcl);
        return code;
    }

    Tcl_Interp* tcl;
    Scene3D& scene;
};
