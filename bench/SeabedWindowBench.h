// A benchmark run's interpreter, 3-D window and seabed: a generated binary
// ZELK grid of cells x cells (10 m cells, every cell holding data) in a
// scene without widgets or transparency passes, shown in one real window.
// The file goes to a scratch folder below the temporary directory, which
// is removed again. Include after TkBenchInterp.h; needs an X display with
// GLX (run under xvfb-run).
#pragma once

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "TkBenchInterp.h"
#include "engine/scene/ObjectCollection.h"
#include "engine/scene/Scene3D.h"
#include "objects/RulerPost.h"
#include "objects/Zelk.h"

struct SeabedWindow {
    Tcl_Interp* interp = nullptr;
    Window3D* window = nullptr;
    std::unique_ptr<Scene3D> scene;
    Zelk* seabed = nullptr;
    std::filesystem::path folder;
    bool ready = false;

    SeabedWindow() = default;
    SeabedWindow(const SeabedWindow&) = delete;
    SeabedWindow& operator=(const SeabedWindow&) = delete;
    ~SeabedWindow() {
        std::error_code ignored;
        if (!folder.empty())
            std::filesystem::remove_all(folder, ignored);
    }

    // Once a run: `programName` must outlive it. `depthAt(column, row)`
    // gives each cell's depth.
    bool open(char* programName, const char* windowIdent, int width, int height, int cells,
              float (*depthAt)(int, int)) {
        interp = startSceneBenchInterpreter(programName, "addToTree setWorkspaceLocation setWorkspaceHeading "
                                                         "setWorkspacePitch");
        if (!interp)
            return false;
        RulerPost::registerType();
        scene = std::make_unique<Scene3D>(0, nullptr);
        scene->setMaxTransparencyLevel(0);
        scene->setShowWidgets(false);
        if (!showBenchWindow(interp, window, windowIdent, width, height))
            return false;
        window->setScene(scene.get());
        folder = std::filesystem::temp_directory_path() /
                 (std::string(programName) + "_" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        const std::filesystem::path file = writeGrid(cells, depthAt);
        auto tile = std::make_unique<Zelk>();
        tile->setFileName(file);
        if (file.empty() || tile->Load() != 0)
            return false;
        seabed = tile.release();
        scene->getRoot()->addObject(seabed, false);
        std::filesystem::remove(file);
        ready = true;
        return true;
    }

private:
    // The binary grid file, written once.
    std::filesystem::path writeGrid(int cells, float (*depthAt)(int, int)) const {
        const std::filesystem::path path = folder / "seabed.zelk";
        FILE* out = std::fopen(path.c_str(), "wb");
        if (!out)
            return {};
        const std::string header = "BEGIN ZELK 1.1\nCOLS_ROWS " + std::to_string(cells) + " " +
                                   std::to_string(cells) +
                                   "\nCELLSIZE 10\nSHAPE FULLGRID\nBINARY\nLOCAL_ORIGIN 0 0 0\n";
        bool written = std::fwrite(header.data(), 1, header.size(), out) == header.size();
        std::vector<float> row(static_cast<std::size_t>(cells));
        for (int r = 0; r < cells && written; ++r) {
            for (int c = 0; c < cells; ++c)
                row[static_cast<std::size_t>(c)] = depthAt(c, r);
            written = std::fwrite(row.data(), sizeof(float), row.size(), out) == row.size();
        }
        return std::fclose(out) == 0 && written ? path : std::filesystem::path();
    }
};
