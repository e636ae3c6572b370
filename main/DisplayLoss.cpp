#include "main/DisplayLoss.h"

#include <X11/Xlib.h>

#include <cstdio>

#include "engine/view/VideoRecorder.h"

namespace {

XIOErrorHandler xlibHandler = nullptr;

int onDisplayLost(Display* display) {
    // Finishing a movie draws nothing, but Xlib may find the display gone
    // again meanwhile: the movies are finished once.
    static bool finishing = false;
    if (!finishing) {
        finishing = true;
        std::fprintf(stderr, "The X display is gone: the viewer ends, its movies finished.\n");
        VideoRecorder::finishAll();
    }
    // Xlib's own says why and ends the process.
    return xlibHandler ? xlibHandler(display) : 0;
}

}  // namespace

void DisplayLoss::watch() {
    static bool watching = false;
    if (watching)
        return;
    watching = true;
    xlibHandler = XSetIOErrorHandler(onDisplayLost);
}
