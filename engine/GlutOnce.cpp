#include "engine/GlutOnce.h"

#include <GL/freeglut.h>

namespace GlutOnce {

void init(int* argc, char** argv) {
    // GLUT_INIT_STATE is the one query freeglut answers before glutInit.
    if (glutGet(GLUT_INIT_STATE))
        return;
    glutInit(argc, argv);
}

bool ensure() {
    if (!glutGet(GLUT_INIT_STATE)) {
        static char program[] = "Tethyra";
        static char* argv[] = {program, nullptr};
        int argc = 1;
        glutInit(&argc, argv);
    }
    return glutGet(GLUT_INIT_STATE) != 0;
}

}  // namespace GlutOnce
