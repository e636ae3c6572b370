// A small GL context for tests: a GLX pbuffer, or an unmapped window when
// the server offers no pbuffer configuration. Tests that need it skip when
// no X display can be opened.
#ifndef TESTS_WQ_OFFSCREENGL_H
#define TESTS_WQ_OFFSCREENGL_H

#include <GL/gl.h>
#include <GL/glx.h>

#include <string>

class OffscreenGL
{
public:
    OffscreenGL()
    {
        display = XOpenDisplay(nullptr);
        if (!display) {
            problem = "no X display";
            return;
        }
        hasDisplay = true;
        int glxError = 0, glxEvent = 0;
        if (!glXQueryExtension(display, &glxError, &glxEvent)) {
            problem = "the X server has no GLX";
            return;
        }
        const int pbufferAttributes[] = {
            GLX_DRAWABLE_TYPE, GLX_PBUFFER_BIT, GLX_RENDER_TYPE, GLX_RGBA_BIT,
            GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8, GLX_DEPTH_SIZE, 16, 0};
        int count = 0;
        GLXFBConfig* configs = glXChooseFBConfig(display, DefaultScreen(display),
                                                 pbufferAttributes, &count);
        if (configs && count > 0) {
            const int size[] = {GLX_PBUFFER_WIDTH, 64, GLX_PBUFFER_HEIGHT, 64, 0};
            pbuffer = glXCreatePbuffer(display, configs[0], size);
            if (pbuffer) {
                drawable = pbuffer;
                context = glXCreateNewContext(display, configs[0], GLX_RGBA_TYPE, nullptr, True);
            }
        }
        if (configs)
            XFree(configs);
        if (!context)
            makeHiddenWindow();
        if (!context || !glXMakeContextCurrent(display, drawable, drawable, context)) {
            problem = "no GLX context could be made current";
            return;
        }
        ready = true;
    }

    ~OffscreenGL()
    {
        if (!display)
            return;
        glXMakeContextCurrent(display, 0, 0, nullptr);
        if (context)
            glXDestroyContext(display, context);
        if (pbuffer)
            glXDestroyPbuffer(display, pbuffer);
        if (window)
            XDestroyWindow(display, window);
        if (colormap)
            XFreeColormap(display, colormap);
        XCloseDisplay(display);
    }

    OffscreenGL(const OffscreenGL&) = delete;
    OffscreenGL& operator=(const OffscreenGL&) = delete;

    bool displayAvailable() const { return hasDisplay; }
    bool ok() const { return ready; }
    const std::string& why() const { return problem; }

private:
    void makeHiddenWindow()
    {
        const int windowAttributes[] = {
            GLX_DRAWABLE_TYPE, GLX_WINDOW_BIT, GLX_RENDER_TYPE, GLX_RGBA_BIT,
            GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8, GLX_DEPTH_SIZE, 16, 0};
        int count = 0;
        GLXFBConfig* configs = glXChooseFBConfig(display, DefaultScreen(display),
                                                 windowAttributes, &count);
        if (!configs || count == 0) {
            if (configs)
                XFree(configs);
            return;
        }
        XVisualInfo* visual = glXGetVisualFromFBConfig(display, configs[0]);
        if (visual) {
            const Window root = RootWindow(display, visual->screen);
            colormap = XCreateColormap(display, root, visual->visual, AllocNone);
            XSetWindowAttributes attributes = {};
            attributes.colormap = colormap;
            window = XCreateWindow(display, root, 0, 0, 64, 64, 0, visual->depth, InputOutput,
                                   visual->visual, CWColormap, &attributes);
            XFree(visual);
            drawable = window;
            context = glXCreateNewContext(display, configs[0], GLX_RGBA_TYPE, nullptr, True);
        }
        XFree(configs);
    }

    Display* display = nullptr;
    GLXPbuffer pbuffer = 0;
    Window window = 0;
    Colormap colormap = 0;
    GLXDrawable drawable = 0;
    GLXContext context = nullptr;
    bool hasDisplay = false;
    bool ready = false;
    std::string problem;
};

// Skips the test without a display and fails it when a display is there but
// no context can be made.
#define REQUIRE_OFFSCREEN_GL(gl)                                          \
    do {                                                                  \
        if (!(gl).displayAvailable())                                     \
            GTEST_SKIP() << "GL test skipped: " << (gl).why();            \
        ASSERT_TRUE((gl).ok()) << (gl).why();                             \
    } while (0)

#endif
