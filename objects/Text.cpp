/*
 * Draws lines of text by placing one DXF drawing after another along x. The drawings sit in a
 * table by character code, filled when the first Text is constructed and shared by the rest, so a
 * Text holds only its string, colour, justification, pose and measured line widths. setText
 * measures with advanceOf, and Draw later moves by the same amounts and uses the stored widths to
 * justify; the two must agree on each character's advance, or centred and right-justified lines
 * shift. LoadXML and sceneElementState are the two directions of the scene element and use the
 * same attribute names.
 */
#include "objects/Text.h"

#include <GL/gl.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "dxf/DXF.h"
#include "engine/pose/PoseRecord.h"
#include "engine/scene/ObjectPoseState.h"
#include "engine/scene/ObjectTypeRegistry.h"
#include "engine/view/ToglWindow.h"
#include "kelp/Xml.h"

namespace {

ObjectTypeInfo* textType = nullptr;

// The letters, by character code; read by the first Text, shared by all and
// kept until the program ends.
std::array<DXF*, 128> letters{};
bool lettersFilled = false;

struct Punctuation {
    unsigned char code;
    const char* file;
};
const Punctuation punctuation[] = {
    {0x21, "dxf/exclamation.dxf"}, {0x22, "dxf/dblquote.dxf"},    {0x23, "dxf/hash.dxf"},
    {0x24, "dxf/dollar.dxf"},      {0x25, "dxf/percent.dxf"},     {0x26, "dxf/amp.dxf"},
    {0x27, "dxf/quote39.dxf"},     {0x60, "dxf/quote96.dxf"},     {0x28, "dxf/openp.dxf"},
    {0x29, "dxf/closep.dxf"},      {0x2A, "dxf/asterix.dxf"},     {0x2B, "dxf/plus.dxf"},
    {0x2C, "dxf/comma.dxf"},       {0x2D, "dxf/minus.dxf"},       {0x2E, "dxf/period.dxf"},
    {0x2F, "dxf/slash.dxf"},       {0x3A, "dxf/colon.dxf"},       {0x3B, "dxf/semicolon.dxf"},
    {0x3C, "dxf/lessthan.dxf"},    {0x3D, "dxf/equal.dxf"},       {0x3E, "dxf/greaterthan.dxf"},
    {0x3F, "dxf/question.dxf"},    {0x40, "dxf/at.dxf"},          {0x5B, "dxf/openb.dxf"},
    {0x5D, "dxf/closeb.dxf"},      {0x5C, "dxf/backslash.dxf"},   {0x5E, "dxf/caret.dxf"},
    {0x5F, "dxf/underscore.dxf"},  {0x7B, "dxf/opens.dxf"},       {0x7C, "dxf/pipe.dxf"},
    {0x7D, "dxf/closes.dxf"},      {0x7E, "dxf/tilde.dxf"},
};

float letterWidth(DXF* letter) {
    BBox box;
    letter->getBBox(box);
    return static_cast<float>(box.e - box.w);
}

}  // namespace

Text::Text() : Object(false, 513) {
    pose = new ObjectPoseState(this, "", ORIENTATION_PITCH_HEADING);
    setPosableState(pose);
    if (!lettersFilled)
        loadLetters();
}

Text::~Text() = default;

Object* Text::create() { return new Text(); }

void Text::registerType() {
    if (!textType)
        textType = ObjectTypeRegistry::registerType("Text", "", &Text::create, ObjectTypeRegistry::standardMenu);
}

ObjectTypeInfo* Text::getTypeInfo() { return textType; }

// Capitals have an M after the letter, so A reads dxf/AM.dxf and a reads dxf/a.dxf; the two names
// stay apart even on a file system that ignores case. Control characters, the space and codes of
// 127 and above match no rule and give an empty name.
std::string Text::letterFile(unsigned char c) {
    char name[32];
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z')) {
        std::snprintf(name, sizeof name, "dxf/%c.dxf", c);
        return name;
    }
    if (c >= 'A' && c <= 'Z') {
        std::snprintf(name, sizeof name, "dxf/%cM.dxf", c);
        return name;
    }
    for (const Punctuation& p : punctuation)
        if (p.code == c)
            return p.file;
    return {};
}

void Text::loadLetters() {
    // The pointers are dropped without being deleted, so this must run only while the table holds
    // none: at the start or after forgetLetters.
    letters.fill(nullptr);
    for (int c = 0; c < 128; ++c) {
        const std::string file = letterFile(static_cast<unsigned char>(c));
        if (!file.empty())
            loadLetter(file, static_cast<unsigned char>(c));
    }
    // Set even when some files could not be opened; those characters stay null and are not tried
    // again until forgetLetters.
    lettersFilled = true;
}

void Text::loadLetter(const std::string& relative, unsigned char c) {
    const char* appdir = ToglWindow::getAppdir();
    const std::string path =
        std::filesystem::path(std::string(appdir ? appdir : "") + "/" + relative).make_preferred().string();
    // Letters are plain files of the application, nothing else.
    std::error_code error;
    FILE* in = std::filesystem::is_regular_file(path, error) ? std::fopen(path.c_str(), "r") : nullptr;
    if (!in) {
        std::fprintf(stderr, "Text::loadLetter - error opening %s\n", path.c_str());
        return;
    }
    auto* letter = new DXF();
    letters[c] = letter;
    letter->readFrom(in);
    letter->disableOwnColor();
    std::fclose(in);
    // A letter is a shape each text draws under its own name, in no scene:
    // a pick drawing it where it was read (at the origin) would take a
    // click meant for whatever is shown there.
    letter->disablePicking(0xFFFF);
    for (bool none = letter->rewind(); !none; none = letter->nextChild() == nullptr)
        if (Object* part = letter->currentChild())
            part->disablePicking(0xFFFF);
}

bool Text::lettersLoaded() { return lettersFilled; }

// Texts still alive draw their characters as blanks until another Text is constructed.
void Text::forgetLetters() {
    for (DXF*& letter : letters) {
        delete letter;
        letter = nullptr;
    }
    lettersFilled = false;
}

DXF* Text::letterFor(unsigned char c) { return c < 128 ? letters[c] : nullptr; }

// A character without a letter takes BLANK, and so does each byte of 128 and above: a two-byte
// UTF-8 character advances 2 × 0.5 = 1.0.
float Text::advanceOf(unsigned char c) {
    DXF* letter = letterFor(c);
    return letter ? letterWidth(letter) + LETTER_GAP : BLANK;
}

void Text::setText(const std::string& newText) {
    text = newText;
    // The list has an entry for the first line from the start, so an empty text measures as one
    // line of width 0. Letters 1.0 and 0.8 wide and a space give 1.1 + 0.9 + 0.5 = 2.5; the gap
    // after the last letter counts.
    lineWidths.assign(1, 0.0f);
    for (char ch : text) {
        if (ch == '\n')
            lineWidths.push_back(0.0f);
        else
            lineWidths.back() += advanceOf(static_cast<unsigned char>(ch));
    }
}

Object* Text::LoadXML(kelp::Xml& xml, const std::string& baseDirectory, int sceneNcid) {
    Object::LoadXML(xml, baseDirectory, sceneNcid);
    double rgb[3];
    if (xml.getDoubleTriple(rgb, "color"))
        for (int k = 0; k < 3; ++k)
            colour[k] = rgb[k];
    std::string word;
    if (xml.getString(word, "justification")) {
        if (word == "center")
            justification = CENTRE;
        else if (word == "right")
            justification = RIGHT;
    }
    double yaw = 0.0, pitch = 0.0, roll = 0.0;
    // The plain | evaluates all three reads; || would stop at the first angle found and leave the
    // others at 0.
    const bool turned = xml.getDouble(yaw, "yaw") | xml.getDouble(pitch, "pitch") | xml.getDouble(roll, "roll");
    if (turned) {
        Orientation orientation;
        orientation.kind = ORIENTATION_PITCH_HEADING;
        orientation.o1 = pitch;
        orientation.o2 = yaw;
        orientation.o3 = roll;
        pose->setOrientation(orientation, PoseMask::CURRENT | PoseMask::ORIENTATION);
    }
    double factor = 1.0;
    if (xml.getDouble(factor, "scale"))
        pose->scaleBy(factor, PoseMask::CURRENT | PoseMask::SCALE);
    std::string content;
    if (xml.getString(content, "") && !content.empty())
        setText(content);
    return this;
}

bool Text::sceneElementState(SceneElementParts& parts, const std::string&) {
    parts.attributes.emplace_back("color", SceneElementParts::triple(colour));
    if (justification != LEFT)
        parts.attributes.emplace_back("justification", justification == CENTRE ? "center" : "right");
    if (const Orientation* turn = pose->getOrientation(PoseMask::CURRENT | PoseMask::ORIENTATION);
        turn && (turn->o1 != 0.0 || turn->o2 != 0.0 || turn->o3 != 0.0)) {
        parts.attributes.emplace_back("yaw", SceneElementParts::number(turn->o2));
        parts.attributes.emplace_back("pitch", SceneElementParts::number(turn->o1));
        parts.attributes.emplace_back("roll", SceneElementParts::number(turn->o3));
    }
    const double scale = pose->getScale(PoseMask::CURRENT | PoseMask::SCALE);
    // A scale of 0 or 1 is not written, and LoadXML leaves the scale alone when the attribute is
    // absent.
    if (scale != 0.0 && scale != 1.0)
        parts.attributes.emplace_back("scale", SceneElementParts::number(scale));
    parts.text = text;
    return true;
}

void Text::justify(size_t line) {
    // The line's start moves left by its whole width or half of it: a width of 2.5 gives -1.25
    // centred and -2.5 at the right.
    const float width = line < lineWidths.size() ? lineWidths[line] : 0.0f;
    if (justification == CENTRE)
        glTranslatef(-width / 2.0f, 0.0f, 0.0f);
    else if (justification == RIGHT)
        glTranslatef(-width, 0.0f, 0.0f);
}

void Text::Draw(float detail, Window3D* window) {
    if (text.empty())
        return;
    glColor3d(colour[0], colour[1], colour[2]);
    glPushMatrix();
    // Two levels are kept: the outer one gives the caller its matrix back, the inner one holds the
    // start of the current line before justification. A line break pops to that start, steps down
    // 1.5 and pushes again, so each line is justified by its own width.
    glPushMatrix();
    size_t line = 0;
    justify(line);
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (DXF* letter = letterFor(c)) {
            letter->drawInCurrentFrame(detail, window);
            glTranslatef(letterWidth(letter) + LETTER_GAP, 0.0f, 0.0f);
        } else if (c == '\n') {
            glPopMatrix();
            glTranslatef(0.0f, -LINE_SPACING, 0.0f);
            glPushMatrix();
            justify(++line);
        } else {
            glTranslatef(BLANK, 0.0f, 0.0f);
        }
    }
    glPopMatrix();
    glPopMatrix();
}
