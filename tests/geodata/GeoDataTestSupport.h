// Shared pieces of the data-set tests: a scratch folder, loading a file
// into an object with the error stream captured, and reading back what a
// draw sent to GL through feedback and selection.
#pragma once

#include "tests/wq/OffscreenGL.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/FileText.h"
#include "tests/support/TempFolder.h"

#include "engine/scene/Object.h"

namespace geodatatest {

namespace fs = std::filesystem;

// A scratch folder of the test's own, removed with all it holds.
class ScratchFolder : public TempFolder {
public:
    ScratchFolder() : TempFolder("geodata") {}
};

using ::readAll;

struct LoadResult {
    int code;
    std::string err;
};

inline LoadResult load(Object& object, const fs::path& file) {
    object.setFileName(file);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int code = object.Load();
    testing::internal::GetCapturedStdout();
    std::string err = testing::internal::GetCapturedStderr();
    // The program log announces itself on its first use.
    const std::string announcement = " 0: started logging\n";
    if (err.rfind(announcement, 0) == 0)
        err.erase(0, announcement.size());
    return {code, err};
}

// One vertex of a feedback record in GL_3D_COLOR: window x, y, z, RGBA.
struct FeedbackVertex {
    float x, y, z, r, g, b, a;
};
struct FeedbackItem {
    GLenum token;
    std::vector<FeedbackVertex> vertices;
};

// Draws through the callback in feedback mode, with an orthographic view
// of [0, width] x [0, height] onto a viewport of the same size (so window
// coordinates are the model's x and y), and answers the items.
inline std::vector<FeedbackItem> feedback(const std::function<void()>& draw, double width = 1000,
                                          double height = 1000, size_t capacity = 4000000) {
    std::vector<GLfloat> buffer(capacity);
    glViewport(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height));
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, width, 0, height, -1000, 1000);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D_COLOR, buffer.data());
    glRenderMode(GL_FEEDBACK);
    draw();
    const GLint used = glRenderMode(GL_RENDER);
    std::vector<FeedbackItem> items;
    EXPECT_GE(used, 0) << "feedback buffer overflow";
    auto vertex = [&](GLint& i) {
        FeedbackVertex v{buffer[i], buffer[i + 1], buffer[i + 2], buffer[i + 3],
                         buffer[i + 4], buffer[i + 5], buffer[i + 6]};
        i += 7;
        return v;
    };
    for (GLint i = 0; i < used;) {
        const GLenum token = static_cast<GLenum>(buffer[i++]);
        FeedbackItem item{token, {}};
        switch (token) {
        case GL_POINT_TOKEN:
        case GL_BITMAP_TOKEN:
        case GL_DRAW_PIXEL_TOKEN:
        case GL_COPY_PIXEL_TOKEN:
            item.vertices.push_back(vertex(i));
            break;
        case GL_LINE_TOKEN:
        case GL_LINE_RESET_TOKEN:
            item.vertices.push_back(vertex(i));
            item.vertices.push_back(vertex(i));
            break;
        case GL_POLYGON_TOKEN: {
            const int n = static_cast<int>(buffer[i++]);
            for (int k = 0; k < n; ++k)
                item.vertices.push_back(vertex(i));
            break;
        }
        case GL_PASS_THROUGH_TOKEN:
            item.vertices.push_back({buffer[i], 0, 0, 0, 0, 0, 0});
            ++i;
            break;
        default:
            ADD_FAILURE() << "unknown feedback token " << token;
            return items;
        }
        items.push_back(std::move(item));
    }
    return items;
}

inline std::vector<FeedbackVertex> pointsOf(const std::vector<FeedbackItem>& items) {
    std::vector<FeedbackVertex> points;
    for (const FeedbackItem& item : items)
        if (item.token == GL_POINT_TOKEN)
            points.push_back(item.vertices[0]);
    return points;
}

// The name stacks of the hits of a selection draw.
inline std::vector<std::vector<GLuint>> select(const std::function<void()>& draw) {
    std::vector<GLuint> buffer(100000);
    glViewport(0, 0, 1000, 1000);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 1000, 0, 1000, -1000, 1000);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glSelectBuffer(static_cast<GLsizei>(buffer.size()), buffer.data());
    glRenderMode(GL_SELECT);
    glInitNames();
    draw();
    const GLint hits = glRenderMode(GL_RENDER);
    std::vector<std::vector<GLuint>> stacks;
    size_t at = 0;
    for (GLint h = 0; h < hits; ++h) {
        const GLuint depth = buffer[at];
        at += 3;
        stacks.emplace_back(buffer.begin() + static_cast<long>(at),
                            buffer.begin() + static_cast<long>(at + depth));
        at += depth;
    }
    return stacks;
}

}  // namespace geodatatest
