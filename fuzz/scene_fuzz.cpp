// The scene reader on any text: the XML document, the root's attributes and
// the element reader into a scene's root collection, with every object type
// the program registers (vessels, charts, point sets, drawings, grids ...),
// Animator elements of the program's kinds, Projection elements, and
// Script elements run in a safe interpreter limited in commands and time. Files the elements name
// are found in a scratch folder that holds a small file of each kind;
// inputs that name anything outside it, a peer or a log are skipped.
// Whatever loads is written back as a scene file (the projection the scene
// took must read back as itself), the animators step twice, and all of it
// is purged; nothing may crash, hang or leak.
#include <tcl.h>
#include <unistd.h>

#include <cpl_error.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/ScriptMadeItems.h"
#include "engine/events/CategoryNodes.h"
#include "engine/events/Event.h"
#include "engine/events/InputMediator.h"
#include "engine/pose/ProjectionDescription.h"
#include "engine/pose/ProjectionSpec.h"
#include "engine/scene/ObjectCollection.h"
#include "engine/scene/Scene3D.h"
#include "fuzz/FuzzSupport.h"
#include "interactors/Animator.h"
#include "kelp/Image.h"
#include "kelp/Xml.h"
#include "ledgerline/Logger.h"
#include "utilities/DottedAddress.h"
#include "main/AnimatorTypes.h"
#include "main/ObjectTypes.h"

namespace {

// The files a fuzzed scene may name, each small and valid: seeds of the
// readers' own harnesses and the sample chart.
void writeFixtures() {
    fuzz::ScratchFolder& folder = fuzz::ScratchFolder::get();
    const std::string source = TETHYRA_SOURCE;
    const std::pair<const char*, const char*> copies[] = {
        {"fuzz/corpus/gdp/glyph_columns", "points.gdp"},
        {"fuzz/corpus/dxf/Minimal_DXF_AC1006.dxf", "plan.dxf"},
        {"data/charts/harbour.000", "harbour.000"},
    };
    std::error_code ignored;
    for (const auto& [from, to] : copies)
        std::filesystem::copy_file(source + "/" + from, folder.path() + "/" + to, ignored);
    const std::string grid = "BEGIN ZELK 1.1\nCOLS_ROWS 3 2\nCELLSIZE 10\nSHAPE FULLGRID\n"
                             "LOCAL_ORIGIN 0 0 0\n-1 -2 -3\n-4 -5 -6\n";
    folder.write("grid.zelk", reinterpret_cast<const uint8_t*>(grid.data()), grid.size());
    // A chart: a 4 x 3 image and its world file.
    auto raster = std::make_shared<kelp::Raster<kelp::Pixel>>(4, 3);
    raster->fill(kelp::Pixel(10, 20, 30, 255));
    kelp::Image(raster).Save(folder.path() + "/chart.png");
    const std::string world = "2\n0\n0\n-2\n1000\n5000\n";
    folder.write("chart.tfw", reinterpret_cast<const uint8_t*>(world.data()), world.size());
    const std::string track =
        "$GPZDA,120000.00,14,12,2026,00,00*65\n"
        "$GPGGA,120000.00,4115.5000,N,07030.0000,W,1,08,1.0,5.0,M,0.0,M,0,0*41\n";
    folder.write("track.nmea", reinterpret_cast<const uint8_t*>(track.data()), track.size());
}

Scene3D& scene() {
    static Scene3D* made = [] {
        Tcl_FindExecutable(nullptr);
        CategoryNodes::attachToRoot();
        ObjectTypes::registerAll();
        AnimatorTypes::registerAll();
        ProjectionSpec::init();
        CPLPushErrorHandler(CPLQuietErrorHandler);
        // The readers' messages stay out of the fuzzer's output.
        fuzz::quietReaders();
        theLog().setVerbosity(0);
        writeFixtures();
        // Relative file names resolve in the scratch folder.
        if (chdir(fuzz::ScratchFolder::get().path().c_str()) != 0)
            std::abort();
        return new Scene3D(0, nullptr);
    }();
    return *made;
}

// A fresh safe interpreter per input: 10,000 commands and one second at most.
Tcl_Interp* safeInterpreter() {
    Tcl_Interp* tcl = Tcl_CreateInterp();
    Tcl_MakeSafe(tcl);
    Tcl_LimitTypeSet(tcl, TCL_LIMIT_COMMANDS | TCL_LIMIT_TIME);
    Tcl_LimitSetCommands(tcl, 10000);
    Tcl_Time limit;
    Tcl_GetTime(&limit);
    limit.sec += 1;
    Tcl_LimitSetTime(tcl, &limit);
    return tcl;
}

// The scene without a projection again, and without the projections the
// last input's Projection elements made: each input starts as a fresh
// viewer would, and a long run does not gather them.
void forgetProjections(Scene3D& target) {
    target.setProjection(nullptr, true);
    std::vector<ProjectionSpec*> made;
    std::vector<DottedAddress*> nodes{CategoryNodes::projection()};
    while (!nodes.empty()) {
        DottedAddress* node = nodes.back();
        nodes.pop_back();
        for (int i = 0; DottedAddress* child = node->getChild(i); ++i) {
            nodes.push_back(child);
            auto* spec = dynamic_cast<ProjectionSpec*>(child->getItem());
            if (spec && ScriptMadeItems::contains(spec) && spec->getUseCount() == 0)
                made.push_back(spec);
        }
    }
    for (ProjectionSpec* spec : made)
        delete spec;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Scene3D& target = scene();
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (!fuzz::staysInScratch(text))
        return 0;
    kelp::Xml xml;
    if (!xml.parseText(text))
        return 0;
    forgetProjections(target);
    Tcl_Interp* tcl = safeInterpreter();
    Scene3D::setScriptInterpreter(tcl);
    target.applyRootAttributes(xml);
    ObjectCollection* root = target.getRoot();
    if (xml.docName() == "TQ" && xml.childNode())
        root->LoadXML(xml, "", -1);

    char* buffer = nullptr;
    size_t length = 0;
    if (FILE* out = open_memstream(&buffer, &length)) {
        root->WriteXML(out, "");
        std::fclose(out);
    }
    std::free(buffer);
    if (const std::string projection = target.describeProjection(); !projection.empty()) {
        ProjectionDescription description;
        std::string problem;
        if (!description.parse(projection, problem) || !description.describes(*target.getCurrentProjection()))
            std::abort();
    }

    // The animators the file made step twice, then go.
    for (int pass = 0; pass < 2; ++pass) {
        Event idle(EventCode::Idle);
        InputMediator::getInternal()->HandleInput(EventCode::Idle, &idle);
    }
    for (Interactor* interactor : InputMediator::getInternal()->stackOrder())
        if (auto* animator = dynamic_cast<Animator*>(interactor))
            animator->release();

    Scene3D::setScriptInterpreter(nullptr);
    Tcl_DeleteInterp(tcl);
    root->markForDeletion();
    root->removeObject(nullptr);
    return 0;
}
