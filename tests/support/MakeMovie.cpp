// tethyra_make_movie: writes a small test movie for the Tcl and end-to-end
// tests through tests/support/MovieWriter.h.
//
//   tethyra_make_movie path width height frames fps pattern toneHz
//                      [codec [channels [sampleRate]]]
//
// pattern is quadrants, frames or moving; width 0 writes sound alone. The
// sound is stereo at 44100 Hz unless channels and sampleRate say else.

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tests/support/MovieWriter.h"

int main(int argc, char** argv) {
    if (argc < 8) {
        std::fprintf(stderr,
                     "usage: %s path width height frames fps pattern toneHz"
                     " [codec [channels [sampleRate]]]\n",
                     argv[0]);
        return 2;
    }
    movietest::MovieSpec spec;
    spec.path = argv[1];
    spec.width = std::atoi(argv[2]);
    spec.height = std::atoi(argv[3]);
    spec.frames = std::atoi(argv[4]);
    spec.fps = std::atoi(argv[5]);
    spec.video = spec.width > 0;
    if (std::strcmp(argv[6], "frames") == 0)
        spec.pattern = movietest::Pattern::Frames;
    else if (std::strcmp(argv[6], "moving") == 0)
        spec.pattern = movietest::Pattern::Moving;
    spec.toneHz = std::atof(argv[7]);
    if (argc > 8)
        spec.codec = argv[8];
    if (argc > 9)
        spec.soundChannels = std::atoi(argv[9]);
    if (argc > 10)
        spec.sampleRate = std::atoi(argv[10]);
    const std::string failure = movietest::writeMovie(spec);
    if (!failure.empty()) {
        std::fprintf(stderr, "%s\n", failure.c_str());
        return 1;
    }
    return 0;
}
