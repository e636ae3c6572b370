// A scanned chart: a geo-referenced image laid flat at sea level over the
// box its world file gives. A terrain grid ("Zelk") added over it makes
// the chart's pixels transparent wherever the grid holds data, so that the
// chart fills in only where there is no terrain. Made by the scene element
// <Object type="Chart" imagefile="..." worldfile="..."/>.
#pragma once

#include "engine/scene/Object.h"
#include "objects/TerrainCutouts.h"
#include "utilities/DirtyTiles.h"
#include "kelp/Pixel.h"
#include "kelp/Raster.h"
#include "kelp/Texture.h"

#include <memory>
#include <string>

class Chart : public Object {
public:
    // Largest image a chart takes.
    static constexpr std::size_t kMaxSide = 16384;
    static constexpr std::size_t kMaxPixels = std::size_t(1) << 26;

    Chart();
    ~Chart() override;

    const char* className() const override { return "Chart"; }
    static void registerType();
    ObjectTypeInfo* getTypeInfo() override;

    Object* LoadXML(kelp::Xml& xml, const std::string& baseDirectory, int sceneNcid = -1) override;
    // The image and world file the element named, so that a scene lays
    // the chart down again.
    bool sceneElementState(SceneElementParts& parts, const std::string& basePath) override;
    std::string notMadeAgainByScenes() override;
    void Draw(float detail, Window3D* window) override;
    // Clears the pixels over the data of a terrain grid that overlaps the
    // chart where both lie now; the picture follows at the next draw.
    void objectAdded(Object* object) override;
    // Told of every grid as it joins the scene, and of those already there.
    bool followsAddedObjects() const override { return true; }
    // Where the chart or a grid it was told of moved, or the grid went:
    // the pixels it covered show again and those it covers now clear.
    void Idle(double time) override;

    // The world file's six numbers, A D B E C F, and how many were read.
    struct WorldFile {
        double a = 1.0, d = 0.0, b = 0.0, e = 1.0, c = 0.0, f = 0.0;
        int read = 0;
    };
    // Reads the numbers from an open file; unread ones keep an identity
    // world file's values.
    static WorldFile readWorldFile(FILE* in);

    int getRows() const { return rows; }
    int getColumns() const { return columns; }
    double getPixelWidth() const { return pixelWidth; }
    double getPixelHeight() const { return pixelHeight; }
    const std::shared_ptr<kelp::Raster<kelp::Pixel>>& getRaster() const { return raster; }
    // The files read, as the program opened them.
    const std::string& getImageFile() const { return imageFile; }
    const std::string& getWorldFile() const { return worldFile; }

private:
    static Object* create();
    // The pixels' alpha and where the raster's pixels lie now.
    TerrainCutouts::AlphaPlane alphaPlane() const;
    TerrainCutouts::Placement placement();
    // Pixels of the raster that the texture is to take again.
    void rasterChanged(const TerrainCutouts::Changes& changes);

    // Made and filled from the raster by Draw, in the context that draws:
    // a load or a grid's arrival may come while another window's (or no)
    // GL context is current.
    // Without mipmaps (drawn with GL_LINEAR): a grid's arrival or move
    // uploads the pixels it changed, not the chain of the whole image.
    kelp::Texture texture{false};
    bool textureStale = true;
    // Pixels edited since the last upload, when the texture is made, in
    // tiles a little wider than a moving grid's strip.
    DirtyTiles stalePixels{8};
    TerrainCutouts cutouts;
    std::string imageFile;
    std::string worldFile;
    std::shared_ptr<kelp::Raster<kelp::Pixel>> raster;
    int rows = 0;
    int columns = 0;
    double pixelWidth = 0.0;
    double pixelHeight = 0.0;
    // The world file's signs: which way columns and rows run from (C, F).
    double stepX = 1.0;
    double stepY = -1.0;
};
