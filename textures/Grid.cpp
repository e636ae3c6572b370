/*
 * Turns a text description of a ruled pattern into a repeating OpenGL texture. Load reads the
 * background, the main grid and the subgrids from a file, and Save writes them back in the same
 * keyword form. Nothing is drawn until the first bind: beginBind calls build, which finds a size
 * the GL accepts, has paint fill pixels on the CPU and uploads the result with mipmaps. The built
 * flag and the pixels buffer link these steps: clearing built forces a new build, and null pixels
 * turn bind, unbind and drawPreview into no-ops. Binding needs a current GL context.
 */
#include "textures/Grid.h"

#include "textures/DescriptionFields.h"

#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iostream>
#include <new>
#include <vector>

namespace {

TextureMap* makeGrid() { return new Grid; }
// The constant exists for the call in its initialiser, which ties the kind "grid" to the factory
// during static initialisation.
const bool gridRegistered = TextureMap::registerKind("grid", makeGrid);

// The order must match enum GridKeyword, because Load compares the index that keywordIndex returns
// with those enumerators. A new keyword goes to the same place in both.
const char* const gridKeywords[] = {"IMAGE", "MAINGRID", "SUBGRID", "WIDTH", "HEIGHT", "HSIZE",
                                    "VSIZE", "LINEWIDTH", "COLOR", "HDIVS", "VDIVS", nullptr};

enum GridKeyword { IMAGE, MAINGRID, SUBGRID, WIDTH, HEIGHT, HSIZE, VSIZE, LINEWIDTH, COLOR, HDIVS, VDIVS };
enum Section { IMAGE_SECTION, MAIN_SECTION, SUB_SECTION };

void printColour(const unsigned char* c) {
    std::cout << int(c[0]) << ", " << int(c[1]) << ", " << int(c[2]) << ", " << int(c[3]);
}

void printLines(const GridLines& lines) {
    std::cout << "divisions: [" << lines.hdivs << ", " << lines.vdivs << "] "
              << "linewidth: " << lines.linewidth << " " << "color: [";
    printColour(lines.colour);
    std::cout << "]";
}

void writeColour(FILE* out, const unsigned char* c) {
    // Writes fractions, the form takeColour reads back: 76 is written as 0.30, and 0.30 * 255 =
    // 76.5 is truncated to 76 again.
    std::fprintf(out, "color %5.2f %5.2f %5.2f %5.2f\n", c[0] / 255.0, c[1] / 255.0, c[2] / 255.0,
                 c[3] / 255.0);
}

// Whether a file's image size may be allocated.
bool sizeAllowed(long width, long height) {
    // Negative sides must go first, since the conversion to size_t would make them huge. The
    // product is formed only from sides already within kMaxSide. Zero passes here, and paint deals
    // with it separately.
    if (width < 0 || height < 0)
        return false;
    const std::size_t w = std::size_t(width), h = std::size_t(height);
    return w <= Grid::kMaxSide && h <= Grid::kMaxSide && w * h <= Grid::kMaxTexels;
}

}  // namespace

Grid::Grid() {
    kind = GRID;
    envMode = GL_MODULATE;
    setFileType("GRID", 1, 0);
    setKeywords(gridKeywords);
    setDefaults();
}

Grid::~Grid() { Clear(); }

// Only slots below subgridCount own a GridLines, so resetting the count is enough after the
// deletes. Clearing built makes the next bind paint the new values.
void Grid::setDefaults() {
    delete[] pixels;
    pixels = nullptr;
    std::memset(imageColour, 0, sizeof imageColour);
    imageWidth = imageHeight = 512;
    imageExtentX = imageExtentY = 100.0f;
    textureExtentX = textureExtentY = 100.0f;
    mainGrid = GridLines();
    mainGrid.hdivs = mainGrid.vdivs = 1;
    mainGrid.linewidth = 10;
    const unsigned char blue[4] = {76, 76, 229, 178};
    std::memcpy(mainGrid.colour, blue, 4);
    for (int i = 0; i < subgridCount; ++i)
        delete subgrids[i];
    subgridCount = 0;
    built = 0;
}

// Zeroes the sizes and drops the subgrids but leaves the colours, extents and main grid alone, so
// Load keeps their former values where a file doesn't set them.
void Grid::Clear() {
    delete[] pixels;
    pixels = nullptr;
    textureWidth = textureHeight = imageWidth = imageHeight = 0;
    for (int i = 0; i < subgridCount; ++i) {
        delete subgrids[i];
        subgrids[i] = nullptr;
    }
    subgridCount = 0;
    built = 0;
}

void Grid::Init() { initFromFile("default.grid", "grid"); }

// Returns 0 on success. When startLoad fails the grid is untouched, because Clear runs only after
// it.
int Grid::Load() {
    if (startLoad() != 0)
        return 1;
    Clear();
    // The section decides which object a keyword changes and which keywords are allowed. Keywords
    // ahead of any section word apply to the image.
    Section section = IMAGE_SECTION;
    // Every error closes the file: the grid keeps what it read so far.
    auto fail = [this](const std::string& message) { return failDescription(message); };
    while (char** fields = readLine(false, true)) {
        // Values must stand on the same line as their keyword: the take functions stop at count
        // and then give 0.
        const int count = getNumFields();
        int i = 0;
        while (i < count) {
            const char* word = fields[i++];
            int keyword = keywordIndex(word, true);
            // A word reported as NUMBER_INDEX is treated like the image keyword, so it also moves
            // the parser back to the image section.
            if (keyword == NUMBER_INDEX)
                keyword = IMAGE;
            // Looked up again for each word, so it follows a subgrid added earlier on the same
            // line. It is non-null whenever the section is SUB_SECTION, which is entered only
            // after a subgrid has been stored.
            GridLines* last = subgridCount > 0 ? subgrids[subgridCount - 1] : nullptr;
            switch (keyword) {
            case IMAGE:
                section = IMAGE_SECTION;
                break;
            case MAINGRID:
                section = MAIN_SECTION;
                break;
            case SUBGRID:
                if (subgridCount >= kMaxSubgrids)
                    return fail("maximum of " + std::to_string(kMaxSubgrids) +
                                " subgrids can be specified!");
                subgrids[subgridCount] = new (std::nothrow) GridLines;
                if (!subgrids[subgridCount])
                    return fail("Out of memory allocating subgrid!");
                ++subgridCount;
                section = SUB_SECTION;
                break;
            case WIDTH:
            case HEIGHT:
                if (section != IMAGE_SECTION)
                    return fail("width and height only specified for image!");
                (keyword == WIDTH ? imageWidth : imageHeight) =
                    descriptionFields::takeInt(fields, count, i);
                break;
            case HSIZE:
            case VSIZE:
                // The extents are read as whole numbers: 12.5 becomes 12, and the 100.000000 that
                // Save writes becomes 100.
                if (section != MAIN_SECTION)
                    return fail("hsize and vsize only specified for main grid!");
                (keyword == HSIZE ? imageExtentX : imageExtentY) =
                    float(descriptionFields::takeInt(fields, count, i));
                break;
            case LINEWIDTH:
                if (section == IMAGE_SECTION)
                    return fail("linewidth and color only specified for a grid!");
                (section == MAIN_SECTION ? mainGrid : *last).linewidth =
                    descriptionFields::takeInt(fields, count, i);
                break;
            case COLOR: {
                unsigned char* target = section == IMAGE_SECTION  ? imageColour
                                        : section == MAIN_SECTION ? mainGrid.colour
                                                                  : last->colour;
                descriptionFields::takeColour(fields, count, i, target);
                break;
            }
            case HDIVS:
            case VDIVS:
                if (section != SUB_SECTION)
                    return fail("hdivs and vdivs only specified for a subgrid!");
                (keyword == HDIVS ? last->hdivs : last->vdivs) =
                    descriptionFields::takeInt(fields, count, i);
                break;
            default:
                return fail(std::string("Invalid field ") + word + " in grid description file!");
            }
        }
    }
    if (readFailed())
        return failDescription(getLastError(), false);
    // Checked after the whole file, because width and height are separate keywords that may come
    // in either order or be repeated.
    if (!sizeAllowed(imageWidth, imageHeight))
        return failDescription("Grid image of " + std::to_string(imageWidth) + " x " +
                    std::to_string(imageHeight) + " texels in " + nativeOf(getFileName()) +
                    " refused: at most " + std::to_string(kMaxSide) + " a side and " +
                    std::to_string(kMaxTexels) + " texels", false);
    // Reached only by a complete load; after an error the texture extents keep their earlier
    // values.
    textureExtentX = imageExtentX;
    textureExtentY = imageExtentY;
    endLoad();
    return 0;
}

// Each section word must precede its values, since Load refuses a keyword in the wrong section.
// Subgrids are written in index order, which preserves which one lies on top.
int Grid::Save(const std::filesystem::path& path) {
    if (startSave(path) != 0)
        return 1;
    FILE* out = getOutput();
    std::fputs("begin grid 1.0", out);
    std::fputs("\n\nimage\n", out);
    std::fprintf(out, "width %d\n", imageWidth);
    std::fprintf(out, "height %d\n", imageHeight);
    writeColour(out, imageColour);
    std::fputs("\nmaingrid\n", out);
    std::fprintf(out, "hsize %f\n", imageExtentX);
    std::fprintf(out, "vsize %f\n", imageExtentY);
    std::fprintf(out, "linewidth %d\n", mainGrid.linewidth);
    writeColour(out, mainGrid.colour);
    for (int i = 0; i < subgridCount; ++i) {
        std::fputs("\nsubgrid\n", out);
        std::fprintf(out, "hdivs %d\n", subgrids[i]->hdivs);
        std::fprintf(out, "vdivs %d\n", subgrids[i]->vdivs);
        std::fprintf(out, "linewidth %d\n", subgrids[i]->linewidth);
        writeColour(out, subgrids[i]->colour);
    }
    return endSave() != 0 ? 1 : 0;
}

namespace {

// The texels [first, last) that a band of the thickness starting at the
// position covers along a side of the size; empty outside the side.
struct Span {
    int first = 0, last = 0;
};

Span bandSpan(float position, int thickness, int size) {
    // Adding 0.5 and truncating rounds to the nearest texel: 2.5 gives 3. Truncation goes towards
    // zero, so a position of -1.2 gives -0.7 and starts at texel 0 with its full thickness. The
    // negated test also rejects NaN, and the long long sum keeps a huge thickness from
    // overflowing.
    const double at = double(position) + 0.5;
    if (thickness < 1 || !(at > -1.0) || at >= double(size))
        return {};
    const int first = int(at);
    return {first, int(std::min<long long>(static_cast<long long>(first) + thickness, size))};
}

// The spans of the lines that divide a side of the size into divs parts,
// each linewidth texels wide and centred on its division. More divisions
// than texels put the lines closer than a texel: together they cover one
// band from the first to the last, which is what they are drawn as, so the
// cost never exceeds the side's texels.
std::vector<Span> divisionSpans(int divs, int linewidth, int size) {
    std::vector<Span> spans;
    if (divs <= 1 || linewidth < 1 || size <= 0)
        return spans;
    // For size 512, 4 divisions and linewidth 10, spacing is 128 and half is 5, so the lines start
    // at 123, 251 and 379, and the first covers texels 123 to 132.
    const float spacing = float(size) / float(divs);
    const float half = float(linewidth / 2);
    auto at = [&](long k) { return float(k) * spacing - half; };
    if (divs <= size) {
        // The outer edges, k = 0 and k = divs, get no line here; paint gives them to the main
        // grid.
        for (int k = 1; k < divs; ++k) {
            if (at(k) >= float(size))
                break;
            const Span span = bandSpan(at(k), linewidth, size);
            if (span.first < span.last)
                spans.push_back(span);
        }
        return spans;
    }
    // Neighbouring lines start at most a texel apart: the first line that
    // shows starts at the first one's texel (or the side's first), the last
    // at the last one's (or the side's last).
    float first = at(1), last = at(divs - 1);
    // These two split bandSpan's range test into its lower and upper limits, so each end can be
    // clamped on its own. With size 4, 8 divisions and linewidth 1, the lines start from 0.5 to
    // 3.5; the last rounds to 4, is pulled back to 3, and the band becomes [1, 4).
    auto shows = [&](float position) { return double(position) + 0.5 > -1.0; };
    auto before = [&](float position) { return double(position) + 0.5 < double(size); };
    if (!shows(last) || !before(first))
        return spans;
    if (!shows(first))
        first = -0.5f;
    if (!before(last))
        last = float(size - 1);
    const Span low = bandSpan(first, linewidth, size), high = bandSpan(last, linewidth, size);
    if (low.first < high.last)
        spans.push_back({low.first, high.last});
    return spans;
}

// Marks the texels of a side that the spans cover with the owner.
void markSpans(const std::vector<Span>& spans, unsigned char owner, std::vector<unsigned char>& owners) {
    // Counts where spans open and close, so overlaps cost nothing extra: [1, 3) and [2, 5) give
    // running counts 1, 2, 1, 1 over texels 1 to 4, and all four are marked. The additional slot
    // takes the close of a span that ends at the side's end.
    std::vector<int> depth(owners.size() + 1, 0);
    for (const Span& span : spans) {
        ++depth[std::size_t(span.first)];
        --depth[std::size_t(span.last)];
    }
    int covering = 0;
    for (std::size_t t = 0; t < owners.size(); ++t) {
        covering += depth[t];
        if (covering > 0)
            owners[t] = owner;
    }
}

}  // namespace

// Needs pixels allocated for imageWidth by imageHeight. The first row is filled texel by texel and
// then copied whole to the others.
void Grid::horizontalBand(float position, int thickness, const unsigned char* colour) {
    const Span rows = bandSpan(position, thickness, imageHeight);
    if (rows.first >= rows.last)
        return;
    const std::size_t stride = std::size_t(imageWidth) * 4;
    unsigned char* first = pixels + std::size_t(rows.first) * stride;
    for (int x = 0; x < imageWidth; ++x)
        std::memcpy(first + std::size_t(x) * 4, colour, 4);
    for (int r = rows.first + 1; r < rows.last; ++r)
        std::memcpy(pixels + std::size_t(r) * stride, first, stride);
}

void Grid::verticalBand(float position, int thickness, const unsigned char* colour) {
    const Span columns = bandSpan(position, thickness, imageWidth);
    // An empty column span ends the loop at once.
    for (int y = 0; y < imageHeight && columns.first < columns.last; ++y) {
        unsigned char* row = pixels + std::size_t(y) * std::size_t(imageWidth) * 4;
        for (int c = columns.first; c < columns.last; ++c)
            std::memcpy(row + std::size_t(c) * 4, colour, 4);
    }
}

void Grid::paint(int w, int h) {
    delete[] pixels;
    pixels = nullptr;
    // The members take the painted size even when no image results, because the band functions and
    // drawPreview use them as the dimensions of pixels.
    imageWidth = w;
    imageHeight = h;
    if (!sizeAllowed(w, h) || w == 0 || h == 0) {
        if (!sizeAllowed(w, h))
            std::cerr << "Out of memory allocating image for grid texture!" << std::endl;
        return;
    }
    const std::size_t texels = std::size_t(w) * std::size_t(h);
    pixels = new (std::nothrow) unsigned char[texels * 4];
    if (!pixels) {
        std::cerr << "Out of memory allocating image for grid texture!" << std::endl;
        return;
    }
    // Each row and column keeps the first subgrid whose lines cover it
    // (earlier subgrids lie on top of later ones); a texel takes the
    // colour of the first subgrid covering its row or its column. Each
    // texel is written once, however many lines the subgrids ask for.
    const unsigned char none = kMaxSubgrids;
    std::vector<unsigned char> rowOwner(std::size_t(h), none), columnOwner(std::size_t(w), none);
    // Runs backwards so that a lower index overwrites a higher one.
    for (int s = subgridCount - 1; s >= 0; --s) {
        const GridLines& lines = *subgrids[s];
        // vdivs divides the height and so marks rows, while hdivs divides the width and marks
        // columns.
        markSpans(divisionSpans(lines.vdivs, lines.linewidth, h), (unsigned char)s, rowOwner);
        markSpans(divisionSpans(lines.hdivs, lines.linewidth, w), (unsigned char)s, columnOwner);
    }
    for (int y = 0; y < h; ++y) {
        unsigned char* row = pixels + std::size_t(y) * std::size_t(w) * 4;
        for (int x = 0; x < w; ++x) {
            // If subgrid 2 owns the row and subgrid 0 the column, the texel takes the colour of
            // subgrid 0.
            const unsigned char owner = std::min(rowOwner[std::size_t(y)], columnOwner[std::size_t(x)]);
            std::memcpy(row + std::size_t(x) * 4, owner == none ? imageColour : subgrids[owner]->colour, 4);
        }
    }
    // The main grid on top: half a line at each edge, which the repeat
    // joins into whole lines on the seams.
    const int lw = mainGrid.linewidth;
    // An odd width gives its spare texel to the first edge: 5 becomes 3 at the start and 2 at the
    // end. With width 1 the far band has thickness 0, which bandSpan turns into an empty span.
    const int parity = lw % 2, half = lw / 2;
    horizontalBand(0.0f, half + parity, mainGrid.colour);
    horizontalBand(float(imageHeight - half), half, mainGrid.colour);
    verticalBand(0.0f, half + parity, mainGrid.colour);
    verticalBand(float(imageWidth - half), half, mainGrid.colour);
}

void Grid::build() {
    textureWidth = imageWidth;
    textureHeight = imageHeight;
    // The proxy target reports a size of 0 for a texture the GL can't take, without allocating
    // anything. Both sides are halved together to keep their ratio, until the size fits or the
    // shorter side is down to 1 or less.
    for (;;) {
        GLint gotWidth = 0, gotHeight = 0;
        glTexImage2D(GL_PROXY_TEXTURE_2D, 0, GL_RGBA, textureWidth, textureHeight, 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, nullptr);
        glGetTexLevelParameteriv(GL_PROXY_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &gotWidth);
        glGetTexLevelParameteriv(GL_PROXY_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &gotHeight);
        if (gotWidth != 0 && gotHeight != 0)
            break;
        textureWidth /= 2;
        textureHeight /= 2;
        if ((textureWidth < textureHeight ? textureWidth : textureHeight) <= 1)
            break;
    }
    // Paints afresh at the accepted size instead of scaling. Line widths still count texels, so 10
    // texels take twice the share of a 256 side that they take of 512.
    paint(textureWidth, textureHeight);
    if (textureName == 0)
        glGenTextures(1, &textureName);
    if (pixels) {
        glBindTexture(GL_TEXTURE_2D, textureName);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGBA, textureWidth, textureHeight, GL_RGBA,
                          GL_UNSIGNED_BYTE, pixels);
        // Nearest keeps line edges sharp close up; the mipmaps blend thin lines at a distance.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    }
    // Set even when painting gave no pixels, so a failed build isn't repeated at each bind.
    built = 1;
}

// Returns false when there is no image, and the callers then leave the GL state alone.
bool Grid::beginBind() {
    if (!built)
        build();
    if (!pixels)
        return false;
    // Only the background's alpha decides: translucent lines on an opaque
    // background draw without blending.
    if (imageColour[3] < 255)
        applyBlending();
    return true;
}

// Leaves modelview as the current matrix mode after pushing the texture matrix. Each bind, of
// either kind, is to be paired with unbind.
void Grid::bind() {
    if (!beginBind())
        return;
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, textureName);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GLint(envMode));
    glMatrixMode(GL_TEXTURE);
    glPushMatrix();
    glMatrixMode(GL_MODELVIEW);
}

void Grid::bindGenerated(const double* origin) {
    if (!beginBind())
        return;
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, textureName);
    // The lines stay on their world positions.
    beginTiledWorldCoordinates(origin);
}

// Makes the same tests as beginBind, so pixels and the background's alpha must not change between
// bind and unbind, or the wrong state would be undone.
void Grid::unbind() {
    if (!pixels)
        return;
    if (imageColour[3] < 255)
        resetBlending();
    endWorldCoordinates();
}

void Grid::print() {
    std::cout << "Grid Texture\n";
    // Sizes are printed height first, whereas printLines gives hdivs before vdivs.
    std::cout << "image dimensions: [" << imageHeight << ", " << imageWidth << "] ";
    std::cout << "texture dimensions: [" << textureHeight << ", " << textureWidth << "] ";
    std::cout << "size: [" << imageExtentY << ", " << imageExtentX << "] ";
    std::cout << "background color: [";
    printColour(imageColour);
    std::cout << "]\n";
    std::cout << "main grid\n";
    printLines(mainGrid);
    for (int i = 0; i < subgridCount; ++i) {
        std::cout << "\n" << "subgrid " << i << "\n";
        printLines(*subgrids[i]);
    }
    std::cout.flush();
}

// Shows the buffer that build left in memory, so nothing appears before the first build. The
// projection maps one unit to one pixel. Viewport and projection are overwritten and not restored,
// and the modelview matrix applies as it stands.
void Grid::drawPreview(int) {
    if (!pixels)
        return;
    glViewport(0, 0, imageWidth, imageHeight);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluOrtho2D(0, imageWidth, 0, imageHeight);
    glMatrixMode(GL_MODELVIEW);
    glRasterPos2i(0, 0);
    glDrawPixels(imageWidth, imageHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
}
