// Pin, tetrahedron and strip files read from untrusted input: the first
// byte chooses the reader, the rest is the plain whitespace-separated file
// (headers cut anywhere, counts far beyond the records, long words and
// texts, palette indices out of range, odd strips); the records read are
// then walked as drawing would walk them, without GL.
#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "objects/Points.h"
#include "objects/Tetras.h"
#include "objects/Triangles.h"

namespace {

int markerFile() {
    static const int fd = memfd_create("markers_fuzz", 0);
    return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FILE* quiet = std::freopen("/dev/null", "w", stdout);
    (void)quiet;
    fuzz::quietReaders();
    if (size < 1)
        return 0;
    const int kind = data[0] % 3;
    const std::string path = fuzz::fillMemoryFile(markerFile(), data + 1, size - 1);
    if (path.empty())
        return 0;
    if (kind == 0) {
        Points points;
        points.setFileName(path);
        points.Load();
        for (int i = 0; i < points.pointCount(); ++i)
            if (points.colourOf(i) < 0 || points.colourOf(i) > 9 || (points.textOf(i) && points.textOf(i)->size() > 1023))
                std::abort();
    } else if (kind == 1) {
        Tetras tetras;
        tetras.setFileName(path);
        tetras.Load();
        for (int i = 0; i < tetras.markerCount(); ++i)
            if (tetras.colourOf(i) < 0 || tetras.colourOf(i) >= Tetras::PALETTE_SIZE)
                std::abort();
    } else {
        Triangles strips;
        strips.setFileName(path);
        strips.Load();
        for (int s = 0; s < strips.stripCount(); ++s) {
            const Triangles::Strip& strip = strips.stripAt(s);
            for (int step : {1, 3, 5})
                for (int v : Triangles::drawnVertices(static_cast<int>(strip.vertices.size()), step))
                    if (size_t(v) >= strip.vertices.size() || size_t(v) >= strip.normals.size())
                        std::abort();
        }
    }
    return 0;
}
