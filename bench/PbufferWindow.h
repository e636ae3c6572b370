// A 3-D window drawing into an off-screen pbuffer of a given size, with
// depth testing on: the frame benchmarks draw through it.
// Include it after the engine's headers: X11's macros would clash with them.
#pragma once

#include <memory>

#include "engine/view/Window3D.h"

#include "PbufferContext.h"

// The window is declared after the context so that it goes first.
struct PbufferWindow {
    PbufferContext pbuffer;
    std::unique_ptr<Window3D> window;
    bool ok = false;  // false without a display with GLX

    PbufferWindow(int width, int height) : pbuffer(width, height) {
        if (!pbuffer.ok())
            return;
        window = std::make_unique<Window3D>("");
        window->Reshape(0, 0, width, height);
        glEnable(GL_DEPTH_TEST);
        ok = true;
    }
};
