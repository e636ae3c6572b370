// The one test for "is there a display to draw on": an X server that can be
// opened and offers GLX. Tests that need one skip alike without it:
// GoogleTest through SKIP_WITHOUT_DISPLAY(), tethyra_tclsh (and so every
// Tcl test) with exit code 77, which ctest counts as skipped; the
// end-to-end scripts through tests/support/display.tcl.
#pragma once

// gtest before the X11 headers, whose macros clash with its names.
#include <gtest/gtest.h>

#include <GL/glx.h>
#include <X11/Xlib.h>

#include <chrono>
#include <string>
#include <thread>

namespace tethyra_test {

// XOpenDisplay, asked again a few times: under a burst of test processes
// Xvfb's listening socket now and then refuses a connection it takes a
// moment later.
inline Display* openTestDisplay() {
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (Display* display = XOpenDisplay(nullptr))
            return display;
        std::this_thread::sleep_for(std::chrono::milliseconds(50 << attempt));
    }
    return nullptr;
}

// Empty when a display with GLX is there; otherwise what is missing. The
// answer is worked out once per process. The connection stays open until
// the process ends: under Xvfb a connection closed just before the test's
// own (GLUT's, Tk's) now and then makes that one fail to open.
inline const std::string& missingDisplay() {
    static const std::string why = [] {
        static Display* display = openTestDisplay();
        if (!display)
            return std::string("no X display can be opened");
        int glxError = 0, glxEvent = 0;
        if (!glXQueryExtension(display, &glxError, &glxEvent))
            return std::string("the X display has no GLX");
        return std::string();
    }();
    return why;
}

}  // namespace tethyra_test

#define SKIP_WITHOUT_DISPLAY()                                                        \
    do {                                                                              \
        if (!tethyra_test::missingDisplay().empty())                                  \
            GTEST_SKIP() << "needs a display: " << tethyra_test::missingDisplay(); \
    } while (0)
