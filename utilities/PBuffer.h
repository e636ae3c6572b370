// The record of an off-screen rendering buffer: a size and a process-wide
// active flag. It creates no buffer; the program draws off screen through
// frame buffer objects.
#pragma once

#include <string>

class PBuffer {
public:
    // Clears the active flag, initialises the class once, then set().
    PBuffer(int width, int height);

    // Marks the class initialised; always succeeds.
    static bool initialise();
    // Records the size and sets the active flag.
    void set(int width, int height);

    // The active flag, cleared by the asking.
    static bool takeActive();
    static bool isActive() { return active; }
    static bool isInitialised() { return initialised; }

    // "PBuffer " and the message, as one line on standard error.
    static void report(const std::string& message);
    // Flushes the OpenGL command stream.
    static void flush();

    int getWidth() const { return width; }
    int getHeight() const { return height; }

private:
    int width = 0;
    int height = 0;
    int buffer = 0;  // no buffer is ever made

    static bool active;
    static bool initialised;
};
