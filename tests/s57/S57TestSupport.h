// Shared pieces of the chart tests: a real interpreter with `tq` over a
// scene, the GUI's information panel caught as text, the harbour cell the
// tests read, and in-memory OGR features for single display classes.
#pragma once

#include <gtest/gtest.h>
#include <ogr_feature.h>
#include <ogr_geometry.h>
#include <tcl.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/events/CategoryNodes.h"
#include "engine/base/ProgramWide.h"
#include "engine/scene/Scene3D.h"
#include "tq/tqCommandInterface.h"
#include "tests/s57/S57CellWriter.h"
#include "tests/support/TempFolder.h"

namespace s57test {

// A Tcl interpreter with `tq` over a scene of its own; the information
// panel's pieces are gathered in the variable ::info.
class TclScene {
public:
    TclScene() {
        CategoryNodes::attachToRoot();
        tcl = Tcl_CreateInterp();
        commands.createCommand(tcl);
        previous = commandInterface;
        commandInterface = &commands;
        Tcl_Eval(tcl, "proc appendObjectInfo {text} {append ::info $text}; set ::info {}");
    }
    ~TclScene() {
        // The scene's objects go with it: their addresses would otherwise
        // stay in the program-wide address tree for the next test.
        ObjectCollection* root = scene.getRoot();
        if (!root->rewind())
            for (Object* child = root->currentChild(); child; child = root->nextChild())
                child->markForDeletion();
        root->removeObject(nullptr);
        commandInterface = previous;
        Tcl_DeleteInterp(tcl);
    }
    int eval(const std::string& script) {
        code = Tcl_Eval(tcl, script.c_str());
        result = Tcl_GetStringResult(tcl);
        return code;
    }
    // The page `tq tellObject <address> info` writes.
    std::string page(const std::string& address) {
        eval("set ::info {}");
        Tcl_Obj* words[4] = {Tcl_NewStringObj("tq", -1), Tcl_NewStringObj("tellObject", -1),
                             Tcl_NewStringObj(address.c_str(), -1), Tcl_NewStringObj("info", -1)};
        for (Tcl_Obj* word : words)
            Tcl_IncrRefCount(word);
        code = Tcl_EvalObjv(tcl, 4, words, TCL_EVAL_GLOBAL);
        for (Tcl_Obj* word : words)
            Tcl_DecrRefCount(word);
        const char* text = Tcl_GetVar(tcl, "::info", TCL_GLOBAL_ONLY);
        return text ? text : "";
    }
    Scene3D scene{0, nullptr};
    tqCommandInterface commands;
    Tcl_Interp* tcl = nullptr;
    tqCommandInterface* previous = nullptr;
    int code = 0;
    std::string result;
};

using Ring = std::vector<std::pair<double, double>>;

inline Ring square(double lon, double lat, double size) {
    return {{lon, lat}, {lon + size, lat}, {lon + size, lat + size}, {lon, lat + size}};
}

// The harbour: coverage from (-70.6, 42.2), four lateral buoys (the first
// with a light, a topmark and a missing reference), lights of several
// sectors, a fog signal on a buoy, areas, soundings, structures, and the
// classes that are not shown (DEPARE, DEPCNT).
inline void writeHarbour(const std::string& path) {
    CellWriter cell(path);
    cell.area("M_COVR", 1, square(-70.6, 42.2, 0.1), {{"CATCOV", "1"}});
    cell.point("BOYLAT", 10, -70.55, 42.25, {{"BOYSHP", "2"}, {"COLOUR", "3"}, {"OBJNAM", "Red Nun 2"}},
               {CellWriter::lnam(20), CellWriter::lnam(21), CellWriter::lnam(99)});
    cell.point("BOYLAT", 11, -70.56, 42.25, {{"COLOUR", "1,3"}, {"COLPAT", "1"}});
    cell.point("BOYLAT", 12, -70.57, 42.25, {{"BOYSHP", "12"}});
    cell.point("BOYLAT", 13, -70.58, 42.25, {{"BOYSHP", "1"}}, {CellWriter::lnam(25)});
    cell.point("LIGHTS", 20, -70.55, 42.25,
               {{"CATLIT", "1,4"}, {"COLOUR", "3"}, {"LITCHR", "2"}, {"SIGGRP", "(2)"},
                {"SIGPER", "6"}, {"VALNMR", "10"}, {"EXCLIT", "4"}});
    cell.point("TOPMAR", 21, -70.55, 42.25, {{"TOPSHP", "1"}});
    cell.point("LIGHTS", 22, -70.54, 42.24, {{"SECTR1", "120"}, {"SECTR2", "240"}, {"OBJNAM", "Sector A"}});
    cell.point("LIGHTS", 23, -70.54, 42.23, {{"SECTR1", "0"}, {"SECTR2", "0"}, {"OBJNAM", "Sector B"}});
    cell.point("LIGHTS", 24, -70.54, 42.22, {{"SECTR1", "300"}, {"SECTR2", "60"}, {"OBJNAM", "Sector C"}});
    cell.point("FOGSIG", 25, -70.58, 42.25, {{"SIGGEN", "1"}});
    cell.area("DRGARE", 30, square(-70.59, 42.21, 0.01), {{"DRVAL1", "5"}, {"OBJNAM", "Channel"}});
    cell.area("CTNARE", 31, square(-70.58, 42.21, 0.01), {{"OBJNAM", "Caution"}});
    cell.area("DEPARE", 32, square(-70.57, 42.21, 0.01), {{"DRVAL1", "2"}});
    cell.line("DEPCNT", 33, {{-70.59, 42.29}, {-70.58, 42.29}, {-70.57, 42.28}});
    cell.soundings(40, {{-70.56, 42.26, 12.37}, {-70.57, 42.27, 7.0}, {-70.58, 42.28, -1.25}});
    cell.line("BRIDGE", 50, {{-70.52, 42.22}, {-70.52, 42.23}, {-70.52, 42.24}},
              {{"CATBRG", "5"}, {"VERCCL", "4"}, {"VERCOP", "30"}, {"OBJNAM", "Bascule"}});
    cell.line("BRIDGE", 51, {{-70.51, 42.22}, {-70.51, 42.23}},
              {{"CATBRG", "13"}, {"VERCLR", "12.5"}, {"OBJNAM", "Odd bridge"}});
    cell.point("BUISGL", 52, -70.53, 42.27, {{"FUNCTN", "50"}, {"OBJNAM", "Shed"}});
    cell.point("LNDMRK", 53, -70.53, 42.28, {{"CATLMK", "17"}, {"OBJNAM", "Tower"}});
    cell.point("LNDMRK", 54, -70.53, 42.29, {{"CATLMK", "30"}, {"OBJNAM", "Oddity"}});
    cell.area("LNDARE", 55, square(-70.52, 42.28, 0.01), {{"OBJNAM", "Island"}});
    cell.point("BCNSPP", 56, -70.51, 42.28,
               {{"BCNSHP", "3"}, {"CATSPM", "6"}, {"HEIGHT", "10"}, {"OBJNAM", "Beacon"}},
               {CellWriter::lnam(10)});
}

// A feature of one class held in memory, its fields typed as the S-57
// driver types them for lists read as text.
class MemoryFeature {
public:
    MemoryFeature(const std::vector<std::pair<std::string, std::string>>& fields) {
        definition = new OGRFeatureDefn("MEMORY");
        definition->Reference();
        for (const auto& field : fields) {
            OGRFieldDefn defn(field.first.c_str(), field.first == "LNAM_REFS" ? OFTStringList : OFTString);
            definition->AddFieldDefn(&defn);
        }
        feature.reset(OGRFeature::CreateFeature(definition));
        for (const auto& field : fields) {
            const int index = feature->GetFieldIndex(field.first.c_str());
            if (field.first == "LNAM_REFS") {
                char** list = CSLTokenizeString2(field.second.c_str(), ",", 0);
                feature->SetField(index, list);
                CSLDestroy(list);
            } else {
                feature->SetField(index, field.second.c_str());
            }
        }
    }
    ~MemoryFeature() {
        feature.reset();
        definition->Release();
    }
    OGRFeature& get() { return *feature; }

private:
    struct Deleter {
        void operator()(OGRFeature* f) const { OGRFeature::DestroyFeature(f); }
    };
    OGRFeatureDefn* definition = nullptr;
    std::unique_ptr<OGRFeature, Deleter> feature;
};

}  // namespace s57test
