// A line data set read from untrusted input: the header (every shared and
// line keyword, tubes, rolls, shading), the records (NEW counts, short
// files, missing columns, colour codes, data columns differentiated), then
// the set saved, read back and compared: its lines, their points and the
// numbers of every data column. An input that asks for tubes is followed
// by room for a quarter million points it never holds: its load must stay
// within a time and memory budget, as rings sized by the points read do.

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "geodata/DataLines.h"
#include "tests/support/PeakResident.h"

namespace {

int memoryFile() {
    static const int fd = memfd_create("gdl_fuzz", 0);
    return fd;
}

// Far above what a load of the padded input costs, far below what a ring
// for every point the padding could hold would.
constexpr std::chrono::seconds loadBudget{2};
constexpr long loadMemoryBudgetKb = 256 * 1024;

// 1.5 MB of lines of blanks, which the reader skips: a file whose rest
// could hold a quarter million points. Only inputs that ask for tubes get
// it, as it costs a run a millisecond.
const std::string& padding() {
    static const std::string made = [] {
        std::string text = "\n";
        for (int k = 0; k < 25; ++k)
            text += std::string(60000, ' ') + "\n";
        return text;
    }();
    return made;
}

bool asksForTubes(const uint8_t* data, size_t size) {
    static const std::string word = "TUBE";
    return std::search(data, data + size, word.begin(), word.end(), [](uint8_t a, char b) {
               return std::toupper(a) == b;
           }) != data + size;
}

// Whether two data columns hold the same numbers (text columns are not
// compared: the format has no escape for every text). NaN equals NaN.
// Columns both held at double precision hold exactly the same numbers;
// otherwise the same floats.
bool sameNumbers(GeoData::DataColumn& a, GeoData::DataColumn& b) {
    if ((a.type & GeoData::DATA_TYPE_MASK) == SmartMemory::TYPE_STRING)
        return true;
    if (a.kind != b.kind || a.values.size() != b.values.size())
        return false;
    for (size_t i = 0; i < a.values.size(); ++i) {
        SmartArray& x = a.values[i];
        SmartArray& y = b.values[i];
        if (x.getSize() != y.getSize())
            return false;
        const bool precise =
            x.getType() == SmartMemory::TYPE_DOUBLE && y.getType() == SmartMemory::TYPE_DOUBLE;
        for (int k = 0; k < x.getSize(); ++k) {
            const double p = precise ? x.select(k).getDouble() : x.select(k).getFloat();
            const double q = precise ? y.select(k).getDouble() : y.select(k).getFloat();
            if (p != q && !(std::isnan(p) && std::isnan(q)))
                return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Messages of refused input are expected; keep them out of the log.
    static FILE* quiet = std::freopen("/dev/null", "w", stdout);
    fuzz::quietReaders();
    (void)quiet;
    const bool padded = asksForTubes(data, size);
    std::string input;
    if (padded) {
        input.assign(reinterpret_cast<const char*>(data), size);
        input += padding();
    }
    const std::string path =
        padded ? fuzz::fillMemoryFile(memoryFile(), reinterpret_cast<const uint8_t*>(input.data()),
                                      input.size())
               : fuzz::fillMemoryFile(memoryFile(), data, size);
    if (path.empty())
        return 0;
    DataLines lines;
    lines.setFileName(path);
    if (padded)
        resetPeakResident();
    const long before = padded ? peakResidentKb() : -1;
    const auto start = std::chrono::steady_clock::now();
    const int loaded = lines.Load();
    if (padded) {
        const long grown = before < 0 ? 0 : peakResidentKb() - before;
        if (std::chrono::steady_clock::now() - start > loadBudget || grown > loadMemoryBudgetKb) {
            std::fprintf(stderr, "a load with tubes passed its budget (%ld kB more resident)\n", grown);
            std::abort();
        }
    }
    if (loaded != 0)
        return 0;
    // Every line drawn in thought: its rings and points are all there.
    for (int i = 0; i < lines.getNumRecords(); ++i) {
        const LineRecord* line = lines.getLine(i);
        if (!line || static_cast<int>(line->points.size()) != 3 * line->count)
            std::abort();
        if (line->hasRings() && line->ringVertices.size() !=
                                    3 * static_cast<size_t>(line->count) * line->ringFacets)
            std::abort();
    }
    // Saved and read back: the same lines and points.
    const std::filesystem::path saved =
        std::filesystem::path(fuzz::ScratchFolder::get().path()) / "saved.gdl";
    if (lines.SaveAs(saved) == 0) {
        DataLines again;
        again.setFileName(saved);
        again.Load();
        if (again.getNumRecords() != lines.getNumRecords())
            std::abort();
        for (int i = 0; i < lines.getNumRecords(); ++i)
            if (again.getLinePointCount(i) != lines.getLinePointCount(i))
                std::abort();
        // Every number of every data column reads back where it was, so
        // that no column the header numbers is missing from the records.
        if (again.getNumDataColumns() != lines.getNumDataColumns())
            std::abort();
        for (int c = 0; c < lines.getNumDataColumns(); ++c)
            if (!sameNumbers(lines.getDataColumn(c), again.getDataColumn(c)))
                std::abort();
    }
    return 0;
}
