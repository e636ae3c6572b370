// The program's start-up, in the order the entry runs it, split around the
// scene (a local object of the caller) so that tests can assemble the
// program-wide objects without entering Tk's main loop. The caller opens
// the "main" log scope first and closes it before MainWindow::Init.
#pragma once

class Scene3D;

namespace TethyraStart {
// Every scene-object type registered (main/ObjectTypes.h), log levels
// (verbosity TRACE, level TERSE), the start line with the
// process id, and GLUT's options taken out of the command line (a line
// GLUT refuses ends the process); GLUT itself starts when first drawn with.
void prepare(int* argc, char** argv);
// With the scene built: the category nodes under the root, the main
// window, the joystick mediator on `internal`, the `tq` command interface
// (installed for the windows' application initialisation), the scene in
// the main window, the point handle
// "pointHandle" (its key grabber on `internal`, its node under
// "Interactor") and the rubber-band interactor.
void assemble(Scene3D* scene);
}  // namespace TethyraStart
