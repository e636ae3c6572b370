// Shared pieces of the terrain and tide tests: a scratch folder, loading
// a tile through the type registry as the scene does, a real Tcl
// interpreter with `tq` over a scene, and a texture that records the
// coordinates it is handed.
#pragma once

#include <gtest/gtest.h>
#include <tcl.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/FileText.h"
#include "tests/support/TempFolder.h"

#include "engine/events/CategoryNodes.h"
#include "engine/scene/ObjectCollection.h"
#include "engine/scene/ObjectTypeRegistry.h"
#include "engine/scene/Scene3D.h"
#include "tq/tqCommandInterface.h"
#include "ledgerline/Logger.h"
#include "objects/Zelk.h"
#include "textures/TextureMap.h"

namespace objects_test {

namespace fs = std::filesystem;

// A scratch folder of the test's own, removed with all it holds.
class ScratchFolder : public TempFolder {
public:
    ScratchFolder() : TempFolder("zelk") {}
};

using ::readAll;

struct Loaded {
    Zelk* tile = nullptr;  // owned by the caller
    int code = 0;
    std::string err;
};

// Made by extension and loaded, as the scene's loader does.
inline Loaded loadTile(const fs::path& file) {
    Loaded result;
    Object* object = ObjectTypeRegistry::createByExtension(".zelk");
    result.tile = dynamic_cast<Zelk*>(object);
    if (!result.tile)
        return result;
    result.tile->setFileName(file);
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    result.code = result.tile->Load();
    testing::internal::GetCapturedStdout();
    result.err = testing::internal::GetCapturedStderr();
    return result;
}

// A Tcl interpreter with `tq` over a scene of its own.
class TclScene {
public:
    TclScene() {
        CategoryNodes::attachToRoot();
        tcl = Tcl_CreateInterp();
        commands.createCommand(tcl);
    }
    ~TclScene() { Tcl_DeleteInterp(tcl); }
    // Deletes every object the scene holds (as `tq deleteobject` and the
    // next idle pass do), so that none outlives the test in the address tree.
    void clear() {
        std::vector<int> ids;
        ObjectCollection* root = scene.getRoot();
        for (bool more = !root->rewind(); more; more = root->nextChild() != nullptr)
            if (Object* child = root->currentChild())
                ids.push_back(child->getId());
        for (int id : ids)
            eval("tq deleteobject " + std::to_string(id));
        root->removeObject();
    }
    int eval(const std::string& script) {
        code = Tcl_Eval(tcl, script.c_str());
        result = Tcl_GetStringResult(tcl);
        return code;
    }
    Scene3D scene{0, nullptr};
    tqCommandInterface commands;
    Tcl_Interp* tcl = nullptr;
    int code = 0;
    std::string result;
};

// A texture that binds nothing and keeps every coordinate it is handed.
class RecordingTexture : public TextureMap {
public:
    int Load() override { return 0; }
    void Init() override {}
    int Save(const std::filesystem::path&) override { return 1; }
    void bind() override { ++binds; }
    void bindGenerated(const double*) override { ++generatedBinds; }
    void unbind() override {}
    void build() override {}
    void Clear() override {}
    void setDefaults() override {}
    void print() override {}
    void drawPreview(int) override {}
    void displayInEditor(Tcl_Interp*, float, float, const char*) override {}
    void querySize() override {}
    void texCoord(double value) override { coordinates.push_back(value); }
    std::vector<double> coordinates;
    int binds = 0, generatedBinds = 0;
};

}  // namespace objects_test
