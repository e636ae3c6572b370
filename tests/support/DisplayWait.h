// Opening the test's X display patiently, and whether the run demands one.
// Without GoogleTest: the fuzz harnesses that draw use it too.
#pragma once

#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <thread>

namespace tethyra_test {

// `make test` and `make sanitize` set TETHYRA_NEEDS_DISPLAY: there a test
// that finds no display fails instead of skipping, so a broken Xvfb cannot
// pass for a green run.
inline bool displayRequired() {
    const char* value = std::getenv("TETHYRA_NEEDS_DISPLAY");
    return value && *value && std::string_view(value) != "0";
}

// XOpenDisplay, asked again until a generous cap: an Xvfb busy with a burst
// of test processes on a loaded machine refuses connections, or answers
// them late, for seconds at a time. Without DISPLAY there is nothing to
// wait for.
inline Display* openTestDisplay() {
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name)
        return nullptr;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    auto pause = std::chrono::milliseconds(50);
    for (;;) {
        if (Display* display = XOpenDisplay(nullptr))
            return display;
        if (std::chrono::steady_clock::now() >= giveUp)
            return nullptr;
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(1000));
    }
}

// Whether the test's X display opens (patiently, as above). The connection
// stays open until the process ends: under a busy Xvfb one closed just
// before the toolkit's own (GLUT's, which ends the process when it cannot
// open its display, or Tk's) now and then makes that one fail to open.
inline bool holdTestDisplay() {
    static Display* held = openTestDisplay();
    return held != nullptr;
}

// For a harness that draws when there is a display: where the run demands
// one and the harness made no widget, it ends here, saying so, instead of
// passing without drawing.
inline void requireDrawingWhereDemanded(const char* harness, bool drawing) {
    if (drawing || !displayRequired())
        return;
    std::fprintf(stderr, "%s: needs a display: no widget could be made on it\n", harness);
    // Not exit(): libFuzzer would take an input's ending the process for a
    // crash the input found, and keep it as one.
    std::fflush(stderr);
    std::_Exit(1);
}

}  // namespace tethyra_test
