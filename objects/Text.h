// Text written into the scene in solid letters: each character is a small
// DXF drawing of its own, read once for the whole program from the
// application's dxf/ folder, laid side by side in the object's frame so the
// text moves, turns and scales with the object's pose.
#pragma once

#include <string>
#include <vector>

#include "engine/scene/Object.h"

class DXF;
class ObjectPoseState;

class Text : public Object {
public:
    enum Justification { LEFT = 0, RIGHT = 1, CENTRE = 2 };
    static constexpr float LETTER_GAP = 0.1f;
    static constexpr float BLANK = 0.5f;
    static constexpr float LINE_SPACING = 1.5f;

    Text();
    ~Text() override;

    const char* className() const override { return "Text"; }
    static Object* create();
    static void registerType();
    ObjectTypeInfo* getTypeInfo() override;

    Object* LoadXML(kelp::Xml& xml, const std::string& baseDirectory, int sceneNcid = -1) override;
    // The text, its colour, justification, turn and scale.
    bool sceneElementState(SceneElementParts& parts, const std::string& basePath) override;
    void Draw(float detail, Window3D* window) override;

    // Sets the text and measures its lines.
    void setText(const std::string& text);
    const std::string& getText() const { return text; }
    const std::vector<float>& getLineWidths() const { return lineWidths; }
    int getJustification() const { return justification; }
    const double* getColour() const { return colour; }

    // The letter of a character, null for none (bytes of 128 and above too).
    static DXF* letterFor(unsigned char c);
    // A letter's advance: its drawing's width plus the gap, or a blank's.
    static float advanceOf(unsigned char c);
    // The letter file of a character (relative to the application
    // folder), empty when it has none.
    static std::string letterFile(unsigned char c);
    // Whether the first Text has read the letters.
    static bool lettersLoaded();
    // Forgets the letters so that the next Text reads them again (tests).
    static void forgetLetters();

private:
    static void loadLetters();
    static void loadLetter(const std::string& relative, unsigned char c);
    void justify(size_t line);

    std::string text;
    double colour[3] = {1.0, 1.0, 1.0};
    std::vector<float> lineWidths;
    int justification = LEFT;
    ObjectPoseState* pose = nullptr;
};
