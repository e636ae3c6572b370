// A picture draped over terrain and other surfaces at its world position:
// an image file (one world unit per pixel at the origin), an image beside a
// world file (.tfw for TIFF, .jgw for JPEG) that gives its pixel size and
// corner, or a netCDF series of RGBA images with their times, of which the
// texture shows the one that holds at the scene time.
#pragma once

#include "engine/base/NetcdfFile.h"
#include "engine/base/NetcdfVariable.h"
#include "textures/TextureMap.h"
#include "utilities/DirtyTiles.h"
#include "wq/Wq_Raster.h"

#include <vector>

class ImageMap : public TextureMap {
public:
    ImageMap();
    ~ImageMap() override;

    int Load() override;
    void Init() override;
    // Image textures have no description file: writes nothing, 1.
    int Save(const std::filesystem::path& path) override { return 1; }
    void bind() override;
    void bindGenerated(const double* origin) override;
    void unbind() override;
    void build() override;
    void Clear() override;
    void setDefaults() override;
    void print() override;
    void drawPreview(int mode) override;
    void displayInEditor(Tcl_Interp*, float, float, const char*) override {}
    bool update(double time) override;
    bool isAnimated() override { return !times.empty(); }
    unsigned char* editableTexels() override { return pixels; }
    void texelsEdited() override { pixelsChanged = true; }
    // The rectangle goes up alone, and in each mipmap level the rectangle
    // made from it.
    void texelsEdited(int x, int y, int width, int height) override;
    void querySize() override;

    // Generates the texture name when there is none and binds it.
    void bindTexture();
    // Places a texture made without a file, then builds it.
    void setGeoreference(double originX, double originY, float pixelSizeX, float pixelSizeY);

    float getOriginX() const { return originX; }
    float getOriginY() const { return originY; }
    float getPixelSizeX() const { return pixelSizeX; }
    float getPixelSizeY() const { return pixelSizeY; }
    bool repeats() const { return wrapRepeat != 0; }
    bool usesMipmaps() const { return useMipmaps != 0; }
    // Whether the mipmap levels are kept beside the texture, so that an
    // edited rectangle is made again in each.
    bool keepsLevels() const { return !levels.empty(); }
    int getTimeCount() const { return int(times.size()); }
    int getCurrentTimeIndex() const { return currentTimeIndex; }
    // The series image that holds at the time: the last at or before it,
    // clamped to the series.
    int timeIndexFor(double time) const;

    // Limits on sizes that files claim, checked before allocating.
    static constexpr std::size_t kMaxSeriesTimes = std::size_t(1) << 24;

private:
    void buildMipmaps();
    void uploadImage();
    void refreshIfChanged();
    // The edited rectangles into the texture: level 0, or each level made
    // again from the one before over them.
    void uploadEdited();
    // Frees the texels the way they are owned.
    void releasePixels();
    // Opens the series file (when not open) and reads its image size;
    // false, with the file closed, when that fails.
    bool openSeries();
    // Reads series image `index` into the texels; false leaves them.
    bool readSeriesImage(int index);
    // The image path beside a world file, or the file name itself.
    std::string imagePath() const;
    void closeSeries();
    // Refuses a series whose images or times cannot be decoded, saying
    // why; answers Load's failure.
    int refuseSeries(const std::string& problem);

    int wrapRepeat = 0;
    Wq_Raster raster;
    bool pixelsFromRaster = false;
    float originX = 0, originY = 0;
    float pixelSizeX = 0, pixelSizeY = 0;
    bool storagePending = true;
    int useMipmaps = 1;
    bool pixelsChanged = false;
    // Edited texels go up in tiles this wide: a grid's strip of a few
    // texels costs little more than itself, in each level.
    static constexpr int kEditTile = 8;
    // Texels edited since the last upload, when not all of them changed.
    DirtyTiles edited{kEditTile};
    // Each mipmap level's texels as uploaded, once a rectangle was edited
    // (a level the size of the one before it holds none: it is that one).
    struct Level {
        int width = 0, height = 0;
        std::vector<unsigned char> texels;
    };
    std::vector<Level> levels;
    bool keepLevels = false;
    NetcdfFile series;
    // The series' images in that file; not open for none.
    NetcdfVariable images;
    std::vector<double> times;
    int currentTimeIndex = 0;
};
