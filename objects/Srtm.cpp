/*
 * Loads a fixed-size grid of heights, projects each sample to scene coordinates, derives a normal
 * for each, and draws the result as quad strips between pairs of rows. Load works in local buffers
 * and swaps them into heights, positions and normals near its end, and loaded() turns true with
 * that swap. Draw picks a coarse step through skipFor, or hands over to drawAlongPixelRay in a
 * pass for one pixel. DrawHighRes then adds one full-detail strip per call, with highResRow as its
 * place in the grid.
 */
#include "objects/Srtm.h"

#include <GL/gl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <system_error>
#include <thread>

#include "engine/base/ProgramWide.h"
#include "engine/pose/ProjectionSpec.h"
#include "engine/scene/ObjectTypeRegistry.h"
#include "engine/view/ViewManager.h"
#include "engine/view/Window3D.h"

namespace {

// A decimal number at `text`; false when none starts there.
bool numberAt(const char* text, double& value) {
    // strtod leaves end at the start when it finds no number, and it also accepts words such as
    // "inf", which the finite check turns away.
    char* end = nullptr;
    value = std::strtod(text, &end);
    return end != text && std::isfinite(value);
}

}  // namespace

bool Srtm::cornerOfName(const std::string& leaf, double& westOut, double& northOut) {
    if (leaf.size() < 2 || (leaf[0] != 'e' && leaf[0] != 'w'))
        return false;
    double longitude = 0, latitude = 0;
    // Requiring a digit right after the letter keeps out signs, blanks and words that strtod would
    // take. Parsing stops at the next letter, so e020n40 gives 20 and 40, and w010s20 gives -10
    // and -20.
    if (!(leaf[1] >= '0' && leaf[1] <= '9') || !numberAt(leaf.c_str() + 1, longitude))
        return false;
    const size_t at = leaf.find_first_of("ns");
    if (at == std::string::npos || at + 1 >= leaf.size() || !(leaf[at + 1] >= '0' && leaf[at + 1] <= '9') ||
        !numberAt(leaf.c_str() + at + 1, latitude))
        return false;
    westOut = leaf[0] == 'w' ? -longitude : longitude;
    northOut = leaf[at] == 's' ? -latitude : latitude;
    return std::fabs(westOut) <= 180.0 && std::fabs(northOut) <= 90.0;
}

Srtm::Srtm() : Object(true, 0x201) { setRawFile(true); }

Srtm::~Srtm() { declareDead(); }

void Srtm::registerType() {
    if (!typeInfo)
        typeInfo = ObjectTypeRegistry::registerType("Srtm", "srtm", &Srtm::create, ObjectTypeRegistry::standardMenu);
}

Object* Srtm::create() { return new Srtm(); }

int Srtm::Load() {
    const std::string leaf = getFileName().filename().string();
    double w = 0, n = 0;
    // The name is checked before anything is opened, so this failure has no load to end. Once
    // startLoad has succeeded, each way out has to pass through endLoad.
    if (!cornerOfName(leaf, w, n)) {
        std::cerr << leaf << ": the name gives no north-west corner (such as e020n40 or w010s20)\n";
        return 1;
    }
    const int opened = startLoad();
    if (opened != 0)
        return opened;
    FILE* in = getInput();
    struct stat info;
    // Exactly 57,600,000 bytes are required, because the row and column arithmetic rests on a
    // complete grid. Anything but a regular file is turned away too.
    if (fstat(fileno(in), &info) != 0 || !S_ISREG(info.st_mode) || size_t(info.st_size) != FILE_BYTES) {
        std::cerr << leaf << ": an elevation tile holds " << COLUMNS << " x " << ROWS << " samples (" << FILE_BYTES
                  << " bytes), this file " << (S_ISREG(info.st_mode) ? std::to_string(info.st_size) : "?")
                  << " bytes\n";
        endLoad();
        return 1;
    }
    std::vector<int16_t> samples;
    std::vector<float> projected;
    std::vector<int16_t> shading;
    try {
        // Allocated before the read so that a shortage shows early: 57.6 MB of samples, 230.4 MB
        // of projected pairs and 172.8 MB of normals.
        samples.resize(FILE_BYTES / 2);
        projected.resize(size_t(COLUMNS) * ROWS * 2);
        shading.resize(size_t(COLUMNS) * ROWS * 3);
    } catch (const std::bad_alloc&) {
        // The load ends as out of memory, not as a file that cannot be read.
        std::cerr << leaf << ": no memory for a tile (about 460 MB)\n";
        endLoad();
        throw;
    }
    const size_t got = std::fread(samples.data(), 2, samples.size(), in);
    endLoad();
    if (got != samples.size()) {
        std::cerr << leaf << ": the file cannot be read whole\n";
        return 1;
    }
    // Swaps the two bytes of each sample for a little-endian host. The file's bytes 01 F4 arrive
    // as 0xF401 and become 0x01F4, which is 500. Working unsigned keeps sign bits out of the
    // shifts.
    for (int16_t& s : samples) {
        const uint16_t u = static_cast<uint16_t>(s);
        s = static_cast<int16_t>(uint16_t(u << 8 | u >> 8));
    }
    std::cerr << "north:" << n << "\twest: " << w << "\n";
    std::cerr << "Projecting...";
    // 2400 cells are 20 degrees, half the tile's width, so the projection is chosen for the middle
    // longitude: 40 for a tile that starts at 20 east.
    chooseProjection(w + 2400 * CELL_DEGREES);
    ProjectionSpec* projection = getProjection();
    if (!projection)
        projection = ProjectionSpec::getIdentity();
    double ox = 0, oy = 0;
    if (!projection->apply(w, n, ox, oy)) {
        std::cerr << leaf << ": its corner cannot be projected\n";
        return 1;
    }
    // The corner becomes the object's position and the samples are stored relative to it. Near
    // 5,000,000 neighbouring floats lie 0.5 apart, so absolute coordinates would lose detail.
    setPositionXYZ(ox, oy, 0.0);
    // Rows share out among threads: with the projection set up, a forward
    // projection only reads its parameters.
    auto projectRows = [&](int first, int end) {
        // Each band writes its own rows of projected, so the threads need no lock. Latitude and
        // longitude are computed from the index instead of being summed up, which keeps rounding
        // errors from growing.
        for (int r = first; r < end; ++r) {
            const double latitude = n - r * CELL_DEGREES;
            float* out = projected.data() + 2 * size_t(r) * COLUMNS;
            for (int c = 0; c < COLUMNS; ++c) {
                double x = 0, y = 0;
                projection->apply(w + c * CELL_DEGREES, latitude, x, y);
                out[2 * c] = static_cast<float>(x - ox);
                out[2 * c + 1] = static_cast<float>(y - oy);
            }
        }
    };
    // hardware_concurrency may return 0 when the count is unknown, hence the lower limit of 1.
    const int bands = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
    // Rounded up so that no row is left over. Seven bands get 858 rows each, and the last one is
    // cut from 6006 back to 6000.
    const int perBand = (ROWS + bands - 1) / bands;
    std::vector<std::thread> helpers;
    for (int b = 1; b < bands; ++b) {
        const int first = b * perBand, end = std::min(ROWS, first + perBand);
        try {
            helpers.emplace_back(projectRows, first, end);
        } catch (const std::system_error&) {
            // If a thread cannot be started, its band is projected here and the load goes on.
            projectRows(first, end);
        }
    }
    projectRows(0, std::min(ROWS, perBand));
    // The helpers use this function's locals by reference, and the bounds below need all rows, so
    // they have to finish first.
    for (std::thread& helper : helpers)
        helper.join();
    std::cerr << "done!\n" << "Calculating normals...";
    auto h = [&](int r, int c) { return samples[size_t(r) * COLUMNS + c]; };
    // Both loops stop one short because each normal reads the next column and the next row. The
    // edges are filled by copying afterwards.
    for (int r = 0; r + 1 < ROWS; ++r) {
        int16_t* row = shading.data() + 3 * size_t(r) * COLUMNS;
        for (int c = 0; c + 1 < COLUMNS; ++c) {
            const int a = h(r, c);
            // The height differences are set against a fixed 1000 at any latitude. A drop of 500
            // to the east on otherwise level ground gives a length of about 1118 and the stored
            // values 14653, 0 and 29307.
            const float toEast = float(a - h(r, c + 1)), toSouth = float(a - h(r + 1, c));
            const float length = std::sqrt(toEast * toEast + toSouth * toSouth + 1000000.0f);
            row[3 * c] = static_cast<int16_t>(toEast / length * 32767.0f);
            row[3 * c + 1] = static_cast<int16_t>(toSouth / length * 32767.0f);
            row[3 * c + 2] = static_cast<int16_t>(1000.0f / length * 32767.0f);
        }
        // The last column has no eastern neighbour and takes the normal beside it.
        std::copy(row + 3 * (COLUMNS - 2), row + 3 * (COLUMNS - 1), row + 3 * (COLUMNS - 1));
    }
    // The last row takes the row above it, whose own last column is already filled.
    std::copy(shading.begin() + 3 * size_t(ROWS - 2) * COLUMNS, shading.begin() + 3 * size_t(ROWS - 1) * COLUMNS,
              shading.begin() + 3 * size_t(ROWS - 1) * COLUMNS);
    std::cerr << "done!\n";
    // From here on nothing returns a failure, so the members receive a complete tile.
    heights.swap(samples);
    positions.swap(projected);
    normals.swap(shading);
    west = w;
    north = n;
    // The tile's extent as drawn: its projected samples and heights.
    float box[4] = {positions[0], positions[0], positions[1], positions[1]};
    for (size_t i = 0; i < positions.size(); i += 2) {
        box[0] = std::min(box[0], positions[i]);
        box[1] = std::max(box[1], positions[i]);
        box[2] = std::min(box[2], positions[i + 1]);
        box[3] = std::max(box[3], positions[i + 1]);
    }
    const auto [low, high] = std::minmax_element(heights.begin(), heights.end());
    // The box was measured relative to the corner, so the corner is added back. Heights are stored
    // as they are, because the object stands at height 0.
    bounds.w = ox + box[0];
    bounds.e = ox + box[1];
    bounds.s = oy + box[2];
    bounds.n = oy + box[3];
    bounds.b = *low;
    bounds.t = *high;
    postLoad();
    return 0;
}

int Srtm::skipFor(float factor, double pixelSize, bool recording) {
    // The larger of the detail step and the pixel step wins. A factor of 0.2 gives 6, and a
    // pixelSize of 12000 gives 12, so the result is 12. The pixel step is limited before its cast
    // to keep it within an int.
    int skip = static_cast<int>(factor * 25 + 1);
    const double metres = pixelSize / 1000.0;
    const int ps = metres > 1e6 ? 1000000 : static_cast<int>(std::max(0.0, metres));
    if (ps > skip)
        skip = ps;
    // The limits apply in this order: at most 35, then at least 4 while recording, and at least 1
    // in any case, since a step of 0 would never advance the drawing loops.
    skip = std::min(skip, 35);
    if (recording)
        skip = std::max(skip, 4);
    return std::max(skip, 1);
}

void Srtm::vertex(int r, int c) const {
    // OpenGL attaches the current normal to the next vertex, so the normal has to be set first.
    glNormal3sv(getNormal(r, c));
    const float* p = getPosition(r, c);
    glVertex3f(p[0], p[1], float(getHeight(r, c)));
}

void Srtm::strip(int a, int b, int skip, int first, int end) const {
    glBegin(GL_QUAD_STRIP);
    int c = first;
    for (; c < end; c += skip) {
        vertex(a, c);
        vertex(b, c);
    }
    // Closes the strip at the last column when the step misses it. With a step of 35 the loop ends
    // at column 4795, and this pair adds 4799. The caller must pass a first below end.
    if (c - skip < end - 1) {
        vertex(a, end - 1);
        vertex(b, end - 1);
    }
    glEnd();
}

bool Srtm::drawAlongPixelRay() {
    double a[3], b[3];
    if (!ViewManager::pixelRayInModel(a, b))
        return false;
    // The part of the line between the tile's lowest and highest samples.
    double t0 = 0.0, t1 = 1.0;
    const double dz = b[2] - a[2];
    if (std::fabs(dz) > 1e-9) {
        // The margin of 1 on both sides keeps a completely level tile from shrinking to a slab
        // without thickness.
        double enter = (bounds.b - 1.0 - a[2]) / dz, leave = (bounds.t + 1.0 - a[2]) / dz;
        if (enter > leave)
            std::swap(enter, leave);
        t0 = std::max(t0, enter);
        t1 = std::min(t1, leave);
    } else if (a[2] < bounds.b - 1.0 || a[2] > bounds.t + 1.0) {
        // True means that the pixel pass is dealt with, even when nothing is drawn, so Draw must
        // not go on to the coarse strips.
        return true;
    }
    if (!(t0 <= t1))
        return true;
    ProjectionSpec* projection = getProjection();
    if (!projection)
        projection = ProjectionSpec::getIdentity();
    // The samples drawn are projected: the line's ground is walked in
    // steps of a fraction of the samples' spacing, each step's sample found
    // through the inverse projection, and its neighbours drawn.
    const float* middle = getPosition(ROWS / 2, COLUMNS / 2);
    const float* east = getPosition(ROWS / 2, COLUMNS / 2 + 1);
    const float* south = getPosition(ROWS / 2 + 1, COLUMNS / 2);
    // The spacing is measured at the middle of the tile, and the smaller direction counts. With
    // 900 units between samples, 30,000 units of ground make 100 steps.
    const double eastward = std::hypot(double(east[0]) - middle[0], double(east[1]) - middle[1]);
    const double southward = std::hypot(double(south[0]) - middle[0], double(south[1]) - middle[1]);
    const double spacing = std::max(1.0, std::min(eastward, southward));
    const double ground = (t1 - t0) * std::hypot(b[0] - a[0], b[1] - a[1]);
    const int steps = static_cast<int>(std::clamp(std::ceil(3.0 * ground / spacing), 1.0, 200000.0));
    const double ox = getPositionAxis(0), oy = getPositionAxis(1);
    std::map<int, std::pair<int, int>> spans;
    for (int i = 0; i <= steps; ++i) {
        const double t = t0 + (t1 - t0) * i / steps;
        double longitude = 0, latitude = 0;
        if (!projection->invert(ox + a[0] + t * (b[0] - a[0]), oy + a[1] + t * (b[1] - a[1]), longitude,
                                latitude))
            continue;
        const double c = std::floor((longitude - west) / CELL_DEGREES);
        const double r = std::floor((north - latitude) / CELL_DEGREES);
        // Tested as doubles before the casts to int, and written so that a value that is no number
        // fails. Positions just outside stay in, because their neighbours may belong to the tile.
        if (!(c > -2.0 && c < COLUMNS + 1.0 && r > -2.0 && r < ROWS + 1.0))
            continue;
        for (int row = int(r) - 1; row <= int(r) + 1; ++row) {
            if (row < 0 || row > ROWS - 2)
                continue;
            const int first = std::max(int(c) - 1, 0), end = std::min(int(c) + 3, COLUMNS);
            // Keeps one column span per row and widens it as later steps touch the row, so a row
            // is drawn once however many steps hit it. Spans 10 to 14 and 12 to 16 merge into 10
            // to 16.
            auto [at, made] = spans.try_emplace(row, first, end);
            if (!made) {
                at->second.first = std::min(at->second.first, first);
                at->second.second = std::max(at->second.second, end);
            }
        }
    }
    for (const auto& [row, span] : spans)
        if (span.first < span.second)
            strip(row, row + 1, 1, span.first, span.second);
    return true;
}

void Srtm::Draw(float factor, Window3D* window) {
    if (!loaded())
        return;
    ViewManager* view = window ? window->getViewManager() : nullptr;
    const double pixel = view ? view->getPixelSize() : -1.0;
    const int skip = skipFor(factor, pixel, window && window->isRecording());
    std::cerr << "skip: " << skip << " ps: " << static_cast<int>(std::max(0.0, std::min(pixel / 1000.0, 1e6)))
              << "\n";
    bindTexture(0);
    glColor3f(1.0f, 1.0f, 1.0f);
    if (drawAlongPixelRay()) {
        unbindTexture();
        return;
    }
    for (int r = 0; r + skip < ROWS; r += skip) {
        strip(r, r + skip, skip);
        // The southern edge is reached.
        if (r + 2 * skip >= ROWS && r + skip < ROWS - 1)
            strip(r + skip, ROWS - 1, skip);
    }
    unbindTexture();
    // The full-detail rows start again from the north after a coarse drawing. The pixel pass
    // returns earlier and leaves the row as it was.
    highResRow = 0;
}

int Srtm::DrawHighRes(int eye, Window3D*) {
    // Strip r joins rows r and r + 1, so the last one starts at row 5998 and there are 5999 in
    // all.
    if (!loaded() || highResRow >= ROWS - 1)
        return highResDone = 1;
    if (highResDone)
        return 1;
    bindTexture(0);
    glColor3f(1.0f, 1.0f, 1.0f);
    strip(highResRow, highResRow + 1, 1);
    unbindTexture();
    // In stereo the other eye draws the same row first; the dominant eye,
    // drawn last, moves on.
    if (eye == 2 || eye == dominantEye)
        ++highResRow;
    if (highResRow >= ROWS - 1)
        highResDone = 1;
    return highResDone;
}
