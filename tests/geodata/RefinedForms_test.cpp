// Every kind whose drawing while the view moves differs from its refined
// picture (fragile and transient parts, coarse markers, the ticks a post
// shows, a drawing's origin mark) draws, in a pass of the refined form
// (the pass that finds the place under a press), what its refining passes
// draw once they are done: the same points, lines, polygons and bitmaps,
// read back through GL's feedback from objects loaded from real files.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "engine/scene/Object.h"
#include "engine/scene/ObjectTypeRegistry.h"
#include "objects/RulerPost.h"
#include "tests/geodata/GeoDataTestSupport.h"
#include "tests/wq/OffscreenGL.h"

using namespace geodatatest;

namespace {

struct Primitives {
    int points = 0, lines = 0, polygons = 0, bitmaps = 0;
    bool operator==(const Primitives& other) const {
        return points == other.points && lines == other.lines && polygons == other.polygons &&
               bitmaps == other.bitmaps;
    }
    bool operator!=(const Primitives& other) const { return !(*this == other); }
};

std::ostream& operator<<(std::ostream& out, const Primitives& p) {
    return out << p.points << " points, " << p.lines << " lines, " << p.polygons << " polygons, "
               << p.bitmaps << " bitmaps";
}

Primitives primitivesOf(const std::function<void()>& draw) {
    static std::vector<GLfloat> buffer(1 << 22);
    glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D, buffer.data());
    glRenderMode(GL_FEEDBACK);
    draw();
    const GLint size = glRenderMode(GL_RENDER);
    EXPECT_GE(size, 0) << "feedback buffer too small";
    Primitives found;
    for (GLint i = 0; i < size;) {
        const int token = static_cast<int>(buffer[i++]);
        if (token == GL_POLYGON_TOKEN) {
            const int vertices = static_cast<int>(buffer[i++]);
            i += 3 * vertices;
            ++found.polygons;
        } else if (token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN) {
            i += 6;
            ++found.lines;
        } else if (token == GL_POINT_TOKEN) {
            i += 3;
            ++found.points;
        } else if (token == GL_BITMAP_TOKEN || token == GL_DRAW_PIXEL_TOKEN ||
                   token == GL_COPY_PIXEL_TOKEN) {
            i += 3;
            ++found.bitmaps;
        } else {
            i += 1;  // a pass-through token's value
        }
    }
    return found;
}

// Seen from above, everything within 500 of the origin in view.
void lookDown() {
    glViewport(0, 0, 200, 200);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-500, 500, -500, 500, -5000, 5000);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

std::unique_ptr<Object> loadObject(const std::string& extension, const std::string& text) {
    static ScratchFolder folder;
    static int serial = 0;
    const auto file = folder.write("refined" + std::to_string(++serial) + extension, text);
    std::unique_ptr<Object> object(ObjectTypeRegistry::createByExtension(extension));
    if (!object)
        return object;
    object->setFileName(file);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int code = object->Load();
    testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(code, 0) << extension;
    return object;
}

// Drawn as the view moves, in a pass of the refined form, and by the
// refining passes from their start to their end.
Primitives interactive(Object& object) {
    return primitivesOf([&] { object.Draw(0.0f, nullptr); });
}
Primitives refinedForm(Object& object) {
    return primitivesOf([&] {
        const Object::RefinedFormPass refined;
        object.Draw(0.0f, nullptr);
    });
}
Primitives refining(Object& object) {
    object.resetHighRes();
    return primitivesOf([&] {
        for (int step = 0; step < 100000 && !object.DrawHighRes(2, nullptr); ++step) {
        }
    });
}

const char* const QUAD = "NEW 4\n0 0 0\n100 0 0\n0 100 0\n100 100 0\n";

std::string triangles(const std::string& header, const std::string& records) {
    return "BEGIN DATA_TRIANGLES 1.0\n" + header + "LOCAL_ORIGIN 0 0 0\n" + records;
}
std::string lines(const std::string& header) {
    return "BEGIN DATA_LINES 1.0\nN_RECORDS 1\n" + header +
           "LOCAL_ORIGIN 0 0 0\nNEW 3\n0 0 0\n100 0 0\n100 100 10\n";
}
std::string points(const std::string& header) {
    return "BEGIN DATA_POINTS 1.0\nN_RECORDS 2\nXYZ\n" + header +
           "LOCAL_ORIGIN 0 0 0\n0 0 10\n50 50 20\n";
}

class RefinedForms : public OffscreenGLSuite {};

}  // namespace

TEST_F(RefinedForms, EachKindDrawsItsRefinedPictureInThePassOfTheRefinedForm) {
    REQUIRE_OFFSCREEN_GL(*gl);
    lookDown();
    struct Case {
        const char* name;
        const char* extension;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"a fragile fill", ".gdt", triangles("N_RECORDS 1\nFILL FRAGILE\n", QUAD)},
        {"a transient fill", ".gdt", triangles("N_RECORDS 1\nFILL TRANSIENT\n", QUAD)},
        {"a fill of each kind per record", ".gdt",
         triangles("N_RECORDS 2\nFILL PER_RECORD\n",
                   "NEW 4 FRAGILE\n0 0 0\n100 0 0\n0 100 0\n100 100 0\n"
                   "NEW 6 TRANSIENT\n0 200 0\n100 200 0\n0 300 0\n100 300 0\n0 400 0\n"
                   "100 400 0\n")},
        {"a fragile line", ".gdl", lines("LINE FRAGILE\n")},
        {"a transient line", ".gdl", lines("LINE TRANSIENT\n")},
        {"a fragile tube", ".gdl", lines("LINE OFF\nTUBE FRAGILE FACETS 8\nSIZE CONSTANT 5\n")},
        {"a transient tube", ".gdl", lines("LINE ON\nTUBE TRANSIENT FACETS 8\nSIZE CONSTANT 5\n")},
        {"points' fragile drop lines", ".gdp", points("DROP_LINE FRAGILE\n")},
        {"points' transient drop lines", ".gdp", points("DROP_LINE TRANSIENT\n")},
        {"glyphs' fragile points", ".gdp", points("GLYPH CUB\nSHOW_POINT FRAGILE\nDROP_LINE OFF\n")},
        {"a frame's fragile grid and transient lines", ".cga",
         "BEGIN COORD 1.0\nDIMENSIONS XYZ 300 300 50\nREFERENCE LOCAL\nLOCAL_ORIGIN 0 0 0\n"
         "FRAGILE GRID XY MIN SPACING_EVEN 50\nTRANSIENT LINES X MIN SPACING_EVEN 100\n"},
        {"pins' markers", ".point", "BEGIN P 1 n 3 XYZ o 0 0 0 0 0 0 10 0 0 20 0 0\n"},
        {"a drawing's layer", ".dxf",
         "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n0\n10\n0\n20\n0\n30\n0\n11\n100\n21\n0\n31\n0\n"
         "0\nENDSEC\n0\nEOF\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<Object> object = loadObject(c.extension, c.text);
        ASSERT_TRUE(object);
        const Primitives moving = interactive(*object);
        const Primitives refined = refining(*object);
        EXPECT_NE(moving, refined) << "the case draws alike in both pictures";
        EXPECT_EQ(refinedForm(*object), refined);
        // The pass leaves the picture drawn as the view moves as it was.
        EXPECT_EQ(interactive(*object), moving);
    }

    // A ruler post: every unit's tick and the label, not the ticks the
    // view resolves.
    RulerPost::registerType();
    RulerPost post(nullptr, 0.0, 0.0, -300.0);
    const Primitives refined = refining(post);
    EXPECT_NE(interactive(post), refined);
    EXPECT_EQ(refinedForm(post), refined);
    EXPECT_EQ(refined.lines, 5 + 2 * 1000);
}
