// Movies from untrusted bytes; the first byte chooses what the rest is:
//   even: movie bytes, opened from memory by the movie reader, their first
//         frames decoded and scaled, their sound converted and read out;
//   odd:  a world file (.mgw) placing the small movie beside it (m.mpg in
//         the scratch folder, the movie of the seed movie_with_sound), loaded by
//         the movie texture: six numbers, the checks of the rotation and
//         pixel sizes, the REPEAT word, the placement.

#include <unistd.h>
#include <sys/mman.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "kelp/AVReader.h"
#include "ledgerline/Logger.h"
#include "textures/MovieMap.h"

namespace {

struct Harness {
    int worldFd = -1;
    std::string worldFile;
    Harness() {
        fuzz::quietReaders();
        theLog().setVerbosity(0);
        fuzz::ScratchFolder& scratch = fuzz::ScratchFolder::get();
        // The seed's movie, without its leading choice byte.
        std::ifstream seed(std::string(TETHYRA_SOURCE) + "/fuzz/corpus/movie/movie_with_sound",
                           std::ios::binary);
        const std::string movie((std::istreambuf_iterator<char>(seed)),
                                std::istreambuf_iterator<char>());
        if (movie.size() > 1)
            scratch.write("m.mpg", reinterpret_cast<const uint8_t*>(movie.data()) + 1,
                          movie.size() - 1);
        worldFd = memfd_create("movie_fuzz", 0);
        if (worldFd >= 0)
            worldFile = scratch.link("m.mgw", worldFd);
    }
};

// Frames larger than this are opened but not decoded: the decoder's own
// buffers for them would make each run slow, not find more.
constexpr long kDecodedPixels = 1L << 20;

void readMovie(const uint8_t* data, size_t size) {
    kelp::AVReader reader;
    if (!reader.OpenMemory(data, size))
        return;
    const kelp::AVReader::Info& info = reader.GetInfo();
    if (info.width < 0 || info.height < 0 || info.width > kelp::AVReader::kMaxSide ||
        info.height > kelp::AVReader::kMaxSide)
        std::abort();
    if (long(info.width) * info.height > kDecodedPixels)
        return;
    reader.SetOutputSize(info.width > 48 ? 48 : info.width, info.height > 32 ? 32 : info.height);
    reader.SetAudioOutput(44100, 2, kelp::AVReader::SampleFormat::S16);
    std::uint64_t serial = 0;
    std::vector<std::uint8_t> sound(4096);
    for (int frame = 0; frame < 4 && reader.DecodeNextFrame(); ++frame) {
        reader.TakeFrame(serial, [](const std::uint8_t* rgba, int w, int h) {
            if (w <= 0 || h <= 0 || w > 48 || h > 32)
                std::abort();
            // Every byte of the frame is there to read.
            volatile std::uint8_t last = rgba[std::size_t(w) * h * 4 - 1];
            (void)last;
        });
        reader.ReadAudio(sound.data(), sound.size());
    }
    reader.Rewind();
    reader.DecodeNextFrame();
}

void placeMovie(Harness& harness, const uint8_t* data, size_t size) {
    if (harness.worldFile.empty() || fuzz::fillMemoryFile(harness.worldFd, data, size).empty())
        return;
    MovieMap movie;
    movie.setFileName(harness.worldFile);
    if (movie.Load() != 0)
        return;
    // A placed movie has a finite, non-empty extent.
    if (!(movie.getImageExtentX() > 0) || !(movie.getImageExtentY() > 0) ||
        !std::isfinite(movie.getOriginX()) || !std::isfinite(movie.getOriginY()))
        std::abort();
    movie.querySize();
    movie.isAnimated();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Harness harness;
    if (size < 1)
        return 0;
    if (data[0] & 1)
        placeMovie(harness, data + 1, size - 1);
    else
        readMovie(data + 1, size - 1);
    return 0;
}
