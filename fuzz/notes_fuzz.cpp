// The notes reader on any file: whatever opens must save and open again
// into the same notes (as XML, and once as CSV text), and nothing may
// crash, hang or write outside the harness's own folder, which is the
// working folder while an input runs (the notes backup goes there).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "engine/view/Notes.h"

namespace {

// A private folder, emptied and removed at exit.
const std::string& folder() {
    // Never destroyed: the exit handler below still reads it.
    static const std::string& path = *new std::string([] {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/notes_fuzzXXXXXX";
        if (!mkdtemp(&pattern[0]))
            std::abort();
        std::atexit([] {
            for (const char* name : {"input.tqnotes", "again.tqnotes", "again.csv",
                                     Notes::backupFileName})
                std::remove((folder() + "/" + name).c_str());
            rmdir(folder().c_str());
        });
        return pattern;
    }());
    return path;
}

// Works in the folder while it lives; the fuzzer's own relative paths
// (corpus, artifacts) keep meaning what they meant.
class InFolder {
public:
    InFolder() {
        if (!getcwd(previous, sizeof previous) || chdir(folder().c_str()) != 0)
            std::abort();
    }
    ~InFolder() {
        if (chdir(previous) != 0)
            std::abort();
    }
    InFolder(const InFolder&) = delete;
    InFolder& operator=(const InFolder&) = delete;

private:
    char previous[4096];
};

bool sameNote(const Notes::Note& a, const Notes::Note& b) {
    return a.label == b.label && a.code1 == b.code1 && a.code2 == b.code2 &&
           a.code3 == b.code3 && a.description == b.description && a.x == b.x && a.y == b.y &&
           a.z == b.z && a.orientation.o1 == b.orientation.o1 &&
           a.orientation.o2 == b.orientation.o2 && a.orientation.o3 == b.orientation.o3 &&
           a.scale == b.scale && a.time == b.time && a.timeScale == b.timeScale;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    InFolder inFolder;
    if (FILE* out = std::fopen("input.tqnotes", "wb")) {
        if (size)
            std::fwrite(data, 1, size, out);
        std::fclose(out);
    }
    Notes first(nullptr, nullptr);
    if (first.open("input.tqnotes") != 0 || first.count() == 0)
        return 0;
    if (first.save("again.tqnotes") != 0 || first.save("again.csv") != 0)
        std::abort();
    Notes second(nullptr, nullptr);
    if (second.open("again.tqnotes") != 0 || second.count() != first.count())
        std::abort();
    for (int i = 0; i < first.count(); ++i)
        if (!sameNote(*first.at(i), *second.at(i)))
            std::abort();
    return 0;
}
