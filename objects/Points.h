// Marked positions drawn as pins: a small cone with a long stem below it,
// coloured by a one-letter code, sized per point and labelled with a text
// that the information panel shows when the point is picked. Read from a
// plain whitespace-separated ".point" file.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/scene/Object.h"

class Points : public Object {
public:
    static constexpr int RIM = 32;
    // Palette entry of a point without a colour, or with an unknown letter.
    static constexpr int DEFAULT_COLOUR = 5;
    static const float palette[10][3];

    Points();
    // One point at the origin with size 0.1, the default colour and the text.
    explicit Points(const std::string& text);
    ~Points() override;

    const char* className() const override { return "Points"; }
    static Object* create();
    static void registerType();
    ObjectTypeInfo* getTypeInfo() override;

    // Reads the whole file; the points are those whose records were read.
    int readFrom(FILE* in) override;
    void Draw(float detail, Window3D* window) override;
    int DrawHighRes(int eye, Window3D* window) override;
    void resetHighRes() override;
    bool namesPartsForPick() const override { return true; }
    // A picked point's text, then the generic information.
    void info(int argc, const char** argv) override;

    // The palette entry of a colour word: its first letter (R G B Y M A C D E).
    static int colourIndex(const std::string& word);
    int pointCount() const { return static_cast<int>(points.size()); }
    const std::array<float, 3>& pointAt(int i) const { return points[size_t(i)]; }
    int colourOf(int i) const { return colours.empty() ? DEFAULT_COLOUR : colours[size_t(i)]; }
    float sizeOf(int i) const { return sizes.empty() ? 1.0f : sizes[size_t(i)]; }
    const std::string* textOf(int i) const;
    const float (*markerVertices() const)[3] { return marker; }

private:
    void buildMarker();
    void drawPoint(int i, bool full);
    void drawMarker(int step);

    std::vector<std::array<float, 3>> points;
    std::vector<int> colours;
    std::vector<float> sizes;
    std::vector<std::string> texts;
    bool hasColours = false, hasSizes = false, hasTexts = false;
    float marker[RIM + 2][3];
    short normals[RIM][3];
    int nextPoint = 0;
};
