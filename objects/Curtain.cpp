/*
 * Reads a curtain file into columns and places, cuts them into panels, paints each panel's pixels
 * and draws the panels as upright textured quads. readFrom runs the steps in a fixed order:
 * header, column lines, projection, box and path length, normals, panels, pixels. Each step relies
 * on what the earlier ones left in columns, positions and panels; columns and positions share one
 * index. Pixels are built without GL, and texturesPending has the next visible Draw upload them.
 * applyTexture takes the same route when a colour table arrives.
 */
#include "objects/Curtain.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/scene/ObjectTypeRegistry.h"
#include "textures/Clut.h"
#include "textures/TextureMap.h"

namespace {

// A word's place here is the index parseKeyword gets, so the order has to match the Keyword enum:
// CLUT is entry 6, as KW_CLUT is. A word put in the middle would shift the cases after it.
const char* const curtainKeywords[] = {"PROJECT", "LOCAL_ORIGIN", "REVERSED_XY", "DEGRADATION", "ON",
                                       "OFF",     "CLUT",         "RGB",         "RGBA",        "USE_LIGHTING",
                                       "XY_ONLY", "NCOLS",        "Z_STEP",      "NTH",         nullptr};

ObjectTypeInfo* curtainType = nullptr;

// The value of one hexadecimal digit, -1 for any other character.
int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A pair of digits as a byte; -1 when either is no hexadecimal digit.
int hexPair(const char* text) {
    const int high = hexDigit(text[0]);
    const int low = hexDigit(text[1]);
    return high < 0 || low < 0 ? -1 : high * 16 + low;
}

// The smallest power of two not below n: 300 gives 512, and 0 gives 1. Doubling ends at 2^30,
// because one more would overflow an int.
int powerOfTwoAtLeast(int n) {
    int size = 1;
    while (size < n && size < (1 << 30))
        size *= 2;
    return size;
}

}  // namespace

Curtain::PanelTexture::~PanelTexture() {
    // Only an uploaded texture has a name, so a curtain loaded and dropped without a GL context
    // makes no GL call here.
    if (textureID)
        glDeleteTextures(1, &textureID);
}

Curtain::Curtain() : Object(true, 0x201) {
    setFileType("CURTAIN", 1, 0);
    setKeywords(curtainKeywords);
    degradation = NTH;
    resizeColourTable(256);
}

Curtain::~Curtain() = default;

Object* Curtain::create() { return new Curtain(); }

void Curtain::registerType() {
    if (!curtainType)
        curtainType = ObjectTypeRegistry::registerType("Curtain", "ctn", &Curtain::create,
                                                       ObjectTypeRegistry::standardMenu);
}

ObjectTypeInfo* Curtain::getTypeInfo() { return curtainType; }

int Curtain::parseKeyword(int index, char** fields) {
    // Field 0 is the keyword itself, so values start at field 1.
    int next = 1;
    switch (index) {
    case KW_CLUT:
        colourMode = CLUT;
        return 0;
    case KW_RGB:
        colourMode = RGB;
        return 0;
    case KW_RGBA:
        colourMode = RGBA;
        return 0;
    case USE_LIGHTING:
        useLighting = 1;
        return 0;
    case XY_ONLY:
        xyOnly = 1;
        return 0;
    case NCOLS:
        columnCount = getInt(next);
        return 0;
    case Z_STEP:
        zStep = getDouble(next);
        return 0;
    default:
        return Object::parseKeyword(index, fields);
    }
}

void Curtain::resizeColourTable(int n) {
    // A CLUT sample is one byte, so with at least 256 entries its index needs no range check.
    // assign replaces the whole table with opaque black.
    colourTable.assign(size_t(std::max(n, 256)), {0, 0, 0, 255});
}

// --- reading ---

int Curtain::readFrom(FILE* in) {
    if (Object::readFrom(in) != 0)
        return 1;
    // A new curtain has zStep and columnCount at 0, so a file without Z_STEP or NCOLS is refused
    // here too. A negative step is accepted.
    if (zStep == 0.0 || !std::isfinite(zStep)) {
        std::fprintf(stderr, "Z_STEP cannot be 0\n");
        return 1;
    }
    if (columnCount <= 0) {
        std::fprintf(stderr, "Curtain contains no columns. No data loaded.\n\n");
        return 1;
    }
    if (colourMode == RGBA)
        transparencyLevel = 1;
    columns.clear();
    positions.clear();
    panels.clear();
    showProgress("");
    const int failed = readColumns();
    if (failed) {
        hideProgress();
        return 1;
    }
    // The counts of the columns read are the curtain's.
    columnCount = static_cast<int>(columns.size());
    // Projection has to come before the box, path length, normals and boundaries, which are all
    // taken from positions.
    if (hasGeographicInput())
        projectPoints(columnCount, reinterpret_cast<double(*)[3]>(positions.data()), true);
    // The box of the places as they lie in the scene (projected), with
    // each column's depth below its top.
    bounds.clear();
    // Each column reaches down by its own depth: a top at z 0 with 10 samples of step 0.5 ends at
    // -5.
    for (int i = 0; i < columnCount; ++i) {
        const double* p = positions[size_t(i)].data();
        const double top[3] = {p[0], p[1], p[2]};
        const double bottom[3] = {p[0], p[1], p[2] - columns[size_t(i)].nSteps * zStep};
        if (i == 0)
            bounds.setToPoint(top);
        else
            bounds.extendToPoint(top);
        bounds.extendToPoint(bottom);
    }
    pathLength = 0.0;
    for (int i = 1; i < columnCount; ++i)
        pathLength += std::hypot(positions[size_t(i)][0] - positions[size_t(i) - 1][0],
                                 positions[size_t(i)][1] - positions[size_t(i) - 1][1]);
    // The drawn curtain goes half an interval beyond its first and last places (see
    // fillPanelPoints), so those halves count too: columns at 0, 10 and 20 give 20 + 5 + 5 = 30.
    if (columnCount >= 2) {
        const auto& a = positions[0];
        const auto& b = positions[1];
        const auto& y = positions[size_t(columnCount) - 2];
        const auto& z = positions[size_t(columnCount) - 1];
        pathLength += 0.5 * std::hypot(b[0] - a[0], b[1] - a[1]) + 0.5 * std::hypot(z[0] - y[0], z[1] - y[1]);
        meanInterval = pathLength / (columnCount - 1);
    } else {
        meanInterval = 0.0;
    }
    computeNormals();
    // createPanels sizes the panels, then panelTexturesFit sets each maxHeight, from which
    // texturePanel takes its texture size. Checking the fit first means no pixels are allocated
    // for a curtain that is refused.
    if (!createPanels() || !panelTexturesFit()) {
        std::fprintf(stderr, "Out of memory allocating space for curtain!\n");
        hideProgress();
        return 1;
    }
    fillPanelPoints();
    std::printf("Creating panels...\n");
    for (size_t k = 0; k < panels.size(); ++k) {
        texturePanel(panels[k], false);
        updateProgress(10.0 * double(k) / double(panels.size()) + 90.0, "");
    }
    texturesPending = true;
    printSummary();
    setModified(false);
    hideProgress();
    return 0;
}

int Curtain::readColumns() {
    const size_t bytesPerSample = colourMode == CLUT ? 1 : colourMode == RGB ? 3 : 4;
    const int least = xyOnly ? 3 : 4;
    for (int i = 0; i < columnCount; ++i) {
        char** fields = readLine(false, false);
        if (!fields) {
            if (readFailed())
                std::fprintf(stderr, "%s\n", getLastError().c_str());
            std::fprintf(stderr, "Error reading curtain column %d!\n", i + 1);
            return 1;
        }
        const int count = getNumFields();
        if (count != least && count != least + 1) {
            std::fprintf(stderr, "Curtain column %d has missing/extra fields, should be <x, y, z, n, data>!\n",
                         i + 1);
            return 1;
        }
        int next = 0;
        // Each read moves next on by one field, so the reads have to stay in file order. With
        // XY_ONLY no z is read and the count follows y directly.
        double x = scanDouble(next);
        double y = scanDouble(next);
        if (reversedXY)
            std::swap(x, y);
        const double z = xyOnly ? 0.0 : getDouble(next);
        const int n = getInt(next);
        if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) {
            std::fprintf(stderr, "Curtain column %d has a position that is no number!\n", i + 1);
            return 1;
        }
        Column column;
        // next is now the place of the data field. A line that ends before it must claim 0
        // samples; its column is still stored, so its place remains part of the track.
        if (next >= count) {
            if (n != 0) {
                std::fprintf(stderr, "Curtain column %d missing data!\n", i + 1);
                return 1;
            }
        } else {
            const char* data = fields[next];
            const size_t length = std::strlen(data);
            // Sizes come from the data present, never from the count alone.
            if (n < 0 || length != 2 * size_t(n) * bytesPerSample) {
                std::fprintf(stderr,
                             "Curtain column %d number of samples %d does not match amount of data %zu!\n",
                             i + 1, n, length / (2 * bytesPerSample));
                return 1;
            }
            column.nSteps = n;
            if (colourMode == CLUT)
                column.indices.resize(size_t(n));
            else
                column.colours.resize(size_t(n));
            for (size_t j = 0; j < size_t(n); ++j) {
                const char* sample = data + 2 * bytesPerSample * j;
                const int first = hexPair(sample);
                if (first < 0) {
                    std::fprintf(stderr, "Column %d invalid hex number in data line!\n", i + 1);
                    return 1;
                }
                if (colourMode == CLUT) {
                    column.indices[j] = static_cast<unsigned char>(first);
                    continue;
                }
                auto& rgba = column.colours[j];
                rgba[0] = static_cast<unsigned char>(first);
                for (size_t b = 1; b < bytesPerSample; ++b) {
                    const int value = hexPair(sample + 2 * b);
                    // An unreadable pair becomes 255 here, while in a sample's first byte it ends
                    // the read.
                    rgba[b] = static_cast<unsigned char>(value < 0 ? 255 : value);
                }
                if (colourMode == RGB)
                    rgba[3] = 255;
            }
            updateProgress(90.0 * i / columnCount, "");
        }
        columns.push_back(std::move(column));
        positions.push_back({x, y, z});
    }
    return 0;
}

void Curtain::computeNormals() {
    const size_t n = columns.size();
    // A lone column has no direction. Its normal along x fits fillPanelPoints, which spreads such
    // a column along y.
    if (n == 1) {
        columns[0].normal[0] = 1.0f;
        columns[0].normal[1] = 0.0f;
        columns[0].normal[2] = 0.0f;
        return;
    }
    for (size_t i = 0; i < n; ++i) {
        // The direction comes from the neighbours on both sides; the first and last column stand
        // in for the one they lack. Subtracting in double before narrowing to float keeps small
        // steps between large coordinates.
        const auto& before = positions[i == 0 ? 0 : i - 1];
        const auto& after = positions[i + 1 < n ? i + 1 : n - 1];
        const float tx = float(after[0] - before[0]);
        const float ty = float(after[1] - before[1]);
        const float length = std::sqrt(tx * tx + ty * ty);
        float* normal = columns[i].normal;
        // (-ty, tx) is the track direction turned a quarter left: a track along +x gives (0, 1,
        // 0). Neighbours at the same place give length 0, and the fixed normal avoids dividing by
        // it.
        if (length > 0.0f) {
            normal[0] = -ty / length;
            normal[1] = tx / length;
        } else {
            normal[0] = 1.0f;
            normal[1] = 0.0f;
        }
        normal[2] = 0.0f;
    }
}

bool Curtain::createPanels() {
    panels.clear();
    // Rounded up, with the rest in the last panel: 1300 columns make panels of 512, 512 and 276.
    const int count = (columnCount + PANEL_COLUMNS - 1) / PANEL_COLUMNS;
    panels.resize(size_t(count));
    for (int k = 0; k < count; ++k) {
        Panel& panel = panels[size_t(k)];
        panel.startColumn = k * PANEL_COLUMNS;
        panel.nSegs = k + 1 < count ? PANEL_COLUMNS : columnCount - PANEL_COLUMNS * (count - 1);
        if (panel.nSegs <= 0) {
            panels.clear();
            return false;
        }
        panel.points.resize(size_t(panel.nSegs) + 1);
    }
    return true;
}

bool Curtain::panelTexturesFit() {
    // A panel's texture is as tall as its tallest column and as wide as
    // all of its columns: one tall column among short ones makes a
    // texture far larger than the data it shows.
    std::size_t texels = 0;
    for (Panel& panel : panels) {
        for (int k = 0; k < panel.nSegs; ++k)
            panel.maxHeight = std::max(panel.maxHeight, columns[size_t(panel.startColumn + k)].nSteps);
        // Counted with the sizes texturePanel will use: 276 columns, the tallest of 1000 samples,
        // take 512 x 1024 = 524288 texels.
        texels += size_t(powerOfTwoAtLeast(panel.nSegs)) * size_t(powerOfTwoAtLeast(panel.maxHeight));
        if (texels > kMaxTexels) {
            setLastError("Out of memory allocating space for curtain! Its panel textures would pass " +
                         std::to_string(kMaxTexels) + " texels (" + std::to_string(kMaxTexels / (1 << 18)) +
                         " MB) in " + nativeOf(getFileName()));
            return false;
        }
    }
    return true;
}

void Curtain::fillPanelPoints() {
    const size_t n = positions.size();
    // The boundary before column c, c from 0 to n (n: after the last).
    auto boundary = [&](size_t c, std::array<float, 3>& out) {
        if (n == 1) {
            // One column: a sample's depth step wide across its normal.
            const double half = 0.5 * std::fabs(zStep);
            const double side = c == 0 ? -half : half;
            out = {float(positions[0][0]), float(positions[0][1] + side), float(positions[0][2])};
            return;
        }
        // The ends have no neighbour to meet, so the outer boundaries lie half an interval
        // outside: columns at x 0, 10 and 20 get boundaries at -5, 5, 15 and 25.
        if (c == 0) {
            const auto& a = positions[0];
            const auto& b = positions[1];
            out = {float(a[0] + 0.5 * (a[0] - b[0])), float(a[1] + 0.5 * (a[1] - b[1])), float(a[2])};
        } else if (c == n) {
            const auto& a = positions[n - 2];
            const auto& b = positions[n - 1];
            out = {float(b[0] + 0.5 * (b[0] - a[0])), float(b[1] + 0.5 * (b[1] - a[1])), float(b[2])};
        } else {
            const auto& a = positions[c - 1];
            const auto& b = positions[c];
            // x and y lie midway, but z is the top of column c itself, since drawPanel reads a
            // point's z as the top of the column that starts there.
            out = {float(0.5 * (a[0] + b[0])), float(0.5 * (a[1] + b[1])), float(b[2])};
        }
    };
    // A panel's last boundary and the next panel's first come from the same c, so the panels meet
    // without a gap.
    for (Panel& panel : panels)
        for (int m = 0; m <= panel.nSegs; ++m)
            boundary(size_t(panel.startColumn + m), panel.points[size_t(m)]);
}

void Curtain::printSummary() {
    static const char* const modes[] = {"CLUT", "RGB", "RGBA"};
    std::printf("Curtain: %s\n", leafOf(getFileName()).c_str());
    std::printf("  data type %s, %d columns, depth interval =  %g\n", modes[colourMode], columnCount, zStep);
    std::printf("  path length = %g mean horizontal interval = %g\n", pathLength, meanInterval);
    std::printf("  bounding box = [%g, %g, %g]  [%g, %g, %g]\n", bounds.w, bounds.s, bounds.b, bounds.e, bounds.n,
                bounds.t);
    std::fflush(stdout);
}

// --- texturing ---

void Curtain::texturePanel(Panel& panel, bool upload) {
    const int width = powerOfTwoAtLeast(panel.nSegs);
    const int height = powerOfTwoAtLeast(panel.maxHeight);
    if (!panel.texture)
        panel.texture = std::make_unique<PanelTexture>();
    PanelTexture& texture = *panel.texture;
    // Texels below a column's last sample or beyond the last column stay 0, which is fully
    // transparent under the blending in Draw. At an unchanged size the pixels are kept and the
    // loop below overwrites the samples.
    if (texture.width != width || texture.height != height) {
        texture.width = width;
        texture.height = height;
        texture.pixels.assign(size_t(width) * size_t(height) * 4, 0);
    }
    for (int k = 0; k < panel.nSegs; ++k) {
        const Column& column = columns[size_t(panel.startColumn + k)];
        for (int s = 0; s < column.nSteps; ++s) {
            // Row s holds the samples s steps down, so t runs downwards from 0 at the top.
            unsigned char* texel = &texture.pixels[(size_t(s) * size_t(width) + size_t(k)) * 4];
            const unsigned char* colour =
                colourMode == CLUT ? colourTable[column.indices[size_t(s)]].data() : column.colours[size_t(s)].data();
            std::memcpy(texel, colour, 4);
        }
    }
    if (!upload)
        return;
    if (!texture.textureID)
        glGenTextures(1, &texture.textureID);
    glBindTexture(GL_TEXTURE_2D, texture.textureID);
    // To the edge texels, not the clear border: a coarse level of a panel
    // of few samples is a texel or two deep, and every sample of it would
    // mix in the border.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    // The minifying filter needs every mipmap level; with the base level alone the texture would
    // be incomplete and GL would draw as if untextured.
    gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGBA, width, height, GL_RGBA, GL_UNSIGNED_BYTE, texture.pixels.data());
}

void Curtain::applyTexture(TextureMap* texture) {
    auto* clut = dynamic_cast<Clut*>(texture);
    if (!clut || texture->getType() != TextureMap::CLUT || colourMode != CLUT)
        return;
    const int n = clut->count();
    // Resetting first leaves entries without a new colour black instead of in the former table's
    // colours. A table given before loading is kept, and readFrom paints with it.
    resizeColourTable(n);
    for (int i = 0; i < n; ++i)
        if (const unsigned char* rgba = clut->colourAt(i))
            std::memcpy(colourTable[size_t(i)].data(), rgba, 4);
    showProgress("Texturing panels...");
    for (size_t k = 0; k < panels.size(); ++k) {
        texturePanel(panels[k], false);
        updateProgress(100.0 * double(k) / double(panels.size()));
    }
    texturesPending = true;
    hideProgress();
}

// --- drawing ---

int Curtain::decimationStep(float detail) const {
    if (degradation == OFF)
        return 1;
    // A larger detail gives a coarser step: 0.125 gives t 0 and step 2, 0.5 gives 3 and 16, 1.0
    // gives 7 and 256. The 0.001 keeps exact eighths in the lower step.
    const int t = static_cast<int>(detail * 8.0f - 0.001f);
    if (t < 0)
        return 2;
    // 2 << 30 doesn't fit an int, so the step is held at 2^30, already far above a panel's 512
    // columns.
    return t >= 30 ? (1 << 30) : (2 << t);
}

void Curtain::drawPanel(const Panel& panel, int step, std::vector<std::pair<int, int>>* spans) {
    // A step of 0 or less would keep the loop below from ending.
    if (step < 2)
        step = 1;
    const bool drawing = spans == nullptr;
    const PanelTexture* texture = panel.texture && panel.texture->textureID ? panel.texture.get() : nullptr;
    double ds = 1.0;
    if (drawing && texture) {
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, texture->textureID);
    }
    if (texture)
        ds = 1.0 / texture->width;
    int half = step / 2;
    double t1 = 1.0;
    if (drawing)
        glBegin(GL_QUADS);
    for (int k = 0; k < panel.nSegs; k += step) {
        int k2 = k + step;
        // The last quad is cut to the columns left, and step and half shrink with it so that k +
        // half stays inside the panel: 10 columns at step 4 give 0-4, 4-8 and 8-10, the last with
        // half 1.
        if (k2 > panel.nSegs) {
            k2 = panel.nSegs;
            step = panel.nSegs - k;
            half = step / 2;
        }
        if (spans) {
            spans->emplace_back(k, k2);
            continue;
        }
        const int c = panel.startColumn + k;
        const Column& column = columns[size_t(c)];
        const double s0 = k * ds, s1 = k2 * ds;
        if (texture)
            t1 = double(column.nSteps) / texture->height;
        const auto& a = panel.points[size_t(k)];
        const auto& b = panel.points[size_t(k2)];
        // The top comes from the span's middle column, which at step 1 is the column itself.
        // Raising it by half a step centres samples on their depths: z 0, step 0.5 and 10 samples
        // run from 0.25 to -4.75.
        const double top = panel.points[size_t(k + half)][2] + zStep / 2.0;
        const double bottom = top - zStep * columns[size_t(c + half)].nSteps;
        glNormal3fv(column.normal);
        glTexCoord2d(s0, 0.0);
        glVertex3d(a[0], a[1], top);
        glTexCoord2d(s0, t1);
        glVertex3d(a[0], a[1], bottom);
        glTexCoord2d(s1, t1);
        glVertex3d(b[0], b[1], bottom);
        glTexCoord2d(s1, 0.0);
        glVertex3d(b[0], b[1], top);
    }
    if (drawing) {
        glEnd();
        glDisable(GL_TEXTURE_2D);
    }
}

void Curtain::Draw(float detail, Window3D* window) {
    if (!visible)
        return;
    // A hidden curtain has returned above with the flag still set, so its upload waits until it is
    // shown.
    if (texturesPending) {
        texturesPending = false;
        for (Panel& panel : panels)
            texturePanel(panel, true);
    }
    glPushAttrib(0xFFFFF);
    glEnable(GL_LIGHTING);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);
    glShadeModel(GL_FLAT);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_ALWAYS, 0.0f);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // GL_MODULATE multiplies the texel by the lit white, so the normals shade the curtain;
    // GL_REPLACE shows the sample's colour as it is, whatever the light.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, useLighting ? GL_MODULATE : GL_REPLACE);
    const int step = decimationStep(detail);
    for (const Panel& panel : panels)
        drawPanel(panel, step);
    glDisable(GL_ALPHA_TEST);
    glPopAttrib();
}

int Curtain::DrawHighRes(int eye, Window3D* window) {
    // The base class's result is dropped; the answer is 1 in either case.
    Object::DrawHighRes(eye, window);
    return 1;
}
