// The lattice texture: a seamlessly tiling tile synthesised from a small
// description ("begin lattice 1.0"): a background, up to ten lattices of
// cells each holding a line, a dot or a Gabor patch with its colour,
// probability and random jitter, and an optional smoothing filter. The
// tile is drawn once with GL (off screen where frame buffers exist), read
// back, filtered and repeated every HSIZE x VSIZE world units.
#pragma once

#include "textures/TextureMap.h"

#include <functional>

struct LatticeJitter {
    enum Kind { CONSTANT = 0, NORMAL = 1, UNIFORM = 2 };
    int kind = CONSTANT;
    float a = 0.0f;
    float b = 0.0f;
};

struct Lattice {
    enum Style { LINE = 0, DOT = 1, GABOR = 2 };
    int rows = 10;
    int cols = 10;
    unsigned char color[4] = {51, 51, 178, 178};
    float probability = 1.0f;
    LatticeJitter horizontalJitter;
    LatticeJitter verticalJitter;
    LatticeJitter rotationJitter;
    int style = DOT;
    float styleParams[3] = {0.0f, 0.0f, 0.1f};
};

class LatTexture : public TextureMap {
public:
    static constexpr int kMaxLattices = 10;
    static constexpr std::size_t kMaxSide = 16384;
    static constexpr std::size_t kMaxTexels = std::size_t(1) << 26;
    enum Filter { NO_FILTER = 0, GAUSS_FILTER = 1, BOX_FILTER = 2 };

    LatTexture();
    ~LatTexture() override;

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

    // Draws the tile of w x h texels with the current GL context and reads
    // it back into the pixels, filtered.
    void synthesize(int w, int h);

    // Where each element goes: its lattice, its centre in world units and
    // its rotation in degrees.
    using ElementPlacer = std::function<void(const Lattice&, float x, float y, float rotation)>;
    // Places every element of a tile of w x h texels, jittered as the tile
    // draws them (no GL needed): the last lattice first, at most a cell a
    // texel each way. Answers how many were placed.
    long placeElements(int w, int h, const ElementPlacer& place);

    const unsigned char* getBackgroundColor() const { return backgroundColor; }
    int getFilterType() const { return filterType; }
    int getFilterWidth() const { return filterWidth; }
    int getLatticeCount() const { return latticeCount; }
    const Lattice* getLattice(int i) const {
        return i >= 0 && i < latticeCount ? lattices[i] : nullptr;
    }

private:
    bool beginBind();
    double jitterSample(const LatticeJitter& jitter);
    void filterTile();
    void drawLatticeElements();
    void drawLine(const Lattice& lattice, float x, float y, float rotation);
    void drawDot(const Lattice& lattice, float x, float y);
    void drawGabor(const Lattice& lattice, float x, float y, float rotation);

    // The texels of the last Gabor patch made, and what made them.
    struct GaborPatch {
        static constexpr int kSide = 33;
        double theta = 0.0, lambda = 0.0, rho = 0.0;
        unsigned char colour[4] = {0, 0, 0, 0};
        unsigned char texels[kSide * kSide * 4] = {};
        bool made = false;
    };
    GaborPatch lastGaborPatch;

    unsigned char backgroundColor[4] = {0, 0, 0, 0};
    int filterType = NO_FILTER;
    int filterWidth = 0;
    int latticeCount = 0;
    Lattice* lattices[kMaxLattices] = {};
};
