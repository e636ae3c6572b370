// Report of the OpenGL error queue on the standard error stream.
#pragma once

// Reads the error queue until it is empty, one line per error; true when
// the first read found an error.
bool checkGLErrors();
