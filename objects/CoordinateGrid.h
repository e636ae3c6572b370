// A measuring frame in a box of given dimensions (".cga", keyword file
// "COORD"): coordinate lines, tick marks, labels in metres or kilometres,
// full grids and filled background planes on faces of the box. Lines are
// fixed, or dynamic: nested levels whose spacing follows the view scale,
// each drawn only near the viewpoint and thicker than the level below.
#pragma once

#include <string>
#include <vector>

#include "engine/scene/Object.h"

class ViewManager;

class CoordinateGrid : public Object {
public:
    enum Keyword {
        DIMENSIONS = 6, REFERENCE, BACKGROUND, BGCOLOR, LINECOLOR, BACKGROUND_OFFSET,
        LINES, TICKS, LABELS, TICKS_LABELS, GRID, LOCAL, GLOBAL,
        MIN, THROUGH, MAX, MIN_MAX, SPACING_EVEN, SPACING_DYNAMIC, SPACING_XYZ, FRAGILE, TRANSIENT
    };
    // Location bits.
    static constexpr int AT_MIN = 0x100, AT_MAX = 0x200, AT_MIN_MAX = 0x300, AT_THROUGH = 0x400;
    // The most positions an item may draw along one axis, and in all.
    static constexpr double MAX_AXIS_POSITIONS = 100000;
    static constexpr double MAX_ITEM_POSITIONS = 1.0e6;

    struct Item {
        int kind = LINES;
        int mode = 0;  // FRAGILE, TRANSIENT or 0
        float size = 0;
        int axis[3] = {0, 1, 2};  // A, B, C
        float start[3] = {0, 0, 0}, step[3] = {1, 1, 1}, end[3] = {0, 0, 0};
        int labelFormat = 0;
        bool dynamic = false;
        float base = 10;
        bool through[3] = {false, false, false};  // B and C follow the spacing
    };

    CoordinateGrid();
    ~CoordinateGrid() override;

    const char* className() const override { return "CoordinateGrid"; }
    static void registerType();
    static Object* create();
    ObjectTypeInfo* getTypeInfo() override { return typeInfo; }

    int readFrom(FILE* in) override;
    int parseKeyword(int index, char** words) override;
    // Its grid keywords have no writer: a save is refused.
    bool writesWholeFile() const override { return false; }
    void Draw(float factor, Window3D* window) override;
    int DrawHighRes(int eye, Window3D* window) override;
    void resetHighRes() override;

    // What a frame's drawing takes of its view: the view position less
    // the object's, the view's screen distances and its pixel size
    // (negative while unknown).
    struct ViewInfo {
        float at[3] = {0, 0, 0};
        double screenToCenter = 0, eyeToScreen = 0, pixelSize = -1;
    };
    // The same drawing for a view outside a window, or for a view's numbers.
    void drawForView(ViewManager* view);
    void drawFor(const ViewInfo& info);
    int drawHighResForView(int eye, ViewManager* view);

    // Location bits of a word (with a message for another word: none).
    static int parseLocation(const char* word);
    // A label's text in one of the four formats.
    static std::string labelText(int format, double value);

    const std::vector<Item>& getItems() const { return items; }
    const float* getExtent() const { return extent; }
    float getMaxExtent() const { return maxExtent; }
    const std::vector<int>& getPlanes() const { return planes; }
    const std::vector<float>& getBackgroundVertices() const { return backgroundVertices; }
    int getReference() const { return reference; }

private:
    // One coordinate line's items; false (with a message) when refused.
    struct LineSpec {
        int kind = LINES, mode = 0;
        int flags = 0, second = 0;
        bool hasSecond = false;
        float size = 0;
        int spacingWord = 0;
        float spacing[3] = {0, 0, 0};
    };
    int readLineSpec(char** words, int count, LineSpec& line);
    void addItems(const LineSpec& line);
    void range(Item& item, int slot, int axis, int location, const LineSpec& line);
    void buildBackground();
    // View information of a frame.
    void takeView(ViewManager* view);
    void drawBackground();
    void drawItem(Item& item);
    void drawPositions(const Item& item);
    void levelRanges(Item& item, float s);

    std::vector<Item> items;
    size_t currentItem = 0;
    int dimensionAxes = 0;
    float extent[3] = {0, 0, 0};
    float maxExtent = 0;
    int reference = LOCAL;
    float lineColor[3] = {1, 1, 1};
    float backgroundColor[3] = {0, 0, 0};
    std::vector<int> planes;
    std::vector<float> backgroundVertices;
    float backgroundOffset = 0;
    float levelScale = 1;
    // The frame's view: position relative to the object, and its scales.
    ViewInfo frame;
    static inline ObjectTypeInfo* typeInfo = nullptr;
};
