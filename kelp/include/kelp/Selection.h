// GL's selection (the GL_SELECT render mode: a name stack and hit records
// of the names whose drawing meets the view volume, with their least and
// greatest window depths), drawn in the render mode where the GL can:
// into a small target of its own, each stretch of drawing under one state
// of the names marking the depths of its fragments in a buffer the
// fragment shader writes. Mesa's own selection keeps every vertex buffer a
// selection draws from (glBegin and glEnd draw from one): memory grew with
// every pick. Where the GL cannot (no shader storage), GL's own selection.
//
// Names go through here whether or not a selection drawn so is under way:
// outside one, they are GL's own calls. Types are GL's (GLuint, GLsizei)
// without its header, which callers include in an order of their own.
#pragma once

namespace kelp {

class Selection {
public:
    // Begins a selection whose records go to `buffer` (`words` long), of a
    // pick whose projection maps the region picked onto the whole view
    // (gluPickMatrix) and which spans width x height pixels there. The
    // names start empty.
    static void begin(unsigned int* buffer, int words, int width, int height);
    // Ends it: the number of hit records written, or -1 when they did not
    // fit (as glRenderMode(GL_RENDER) answers).
    static int end();
    // Whether a selection is under way (begun here, or GL's own begun
    // elsewhere).
    static bool selecting();
    // Whether a selection begun here draws in the render mode now: the
    // drawing's target and viewport are its own until it ends.
    static bool drawing();

    // GL's glInitNames, glLoadName, glPushName and glPopName, and the
    // depth of the name stack (GL_NAME_STACK_DEPTH).
    static void initNames();
    static void loadName(unsigned int name);
    static void pushName(unsigned int name);
    static void popName();
    static int nameStackDepth();
};

}  // namespace kelp
