// A busy harbour's AIS log loaded whole (`ais_preload="true"`) by the real
// viewer, GUI and all: logs of 1,000 and 20,000 ships (one position report
// each) loaded one after the other in one run of the program, with the
// milliseconds a ship at each size and their ratio (in step with the ships:
// 1.0; the target is at most 1.5). Beside it, in this process, the floor:
// the same logs read and decoded by an AIS file source alone.
//
// Each benchmark checks that it did its work: every ship a target in the
// scene and a row of the object list; every report decoded.
//
// Run on a display, e.g.
//   xvfb-run -a -s "-screen 0 1280x1024x24 +extension GLX" build/bin/ais_load_bench

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "feeds/Ais.h"
#include "tests/objects/AisTestSentences.h"
#include "tests/support/TempFolder.h"

namespace {

namespace fs = std::filesystem;

constexpr int fewShips = 1000;
constexpr int manyShips = 20000;

// A folder of the run's own, removed at the end.
TempFolder& scratch() {
    static TempFolder kept("ais-load-bench-");
    return kept;
}

// A harbour's log: one position report from each of that many ships, their
// MMSIs from the first one given, spread over a grid off Reykjavik.
fs::path harbourLog(int firstMmsi, int ships) {
    const fs::path path = scratch().path / ("ships" + std::to_string(ships) + ".nmea");
    if (fs::exists(path))
        return path;
    std::ofstream out(path);
    for (int i = 0; i < ships; ++i)
        out << ais_test::sentence(ais_test::positionReport(firstMmsi + i, -21.9 + (i % 200) * 0.001,
                                                           64.15 + (i / 200) * 0.001, 100, 900))
            << "\n";
    return path;
}

void writeText(const fs::path& path, const std::string& text) {
    std::ofstream out(path);
    out << text;
}

std::string readText(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The viewer beside this program.
fs::path viewer() {
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    return self.parent_path() / "Tethyra";
}

// The configuration that, once the GUI is up, loads the two scenes and
// writes the milliseconds of each load, the targets in the scene and the
// rows of the object list below the targets, then ends the program.
const char* const loadingConf = R"(set ioPort 0
proc measure {} {
    set times {}
    foreach scene {@FEW@ @MANY@} {
        set started [clock microseconds]
        tq loadobject $scene
        # The list and the window drawn as well: the user waits for them.
        update
        lappend times [expr {([clock microseconds] - $started) / 1000.0}]
    }
    set tree $::objframe.objects.listframe.objTree
    set listed 0
    foreach row [$tree children {}] {
        if {[$tree item $row -text] eq "AIS_Targets"} {
            set listed [llength [$tree children $row]]
        }
    }
    set out [open @RESULT@ w]
    puts $out [list {*}$times [llength [tq address list Posable.Object.AIS_Targets]] $listed]
    close $out
    tq exit
}
proc whenUp {} {
    if {![info exists ::toglPath(main)]} {
        after 200 whenUp
        return
    }
    after 500 measure
}
after 1000 whenUp
)";

std::string replaced(std::string text, const std::string& word, const std::string& by) {
    for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + by.size()))
        text.replace(at, word.size(), by);
    return text;
}

void BM_ViewerLoadsHarbourLogs(benchmark::State& state) {
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("needs a display: run under xvfb-run");
        return;
    }
    const fs::path program = viewer();
    if (!fs::exists(program)) {
        state.SkipWithError("the viewer is not built beside the benchmark");
        return;
    }
    const fs::path run = scratch().path / "run";
    for (const char* sub : {"home", "tethyra", "work"})
        fs::create_directories(run / sub);
    const struct {
        const char* name;
        int firstMmsi;
        int ships;
    } logs[] = {{"few", 211000000, fewShips}, {"many", 230000000, manyShips}};
    std::string conf = loadingConf;
    for (const auto& log : logs) {
        const fs::path scene = run / "work" / (std::string(log.name) + ".tqx");
        writeText(scene, "<?xml version=\"1.0\"?>\n<TQ><Object type=\"Vessel\" label=\"" +
                             std::string(log.name) + "\" ais_filename=\"" +
                             harbourLog(log.firstMmsi, log.ships).string() +
                             "\" ais_preload=\"true\"/></TQ>\n");
        conf = replaced(conf, log.name == std::string("few") ? "@FEW@" : "@MANY@", scene.string());
    }
    const fs::path result = run / "result.txt";
    writeText(run / "tethyra" / "Tethyra.conf", replaced(conf, "@RESULT@", result.string()));

    double fewMs = 0.0, manyMs = 0.0;
    for (auto _ : state) {
        fs::remove(result);
        const std::string command = "cd '" + (run / "work").string() + "' && env HOME='" +
                                    (run / "home").string() + "' TETHYRA='" +
                                    (run / "tethyra").string() + "' timeout 900 '" +
                                    program.string() + "' > '" + (run / "log.txt").string() +
                                    "' 2>&1 < /dev/null";
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("the viewer did not finish its loads");
            return;
        }
        std::istringstream words(readText(result));
        long targets = 0, listed = 0;
        if (!(words >> fewMs >> manyMs >> targets >> listed)) {
            state.SkipWithError("the viewer wrote no figures");
            return;
        }
        if (targets != fewShips + manyShips || listed != fewShips + manyShips) {
            state.SkipWithError("not every ship became a target and a row of the object list");
            return;
        }
        state.SetIterationTime((fewMs + manyMs) / 1000.0);
    }
    const double fewPerShip = fewMs / fewShips;
    const double manyPerShip = manyMs / manyShips;
    state.counters["ms_per_ship_1k"] = fewPerShip;
    state.counters["ms_per_ship_20k"] = manyPerShip;
    state.counters["per_ship_ratio"] = manyPerShip / fewPerShip;
    std::printf("viewer: %.0f ms for %d ships (%.3f ms a ship), %.0f ms for %d ships (%.3f ms a ship): "
                "per-ship ratio 20k/1k %.2f (target at most 1.5)\n",
                fewMs, fewShips, fewPerShip, manyMs, manyShips, manyPerShip, manyPerShip / fewPerShip);
}

// The floor: the same log read and decoded by an AIS file source alone,
// each report counted.
void BM_DecodeHarbourLogFloor(benchmark::State& state) {
    const int ships = static_cast<int>(state.range(0));
    const fs::path log = harbourLog(ships == fewShips ? 211000000 : 230000000, ships);
    long decoded = 0;
    for (auto _ : state) {
        Ais source(log);
        decoded = 0;
        source.setMessageHandler([&decoded](int type, const AisMessage&, bool) {
            if (type == 1)
                ++decoded;
        });
        while (source.isOpen())
            source.poll(false);
    }
    if (decoded != ships) {
        state.SkipWithError("not every report was decoded");
        return;
    }
    state.counters["ships"] = ships;
    state.counters["per_ship"] = benchmark::Counter(static_cast<double>(ships) * state.iterations(),
                                                       benchmark::Counter::kIsRate |
                                                           benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(BM_ViewerLoadsHarbourLogs)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeHarbourLogFloor)->Arg(fewShips)->Arg(manyShips)->Unit(benchmark::kMillisecond);
