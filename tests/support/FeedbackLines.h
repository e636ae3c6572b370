// Reading back what a drawing sent to GL through GL_FEEDBACK: lines and
// polygon vertices in the drawing's own coordinates (an orthographic frame
// of +-1000 in every direction over a 2000-pixel viewport, setUpFrame(),
// maps window coordinates back one to one), polygons, points and bitmaps
// counted.
#pragma once

#include <GL/gl.h>

#include <array>
#include <vector>

namespace feedbacklines {

constexpr float half = 1000.0f;

struct Line {
    float a[3];
    float b[3];
    float rgb[3];
    float alpha;
};

struct Capture {
    std::vector<Line> lines;
    std::vector<std::array<float, 3>> polygonVertices;
    // The colour of each polygon vertex.
    std::vector<std::array<float, 3>> polygonColours;
    // Where each point was drawn, with its colour.
    std::vector<std::array<float, 3>> pointVertices;
    std::vector<std::array<float, 3>> pointColours;
    int polygons = 0;
    int points = 0;
    int bitmaps = 0;
};

inline void setUpFrame() {
    glViewport(0, 0, 2 * static_cast<GLsizei>(half), 2 * static_cast<GLsizei>(half));
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-half, half, -half, half, -half, half);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

inline void toModel(const GLfloat* window, float* out) {
    out[0] = window[0] - half;
    out[1] = window[1] - half;
    out[2] = -(2.0f * window[2] - 1.0f) * half;
}

template <class Drawing>
Capture captureAll(Drawing draw) {
    static std::vector<GLfloat> buffer(1 << 20);
    glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D_COLOR, buffer.data());
    glRenderMode(GL_FEEDBACK);
    draw();
    const GLint size = glRenderMode(GL_RENDER);
    Capture seen;
    // Each vertex: 3 coordinates and 4 colour values.
    for (GLint i = 0; i < size;) {
        const int token = static_cast<int>(buffer[i++]);
        switch (token) {
        case GL_POLYGON_TOKEN: {
            const int n = static_cast<int>(buffer[i++]);
            for (int k = 0; k < n; ++k, i += 7) {
                std::array<float, 3> v{};
                toModel(&buffer[i], v.data());
                seen.polygonVertices.push_back(v);
                seen.polygonColours.push_back({buffer[i + 3], buffer[i + 4], buffer[i + 5]});
            }
            ++seen.polygons;
            break;
        }
        case GL_LINE_TOKEN:
        case GL_LINE_RESET_TOKEN: {
            Line line{};
            toModel(&buffer[i], line.a);
            toModel(&buffer[i + 7], line.b);
            for (int c = 0; c < 3; ++c)
                line.rgb[c] = buffer[i + 3 + c];
            line.alpha = buffer[i + 6];
            seen.lines.push_back(line);
            i += 14;
            break;
        }
        case GL_POINT_TOKEN: {
            std::array<float, 3> v{};
            toModel(&buffer[i], v.data());
            seen.pointVertices.push_back(v);
            seen.pointColours.push_back({buffer[i + 3], buffer[i + 4], buffer[i + 5]});
            i += 7;
            ++seen.points;
            break;
        }
        case GL_BITMAP_TOKEN:
        case GL_DRAW_PIXEL_TOKEN:
        case GL_COPY_PIXEL_TOKEN:
            i += 7;
            ++seen.bitmaps;
            break;
        default:
            i += 1;  // pass-through values
        }
    }
    return seen;
}

template <class Drawing>
std::vector<Line> capture(Drawing draw) {
    return captureAll(draw).lines;
}

}  // namespace feedbacklines
