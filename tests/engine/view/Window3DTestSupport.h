// What the 3-D window tests share: a window drawing a scene on a shown
// widget of its own, and the colour of one pixel of its buffers.
#pragma once

#include <gtest/gtest.h>
#include <tcl.h>

#include <array>
#include <string>

#include "engine/scene/Scene3D.h"
#include "engine/view/Window3D.h"

// After the engine's headers: X11's macros would clash with them.
#include <GL/gl.h>

namespace window3dtest {

// A 3-D window drawing the scene on a shown 80 x 60 widget .t<name>.g in
// a toplevel of its own; further togl options may follow.
inline Window3D* showWindow(Tcl_Interp* interp, Scene3D* scene, const std::string& name,
                            const std::string& options = "") {
    auto* window = new Window3D(name);
    const std::string script = "toplevel .t" + name + "; togl .t" + name + ".g -ident {" + name +
                               "} -width 80 -height 60 -rgba true -double true -depth true " +
                               options + "; pack .t" + name + ".g; update";
    EXPECT_EQ(Tcl_EvalEx(interp, script.c_str(), -1, TCL_EVAL_GLOBAL), TCL_OK)
        << Tcl_GetStringResult(interp);
    window->setScene(scene);
    return window;
}

// Destroys the toplevel of showWindow(name), and with it the window.
inline void destroyWindow(Tcl_Interp* interp, const std::string& name) {
    const std::string script = "destroy .t" + name + "; update";
    EXPECT_EQ(Tcl_EvalEx(interp, script.c_str(), -1, TCL_EVAL_GLOBAL), TCL_OK);
}

// The window's colour at x, y (from the bottom) of the buffer.
inline std::array<int, 3> pixelAt(Window3D* window, GLenum buffer, int x, int y) {
    window->makeCurrent();
    glFinish();
    glReadBuffer(buffer);
    unsigned char rgb[3] = {0, 0, 0};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, rgb);
    return {rgb[0], rgb[1], rgb[2]};
}

}  // namespace window3dtest
