#include "textures/Grid.h"

#include "textures/DescriptionFields.h"

#include <GL/glu.h>

#include <cmath>
#include <cstring>
#include <iostream>
#include <new>

namespace {

TextureMap* makeGrid() { return new Grid; }
const bool gridRegistered = TextureMap::registerKind("grid", makeGrid);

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
    std::fprintf(out, "color %5.2f %5.2f %5.2f %5.2f\n", c[0] / 255.0, c[1] / 255.0, c[2] / 255.0,
                 c[3] / 255.0);
}

// Whether a file's image size may be allocated.
bool sizeAllowed(long width, long height) {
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

int Grid::Load() {
    if (startLoad() != 0)
        return 1;
    Clear();
    Section section = IMAGE_SECTION;
    // Every error closes the file: the grid keeps what it read so far.
    auto fail = [this](const std::string& message) {
        std::cerr << message << std::endl;
        endLoad();
        return 1;
    };
    while (char** fields = readLine(false, true)) {
        const int count = getNumFields();
        int i = 0;
        while (i < count) {
            const char* word = fields[i++];
            int keyword = keywordIndex(word, true);
            if (keyword == NUMBER_INDEX)
                keyword = IMAGE;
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
        return fail(getLastError());
    if (!sizeAllowed(imageWidth, imageHeight))
        return fail("Grid image of " + std::to_string(imageWidth) + " x " +
                    std::to_string(imageHeight) + " texels in " + nativeOf(getFileName()) +
                    " refused: at most " + std::to_string(kMaxSide) + " a side and " +
                    std::to_string(kMaxTexels) + " texels");
    textureExtentX = imageExtentX;
    textureExtentY = imageExtentY;
    endLoad();
    return 0;
}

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

void Grid::horizontalBand(float position, int thickness, const unsigned char* colour) {
    const double at = double(position) + 0.5;
    if (thickness < 1 || !(at > -1.0) || at >= double(imageHeight))
        return;
    const int row = int(at);
    if (row < 0)
        return;
    const std::size_t stride = std::size_t(imageWidth) * 4;
    unsigned char* first = pixels + std::size_t(row) * stride;
    for (int x = 0; x < imageWidth; ++x)
        std::memcpy(first + std::size_t(x) * 4, colour, 4);
    for (int r = row + 1; r < imageHeight && r - row < thickness; ++r)
        std::memcpy(pixels + std::size_t(r) * stride, first, stride);
}

void Grid::verticalBand(float position, int thickness, const unsigned char* colour) {
    const double at = double(position) + 0.5;
    if (thickness < 1 || !(at > -1.0) || at >= double(imageWidth))
        return;
    const int column = int(at);
    if (column < 0)
        return;
    const int last = thickness > imageWidth - column ? imageWidth : column + thickness;
    for (int y = 0; y < imageHeight; ++y) {
        unsigned char* row = pixels + std::size_t(y) * std::size_t(imageWidth) * 4;
        for (int c = column; c < last; ++c)
            std::memcpy(row + std::size_t(c) * 4, colour, 4);
    }
}

void Grid::paint(int w, int h) {
    delete[] pixels;
    pixels = nullptr;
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
    for (std::size_t t = 0; t < texels; ++t)
        std::memcpy(pixels + t * 4, imageColour, 4);
    // Later subgrids first, so that earlier ones lie on top.
    for (int s = subgridCount - 1; s >= 0; --s) {
        const GridLines& lines = *subgrids[s];
        const int half = lines.linewidth / 2;
        if (lines.vdivs > 1) {
            const float spacing = float(imageHeight) / float(lines.vdivs);
            for (int k = 1; k < lines.vdivs; ++k) {
                const float at = float(k) * spacing - float(half);
                if (at >= float(imageHeight))
                    break;
                horizontalBand(at, lines.linewidth, lines.colour);
            }
        }
        if (lines.hdivs > 1) {
            const float spacing = float(imageWidth) / float(lines.hdivs);
            for (int k = 1; k < lines.hdivs; ++k) {
                const float at = float(k) * spacing - float(half);
                if (at >= float(imageWidth))
                    break;
                verticalBand(at, lines.linewidth, lines.colour);
            }
        }
    }
    // The main grid on top: half a line at each edge, which the repeat
    // joins into whole lines on the seams.
    const int lw = mainGrid.linewidth;
    const int parity = lw % 2, half = lw / 2;
    horizontalBand(0.0f, half + parity, mainGrid.colour);
    horizontalBand(float(imageHeight - half), half, mainGrid.colour);
    verticalBand(0.0f, half + parity, mainGrid.colour);
    verticalBand(float(imageWidth - half), half, mainGrid.colour);
}

void Grid::build() {
    textureWidth = imageWidth;
    textureHeight = imageHeight;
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
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    }
    built = 1;
}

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

void Grid::unbind() {
    if (!pixels)
        return;
    if (imageColour[3] < 255)
        resetBlending();
    endWorldCoordinates();
}

void Grid::print() {
    std::cout << "Grid Texture\n";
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
