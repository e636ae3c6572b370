// The program's one GLUT initialisation. freeglut ends the process when a
// GLUT call runs before glutInit, and again when glutInit runs twice, so
// everything that draws through GLUT (fonts, spheres) asks here first.
#pragma once

namespace GlutOnce {

// Initialises GLUT with the program's arguments unless it already is.
void init(int* argc, char** argv);
// Initialises GLUT with empty arguments unless it already is; true when
// GLUT is ready. Needs an X display (a GL context being current implies one).
bool ensure();

}  // namespace GlutOnce
