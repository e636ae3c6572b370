// A small GL context for tests: a GLX pbuffer, or an unmapped window when
// the server offers no pbuffer configuration. Tests that need it skip when
// none can be made, unless the run demands a display: then the test fails.
#ifndef TESTS_WQ_OFFSCREENGL_H
#define TESTS_WQ_OFFSCREENGL_H

// gtest before the X11 headers, whose macros clash with its names.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glx.h>

#include <string>

#include "tests/support/DisplayCheck.h"

class OffscreenGL
{
public:
    OffscreenGL()
    {
        open();
        if (!ready && tethyra_test::displayRequired())
            ADD_FAILURE() << "needs a display: " << problem;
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
    // Opens the display and makes a context current, or says in problem why not.
    void open()
    {
        display = tethyra_test::openTestDisplay();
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
        if (GLXFBConfig config = chooseConfig(GLX_PBUFFER_BIT)) {
            const int size[] = {GLX_PBUFFER_WIDTH, 64, GLX_PBUFFER_HEIGHT, 64, 0};
            pbuffer = glXCreatePbuffer(display, config, size);
            if (pbuffer) {
                drawable = pbuffer;
                context = glXCreateNewContext(display, config, GLX_RGBA_TYPE, nullptr, True);
            }
        }
        if (!context)
            makeHiddenWindow();
        if (!context || !glXMakeContextCurrent(display, drawable, drawable, context)) {
            problem = "no GLX context could be made current";
            return;
        }
        ready = true;
    }

    // The first configuration with 8-bit RGBA colour and a depth buffer that
    // draws to the given kind of drawable; null when the server has none.
    GLXFBConfig chooseConfig(int drawableBit) const
    {
        const int attributes[] = {
            GLX_DRAWABLE_TYPE, drawableBit, GLX_RENDER_TYPE, GLX_RGBA_BIT,
            GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8, GLX_DEPTH_SIZE, 16, 0};
        int count = 0;
        GLXFBConfig* configs = glXChooseFBConfig(display, DefaultScreen(display), attributes,
                                                 &count);
        GLXFBConfig chosen = configs && count > 0 ? configs[0] : nullptr;
        if (configs)
            XFree(configs);
        return chosen;
    }

    void makeHiddenWindow()
    {
        GLXFBConfig config = chooseConfig(GLX_WINDOW_BIT);
        if (!config)
            return;
        XVisualInfo* visual = glXGetVisualFromFBConfig(display, config);
        if (visual) {
            const Window root = RootWindow(display, visual->screen);
            colormap = XCreateColormap(display, root, visual->visual, AllocNone);
            XSetWindowAttributes attributes = {};
            attributes.colormap = colormap;
            window = XCreateWindow(display, root, 0, 0, 64, 64, 0, visual->depth, InputOutput,
                                   visual->visual, CWColormap, &attributes);
            XFree(visual);
            drawable = window;
            context = glXCreateNewContext(display, config, GLX_RGBA_TYPE, nullptr, True);
        }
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

// A fixture whose tests share one context, made before the suite's first
// test and released after its last.
class OffscreenGLSuite : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { gl = new OffscreenGL; }
    static void TearDownTestSuite()
    {
        delete gl;
        gl = nullptr;
    }
    static inline OffscreenGL* gl = nullptr;
};

// Skips the test without a display (or without GLX) and fails it when a
// display is there but no context can be made.
#define REQUIRE_OFFSCREEN_GL(gl)                                          \
    do {                                                                  \
        SKIP_WITHOUT_DISPLAY();                                           \
        ASSERT_TRUE((gl).ok()) << (gl).why();                             \
    } while (0)

#endif
