// X3D scenes: loading a generated scene of 10^6 coordinates in indexed
// face sets (bytes and coordinates per second) beside libxml2 parsing the
// same files into trees, nothing more; and drawing it, one frame beside a
// bare glDrawElements of the same triangles from the same coordinates, in
// the same run. The scene is four files of 250 000 coordinates: the XML
// reader parses documents in memory, where libxml2 refuses input past
// 10 MB without its "huge" option.

#include "kelp/X3D.h"

#include "PbufferContext.h"
#include <GL/gl.h>
#include <benchmark/benchmark.h>
#include <libxml/parser.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// A grid of side x side coordinates per face set, `sets` face sets: two
// triangles of each cell, written as quads.
constexpr int kSide = 125;
constexpr int kSets = 64;  // 64 x 125 x 125 = 10^6 coordinates
constexpr int kFiles = 4;  // 16 sets each
constexpr long kCoordinates = long(kSide) * kSide * kSets;

struct Scene {
    std::vector<std::string> paths;
    std::size_t bytes = 0;
    std::vector<float> points;      // of one set
    std::vector<unsigned> indices;  // triangles of one set
    Scene() {
        std::ostringstream out;
        for (int j = 0; j < kSide; ++j)
            for (int i = 0; i < kSide; ++i) {
                points.push_back(float(i));
                points.push_back(float((i * 7 + j * 3) % 11) * 0.1f);
                points.push_back(float(j));
            }
        for (int j = 0; j + 1 < kSide; ++j)
            for (int i = 0; i + 1 < kSide; ++i) {
                const unsigned a = unsigned(j * kSide + i), b = a + 1, c = a + kSide + 1,
                               d = a + kSide;
                indices.insert(indices.end(), {a, b, c, a, c, d});
            }
        for (int s = 0; s < kSets; ++s) {
            if (s % (kSets / kFiles) == 0)
                out << "<?xml version=\"1.0\"?>\n<X3D profile=\"Interchange\"><Scene>\n";
            out << "<Transform translation=\"" << (s % 8) * kSide << " 0 " << (s / 8) * kSide
                << "\"><Shape><Appearance><Material diffuseColor=\"0.6 0.7 0.8\"/></Appearance>"
                   "<IndexedFaceSet coordIndex=\"";
            for (int j = 0; j + 1 < kSide; ++j)
                for (int i = 0; i + 1 < kSide; ++i) {
                    const int a = j * kSide + i;
                    out << a << ' ' << a + 1 << ' ' << a + kSide + 1 << ' ' << a + kSide << " -1 ";
                }
            out << "\"><Coordinate point=\"";
            for (std::size_t k = 0; k < points.size(); k += 3)
                out << points[k] << ' ' << points[k + 1] << ' ' << points[k + 2] << ", ";
            out << "\"/></IndexedFaceSet></Shape></Transform>\n";
            if (s % (kSets / kFiles) == kSets / kFiles - 1) {
                out << "</Scene></X3D>\n";
                const std::string text = out.str();
                bytes += text.size();
                paths.push_back("/tmp/tethyra_x3d_bench_" + std::to_string(getpid()) + "_" +
                                std::to_string(paths.size()) + ".x3d");
                std::ofstream(paths.back()) << text;
                out.str("");
            }
        }
    }
    ~Scene() {
        for (const std::string& path : paths)
            std::remove(path.c_str());
    }
};

Scene& scene() {
    static Scene made;
    return made;
}

void BM_X3DLoad(benchmark::State& state) {
    Scene& s = scene();
    for (auto _ : state) {
        for (const std::string& path : s.paths) {
            kelp::X3D x3d;
            if (!x3d.Load(path))
                state.SkipWithError("load failed");
            benchmark::DoNotOptimize(x3d.getRootNodes().data());
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s.bytes));
    state.counters["coordinates/s"] =
        benchmark::Counter(double(kCoordinates) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_X3DLoad)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The floor: libxml2 reading the same file into a tree.
void BM_Libxml2Parse(benchmark::State& state) {
    Scene& s = scene();
    for (auto _ : state)
        for (const std::string& path : s.paths) {
            xmlDocPtr doc = xmlReadFile(path.c_str(), nullptr, XML_PARSE_NONET);
            if (!doc)
                state.SkipWithError("libxml2 failed");
            xmlFreeDoc(doc);
        }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s.bytes));
    state.counters["coordinates/s"] =
        benchmark::Counter(double(kCoordinates) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Libxml2Parse)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// One context for the whole run.
struct DrawContext {
    PbufferContext pbuffer{256, 256, 16};
    static DrawContext& get() {
        static DrawContext context;
        return context;
    }
    void frame() {
        glViewport(0, 0, 256, 256);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        glEnable(GL_LIGHTING);
        glEnable(GL_LIGHT0);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(-10, 1010, -10, 1010, -2000, 2000);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glRotatef(90, 1, 0, 0);
    }
};

void BM_X3DFrame(benchmark::State& state) {
    DrawContext& gl = DrawContext::get();
    if (!gl.pbuffer.ok()) {
        state.SkipWithError("no GL context");
        return;
    }
    std::vector<std::unique_ptr<kelp::X3D>> parts;
    for (const std::string& path : scene().paths) {
        parts.push_back(std::make_unique<kelp::X3D>());
        if (!parts.back()->Load(path)) {
            state.SkipWithError("load failed");
            return;
        }
    }
    for (auto _ : state) {
        gl.frame();
        for (const auto& x3d : parts)
            x3d->Draw();
        glFinish();
    }
    state.counters["triangles/s"] = benchmark::Counter(
        double(scene().indices.size() / 3 * kSets) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_X3DFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The peer: the same triangles from shared coordinates in one
// glDrawElements per set, with the normals GL takes from nothing.
void BM_BareDrawElements(benchmark::State& state) {
    DrawContext& gl = DrawContext::get();
    if (!gl.pbuffer.ok()) {
        state.SkipWithError("no GL context");
        return;
    }
    Scene& s = scene();
    for (auto _ : state) {
        gl.frame();
        glEnableClientState(GL_VERTEX_ARRAY);
        glVertexPointer(3, GL_FLOAT, 0, s.points.data());
        glNormal3f(0, 1, 0);
        for (int set = 0; set < kSets; ++set) {
            glPushMatrix();
            glTranslatef(float((set % 8) * kSide), 0, float((set / 8) * kSide));
            glDrawElements(GL_TRIANGLES, GLsizei(s.indices.size()), GL_UNSIGNED_INT, s.indices.data());
            glPopMatrix();
        }
        glDisableClientState(GL_VERTEX_ARRAY);
        glFinish();
    }
    state.counters["triangles/s"] = benchmark::Counter(
        double(s.indices.size() / 3 * kSets) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BareDrawElements)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
