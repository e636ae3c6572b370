// Scene files of 10,000 and 100,000 objects: loading them into the scene
// (with the memory each object takes), writing them back with savescene,
// and clearing the scene with the purge that destroys the objects; beside
// libxml2 parsing the same file into a tree as the floor that loading cannot
// beat. The last benchmark reports the 100k-to-10k ratio of each figure:
// near 10 is linear, near 100 quadratic.
//
// The files hold typed Object elements with a label and a local origin, a
// tenth of them inside nested collections (ten collections of ten
// sub-collections each), as survey scenes group their markers.
#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include <unistd.h>

#include "engine/events/CategoryNodes.h"
#include "engine/scene/Object.h"
#include "engine/scene/ObjectCollection.h"
#include "engine/scene/ObjectTypeRegistry.h"
#include "engine/scene/Scene3D.h"

namespace {

// The small object type the files name.
class Marker : public Object {
public:
    const char* className() const override { return "Marker"; }
    ObjectTypeInfo* getTypeInfo() override { return registration(); }
    static ObjectTypeInfo* registration() {
        static ObjectTypeInfo* info = ObjectTypeRegistry::registerType(
            "Marker", "", [] { return static_cast<Object*>(new Marker); },
            ObjectTypeRegistry::standardMenu);
        return info;
    }
};

Scene3D& scene() {
    static Scene3D* made = [] {
        CategoryNodes::attachToRoot();
        Marker::registration();
        return new Scene3D(0, nullptr);
    }();
    return *made;
}

std::string folder() {
    // Never destroyed: the exit handler below reads it after static
    // objects made before its registration are gone.
    static const std::string* dir = [] {
        char pattern[] = "/tmp/scene_benchXXXXXX";
        if (!mkdtemp(pattern))
            std::abort();
        auto* made = new std::string(pattern);
        std::atexit([] {
            for (int n : {10000, 100000}) {
                std::remove((folder() + "/scene" + std::to_string(n) + ".tqx").c_str());
                std::remove((folder() + "/saved" + std::to_string(n) + ".tqx").c_str());
            }
            rmdir(folder().c_str());
        });
        return made;
    }();
    return *dir;
}

void marker(FILE* out, int i, const char* indent) {
    std::fprintf(out, "%s<Object type=\"Marker\" label=\"m%d\" local_origin=\"%.2f %.2f %.1f\"/>\n",
                 indent, i, 512000.0 + i * 1.5, 4790000.0 + (i % 977) * 2.25, -(i % 300) * 0.5);
}

// Writes the scene file of n objects once; its path.
std::string sceneFile(int n) {
    const std::string path = folder() + "/scene" + std::to_string(n) + ".tqx";
    if (access(path.c_str(), R_OK) == 0)
        return path;
    FILE* out = std::fopen(path.c_str(), "w");
    if (!out)
        std::abort();
    std::fputs("<?xml version=\"1.0\"?>\n<TQ>\n", out);
    const int nested = n / 10;
    int i = 0;
    for (; i < n - nested; ++i)
        marker(out, i, "  ");
    const int groups = 10, subgroups = 10;
    const int perSubgroup = nested / (groups * subgroups);
    for (int g = 0; g < groups; ++g) {
        std::fprintf(out, "  <Collection label=\"area%d\">\n", g);
        for (int s = 0; s < subgroups; ++s) {
            std::fprintf(out, "    <Collection label=\"line%d\">\n", s);
            for (int k = 0; k < perSubgroup; ++k)
                marker(out, i++, "      ");
            std::fputs("    </Collection>\n", out);
        }
        std::fputs("  </Collection>\n", out);
    }
    std::fputs("</TQ>\n", out);
    std::fclose(out);
    return path;
}

void clearScene() {
    Scene3D& s = scene();
    if (!s.rewindObjects())
        for (Object* object = s.currentObject(); object; object = s.nextObject())
            object->markForDeletion();
    s.getRoot()->removeObject(nullptr);
}

// Seconds per iteration of each figure, by name and size, for the ratios.
std::map<std::string, double>& figures() {
    static std::map<std::string, double> all;
    return all;
}

using Clock = std::chrono::steady_clock;
double seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

void record(benchmark::State& state, const char* name, double total) {
    if (state.iterations() > 0)
        figures()[std::string(name) + std::to_string(state.range(0))] = total / state.iterations();
}

void BM_LoadScene(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::string path = sceneFile(n);
    double total = 0;
    double bytesPerObject = 0;
    for (auto _ : state) {
        clearScene();
        const size_t before = mallinfo2().uordblks;
        const Clock::time_point start = Clock::now();
        const bool loaded = scene().LoadXML(path, nullptr, nullptr);
        const double took = seconds(start);
        state.SetIterationTime(took);
        total += took;
        bytesPerObject = (static_cast<double>(mallinfo2().uordblks) - before) / n;
        if (!loaded)
            state.SkipWithError("the scene did not load");
    }
    clearScene();
    record(state, "load", total);
    state.counters["objects/s"] = benchmark::Counter(n * state.iterations() / total);
    state.counters["bytes/object"] = bytesPerObject;
}

void BM_SaveScene(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    clearScene();
    scene().LoadXML(sceneFile(n), nullptr, nullptr);
    const std::string target = folder() + "/saved" + std::to_string(n) + ".tqx";
    double total = 0;
    for (auto _ : state) {
        std::string error;
        const Clock::time_point start = Clock::now();
        const bool saved = scene().SaveXML(nullptr, target, "", error);
        const double took = seconds(start);
        state.SetIterationTime(took);
        total += took;
        if (!saved)
            state.SkipWithError(error.c_str());
    }
    clearScene();
    record(state, "save", total);
    state.counters["objects/s"] = benchmark::Counter(n * state.iterations() / total);
}

void BM_ClearSceneAndPurge(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::string path = sceneFile(n);
    double total = 0;
    for (auto _ : state) {
        clearScene();
        scene().LoadXML(path, nullptr, nullptr);
        const Clock::time_point start = Clock::now();
        clearScene();
        const double took = seconds(start);
        state.SetIterationTime(took);
        total += took;
    }
    record(state, "clear", total);
    state.counters["objects/s"] = benchmark::Counter(n * state.iterations() / total);
}

// The floor: libxml2 alone builds the tree of the same file and frees it.
void BM_Libxml2ParseFloor(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::string path = sceneFile(n);
    // libxml2's one-time set-up (catalogs, encodings) is not part of a parse.
    xmlInitParser();
    xmlFreeDoc(xmlReadFile(path.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_HUGE));
    double total = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        xmlDocPtr doc = xmlReadFile(path.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_HUGE);
        xmlFreeDoc(doc);
        const double took = seconds(start);
        state.SetIterationTime(took);
        total += took;
    }
    record(state, "libxml2", total);
    state.counters["objects/s"] = benchmark::Counter(n * state.iterations() / total);
}

// 100k over 10k of every figure above (run after them).
void BM_Ratio100kTo10k(benchmark::State& state) {
    for (auto _ : state) {
    }
    for (const char* name : {"load", "save", "clear", "libxml2"}) {
        auto& all = figures();
        const auto small = all.find(std::string(name) + "10000");
        const auto large = all.find(std::string(name) + "100000");
        if (small != all.end() && large != all.end() && small->second > 0)
            state.counters[std::string(name) + "_ratio"] = large->second / small->second;
    }
    if (figures().count("load10000") && figures().count("libxml210000"))
        state.counters["load_over_floor_10k"] = figures()["load10000"] / figures()["libxml210000"];
}

BENCHMARK(BM_LoadScene)->Arg(10000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveScene)->Arg(10000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClearSceneAndPurge)
    ->Arg(10000)
    ->Arg(100000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Libxml2ParseFloor)
    ->Arg(10000)
    ->Arg(100000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ratio100kTo10k)->Iterations(1);

}  // namespace
