/*
 * Owns one GL list name, generated at the first begin() and reused by later ones; Call() draws
 * nothing until end() has marked it compiled.
 */
#include "kelp/DisplayList.h"

#include <GL/gl.h>
#include <GL/glx.h>

namespace kelp {

DisplayList::~DisplayList() {
    if (name != 0 && glXGetCurrentContext())
        glDeleteLists(name, 1);
}

bool DisplayList::begin() {
    if (name == 0)
        name = glGenLists(1);
    if (name == 0)
        return false;
    glNewList(name, GL_COMPILE);
    return true;
}

void DisplayList::end() {
    glEndList();
    compiled = true;
}

void DisplayList::Call() const {
    if (compiled)
        glCallList(name);
}

}  // namespace kelp
