#include "utilities/GLErrors.h"

#include <GL/gl.h>
#include <iostream>

bool checkGLErrors()
{
    bool found = false;
    bool first = true;
    // A context-less or broken driver can keep answering an error; a real
    // queue holds one entry per error flag, so a few dozen reads empty it.
    for (int reads = 0; reads < 64; ++reads) {
        GLenum error = glGetError();
        if (error == GL_NO_ERROR)
            break;
        if (first)
            found = true;
        switch (error) {
        case GL_INVALID_ENUM: std::cerr << "GL_INVALID_ENUM\n"; break;
        case GL_INVALID_VALUE: std::cerr << "GL_INVALID_VALUE\n"; break;
        case GL_INVALID_OPERATION: std::cerr << "GL_INVALID_OPERATION\n"; break;
        case GL_STACK_OVERFLOW: std::cerr << "GL_STACK_OVERFLOW\n"; break;
        case GL_STACK_UNDERFLOW: std::cerr << "GL_STACK_UNDERFLOW\n"; break;
        case GL_OUT_OF_MEMORY: std::cerr << "GL_OUT_OF_MEMORY\n"; break;
        default: std::cerr << "Unkown GL error: " << error << "\n"; break;
        }
        first = false;
    }
    return found;
}
