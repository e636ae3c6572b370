/*
 * Only bookkeeping happens here: set() stores a size and raises a flag shared by all instances,
 * and takeActive() reads and lowers it, so a second call in a row answers false.
 */
#include "utilities/PBuffer.h"

#include <GL/gl.h>

#include <iostream>

bool PBuffer::active = false;
bool PBuffer::initialised = false;

PBuffer::PBuffer(int width, int height) {
    active = false;
    if (!initialised)
        initialise();
    set(width, height);
}

bool PBuffer::initialise() {
    initialised = true;
    return true;
}

void PBuffer::set(int newWidth, int newHeight) {
    width = newWidth;
    height = newHeight;
    buffer = 0;
    active = true;
}

bool PBuffer::takeActive() {
    const bool was = active;
    active = false;
    return was;
}

void PBuffer::report(const std::string& message) { std::cerr << "PBuffer " << message << std::endl; }

void PBuffer::flush() { glFlush(); }
