// A vertical section of data hanging below a track, such as a water-column
// or sub-bottom profile along a ship's path: columns at horizontal places,
// each a stack of coloured samples going down from its top in fixed depth
// steps. Read from a CURTAIN keyword file (".ctn"), cut into textured
// panels of up to 512 columns. Samples carry their colour (RGB, RGBA) or an
// index into the colour table given to the curtain as its texture (CLUT).
#pragma once

#include <GL/gl.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/scene/Object.h"

class Curtain : public Object {
public:
    enum ColourMode { CLUT = 0, RGB = 1, RGBA = 2 };
    enum Keyword { KW_CLUT = 6, KW_RGB, KW_RGBA, USE_LIGHTING, XY_ONLY, NCOLS, Z_STEP, NTH };
    static constexpr int PANEL_COLUMNS = 512;
    // Most texels the panels' textures may hold together (4 bytes each).
    static constexpr std::size_t kMaxTexels = std::size_t(1) << 26;

    struct Column {
        float normal[3] = {0.0f, 0.0f, 0.0f};
        int nSteps = 0;
        // One byte per sample (CLUT) or four (RGB, RGBA).
        std::vector<unsigned char> indices;
        std::vector<std::array<unsigned char, 4>> colours;
    };
    // The GL texture of a panel; the name is made with the first pixels.
    struct PanelTexture {
        GLuint textureID = 0;
        int width = 0, height = 0;
        std::vector<unsigned char> pixels;  // width x height x 4
        ~PanelTexture();
    };
    struct Panel {
        int startColumn = 0;
        int nSegs = 0;
        int maxHeight = 0;
        std::vector<std::array<float, 3>> points;  // nSegs + 1 boundaries
        std::unique_ptr<PanelTexture> texture;
    };

    Curtain();
    ~Curtain() override;

    const char* className() const override { return "Curtain"; }
    static Object* create();
    static void registerType();
    ObjectTypeInfo* getTypeInfo() override;

    int readFrom(FILE* in) override;
    int parseKeyword(int index, char** fields) override;
    int writeKeywords(FILE* out) override { return 0; }
    // Its columns have no writer: a save is refused.
    bool writesWholeFile() const override { return false; }
    // A colour table in CLUT mode: its entries colour the indices.
    void applyTexture(TextureMap* texture) override;
    double getHeight(double x, double y) override { return NO_VALUE; }
    void Draw(float detail, Window3D* window) override;
    int DrawHighRes(int eye, Window3D* window) override;

    // Decimation of a draw: 1 with DEGRADATION OFF, else 2^(t+1) with t the
    // integer part of detail * 8 - 0.001.
    int decimationStep(float detail) const;
    // One panel's quads at the step; the boundaries each quad spans are
    // reported when `spans` is given (for tests), nothing is drawn then.
    void drawPanel(const Panel& panel, int step, std::vector<std::pair<int, int>>* spans = nullptr);
    // Builds the panel's pixels; uploads them when `upload` (needs GL).
    void texturePanel(Panel& panel, bool upload = true);

    int getColourMode() const { return colourMode; }
    int getColumnCount() const { return static_cast<int>(columns.size()); }
    const Column& getColumn(int i) const { return columns[size_t(i)]; }
    const double* getPositionOf(int i) const { return positions[size_t(i)].data(); }
    const std::vector<Panel>& getPanels() const { return panels; }
    std::vector<Panel>& panelsForTest() { return panels; }
    double getZStep() const { return zStep; }
    double getPathLength() const { return pathLength; }
    double getMeanInterval() const { return meanInterval; }
    // The palette of CLUT mode (at least 256 entries).
    const std::vector<std::array<unsigned char, 4>>& getColourTable() const { return colourTable; }

private:
    int readColumns();
    void computeNormals();
    bool createPanels();
    // Whether the panels' textures stay within kMaxTexels; sets each
    // panel's maxHeight. Says why not through the last error.
    bool panelTexturesFit();
    void fillPanelPoints();
    void printSummary();
    void resizeColourTable(int n);

    int colourMode = CLUT;
    int useLighting = 0;
    int xyOnly = 0;
    double zStep = 0.0;
    int columnCount = 0;
    std::vector<Column> columns;
    std::vector<std::array<double, 3>> positions;
    std::vector<Panel> panels;
    double pathLength = 0.0;
    double meanInterval = 0.0;
    std::vector<std::array<unsigned char, 4>> colourTable;
    // The GL upload waits for a context: loading may run without one.
    bool texturesPending = false;
};
