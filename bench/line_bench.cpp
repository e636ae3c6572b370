// Polylines and labels: a 100,000-point Line read from its scene element,
// its first (compiling) and later (list-calling) draws as a strip and as
// tubes beside one bare glDrawArrays of the same vertices; timed appends
// at 10,000 and 100,000 points (linear expected); 1,000 labels drawn a
// frame beside 1,000 bare bitmap strings. Run under xvfb-run.
#include <benchmark/benchmark.h>

#include <GL/freeglut.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/base/GlutOnDemand.h"
#include "engine/view/ToglWindow.h"
#include "kelp/Xml.h"
#include "lines/Line.h"
#include "lines/TimeLine.h"
#include "objects/Label.h"
#include "tests/support/TempFolder.h"
#include "PbufferContext.h"

namespace {

// Sets the points in the element, the vertices in the bare array and the items counted per pass,
// so the line and its floor stay comparable when it changes.
constexpr int bigLine = 100000;

// Point i becomes x = i % 1000, y = i / 1000, z = i % 7, so i = 12345 gives "<Node>345 12
// 4</Node>". BM_FloorDrawArrays repeats this formula and must change with it.
std::string lineElement(int points) {
    std::string text = "<Object type=\"Line\" color=\"1 0.5 0\">";
    // snprintf cuts a longer text silently, which would lose the closing tag. The last node,
    // "<Node>999 99 4</Node>", takes 21 characters.
    char node[96];
    for (int i = 0; i < points; ++i) {
        std::snprintf(node, sizeof node, "<Node>%d %d %d</Node>", i % 1000, i / 1000, i % 7);
        text += node;
    }
    return text + "</Object>";
}

// Formatted on the first call and kept, so later loads spend their time on parsing and LoadXML,
// not on building the text.
const std::string& bigElement() {
    static const std::string text = lineElement(bigLine);
    return text;
}

// The caller owns the returned line and gives it up with release(), as both users here do.
Line* loadLine() {
    kelp::Xml xml(bigElement(), kelp::Xml::Text);
    auto* line = new Line;
    line->LoadXML(xml, ".");
    return line;
}

void BM_LineLoad(benchmark::State& state) {
    for (auto _ : state) {
        Line* line = loadLine();
        benchmark::DoNotOptimize(line->getFirstPoint());
        line->release();
    }
    state.SetItemsProcessed(state.iterations() * bigLine);
}
BENCHMARK(BM_LineLoad)->Unit(benchmark::kMillisecond);

// Detail 0.5: the strip; 0.49: tubes (step 9). First: the list compiled
// each time; later: the list called.
void lineDraw(benchmark::State& state, float detail, bool first) {
    PbufferContext context(256, 256);
    if (!context.ok()) {
        state.SkipWithError("no GLX display");
        return;
    }
    Line* line = loadLine();
    // This untimed draw compiles the list, so the later-draw runs only call it. The first-draw
    // runs mark the line stale before each pass to have it compiled again.
    line->drawRange(detail, nullptr, nullptr, nullptr);
    // Finishes the untimed draw's work, which would otherwise be counted in the first timed pass.
    glFinish();
    for (auto _ : state) {
        if (first)
            line->markStale();
        line->drawRange(detail, nullptr, nullptr, nullptr);
        // GL may queue commands and return early; waiting here puts the drawing itself into the
        // measured time.
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * bigLine);
    // Released while the context declared at the top of the function still exists.
    line->release();
}
void BM_StripFirstDraw(benchmark::State& state) { lineDraw(state, 0.5f, true); }
void BM_StripLaterDraw(benchmark::State& state) { lineDraw(state, 0.5f, false); }
void BM_TubesFirstDraw(benchmark::State& state) { lineDraw(state, 0.49f, true); }
void BM_TubesLaterDraw(benchmark::State& state) { lineDraw(state, 0.49f, false); }
BENCHMARK(BM_StripFirstDraw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StripLaterDraw)->Unit(benchmark::kMillisecond);
// A fixed three passes, instead of letting the library choose a count for this case.
BENCHMARK(BM_TubesFirstDraw)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TubesLaterDraw)->Unit(benchmark::kMillisecond);

// The floor: the same vertices as one bare line strip from an array.
void BM_FloorDrawArrays(benchmark::State& state) {
    PbufferContext context(256, 256);
    if (!context.ok()) {
        state.SkipWithError("no GLX display");
        return;
    }
    std::vector<float> vertices;
    for (int i = 0; i < bigLine; ++i) {
        vertices.push_back(static_cast<float>(i % 1000));
        vertices.push_back(static_cast<float>(i / 1000));
        vertices.push_back(static_cast<float>(i % 7));
    }
    glEnableClientState(GL_VERTEX_ARRAY);
    // GL keeps only the pointer, so the vector must neither grow nor be destroyed until the last
    // draw. Stride 0 means tightly packed triples.
    glVertexPointer(3, GL_FLOAT, 0, vertices.data());
    for (auto _ : state) {
        glDrawArrays(GL_LINE_STRIP, 0, bigLine);
        glFinish();
    }
    glDisableClientState(GL_VERTEX_ARRAY);
    state.SetItemsProcessed(state.iterations() * bigLine);
}
BENCHMARK(BM_FloorDrawArrays)->Unit(benchmark::kMillisecond);

// Timed appends, in time order, of n points to a path line.
void BM_TimedAppends(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        // A new line each pass makes every pass grow from empty. With linear cost, items per
        // second stay level from 10,000 to 100,000 points.
        TimeLine timeLine;
        for (int i = 0; i < count; ++i)
            timeLine.appendPoint(i, i % 1000, i / 1000, 0);
        benchmark::DoNotOptimize(timeLine.size());
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_TimedAppends)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// 1,000 labels drawn as a frame draws them, beside 1,000 bare strings.
void BM_ThousandLabels(benchmark::State& state) {
    PbufferContext context(256, 256);
    if (!context.ok()) {
        state.SkipWithError("no GLX display");
        return;
    }
    TempFolder folder("labels");
    std::vector<Label*> labels;
    for (int i = 0; i < 1000; ++i) {
        const std::string name = "l" + std::to_string(i) + ".label";
        // Label 7 is read from l7.label and shows "Station 7", the same text that the bare-string
        // floor draws.
        folder.write(name, "BEGIN LABEL 1.0\nTEXT \"Station " + std::to_string(i) +
                               "\"\nBACKGROUND OFF\nLOCAL_ORIGIN 0 0 0\n");
        auto* label = new Label;
        label->setFileName(folder.path / name);
        label->Load();
        labels.push_back(label);
    }
    for (auto _ : state) {
        for (Label* label : labels)
            label->Draw(0.5f, nullptr);
        // One wait per thousand labels, as in the floor, so its cost weighs equally on both.
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * 1000);
    for (Label* label : labels)
        label->release();
}
BENCHMARK(BM_ThousandLabels)->Unit(benchmark::kMillisecond);

void BM_FloorThousandBitmapStrings(benchmark::State& state) {
    PbufferContext context(256, 256);
    if (!context.ok()) {
        state.SkipWithError("no GLX display");
        return;
    }
    // freeglut must be initialised before its bitmap fonts are used.
    GlutOnDemand::ensureStarted();
    std::vector<std::string> texts;
    for (int i = 0; i < 1000; ++i)
        texts.push_back("Station " + std::to_string(i));
    for (auto _ : state) {
        for (const std::string& text : texts) {
            // Drawing a string advances the raster position, so without this reset each text would
            // start where the last one ended.
            glRasterPos3f(0.0f, 0.0f, 0.0f);
            glutBitmapString(GLUT_BITMAP_HELVETICA_10, reinterpret_cast<const unsigned char*>(text.c_str()));
        }
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_FloorThousandBitmapStrings)->Unit(benchmark::kMillisecond);

}  // namespace
