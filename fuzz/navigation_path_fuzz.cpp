// A planned route as scene files, scripts and the planning table give it:
// a first line that starts with "<Object" is the path's scene element
// (with its Waypoint children, on that one line); every further line is
// either "cell <row,column> <value>", which writes the table cell as the
// GUI does and takes it back (updateFromTable), "idle <t>", "insert <i>
// <before>" and "delete <i>" (the point handle's wrapper edits), "where
// <x> <y>" (the time the route passes there), or the path's sub-command
// words, never script text. After each line the table is refreshed, and
// at the end the path is drawn nowhere but written as XML. Whatever the
// input, the route's times, durations and costs stay numbers.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "engine/pose/TranslatableWrapper.h"
#include "fuzz/FuzzScene.h"
#include "fuzz/FuzzSupport.h"
#include "kelp/Xml.h"
#include "ledgerline/Logger.h"
#include "missionplan/NavigationPath.h"

namespace {

struct Harness : fuzz::SceneInterpreter {
    Harness() {
        fuzz::quietReaders();
        theLog().setVerbosity(0);
    }
};

std::vector<std::string> wordsOf(const std::string& line) {
    std::istringstream split(line);
    std::vector<std::string> words;
    std::string word;
    while (split >> word && words.size() < 16)
        words.push_back(word);
    return words;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Harness harness;
    if (size > 8192)
        return 0;
    std::string text(reinterpret_cast<const char*>(data), size);
    Tcl_Interp* interp = harness.interp;
    if (fuzz::evalWords(interp, {"tq", "newobject", "NavigationPath", "navpath"}) != TCL_OK)
        return 0;
    auto* path = dynamic_cast<NavigationPath*>(harness.scene.findObjectByName("navpath"));
    if (!path)
        return 0;
    // The path's own "delete" ends its life: from then on it is used
    // through this watch only, and the purge below destroys it.
    const Watch<NavigationPath> route(path);
    if (text.compare(0, 7, "<Object") == 0) {
        const std::size_t end = text.find('\n');
        kelp::Xml xml;
        // At most 200 waypoints: the cost, not the handling, grows.
        const std::string element = text.substr(0, end);
        std::size_t waypoints = 0;
        for (std::size_t at = element.find("<Waypoint"); at != std::string::npos;
             at = element.find("<Waypoint", at + 1))
            ++waypoints;
        if (waypoints <= 200 && xml.parseText("<TQ>" + element + "</TQ>") && xml.childNode())
            path->LoadXML(xml, fuzz::ScratchFolder::get().path());
        text = end == std::string::npos ? std::string() : text.substr(end + 1);
    }
    TranslatableWrapper wrapper(nullptr, "");
    wrapper.attachTo(path);
    std::istringstream lines(text);
    std::string line;
    for (int count = 0; route && std::getline(lines, line) && count < 64; ++count) {
        std::vector<std::string> words = wordsOf(line);
        if (words.empty() || words[0] == "connect" || words[0] == "reload" ||
            words[0] == "save" || words[0] == "saveAs")
            continue;
        if (words[0] == "cell" && words.size() >= 2) {
            const std::string value = words.size() > 2 ? words[2] : std::string();
            Tcl_SetVar2(interp, "navpath", words[1].c_str(), value.c_str(), TCL_GLOBAL_ONLY);
            fuzz::evalWords(interp, {"tq", "tellObject", "navpath", "updateFromTable", "navpath",
                                     words[1]});
        } else if (words[0] == "idle") {
            path->Idle(words.size() > 1 ? std::atof(words[1].c_str()) : 0.0);
        } else if ((words[0] == "insert" || words[0] == "delete") && words.size() > 1 &&
                   path->waypointCount() < 400) {
            wrapper.setIndexInteger(std::atoi(words[1].c_str()), 0);
            if (words[0] == "insert")
                path->insertEntry(&wrapper, words.size() > 2 && words[2] == "1", 0);
            else
                path->deleteEntry(&wrapper, 0);
        } else if (words[0] == "where" && words.size() > 2) {
            const double point[3] = {std::atof(words[1].c_str()), std::atof(words[2].c_str()), 0};
            path->timeAtPosition(point);
        } else {
            std::vector<std::string> told = {"tq", "tellObject", "navpath"};
            told.insert(told.end(), words.begin(), words.end());
            fuzz::evalWords(interp, told);
        }
        Tcl_ResetResult(interp);
        if (route)
            fuzz::evalWords(interp, {"tq", "tellObject", "navpath", "refresh"});
    }
    wrapper.detach();
    if (!route) {
        harness.scene.getRoot()->removeObject(nullptr);
        Tcl_UnsetVar(interp, "navpath", TCL_GLOBAL_ONLY);
        Object::selectObject(nullptr, false);
        return 0;
    }
    // Every number the route took was in range: its times and costs are
    // numbers, and its durations print as themselves.
    if (!std::isfinite(path->getTotalCost()) || !std::isfinite(path->getTotalDuration()) ||
        NavigationPath::formatDuration(path->getTotalDuration()).find('-') != std::string::npos)
        std::abort();
    for (int k = 1; k <= path->waypointCount(); ++k)
        if (!std::isfinite(path->entryAt(static_cast<std::size_t>(k) - 1)->getTime()))
            std::abort();
    double grid[16];
    int version = -1;
    path->fillTimeGrid(grid, 10.0f, 4, 4, version);
    std::FILE* out = std::fopen("/dev/null", "w");
    if (out) {
        path->WriteXML(out, fuzz::ScratchFolder::get().path());
        std::fclose(out);
    }
    harness.scene.getRoot()->removeObject(path);
    path->release();
    Tcl_UnsetVar(interp, "navpath", TCL_GLOBAL_ONLY);
    Object::selectObject(nullptr, false);
    return 0;
}
