/*
 * Puts an image, read from a raster file with or without a world file or from a netCDF time
 * series, onto surfaces as an OpenGL texture. Load fills pixels and the georeference; build picks
 * a power-of-two texture size, derives the texture's world extent and uploads. The binds build on
 * first use and then send whatever changed since, so update and texelsEdited only mark work and
 * the GL calls wait for the next bind. The pixels belong either to the raster or to a new[] array,
 * and pixelsFromRaster says which. Each bind needs its unbind, with pixels neither released nor
 * loaded in between.
 */
#include "textures/ImageMap.h"

#include "engine/base/NetcdfLibrary.h"
#include "engine/scene/Object.h"
#include "engine/base/ProgramWide.h"
#include "engine/scene/Scene3D.h"
#include "engine/scene/ScenePaths.h"

#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iostream>
#include <new>

namespace {

TextureMap* makeImageMap() { return new ImageMap; }
// The calls run during static initialisation, as a side effect of setting this constant. The &&
// chain stops at the first registerKind that returns false, leaving the extensions after it
// unregistered.
const bool imageMapRegistered = TextureMap::registerKind("tfw", makeImageMap) &&
                                TextureMap::registerKind("jgw", makeImageMap) &&
                                TextureMap::registerKind("jpg", makeImageMap) &&
                                TextureMap::registerKind("tif", makeImageMap) &&
                                TextureMap::registerKind("nc", makeImageMap);

// Doubles from 1 until n is reached: 510 gives 512, 512 stays 512, and zero or a negative n gives
// 1. The stop at 2^30 keeps the next shift from overflowing an int.
int powerOfTwoAtLeast(int n) {
    int p = 1;
    while (p < n && p < (1 << 30))
        p <<= 1;
    return p;
}

// The sides are checked before they are multiplied, because a negative long cast to size_t would
// become a huge number. openSeries relies on this before it narrows the lengths to int.
bool imageSizeAcceptable(long width, long height) {
    return width > 0 && height > 0 && width <= Wq_Raster::kMaxSide &&
           height <= Wq_Raster::kMaxSide &&
           std::size_t(width) * std::size_t(height) <= Wq_Raster::kMaxPixels;
}

// World size of one whole texture from the image's.
float textureExtent(int imageSize, int textureSize, float imageExtent) {
    if (imageSize <= 0)
        return 0.0f;
    // An image larger than the texture is shrunk to fill it, so both cover the same ground.
    if (imageSize > textureSize)
        return imageExtent;
    // A smaller image fills only part of the texture, which therefore reaches further: 510 texels
    // over 1000 units in a texture of 512 give 512 / 510 * 1000, about 1003.9 units.
    return float(textureSize) / float(imageSize) * imageExtent;
}

// Texels [x0, x1) x [y0, y1) of an RGBA image shrunk from sw x sh to
// dw x dh: each the mean of the source's area under it (a halving: of the
// four texels under it). Every mipmap level is made by it, whole or a
// rectangle at a time, so a rectangle made again matches the whole.
void shrinkInto(const unsigned char* source, int sw, int sh, unsigned char* target, int dw, int dh, int x0,
                int y0, int x1, int y1) {
    // An exact halving needs integers only. Adding 2 before the shift rounds to nearest: 1, 2, 2,
    // 2 sum to 7, and (7 + 2) >> 2 is 2.
    if (sw == 2 * dw && sh == 2 * dh) {
        for (int y = y0; y < y1; ++y) {
            const unsigned char* a = source + std::size_t(2 * y) * std::size_t(sw) * 4;
            const unsigned char* b = a + std::size_t(sw) * 4;
            unsigned char* out = target + (std::size_t(y) * std::size_t(dw) + std::size_t(x0)) * 4;
            for (int x = x0; x < x1; ++x, out += 4)
                for (int k = 0; k < 4; ++k) {
                    // One target texel spans two source texels of 4 bytes, hence the step of 8; i
                    // + 4 is the same component of the right-hand neighbour.
                    const std::size_t i = std::size_t(x) * 8 + std::size_t(k);
                    out[k] = static_cast<unsigned char>((a[i] + a[i + 4] + b[i] + b[i + 4] + 2) >> 2);
                }
        }
        return;
    }
    for (int y = y0; y < y1; ++y) {
        // The source rows under target row y, as fractions. Shrinking 5 rows to 2, row 0 covers 0
        // to 2.5 and so reads rows 0 to 2, row 1 covers 2.5 to 5 and reads rows 2 to 4. The span
        // depends on y alone and not on the rectangle asked for, which is what makes a partial run
        // match a whole one.
        const double south = double(y) * sh / dh, north = double(y + 1) * sh / dh;
        const int firstRow = std::min(sh - 1, int(south));
        const int lastRow = std::max(firstRow, std::min(sh - 1, int(std::ceil(north)) - 1));
        unsigned char* out = target + (std::size_t(y) * std::size_t(dw) + std::size_t(x0)) * 4;
        for (int x = x0; x < x1; ++x, out += 4) {
            const double west = double(x) * sw / dw, east = double(x + 1) * sw / dw;
            const int firstColumn = std::min(sw - 1, int(west));
            const int lastColumn = std::max(firstColumn, std::min(sw - 1, int(std::ceil(east)) - 1));
            double sum[4] = {0, 0, 0, 0}, total = 0;
            for (int r = firstRow; r <= lastRow; ++r) {
                // The share of source row r that lies under the target row: in the 5 to 2 case,
                // row 2 counts 0.5 for each of the two target rows.
                const double wy = std::min(double(r + 1), north) - std::max(double(r), south);
                const unsigned char* in = source + (std::size_t(r) * std::size_t(sw) + std::size_t(firstColumn)) * 4;
                for (int c = firstColumn; c <= lastColumn; ++c, in += 4) {
                    const double weight = wy * (std::min(double(c + 1), east) - std::max(double(c), west));
                    for (int k = 0; k < 4; ++k)
                        sum[k] += weight * in[k];
                    total += weight;
                }
            }
            // Dividing by the summed weights gives the mean, and 0.5 turns the truncating cast
            // into rounding. An empty area gives 0 instead of a division by zero.
            for (int k = 0; k < 4; ++k)
                out[k] = total > 0 ? static_cast<unsigned char>(std::clamp(sum[k] / total + 0.5, 0.0, 255.0)) : 0;
        }
    }
}

// The texels [first, end) of an axis shrunk from `from` to `to` texels
// that source texels [sourceFirst, sourceEnd) reach (a halving: exactly;
// other factors: one more each way).
void shrunkSpan(long long sourceFirst, long long sourceEnd, long long from, long long to, int& first, int& end) {
    // Rounds outwards, so that a half-covered target texel is included: source [3, 6) gives [1,
    // 3), since texel 1 is made from 2 and 3 and texel 2 from 4 and 5.
    if (from == 2 * to) {
        first = int(sourceFirst / 2);
        end = int((sourceEnd + 1) / 2);
        return;
    }
    // The extra texel each way covers source texels that straddle two targets. Shrinking 5 to 2,
    // source [2, 3) gives [0, 2), as the middle texel feeds both. The products are taken in long
    // long, where int could overflow.
    first = int(std::max(0LL, sourceFirst * to / from - 1));
    end = int(std::min(to, (sourceEnd * to + from - 1) / from + 1));
}


// The length of the file's dimension of that name; false without one.
bool dimensionLength(const NetcdfFile& file, const char* name, long& length) {
    const NetcdfLibrary& nc = file.library();
    int dimid = -1;
    // length is left untouched here, so Load's count stays 0 for a file without a "time" dimension
    // and the series is treated as untimed.
    if (nc.inq_dimid(file.id(), name, &dimid) != NC_NOERR)
        return false;
    std::size_t size = 0;
    nc.inq_dimlen(file.id(), dimid, &size);
    length = long(size);
    return true;
}

// The scene's root collection takes the series' time range, so that the
// time bar spans it.
void extendSceneTime(double first, double last) {
    Scene3D* scene = Scene3D::instance();
    if (!scene)
        return;
    if (Object* root = scene->findObjectById(0)) {
        root->extendTimeRange(first);
        root->extendTimeRange(last);
    }
}

}  // namespace

ImageMap::ImageMap() {
    (void)imageMapRegistered;
    kind = IMAGE_MAP;
    // Texels are multiplied by the current colour, which is why drawPreview sets white first.
    envMode = GL_MODULATE;
    setFileType("", 1, 0);
}

// Clear frees the pixels but leaves the netCDF file open, so the file has to be closed separately.
ImageMap::~ImageMap() {
    Clear();
    closeSeries();
}

// The variable was opened from the file, so it is dropped before the file closes.
void ImageMap::closeSeries() {
    images = NetcdfVariable();
    series.close();
}

// A world file stands for the image beside it: "map.jgw" leads to "map.jpg" and "map.tfw" to
// "map.tif". Other names are returned as they are.
std::string ImageMap::imagePath() const {
    std::string path = nativeOf(getFileName());
    const std::string ext = scenePaths::extensionOf(path);
    if (ext == ".jgw")
        path.replace(path.size() - 3, 3, "jpg");
    else if (ext == ".tfw")
        path.replace(path.size() - 3, 3, "tif");
    return path;
}

// On success the file stays open and imageWidth and imageHeight hold its size. A file already open
// is reused and only its dimensions are read again. Each failure closes the series, so that
// series.isOpen() afterwards means a usable file and the next call starts afresh.
bool ImageMap::openSeries() {
    if (!series.isOpen()) {
        series = NetcdfFile(nativeOf(getFileName()));
        if (!series.isOpen()) {
            const std::string failure = series.failure();
            std::cerr << "Error opening netcdf file" << (failure.empty() ? "" : ": " + failure) << "\n";
            if (!failure.empty())
                setLastError(failure);
            closeSeries();
            return false;
        }
    }
    long h = 0, w = 0;
    if (!dimensionLength(series, "row", h) || !dimensionLength(series, "column", w)) {
        std::cerr << "Error finding row or column dimension in netcdf file.\n";
        closeSeries();
        return false;
    }
    if (!imageSizeAcceptable(w, h)) {
        std::cerr << "Image size " << w << "x" << h << " in netcdf file out of range.\n";
        closeSeries();
        return false;
    }
    imageWidth = int(w);
    imageHeight = int(h);
    return true;
}

// For a series this leaves the file open, and Load then reuses it. A failed query keeps the
// previous size.
void ImageMap::querySize() {
    if (scenePaths::extensionOf(nativeOf(getFileName())) == ".nc") {
        openSeries();
        return;
    }
    int w = 0, h = 0;
    if (raster.GetSize(imagePath().c_str(), w, h, 0) == 0) {
        imageWidth = w;
        imageHeight = h;
    }
}

// Reads straight into pixels, so the array must already hold imageWidth * imageHeight * 4 bytes.
// The result tells only whether the read worked; the reason is dropped.
bool ImageMap::readSeriesImage(int index) {
    if (!images.isOpen() || !series.isOpen() || !pixels || index < 0)
        return false;
    // A block of one time step, all rows, all columns and all 4 components, beginning at the
    // wanted step.
    const std::size_t start[4] = {std::size_t(index), 0, 0, 0};
    const std::size_t count[4] = {1, std::size_t(imageHeight), std::size_t(imageWidth), 4};
    std::string problem;
    return images.read(start, count, pixels, problem);
}

// Returns 0 once pixels are in place and 1 on failure. It works in three stages: the source's own
// data or world file, then the raster unless a series is open, then the georeference, which needs
// the final image size.
int ImageMap::Load() {
    const std::string ext = scenePaths::extensionOf(nativeOf(getFileName()));
    // These defaults place an image without a world file at the origin with one unit per texel.
    float a = 1.0f, d = 0.0f, b = 0.0f, e = 1.0f, c = 0.0f, f = 0.0f;

    if (ext == ".nc") {
        // A reload reads the dimensions anew: Clear forgot them.
        if (!openSeries())
            return 1;
        // The images must be bytes of (time, row, column, 4 components),
        // used as stored: their bits are the texels.
        std::string problem;
        // The result depends on the wording of the message: one that begins with "no variable"
        // goes on with images closed, while another refuses the series.
        if (!images.open(series, "images", NetcdfVariable::Kind::Bytes, problem)) {
            // Without the variable the texture is no series; one whose
            // attributes would decode its bytes is refused by name.
            if (problem.rfind("no variable", 0) != 0)
                return refuseSeries(problem);
        }
        const std::vector<std::size_t>& sizes = images.lengths();
        const bool bytes = images.storedType() == NC_BYTE || images.storedType() == NC_UBYTE;
        // The order matters: sizes is indexed only after its length is known to be 4. Rows and
        // columns must equal the dimensions openSeries read, because those size the array that
        // readSeriesImage fills.
        const bool shaped = images.isOpen() && bytes && sizes.size() == 4 && sizes[0] >= 1 &&
                            long(sizes[1]) == imageHeight && long(sizes[2]) == imageWidth && sizes[3] == 4;
        if (!shaped)
            images = NetcdfVariable();
        if (images.isOpen()) {
            releasePixels();
            pixels = new (std::nothrow) unsigned char[std::size_t(imageWidth) * imageHeight * 4];
            pixelsFromRaster = false;
            // The first image is read at once. If that fails pixels goes back to null, which the
            // end of Load reports as an error.
            if (pixels && !readSeriesImage(0)) {
                delete[] pixels;
                pixels = nullptr;
            }
        }
        if (pixels) {
            currentTimeIndex = 0;
            long count = 0;  // none without a dimension "time"
            dimensionLength(series, "time", count);
            times.clear();
            int timeVar = -1;
            const bool timed = count > 0 && std::size_t(count) <= kMaxSeriesTimes &&
                               series.library().inq_varid(series.id(), "time", &timeVar) == NC_NOERR;
            if (timed) {
                // Scene seconds, whatever units and calendar the axis
                // counts in; units that cannot be placed refuse the series.
                NetcdfVariable axis;
                if (!axis.open(series, "time", NetcdfVariable::Kind::Time, problem))
                    return refuseSeries(problem);
                times.resize(std::size_t(count));
                const std::size_t start[1] = {0};
                const std::size_t edge[1] = {std::size_t(count)};
                const bool ok = axis.lengths().size() == 1 && axis.lengths()[0] >= std::size_t(count) &&
                                axis.read(start, edge, times.data(), problem);
                // Here too the wording decides. An axis that "cannot be read" only loses its
                // times, and the first image stays as a still picture; other problems refuse the
                // whole series.
                if (!ok && !problem.empty() && problem.find("cannot be read") == std::string::npos)
                    return refuseSeries(problem);
                if (!ok) {
                    times.clear();
                } else {
                    // The first and last entries are taken as the ends of the range. Mipmaps go
                    // off because each time step replaces the whole image, and without them that
                    // is one upload instead of a whole chain of levels.
                    extendSceneTime(times.front(), times.back());
                    useMipmaps = 0;
                }
            }
        }
    } else if (ext == ".jgw" || ext == ".tfw") {
        if (startLoad() != 0)
            return 1;
        FILE* in = getInput();
        // World file order: x size, two rotation terms, y size, then the x and y of the origin.
        const int got = std::fscanf(in, "%f %f %f %f %f %f", &a, &d, &b, &e, &c, &f);
        // A rotated image cannot be placed; a pixel size of 0 or one that is
        // not finite cannot be divided by.
        if (got != 6 || d != 0.0f || b != 0.0f || a == 0.0f || e == 0.0f ||
            !std::isfinite(a) || !std::isfinite(e)) {
            // endLoad pairs with startLoad and so is called on this way out as well as after a
            // good read.
            endLoad();
            return 1;
        }
        // The width of 15 leaves room for the terminating null. Only the first six letters of the
        // word are compared.
        char word[16] = "";
        if (std::fscanf(in, "%15s", word) == 1 && std::strncmp(word, "REPEAT", 6) == 0)
            wrapRepeat = 1;
        endLoad();
    }
    pixelSizeX = a;
    pixelSizeY = e;
    originX = c;
    originY = f;

    // An open series has already supplied its pixels, or failed to, so the raster is not tried for
    // it.
    if (!series.isOpen()) {
        const std::string path = imagePath();
        std::cerr << "Loading " << path << "\n";
        if (raster.LoadFromFile(path.c_str(), 0) == 0 && raster.HasImage()) {
            releasePixels();
            imageWidth = raster.GetWidth();
            imageHeight = raster.GetHeight();
            std::cerr << imageWidth << "x" << imageHeight << "\n";
            // A pointer into the raster's own buffer, not a copy. The flag set with it makes
            // releasePixels call FreeImage instead of delete[].
            pixels = raster.GetData();
            pixelsFromRaster = true;
        }
    }

    imageExtentX = std::fabs(pixelSizeX) * imageWidth;
    imageExtentY = std::fabs(pixelSizeY) * imageHeight;
    // Provisional values: before the first build the texture size may still be 0. build computes
    // them again once the size is settled.
    textureExtentX = textureExtent(imageWidth, textureWidth, imageExtentX);
    textureExtentY = textureExtent(imageHeight, textureHeight, imageExtentY);
    // A negative size counts rows down from the top, so the origin moves to the lower edge and the
    // size turns positive: size -2, 40 rows and origin 900 give origin 820 and size 2. This must
    // come after the extents, which it subtracts.
    if (pixelSizeY < 0) {
        originY -= imageExtentY;
        pixelSizeY = -pixelSizeY;
    }
    if (pixelSizeX < 0) {
        originX -= imageExtentX;
        pixelSizeX = -pixelSizeX;
    }

    if (pixels) {
        loaded = 1;
        return 0;
    }
    std::cerr << "Error loading image\n";
    raster.FreeImage();
    pixelsFromRaster = false;
    pixels = nullptr;
    return 1;
}

void ImageMap::Init() { initFromFile("default.tfw", "image"); }

// Returns 1, the failure value of Load, so that Load can refuse and return in one statement.
// Pixels, times and file all go, leaving update without times and the binds with nothing to draw.
int ImageMap::refuseSeries(const std::string& problem) {
    const std::string why = "the netCDF image series " + problem;
    std::cerr << "Error loading image: " << why << "\n";
    setLastError(why);
    releasePixels();
    times.clear();
    closeSeries();
    return 1;
}

// The flag picks the matching way to free the memory; delete[] on the raster's buffer, or the
// reverse, would be undefined or a leak. Calling it without pixels does nothing.
void ImageMap::releasePixels() {
    if (!pixels)
        return;
    if (pixelsFromRaster)
        raster.FreeImage();
    else
        delete[] pixels;
    pixels = nullptr;
    pixelsFromRaster = false;
}

void ImageMap::Clear() {
    std::cerr << "Destroy!!!!\n";
    if (pixels)
        std::cerr << (pixelsFromRaster ? "raster.Destroy();\n" : "delete []image;\n");
    releasePixels();
    textureWidth = textureHeight = 0;
    imageWidth = imageHeight = 0;
    // With built at 0 the next bind makes the texture again. The GL texture name is kept and
    // reused.
    built = 0;
    // The next upload allocates storage of the size it is then.
    storagePending = true;
    // Recorded edits and kept levels describe the old pixels and would be wrong for an image of
    // another size.
    edited.clear();
    levels.clear();
    keepLevels = false;
}

void ImageMap::setDefaults() {
    std::cerr << "CreateDefault\n";
    releasePixels();
    imageWidth = imageHeight = 510;
    imageExtentX = imageExtentY = 1000.0f;
    originX = originY = 0.0f;
    pixelSizeX = pixelSizeY = 1000.0f / 510.0f;
    // 510 is just below a power of two, so this default gets a 512 texture with a two-texel clear
    // margin.
    const std::size_t bytes = std::size_t(510) * 510 * 4;
    pixels = new (std::nothrow) unsigned char[bytes];
    if (!pixels) {
        std::cerr << "Out of memory allocating space for image texture!" << std::endl;
        built = 1;
        return;
    }
    std::memset(pixels, 127, bytes);
    pixelsFromRaster = false;
    // bind builds only when built is 0, so the explicit build is what sends the new pixels when a
    // texture existed before.
    bind();
    build();
    unbind();
}

// The name is made on first use, since that needs a current GL context. Zero is never a generated
// name, so it can mean "none yet".
void ImageMap::bindTexture() {
    if (textureName == 0)
        glGenTextures(1, &textureName);
    glBindTexture(GL_TEXTURE_2D, textureName);
}

// build follows because it derives the texture's extents from the image's. It also uploads, so a
// GL context must be current.
void ImageMap::setGeoreference(double x, double y, float sizeX, float sizeY) {
    originX = float(x);
    originY = float(y);
    pixelSizeX = sizeX;
    pixelSizeY = sizeY;
    imageExtentX = std::fabs(pixelSizeX) * imageWidth;
    imageExtentY = std::fabs(pixelSizeY) * imageHeight;
    build();
}

void ImageMap::build() {
    std::cerr << "Build\n";
    textureHeight = powerOfTwoAtLeast(imageHeight);
    textureWidth = powerOfTwoAtLeast(imageWidth);
    // A proxy texture allocates nothing and reports a size of 0 when GL cannot hold it. Both sides
    // are then halved together: where the limit is 8192, 16384 x 8192 becomes 8192 x 4096. The
    // search ends once the shorter side is 64 or less.
    for (;;) {
        glTexImage2D(GL_PROXY_TEXTURE_2D, 0, GLint(internalFormat), textureWidth, textureHeight,
                     0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        GLint w = 0, h = 0;
        glGetTexLevelParameteriv(GL_PROXY_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
        glGetTexLevelParameteriv(GL_PROXY_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
        if (w != 0 && h != 0)
            break;
        textureWidth = std::max(1, textureWidth / 2);
        textureHeight = std::max(1, textureHeight / 2);
        if (std::min(textureWidth, textureHeight) <= 64)
            break;
    }
    std::cerr << "Texture size:" << textureWidth << "x" << textureHeight << "\n";
    textureExtentX = textureExtent(imageWidth, textureWidth, imageExtentX);
    textureExtentY = textureExtent(imageHeight, textureHeight, imageExtentY);
    bindTexture();
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (useMipmaps)
        buildMipmaps();
    else
        uploadImage();
    // Tested after the upload, because buildMipmaps releases the pixels when memory runs out.
    if (pixels) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                        useMipmaps ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
        // Clamped to the edge texels, not to the border: a coarse level of
        // a thin image is one or two texels across, and every sample of it
        // would mix in the clear border colour. What lies beyond the image
        // takes none of it (coverOwnExtentOnly).
        const GLint wrap = wrapRepeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    } else {
        std::cerr << "Null Image!\n";
    }
    // The whole image has just gone up, so pending changes are dropped; otherwise the refresh
    // after build would send them again.
    pixelsChanged = false;
    edited.clear();
    built = 1;
    std::cerr << "Done Build\n";
}

void ImageMap::buildMipmaps() {
    levels.clear();
    if (!pixels)
        return;
    // The share of the texture the image fills, 510 / 512 for instance. bind scales its
    // coordinates by it, and the levels below use it to size their parts.
    if (imageWidth < textureWidth)
        repeatS = float(imageWidth) / float(textureWidth);
    if (imageHeight < textureHeight)
        repeatT = float(imageHeight) / float(textureHeight);
    // Every level down to 1 x 1 at its own size, each holding the image
    // shrunk by the level's factor in its lower-left corner and clear
    // elsewhere, so that far views still show the image.
    std::vector<unsigned char> previous;
    int previousW = imageWidth, previousH = imageHeight;
    const unsigned char* source = pixels;
    std::vector<unsigned char> zeros;
    int w = textureWidth, h = textureHeight;
    try {
        // A side of at most 2^30 gives at most 31 levels, so 32 entries never reallocate while
        // source points into one of them.
        if (keepLevels)
            levels.reserve(32);
        for (int level = 0;; ++level) {
            // The image's share of this level, rounded down but at least one texel: 300 texels in
            // a texture of 512 become 150 at 256, 75 at 128 and 37 at 64.
            const int partW = std::max(1, std::min(w, int(w * repeatS)));
            const int partH = std::max(1, std::min(h, int(h * repeatT)));
            std::vector<unsigned char> scaled;
            const unsigned char* part = source;
            // Level 0 of an image that fits is the image itself and needs no copy. Other sizes are
            // shrunk from the level before, not from the full image.
            if (partW != previousW || partH != previousH) {
                scaled.resize(std::size_t(partW) * partH * 4);
                shrinkInto(source, previousW, previousH, scaled.data(), partW, partH, 0, 0, partW, partH);
                part = scaled.data();
            }
            if (partW == w && partH == h) {
                glTexImage2D(GL_TEXTURE_2D, level, GLint(internalFormat), w, h, 0, GL_RGBA,
                             GL_UNSIGNED_BYTE, part);
            } else {
                // The level is first filled with clear texels, then the part is laid in its
                // corner, so the margin holds no undefined data.
                zeros.assign(std::size_t(w) * h * 4, 0);
                glTexImage2D(GL_TEXTURE_2D, level, GLint(internalFormat), w, h, 0, GL_RGBA,
                             GL_UNSIGNED_BYTE, zeros.data());
                glTexSubImage2D(GL_TEXTURE_2D, level, 0, 0, partW, partH, GL_RGBA,
                                GL_UNSIGNED_BYTE, part);
            }
            // An entry is added even when the level has no texels of its own. uploadEdited reads
            // an empty one as "this level is pixels".
            if (keepLevels)
                levels.push_back({partW, partH, {}});
            // The swap hands the new buffer over without copying. The one source pointed into may
            // be freed after this, so source is moved to the new buffer at once.
            if (part != source) {
                std::vector<unsigned char>& kept = keepLevels ? levels.back().texels : previous;
                kept.swap(scaled);
                source = kept.data();
            }
            previousW = partW;
            previousH = partH;
            // GL needs the chain complete down to 1 x 1 for mipmap filtering. The shorter side
            // waits at 1: 8 x 2, 4 x 1, 2 x 1, 1 x 1.
            if (w == 1 && h == 1)
                break;
            w = std::max(1, w / 2);
            h = std::max(1, h / 2);
        }
    } catch (const std::bad_alloc&) {
        std::cerr << "Out of memory allocating space for image texture!" << std::endl;
        levels.clear();
        releasePixels();
    }
}

void ImageMap::uploadImage() {
    if (!pixels)
        return;
    // Storage is allocated once and cleared, which keeps the margin beyond the image transparent.
    // Later time steps only replace texels in it.
    if (storagePending) {
        if (imageWidth < textureWidth)
            repeatS = float(imageWidth) / float(textureWidth);
        if (imageHeight < textureHeight)
            repeatT = float(imageHeight) / float(textureHeight);
        std::vector<unsigned char> zeros(std::size_t(textureWidth) * textureHeight * 4, 0);
        glTexImage2D(GL_TEXTURE_2D, 0, GLint(internalFormat), textureWidth, textureHeight, 0,
                     GL_RGBA, GL_UNSIGNED_BYTE, zeros.data());
        storagePending = false;
    }
    // An image larger than the texture GL can hold goes in shrunk.
    if (imageWidth > textureWidth || imageHeight > textureHeight) {
        const int w = std::min(imageWidth, textureWidth), h = std::min(imageHeight, textureHeight);
        std::vector<unsigned char> scaled(std::size_t(w) * h * 4);
        gluScaleImage(GL_RGBA, imageWidth, imageHeight, GL_UNSIGNED_BYTE, pixels, w, h,
                      GL_UNSIGNED_BYTE, scaled.data());
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, scaled.data());
        return;
    }
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, imageWidth, imageHeight, GL_RGBA, GL_UNSIGNED_BYTE,
                    pixels);
}

// To be called after the texels in pixels were changed; it only records the rectangle for the next
// bind. A pending full upload already covers it, and a negative width or height counts as 0.
void ImageMap::texelsEdited(int x, int y, int width, int height) {
    if (!pixels || pixelsChanged)
        return;
    edited.add(x, y, std::min(imageWidth, x + std::max(width, 0)), std::min(imageHeight, y + std::max(height, 0)));
}

// Uploads go to whichever texture is bound, so both binds call this after bindTexture.
void ImageMap::refreshIfChanged() {
    if (!pixelsChanged && edited.empty())
        return;
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (pixelsChanged) {
        if (useMipmaps)
            buildMipmaps();
        else
            uploadImage();
        edited.clear();
    } else {
        uploadEdited();
    }
    pixelsChanged = false;
}

void ImageMap::uploadEdited() {
    std::vector<DirtyTiles::Rect> rects = edited.rects(imageWidth, imageHeight);
    edited.clear();
    std::size_t area = 0;
    for (const DirtyTiles::Rect& rect : rects)
        area += std::size_t(rect.width) * std::size_t(rect.height);
    // Half the image or more: all of it goes up, as one.
    const bool most = area * 2 >= std::size_t(imageWidth) * std::size_t(imageHeight);
    if (!useMipmaps) {
        // Rectangles can go up singly only into existing storage and when image and texture texels
        // match one to one; a shrunk image has to be scaled as a whole.
        if (most || storagePending || imageWidth > textureWidth || imageHeight > textureHeight) {
            uploadImage();
            return;
        }
        // With this row length GL steps a full image row between the rows of a rectangle, so it is
        // read in place. It is set back to 0 afterwards, as it would skew later uploads.
        glPixelStorei(GL_UNPACK_ROW_LENGTH, imageWidth);
        for (const DirtyTiles::Rect& rect : rects)
            glTexSubImage2D(GL_TEXTURE_2D, 0, rect.x, rect.y, rect.width, rect.height, GL_RGBA, GL_UNSIGNED_BYTE,
                            pixels + (std::size_t(rect.y) * std::size_t(imageWidth) + std::size_t(rect.x)) * 4);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        return;
    }
    // The first edit makes the levels again, keeping them from then on.
    if (most || levels.empty()) {
        // The kept levels cost about a third of the image's memory again, and are therefore held
        // only for images that are edited.
        keepLevels = true;
        buildMipmaps();
        return;
    }
    const unsigned char* source = pixels;
    int sourceW = imageWidth, sourceH = imageHeight;
    // Goes from fine to coarse, since each level is made from the one before, which must already
    // hold the edit.
    for (std::size_t level = 0; level < levels.size() && !rects.empty(); ++level) {
        Level& at = levels[level];
        const unsigned char* texels = source;
        if (!at.texels.empty()) {
            // The level's rectangles over the ones made in the level before.
            DirtyTiles shrunk(kEditTile);
            for (const DirtyTiles::Rect& rect : rects) {
                int x0, x1, y0, y1;
                // Each step maps the rectangle to the next level: columns 100 to 120 become 50 to
                // 60 after one halving.
                shrunkSpan(rect.x, rect.x + rect.width, sourceW, at.width, x0, x1);
                shrunkSpan(rect.y, rect.y + rect.height, sourceH, at.height, y0, y1);
                shrunk.add(x0, y0, x1, y1);
            }
            rects = shrunk.rects(at.width, at.height);
            for (const DirtyTiles::Rect& rect : rects)
                shrinkInto(source, sourceW, sourceH, at.texels.data(), at.width, at.height, rect.x, rect.y,
                           rect.x + rect.width, rect.y + rect.height);
            texels = at.texels.data();
        }
        glPixelStorei(GL_UNPACK_ROW_LENGTH, at.width);
        for (const DirtyTiles::Rect& rect : rects)
            glTexSubImage2D(GL_TEXTURE_2D, GLint(level), rect.x, rect.y, rect.width, rect.height, GL_RGBA,
                            GL_UNSIGNED_BYTE,
                            texels + (std::size_t(rect.y) * std::size_t(at.width) + std::size_t(rect.x)) * 4);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        // This level, now up to date, is the source of the next.
        source = texels;
        sourceW = at.width;
        sourceH = at.height;
    }
}

void ImageMap::bind() {
    if (!pixels)
        return;
    applyBlending();
    glEnable(GL_TEXTURE_2D);
    // Coordinate generation is switched off so that the caller's own glTexCoord values count.
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
    bindTexture();
    if (!built)
        build();
    refreshIfChanged();
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GLint(envMode));
    glMatrixMode(GL_TEXTURE);
    glPushMatrix();
    glLoadIdentity();
    // Lets callers use 0 to 1 for the image alone: with 510 texels in 512, a coordinate of 1 lands
    // at 510 / 512, short of the clear margin.
    glScalef(repeatS, repeatT, 1.0f);
    glMatrixMode(GL_MODELVIEW);
}

void ImageMap::bindGenerated(const double* origin) {
    if (!pixels)
        return;
    applyBlending();
    glEnable(GL_TEXTURE_2D);
    bindTexture();
    if (!built)
        build();
    refreshIfChanged();
    const double ox = origin ? origin[0] : 0.0, oy = origin ? origin[1] : 0.0;
    // The offset is counted in texture lengths, not image lengths: origin 1500, image origin 1000
    // and a texture extent of 1003.9 give about 0.498.
    beginWorldCoordinates((ox - originX) / textureExtentX, (oy - originY) / textureExtentY);
    // Clamped to its edge texels, the image would stretch them over all
    // the surface beyond its extent.
    if (!wrapRepeat)
        coverOwnExtentOnly(ox - originX, oy - originY);
}

// Returns early on the same test as the binds, so nothing is undone that was not set up.
void ImageMap::unbind() {
    if (!pixels)
        return;
    resetBlending();
    endWorldCoordinates();
}

// Returns true when another image was read and now waits for the next bind. No GL call is made
// here.
bool ImageMap::update(double time) {
    if (times.empty() || !built)
        return false;
    const int index = timeIndexFor(time);
    // Only a different image is read and uploaded.
    if (index == currentTimeIndex)
        return false;
    // Set before the read, so an image that cannot be read is tried once and not at every call for
    // the same step.
    currentTimeIndex = index;
    if (!readSeriesImage(index))
        return false;
    pixelsChanged = true;
    return true;
}

// Finds the last image whose time is not after the given one; times outside the series give the
// first or last image.
int ImageMap::timeIndexFor(double time) const {
    const int count = int(times.size());
    // Written as a negation so that a time that is not a number also gives the first image.
    if (count == 0 || !(time > times[0]))
        return 0;
    if (time >= times[count - 1])
        return count - 1;
    // A first guess by linear position; times a file gave out of order or
    // not finite must not make it an out-of-range number.
    const double guess = (time - times[0]) / (times[count - 1] - times[0]) * (count - 1);
    int i = std::isfinite(guess) ? int(std::clamp(guess, 0.0, double(count - 1))) : 0;
    // Corrects a guess that fell short. With times 0, 10, 20, 100 and time 25 the guess is 0.75,
    // so i starts at 0 and steps to 2.
    while (i < count - 2 && times[i + 1] <= time)
        ++i;
    // Corrects a guess that went too far. With times 0, 90, 95, 100 and time 50 it starts at 1 and
    // steps back to 0.
    while (i > 0 && times[i] > time)
        --i;
    return i;
}

void ImageMap::print() {
    // Rows come before columns here, the reverse of the width x height in the loading messages.
    std::cout << "image dimensions: [" << imageHeight << ", " << imageWidth << "] "
              << "texture dimensions: [" << textureHeight << ", " << textureWidth << "] ";
    std::cout.flush();
}

// A nonzero mode draws a textured unit square through bind, so the caller's matrices place it.
// Mode 0 copies the texels directly to the current raster position, without using the texture.
void ImageMap::drawPreview(int mode) {
    if (!pixels)
        return;
    if (mode != 0) {
        bind();
        glColor3f(1.0f, 1.0f, 1.0f);
        glBegin(GL_QUADS);
        glTexCoord2f(0, 0);
        glVertex2f(0, 0);
        glTexCoord2f(1, 0);
        glVertex2f(1, 0);
        glTexCoord2f(1, 1);
        glVertex2f(1, 1);
        glTexCoord2f(0, 1);
        glVertex2f(0, 1);
        glEnd();
        unbind();
        return;
    }
    applyBlending();
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glDrawPixels(imageWidth, imageHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    resetBlending();
}
