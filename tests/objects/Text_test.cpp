// 3-D text on the committed letter drawings (scripts/dxf) and without any:
// one error line per missing letter file, read once per process; advances,
// line widths and justification; the element's attributes; and the letters
// drawn in the text's colour through GL.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "dxf/DXF.h"
#include "engine/base/ProgramWide.h"
#include "engine/scene/ObjectTypeRegistry.h"
#include "kelp/Xml.h"
#include "objects/Text.h"
#include "tests/objects/ObjectsTestSupport.h"
#include "tests/support/FeedbackLines.h"
#include "tests/wq/OffscreenGL.h"

using namespace objects_test;

namespace {

// Points the application folder somewhere and forgets the letters read.
void useAppdir(const std::string& folder) {
    // Letters are kept for the whole process, so without this a later test would go on using those
    // read from the previous folder.
    Text::forgetLetters();
    // appdir is a C string on the heap that is owned globally, so the old one is freed and the new
    // one must come from strdup.
    std::free(appdir);
    appdir = strdup(folder.c_str());
}

// The folder above dxf, since the letter file names themselves begin with "dxf/".
std::string scriptsFolder() {
    const char* source = std::getenv("TETHYRA_SOURCE");
    return std::string(source ? source : ".") + "/scripts";
}

// Creating a Text may read the letters and write to stderr, which is swallowed here. The caller
// owns the object and has to release it.
Text* makeText() {
    testing::internal::CaptureStderr();
    auto* text = static_cast<Text*>(ObjectTypeRegistry::create("Text"));
    testing::internal::GetCapturedStderr();
    return text;
}

// Only for characters that have a letter: letterFor returns null for a space, and the result is
// used without a check. The cast keeps bytes from 128 up from turning negative.
float widthOf(char c) {
    BBox box;
    Text::letterFor(static_cast<unsigned char>(c))->getBBox(box);
    return static_cast<float>(box.e - box.w);
}

}  // namespace

TEST(Text, WithoutLetterFilesEachIsMissedOnceAndEveryCharacterIsAGap) {
    ScratchFolder empty;
    useAppdir(empty.path.string());
    testing::internal::CaptureStderr();
    auto* first = static_cast<Text*>(ObjectTypeRegistry::create("Text"));
    const std::string errors = testing::internal::GetCapturedStderr();
    size_t lines = 0;
    for (size_t at = errors.find("Text::loadLetter - error opening "); at != std::string::npos;
         at = errors.find("Text::loadLetter - error opening ", at + 1))
        ++lines;
    // One line for each printable ASCII character except the space, '!' (33) to '~' (126).
    EXPECT_EQ(lines, 94u);
    EXPECT_NE(errors.find("/dxf/QM.dxf\n"), std::string::npos);
    testing::internal::CaptureStderr();
    auto* second = static_cast<Text*>(ObjectTypeRegistry::create("Text"));
    // The failed reads are remembered too, so a second object doesn't try the files again.
    EXPECT_EQ(testing::internal::GetCapturedStderr().find("Text::loadLetter"), std::string::npos);
    second->setText("ab c");
    ASSERT_EQ(second->getLineWidths().size(), 1u);
    // Without letters each of the four characters advances by the gap of 0.5, the space included.
    EXPECT_FLOAT_EQ(second->getLineWidths()[0], 2.0f);
    first->release();
    second->release();
}

TEST(Text, LettersAdvanceByTheirWidthAndLinesJustifyByTheirOwn) {
    useAppdir(scriptsFolder());
    testing::internal::CaptureStderr();
    auto* text = static_cast<Text*>(ObjectTypeRegistry::create("Text"));
    // The log's first line may come with it; no letter is missed.
    EXPECT_EQ(testing::internal::GetCapturedStderr().find("Text::loadLetter"), std::string::npos);
    ASSERT_NE(Text::letterFor('Q'), nullptr);
    ASSERT_NE(Text::letterFor('~'), nullptr);
    EXPECT_EQ(Text::letterFor(' '), nullptr);
    // The names for Q and q differ by more than case, so they stay apart where file names ignore
    // case.
    EXPECT_EQ(Text::letterFile('Q'), "dxf/QM.dxf");
    EXPECT_EQ(Text::letterFile('q'), "dxf/q.dxf");
    EXPECT_GT(widthOf('W'), 0.3f);
    // A byte of 128 or more has no letter: a gap.
    text->setText(std::string("Ab c\n\xe9Z"));
    ASSERT_EQ(text->getLineWidths().size(), 2u);
    // Each letter advances by its own width plus 0.1, and a space or a byte without a letter by
    // 0.5. The second line's width starts from zero again. In the literal, the Z ends the hex
    // escape because it is no hex digit.
    EXPECT_FLOAT_EQ(text->getLineWidths()[0], widthOf('A') + widthOf('b') + widthOf('c') + 3 * 0.1f + 0.5f);
    EXPECT_FLOAT_EQ(text->getLineWidths()[1], 0.5f + widthOf('Z') + 0.1f);
    text->release();
}

TEST(Text, TheElementSetsColourJustificationPoseAndText) {
    useAppdir(scriptsFolder());
    kelp::Xml xml("<Object type=\"Text\" color=\"1 0.5 0\" justification=\"right\" yaw=\"90\" pitch=\"0\" "
                  "roll=\"0\" scale=\"3\">Hi</Object>",
                  kelp::Xml::Text);
    Text* text = makeText();
    ASSERT_EQ(text->LoadXML(xml, ""), text);
    EXPECT_EQ(text->getText(), "Hi");
    EXPECT_EQ(text->getJustification(), Text::RIGHT);
    EXPECT_DOUBLE_EQ(text->getColour()[1], 0.5);
    // Neither an unknown justification nor an element without content is an error: they give LEFT
    // and an empty text.
    kelp::Xml bare("<Object type=\"Text\" justification=\"middle\"/>", kelp::Xml::Text);
    Text* empty = makeText();
    empty->LoadXML(bare, "");
    EXPECT_EQ(empty->getText(), "");
    EXPECT_EQ(empty->getJustification(), Text::LEFT);
    text->release();
    empty->release();
}

class TextGL : public OffscreenGLSuite {};

TEST_F(TextGL, LettersDrawInTheTextsColourCentredLineByLine) {
    REQUIRE_OFFSCREEN_GL(*gl);
    useAppdir(scriptsFolder());
    kelp::Xml xml("<Object type=\"Text\" color=\"0 1 0\" justification=\"center\">Q</Object>", kelp::Xml::Text);
    Text* text = makeText();
    text->LoadXML(xml, "");
    feedbacklines::setUpFrame();
    // Scaled up so that a letter spans many pixels.
    const auto seen = feedbacklines::captureAll([&] {
        // The scale is undone by the pop, so the stack depth read at the end tells whether Draw
        // itself left a matrix behind.
        glPushMatrix();
        glScalef(100.0f, 100.0f, 100.0f);
        text->Draw(0.0f, nullptr);
        glPopMatrix();
    });
    ASSERT_GT(seen.polygons, 0);
    float left = 1e9f, right = -1e9f;
    for (const auto& v : seen.polygonVertices) {
        left = std::min(left, v[0]);
        right = std::max(right, v[0]);
    }
    // Centred on the origin by its own width (the letter plus its gap).
    EXPECT_NEAR(left, -100.0f * (widthOf('Q') + 0.1f) / 2.0f, 1.0f);
    // The colour is checked at every polygon vertex reported, so a letter that kept a colour from
    // its drawing would show.
    for (const auto& rgb : seen.polygonColours) {
        EXPECT_FLOAT_EQ(rgb[0], 0.0f);
        EXPECT_FLOAT_EQ(rgb[1], 1.0f);
    }
    GLint depth = 0;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
    // A depth of 1 is the bare modelview stack, so pushes and pops were balanced.
    EXPECT_EQ(depth, 1);
    text->release();
}
