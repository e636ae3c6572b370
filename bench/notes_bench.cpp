// Notes files at 10,000 notes: saving and opening them (notes/s and bytes/s
// of the file), beside libxml2 parsing the same file into a tree as the
// floor that opening cannot beat; and one change of the selected note with
// 10,000 notes, which shows the note and rewrites the whole backup.
//
// The notes carry survey-like values (UTM coordinates, times of a day in
// 2008, labels and codes with characters that need escaping). Everything
// runs in a temporary folder, which is the working folder (the backup goes
// there) and is removed at exit.
#include "engine/view/Notes.h"

#include <benchmark/benchmark.h>
#include <libxml/parser.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kNotes = 10000;

class Folder {
public:
    Folder() {
        char pattern[] = "/tmp/notes_benchXXXXXX";
        if (!mkdtemp(pattern) || !getcwd(previous, sizeof previous) || chdir(pattern) != 0)
            std::abort();
        dir = pattern;
        writeSource();
    }
    ~Folder() {
        if (chdir(previous) != 0)
            return;
        for (const char* name : {"source.tqnotes", "saved.tqnotes", "saved.csv",
                                 Notes::backupFileName})
            std::remove((dir + "/" + name).c_str());
        rmdir(dir.c_str());
    }
    std::string path(const char* name) const { return dir + "/" + name; }
    long size(const char* name) const {
        struct stat info {};
        return stat(path(name).c_str(), &info) == 0 ? static_cast<long>(info.st_size) : 0;
    }

private:
    // The notes file every benchmark reads, made by a manager of its own.
    void writeSource() {
        std::mt19937 random(7);
        std::uniform_real_distribution<double> east(400000.0, 700000.0);
        std::uniform_real_distribution<double> north(6000000.0, 6800000.0);
        std::uniform_real_distribution<double> angle(-180.0, 180.0);
        std::string text = "<?xml version=\"1.0\"?>\n<Notes>\n";
        char line[512];
        for (int i = 0; i < kNotes; ++i) {
            std::snprintf(line, sizeof line,
                          "\t<Note label=\"Line %d &amp; crossing\" code1=\"MBES\" "
                          "code2=\"&lt;check&gt;\" code3=\"%d\" x=\"%.3f\" y=\"%.3f\" "
                          "z=\"%.2f\" heading=\"%.4f\" pitch=\"%.4f\" roll=\"0\" "
                          "scale=\"%.3f\" time=\"%.3f\" timeScale=\"1\">Seabed feature "
                          "%d, see the &quot;daily report&quot;</Note>\n",
                          i, i % 17, east(random), north(random), -20.0 - i % 300,
                          angle(random), angle(random) / 4, 1.0 + i % 9,
                          1.2e9 + i * 8.64, i);
            text += line;
        }
        text += "</Notes>\n";
        FILE* out = std::fopen("source.tqnotes", "w");
        if (!out || std::fwrite(text.data(), 1, text.size(), out) != text.size())
            std::abort();
        std::fclose(out);
    }

    std::string dir;
    char previous[4096] = {};
};

Folder& folder() {
    static Folder instance;
    return instance;
}

// A manager holding the source file's notes (no window, no interpreter).
std::unique_ptr<Notes> loadedNotes() {
    auto notes = std::make_unique<Notes>(nullptr, nullptr);
    if (notes->open(folder().path("source.tqnotes")) != 0 || notes->count() != kNotes)
        std::abort();
    return notes;
}

void report(benchmark::State& state, long bytes) {
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kNotes);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes);
    state.counters["notes/s"] = benchmark::Counter(static_cast<double>(kNotes),
                                                   benchmark::Counter::kIsIterationInvariantRate);
}

void BM_NotesSaveXml(benchmark::State& state) {
    auto notes = loadedNotes();
    const std::string target = folder().path("saved.tqnotes");
    for (auto _ : state)
        if (notes->save(target) != 0)
            state.SkipWithError("save failed");
    report(state, folder().size("saved.tqnotes"));
}
BENCHMARK(BM_NotesSaveXml)->Unit(benchmark::kMillisecond);

void BM_NotesSaveCsv(benchmark::State& state) {
    auto notes = loadedNotes();
    const std::string target = folder().path("saved.csv");
    for (auto _ : state)
        if (notes->save(target) != 0)
            state.SkipWithError("save failed");
    report(state, folder().size("saved.csv"));
}
BENCHMARK(BM_NotesSaveCsv)->Unit(benchmark::kMillisecond);

// Opening builds the notes and, once at the end, shows the last one and
// rewrites the backup, as every open does.
void BM_NotesOpen(benchmark::State& state) {
    const std::string source = folder().path("source.tqnotes");
    for (auto _ : state) {
        Notes notes(nullptr, nullptr);
        if (notes.open(source) != 0)
            state.SkipWithError("open failed");
        benchmark::DoNotOptimize(notes.count());
    }
    report(state, folder().size("source.tqnotes"));
}
BENCHMARK(BM_NotesOpen)->Unit(benchmark::kMillisecond);

// The floor: libxml2 reading the same file into a tree, nothing more.
void BM_Libxml2ParseFloor(benchmark::State& state) {
    const std::string source = folder().path("source.tqnotes");
    for (auto _ : state) {
        xmlDoc* doc = xmlReadFile(source.c_str(), nullptr, XML_PARSE_NONET);
        if (!doc)
            state.SkipWithError("libxml2 failed");
        xmlFreeDoc(doc);
    }
    report(state, folder().size("source.tqnotes"));
}
BENCHMARK(BM_Libxml2ParseFloor)->Unit(benchmark::kMillisecond);

// One click on another note with 10,000 notes: the details are shown and
// the whole backup is written again.
void BM_NotesSelectionChange(benchmark::State& state) {
    auto notes = loadedNotes();
    int number = 0;
    for (auto _ : state) {
        notes->selectByNumber(number);
        number = (number + 4999) % kNotes;
    }
    state.counters["backup bytes"] = static_cast<double>(folder().size(Notes::backupFileName));
}
BENCHMARK(BM_NotesSelectionChange)->Unit(benchmark::kMillisecond);

}  // namespace
