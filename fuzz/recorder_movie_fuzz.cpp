// A 3-D window's `videoRecorder` words on arbitrary input, recording real
// movies: with an X display (the replay under Xvfb) the window is a Togl
// widget that draws its frames, as in the running viewer. Each input line
// is one command: the words after "videoRecorder" ("start", "addFrame
// <weight>", "recordFrame", "stop", "set <key> <value>", "get ..."), given
// as words (never as script text), so that settings come between frames;
// or, for the sound in the scene, "sound window" or "sound command" (a new
// 2 s tone in the window 0 to 3, or one played on command), "sound gone"
// (deleted), "play", "hush" and "idle <time>" (the live idle step).
// Every input starts from small settings (64 x 48, 25 frames a second) and
// keeps them small: a side above 256 or a factor above 4 is left out (the
// buffers are the cost there, not the fault). A file name keeps its
// extension and goes to the scratch folder.
// Checks: every frame written while a movie records is the size the movie
// started with, whatever was set since; a set while it records is answered
// with what the movie keeps; a movie stopped holds, read back through
// FFmpeg, every frame written, at that size.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <tcl.h>
#include <unistd.h>

#include "acoustics/Sound.h"
#include "engine/base/ProgramWide.h"
#include "engine/events/CategoryNodes.h"
#include "engine/scene/Scene3D.h"
#include "engine/view/ToglWindow.h"
#include "engine/view/VideoRecorder.h"
#include "engine/view/Window3D.h"
#include "fuzz/FuzzSupport.h"
#include "kelp/Xml.h"
#include "tq/tqCommandInterface.h"

// After the engine's headers: X11's macros would clash with them.
#include "tests/support/DisplayWait.h"
#include "tests/support/MovieReader.h"

// Memory the system's GL, X, Togl and font libraries and the sound
// libraries' module player keep until the process ends (as cmake/lsan.supp
// lists them for the sanitizer build); a leak of ours still shows.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:swrast_dri.so\nleak:libgallium\nleak:libLLVM\nleak:libGLX_mesa.so\n"
           "leak:libGLX.so\nleak:libGLdispatch.so\nleak:libGLU.so\nleak:libglut.so\n"
           "leak:libX11.so\nleak:libxcb\nleak:libXext.so\nleak:libTogl.so\n"
           "leak:libfontconfig.so\nleak:libfreetype.so\nleak:libXft.so\nleak:libmikmod.so\n";
}

namespace {

constexpr long kLargestSide = 256;
constexpr double kLargestFactor = 4.0;

struct Harness {
    Harness() {
        Tcl_FindExecutable(nullptr);
        fuzz::quietReaders();
        CategoryNodes::attachToRoot();
        scene = std::make_unique<Scene3D>(0, nullptr);
        if (tethyra_test::holdTestDisplay())
            startTk();
        tethyra_test::requireDrawingWhereDemanded("recorder_movie_fuzz", window != nullptr);
        if (!window) {
            // No widget: every start is refused for want of a GL context.
            tcl = Tcl_CreateInterp();
            ToglWindow::setMainInterp(tcl);
            window = new Window3D("fuzzRecorder");
            window->setScene(scene.get());
        }
        writeTone();
    }

    void startTk() {
        mainProcessId = static_cast<int>(getpid());
        tqCommandInterface::install();
        tcl = Tcl_CreateInterp();
        if (ToglWindow::appInit(tcl) != TCL_OK)
            return;
        Tcl_Eval(tcl, "proc addOption {args} {}; proc bgerror {args} {}");
        auto* made = new Window3D("fuzzRecorder");
        if (Tcl_Eval(tcl, "togl .fuzz -ident fuzzRecorder -width 160 -height 120 -rgba true "
                          "-double true -depth true; pack .fuzz; update") != TCL_OK) {
            delete made;
            return;
        }
        window = made;
        window->setScene(scene.get());
    }

    // Two seconds of a 440 Hz tone, 44100 Hz stereo.
    void writeTone() {
        const int frames = 2 * 44100;
        std::vector<std::int16_t> samples(2 * frames);
        for (int i = 0; i < frames; ++i)
            samples[2 * i] = samples[2 * i + 1] =
                static_cast<std::int16_t>(8000 * ((i / 50) % 2 ? 1 : -1));
        const std::uint32_t bytes = static_cast<std::uint32_t>(samples.size() * 2);
        std::string wav = "RIFF";
        auto put32 = [&wav](std::uint32_t v) {
            for (int k = 0; k < 4; ++k)
                wav.push_back(static_cast<char>((v >> (8 * k)) & 0xff));
        };
        auto put16 = [&wav](std::uint16_t v) {
            wav.push_back(static_cast<char>(v & 0xff));
            wav.push_back(static_cast<char>(v >> 8));
        };
        put32(36 + bytes);
        wav += "WAVEfmt ";
        put32(16);
        put16(1);
        put16(2);
        put32(44100);
        put32(176400);
        put16(4);
        put16(16);
        wav += "data";
        put32(bytes);
        wav.append(reinterpret_cast<const char*>(samples.data()), bytes);
        fuzz::ScratchFolder::get().write("tone.wav",
                                         reinterpret_cast<const std::uint8_t*>(wav.data()),
                                         wav.size());
    }

    // Runs `videoRecorder` with the words; the command's code.
    int recorder(const std::vector<std::string>& words) {
        std::vector<const char*> argv = {".fuzz", "videoRecorder"};
        for (const std::string& word : words)
            argv.push_back(word.c_str());
        Tcl_ResetResult(tcl);
        return window->Command(static_cast<int>(argv.size()), argv.data());
    }

    std::unique_ptr<Scene3D> scene;
    Tcl_Interp* tcl = nullptr;
    Window3D* window = nullptr;
};

Harness& harness() {
    static Harness* h = new Harness;
    return *h;
}

// The movie being recorded, as the harness saw it start.
struct Running {
    bool on = false;
    int width = 0, height = 0;
    long frames = 0;
    std::string file;
};

// A stopped movie holds every frame written, at its size.
void checkStopped(const Running& movie) {
    if (movie.frames == 0)
        return;
    const movietest::Movie read = movietest::readMovie(movie.file, false);
    if (!read.error.empty() || read.videoFrames != movie.frames || read.width != movie.width ||
        read.height != movie.height) {
        dprintf(STDERR_FILENO, "%s: %ld frames of %dx%d written, %ld of %dx%d read (%s)\n",
                     movie.file.c_str(), movie.frames, movie.width, movie.height,
                     read.videoFrames, read.width, read.height, read.error.c_str());
        std::abort();
    }
}

double number(const std::string& word) { return std::strtod(word.c_str(), nullptr); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 2048)
        return 0;
    Harness& h = harness();
    fuzz::ScratchFolder& scratch = fuzz::ScratchFolder::get();
    VideoRecorder& recorder = h.window->getRecorder();
    const std::vector<std::vector<std::string>> defaults = {
        {"set", "width", "64"},       {"set", "height", "48"},
        {"set", "fps", "25"},         {"set", "spatialAA", "1"},
        {"set", "preview", "0"},      {"set", "useWatermark", "0"},
        {"set", "startTime", "0"},    {"set", "videoBitrate", "9800000"},
        {"set", "audioBitrate", "192000"},
        {"set", "filename", scratch.path() + "/movie.mp4"}};
    for (const auto& words : defaults)
        if (h.recorder(words) != TCL_OK)
            std::abort();

    std::unique_ptr<Sound> sound;
    Running movie;
    int names = 0;
    std::istringstream lines(std::string(reinterpret_cast<const char*>(data), size));
    std::string line;
    int count = 0;
    while (std::getline(lines, line) && ++count <= 64) {
        std::vector<std::string> words;
        std::istringstream split(line);
        // A word reaches the command as C text: up to a NUL.
        for (std::string word; split >> word && words.size() < 6;)
            words.emplace_back(word.c_str());
        if (words.empty())
            continue;
        const std::string& first = words[0];
        if (first == "sound" && words.size() > 1) {
            sound.reset();
            if (words[1] == "gone")
                continue;
            kelp::Xml xml;
            const std::string element =
                words[1] == "window"
                    ? "<Object type=\"Sound\" wavfile=\"tone.wav\" starttime=\"0\" endtime=\"3\"/>"
                    : "<Object type=\"Sound\" wavfile=\"tone.wav\"/>";
            if (!xml.parseText(element))
                std::abort();
            sound = std::make_unique<Sound>();
            sound->LoadXML(xml, scratch.path());
            continue;
        }
        if (first == "play" || first == "hush" || first == "idle") {
            if (!sound)
                continue;
            if (first == "play")
                sound->Play();
            else if (first == "hush")
                sound->Stop();
            else if (words.size() > 1 && std::isfinite(number(words[1])))
                sound->Idle(number(words[1]));
            continue;
        }
        if (first == "set" && words.size() > 2) {
            const std::string& key = words[1];
            if ((key == "width" || key == "height") && std::abs(number(words[2])) > kLargestSide)
                continue;
            if (key == "spatialAA" && !(number(words[2]) <= kLargestFactor))
                continue;
            if (key == "filename") {
                const std::size_t dot = words[2].rfind('.');
                const std::string extension =
                    dot == std::string::npos ? "" : words[2].substr(dot, 6);
                words[2] = scratch.path() + "/m" + std::to_string(++names) + extension;
            }
        }
        const bool wasOn = movie.on;
        const int code = h.recorder(words);
        const std::string answer = Tcl_GetStringResult(h.tcl);
        if (first == "set" && wasOn && code == TCL_OK &&
            answer.find(": kept for the next movie; the movie ") == std::string::npos) {
            dprintf(STDERR_FILENO, "a set while recording answered \"%s\"\n", answer.c_str());
            std::abort();
        }
        if (first == "start" && code == TCL_OK && recorder.isActive() && !wasOn) {
            movie = {true, recorder.getWidth(), recorder.getHeight(), 0,
                     recorder.getMovieFilename()};
        } else if (first == "recordFrame" && wasOn && code == TCL_OK) {
            ++movie.frames;
            if (recorder.getFrame().size() !=
                static_cast<std::size_t>(movie.width) * movie.height * 4) {
                dprintf(STDERR_FILENO, "a frame of %zu bytes in a movie of %dx%d\n",
                             recorder.getFrame().size(), movie.width, movie.height);
                std::abort();
            }
        }
        if (wasOn && !recorder.isActive()) {
            // Stopped, or given up by the writer (then not read back).
            if (first == "stop" && code == TCL_OK)
                checkStopped(movie);
            movie = Running{};
        }
    }
    if (movie.on) {
        if (h.recorder({"stop"}) == TCL_OK)
            checkStopped(movie);
    }
    sound.reset();
    scratch.empty();
    // The tone the sounds read.
    h.writeTone();
    return 0;
}
