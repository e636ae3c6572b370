// An off-screen GLX context for benchmarks: a pbuffer of the given size
// made current on the default display, released again on destruction.
// Include it after the engine's headers: X11's macros would clash with them.
#pragma once

#include <GL/gl.h>
#include <GL/glx.h>

class PbufferContext {
public:
    // RGBA8 with `depthBits` of depth; ok() is false when there is no
    // display with GLX (run under xvfb-run) or the context cannot be made.
    PbufferContext(int width, int height, int depthBits = 16) {
        display_ = XOpenDisplay(nullptr);
        if (!display_)
            return;
        const int attributes[] = {GLX_DRAWABLE_TYPE, GLX_PBUFFER_BIT, GLX_RENDER_TYPE,
                                  GLX_RGBA_BIT, GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8,
                                  GLX_BLUE_SIZE, 8, GLX_DEPTH_SIZE, depthBits, 0};
        int count = 0;
        GLXFBConfig* configs =
            glXChooseFBConfig(display_, DefaultScreen(display_), attributes, &count);
        if (!configs || count == 0) {
            if (configs)
                XFree(configs);
            return;
        }
        const int size[] = {GLX_PBUFFER_WIDTH, width, GLX_PBUFFER_HEIGHT, height, 0};
        pbuffer_ = glXCreatePbuffer(display_, configs[0], size);
        context_ = glXCreateNewContext(display_, configs[0], GLX_RGBA_TYPE, nullptr, True);
        XFree(configs);
        ok_ = pbuffer_ && context_ && glXMakeContextCurrent(display_, pbuffer_, pbuffer_, context_);
    }

    ~PbufferContext() {
        if (!display_)
            return;
        glXMakeContextCurrent(display_, 0, 0, nullptr);
        if (context_)
            glXDestroyContext(display_, context_);
        if (pbuffer_)
            glXDestroyPbuffer(display_, pbuffer_);
        XCloseDisplay(display_);
    }

    PbufferContext(const PbufferContext&) = delete;
    PbufferContext& operator=(const PbufferContext&) = delete;

    bool ok() const { return ok_; }
    Display* display() const { return display_; }
    GLXPbuffer pbuffer() const { return pbuffer_; }
    GLXContext context() const { return context_; }

private:
    Display* display_ = nullptr;
    GLXPbuffer pbuffer_ = 0;
    GLXContext context_ = nullptr;
    bool ok_ = false;
};
