// The graticule texture: a tile of HSIZE x VSIZE world units painted with
// main-grid lines on its seams and up to ten finer subgrids, repeated
// across every surface that drapes it, so that the lines stay on fixed
// world positions. Described by a small keyword file ("begin grid 1.0").
#pragma once

#include "textures/TextureMap.h"

struct GridLines {
    int hdivs = 10;
    int vdivs = 10;
    int linewidth = 5;
    unsigned char colour[4] = {51, 51, 178, 178};
};

class Grid : public TextureMap {
public:
    static constexpr int kMaxSubgrids = 10;
    // Largest side and texel count a file may ask for.
    static constexpr std::size_t kMaxSide = 16384;
    static constexpr std::size_t kMaxTexels = std::size_t(1) << 26;

    Grid();
    ~Grid() override;

    int Load() override;
    void Init() override;
    int Save(const std::filesystem::path& path) override;
    void bind() override;
    void bindGenerated(const double* origin) override;
    void unbind() override;
    void build() override;
    void Clear() override;
    void setDefaults() override;
    void print() override;
    void drawPreview(int mode) override;
    void displayInEditor(Tcl_Interp*, float, float, const char*) override {}
    void querySize() override {}

    // Paints an image of w x h texels into the pixels (no GL needed).
    void paint(int w, int h);

    const unsigned char* getImageColour() const { return imageColour; }
    const GridLines& getMainGrid() const { return mainGrid; }
    int getSubgridCount() const { return subgridCount; }
    const GridLines* getSubgrid(int i) const {
        return i >= 0 && i < subgridCount ? subgrids[i] : nullptr;
    }

private:
    // The GL state both binds share; false when there is nothing to bind.
    bool beginBind();
    void horizontalBand(float position, int thickness, const unsigned char* colour);
    void verticalBand(float position, int thickness, const unsigned char* colour);

    unsigned char imageColour[4] = {0, 0, 0, 0};
    GridLines mainGrid;
    int subgridCount = 0;
    GridLines* subgrids[kMaxSubgrids] = {};
};
