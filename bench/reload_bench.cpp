// Reloading every object of a scene of the size users load, 2,000 files
// holding 10,000 objects (fragments of five features each), with the
// GUI's object list as the program keeps it (a Tk tree, the GUI script's
// own addobj and removeobj): `tq reloadobject 0` of the unchanged files
// beside loading them in the same run. A reload reads every file again,
// as the load does, and sets the list right once a pass: it fails above
// twice the load.

#include <tcl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "RatioReporter.h"
#include "TkBenchInterp.h"
#include "engine/scene/ObjectCollection.h"
#include "engine/scene/Scene3D.h"
#include "ledgerline/Logger.h"
#include "main/ObjectTypes.h"

namespace {

constexpr int kFiles = 2000;
constexpr int kFeatures = 5;
constexpr double kMostRatio = 2.0;

namespace fs = std::filesystem;

struct Bench {
    Tcl_Interp* tcl = nullptr;
    Scene3D* scene = nullptr;
    fs::path folder;
    std::vector<std::string> paths;
    std::string problem;

    Bench() {
        static char name[] = "reload_bench";
        tcl = startSceneBenchInterpreter(name);
        if (!tcl) {
            problem = "needs an X display with GLX";
            return;
        }
        // The GUI's own object list and its procedures.
        const std::string gui = std::string(
            "frame .objframe; frame .objframe.objects; frame .objframe.objects.listframe\n"
            "ttk::treeview .objframe.objects.listframe.objTree -show tree\n"
            "set objframe .objframe\n"
            "set in [open {") + TETHYRA_DATA + "/../scripts/visualizer.tcl}]\n"
            "set text [read $in]\n"
            "close $in\n"
            "set command {}\n"
            "foreach line [split $text \\n] {\n"
            "    append command $line \\n\n"
            "    if {[info complete $command]} {\n"
            "        if {[regexp {^proc (addobj|removeobj) } $command]} {uplevel #0 $command}\n"
            "        set command {}\n"
            "    }\n"
            "}\n";
        if (Tcl_EvalEx(tcl, gui.c_str(), -1, TCL_EVAL_GLOBAL) != TCL_OK) {
            problem = std::string("the object list: ") + Tcl_GetStringResult(tcl);
            return;
        }
        ObjectTypes::registerAll();
        scene = new Scene3D(0, nullptr);
        folder = fs::temp_directory_path() / ("tethyra_reload_bench_" + std::to_string(getpid()));
        fs::create_directories(folder);
        for (int f = 0; f < kFiles; ++f) {
            std::string text = "<X3D><Scene>\n";
            for (int k = 0; k < kFeatures; ++k)
                text += "<ProtoInstance name=\"Feature\" DEF=\"f" + std::to_string(f) + "_" + std::to_string(k) +
                        "\"><fieldValue name=\"position\" value=\"" + std::to_string(10 * k) + " " +
                        std::to_string(10 * f) + " -4\"/></ProtoInstance>\n";
            text += "</Scene></X3D>\n";
            paths.push_back((folder / ("place" + std::to_string(f) + ".x3df")).string());
            std::ofstream(paths.back()) << text;
        }
    }
    ~Bench() {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    bool eval(const std::string& script) {
        if (Tcl_EvalEx(tcl, script.c_str(), -1, TCL_EVAL_GLOBAL) == TCL_OK)
            return true;
        problem = script + ": " + Tcl_GetStringResult(tcl);
        return false;
    }
    bool loadAll() {
        for (const std::string& path : paths)
            if (!eval("tq loadobject {" + path + "}"))
                return false;
        return true;
    }
    // Every object out, its rows with it.
    void clear() {
        ObjectCollection* root = scene->getRoot();
        if (!root->rewind())
            for (Object* child = root->currentChild(); child; child = root->nextChild())
                child->markForDeletion();
        root->purgeDeleted();
    }
    // The list's top rows once what the loads marked (each fragment's
    // reader) is gone, as the next idle pass purges it.
    long rows() {
        scene->getRoot()->purgeDeleted();
        eval("llength [.objframe.objects.listframe.objTree children {}]");
        return std::atol(Tcl_GetStringResult(tcl));
    }
};

Bench& bench() {
    static Bench made;
    return made;
}

void BM_LoadFiles(benchmark::State& state) {
    Bench& b = bench();
    if (!b.problem.empty()) {
        state.SkipWithError(b.problem.c_str());
        return;
    }
    for (auto _ : state) {
        if (!b.loadAll()) {
            state.SkipWithError(b.problem.c_str());
            return;
        }
        state.PauseTiming();
        b.clear();
        state.ResumeTiming();
    }
    state.counters["objects"] = double(kFiles * kFeatures);
}
BENCHMARK(BM_LoadFiles)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_ReloadEverything(benchmark::State& state) {
    Bench& b = bench();
    if (!b.problem.empty()) {
        state.SkipWithError(b.problem.c_str());
        return;
    }
    long listed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (!b.loadAll()) {
            state.SkipWithError(b.problem.c_str());
            return;
        }
        state.ResumeTiming();
        if (!b.eval("tq reloadobject 0")) {
            state.SkipWithError(b.problem.c_str());
            return;
        }
        state.PauseTiming();
        listed = b.rows();
        b.clear();
        state.ResumeTiming();
    }
    // Every feature keeps its one row.
    if (listed != kFiles * kFeatures)
        state.SkipWithError("the object list lost or doubled rows");
    state.counters["objects"] = double(kFiles * kFeatures);
}
BENCHMARK(BM_ReloadEverything)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // The loads' log lines are not what is measured.
    theLog().setVerbosity(0);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // Each run's name begins with its benchmark's.
    const auto secondsOf = [&reporter](const std::string& name) {
        for (const auto& [run, seconds] : reporter.seconds)
            if (run.rfind(name, 0) == 0)
                return seconds;
        return 0.0;
    };
    const double load = secondsOf("BM_LoadFiles"), reload = secondsOf("BM_ReloadEverything");
    if (reporter.failed || !(load > 0) || !(reload > 0)) {
        std::printf("reload / load: not measured\n");
        return 1;
    }
    const double ratio = reload / load;
    std::printf("reload / load of %d files, %d objects: %.2f (%.1f ms / %.1f ms)%s\n", kFiles,
                kFiles * kFeatures, ratio, reload * 1000, load * 1000, ratio > kMostRatio ? ": above 2" : "");
    return ratio > kMostRatio ? 1 : 0;
}
