// Shared pieces of the texture tests: a scratch folder, a drawing set-up
// that maps world x, y one to one onto a 64 x 64 frame, and pixel reads.
#pragma once

#include "tests/support/TempFolder.h"
#include "tests/wq/OffscreenGL.h"

#include <GL/gl.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

struct ScratchDir : TempFolder {
    ScratchDir() : TempFolder("tethyra_textures_") {}
    std::string file(const std::string& name, const std::string& text) const {
        return write(name, text).string();
    }
    std::string at(const std::string& name) const { return (path / name).string(); }
};

using Rgba = std::array<int, 4>;

// A frame of world x0..x0+w by y0..y0+h, z from -1e6 to 1e6, cleared black.
inline void beginFrame(double x0, double y0, double w, double h) {
    glViewport(0, 0, 64, 64);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(x0, x0 + w, y0, y0 + h, -1e6, 1e6);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glColor4f(1, 1, 1, 1);
}

inline void drawRect(double x0, double y0, double x1, double y1, double z) {
    glBegin(GL_QUADS);
    glVertex3d(x0, y0, z);
    glVertex3d(x1, y0, z);
    glVertex3d(x1, y1, z);
    glVertex3d(x0, y1, z);
    glEnd();
}

inline Rgba readPixel(int x, int y) {
    glFinish();
    unsigned char p[4];
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return {p[0], p[1], p[2], p[3]};
}

inline Rgba rgbaOf(const unsigned char* p) { return {p[0], p[1], p[2], p[3]}; }

// Runs a command, true when it exits 0.
inline bool run(const std::string& command) { return std::system(command.c_str()) == 0; }
