// The one test for "is there a display to draw on": an X server that can be
// opened and offers GLX. Tests that need one and find none skip alike, or,
// when the run demands a display (TETHYRA_NEEDS_DISPLAY, as `make test`
// sets it), fail saying "needs a display: " and why: GoogleTest through
// SKIP_WITHOUT_DISPLAY(), tethyra_tclsh (and so every Tcl test) with exit
// code 77, which ctest counts as skipped, or 1; the end-to-end scripts
// through tests/support/display.tcl.
#pragma once

// gtest before the X11 headers, whose macros clash with its names.
#include <gtest/gtest.h>

#include <GL/glx.h>
#include <X11/Xlib.h>

#include <string>

#include "tests/support/DisplayWait.h"

namespace tethyra_test {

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

#define SKIP_WITHOUT_DISPLAY()                                                          \
    do {                                                                                \
        if (!tethyra_test::missingDisplay().empty()) {                                  \
            if (tethyra_test::displayRequired())                                        \
                GTEST_FAIL() << "needs a display: " << tethyra_test::missingDisplay(); \
            GTEST_SKIP() << "needs a display: " << tethyra_test::missingDisplay();     \
        }                                                                               \
    } while (0)
