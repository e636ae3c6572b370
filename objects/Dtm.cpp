/*
 * Reads an elevation model from a text file of fixed-width fields, keeps it as a grid of scaled
 * heights with one normal per elevation, and draws it as triangle strips. readFrom loads the bytes
 * and runs parse, which hands over one profile at a time; a callback scales each profile and
 * stores it reversed. computeNormals must run after the heights are in place, since it reads them
 * through the shape members. Draw shows coarse strips or the cells along a pixel's ray, while
 * DrawHighRes advances through the full grid over repeated calls, with highResRow and highResDone
 * as its progress.
 */
#include "objects/Dtm.h"

#include <GL/gl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <limits>

#include "engine/base/ProgramWide.h"
#include "engine/scene/ObjectTypeRegistry.h"
#include "engine/view/ViewManager.h"
#include "utilities/GridCorridor.h"

namespace {

// The largest model a file may claim (a one-degree model at one
// arc-second is 3601 x 3601).
constexpr size_t MAX_ELEVATIONS = size_t(100) * 1000 * 1000;

// A fixed-width number field; 'D' exponents (the standard's double
// precision) read as 'E' wherever they stand.
bool fieldNumber(const char* data, size_t at, size_t width, double& value) {
    // The field has no terminator in the file, so it is copied out first; otherwise strtod would
    // run on into the next field. The width test leaves room for the terminator. The caller must
    // make sure that at + width lies inside the data.
    char text[64];
    if (width >= sizeof text)
        return false;
    for (size_t i = 0; i < width; ++i) {
        const char c = data[at + i];
        // strtod knows no 'D' exponent: without this, 0.324D+06 would stop at the D instead of
        // reading as 324000.
        text[i] = (c == 'D' || c == 'd') ? 'E' : c;
    }
    text[width] = '\0';
    char* end = nullptr;
    const double parsed = std::strtod(text, &end);
    // No character was used, as with a field of blanks only.
    if (end == text)
        return false;
    while (*end == ' ')
        ++end;
    // Only blanks may follow the number, and infinities and NaN are refused, so callers get finite
    // values. On failure value keeps what it held.
    if (*end != '\0' || !std::isfinite(parsed))
        return false;
    value = parsed;
    return true;
}

// Goes through fieldNumber, so "3" and "3.0" both read as 3 while 3.5 is refused. The limit of 1e9
// keeps the cast within the range of an int.
bool fieldInt(const char* data, size_t at, size_t width, int& value) {
    double number = 0;
    if (!fieldNumber(data, at, width, number) || number != std::trunc(number) || std::fabs(number) > 1e9)
        return false;
    value = static_cast<int>(number);
    return true;
}

// The C locale's white space and digits, tested without a library call
// per byte: a model is millions of characters.
inline bool blank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
// One comparison with 10 tests for a digit: a character below '0' wraps to a huge unsigned value,
// so a blank (32 - 48) fails just as a letter does.
inline unsigned digitOf(char c) { return static_cast<unsigned>(static_cast<unsigned char>(c) - '0'); }

// The stream of the profile records: an integer of at most six
// characters after any white space, as the records' I6 fields stand.
class ProfileStream {
public:
    // Needs at <= size. The methods keep that true, which is what lets size - at be computed
    // without wrapping.
    ProfileStream(const char* data, size_t size, size_t at) : data(data), size(size), at(at) {}
    bool integer(int32_t& value) {
        while (at < size && blank(data[at]))
            ++at;
        size_t end = at;
        // The sign counts among the six characters, so full fields may touch: "-32767-32767" reads
        // as -32767 twice.
        const size_t limit = std::min(size, at + 6);
        bool negative = false;
        if (end < limit && (data[end] == '-' || data[end] == '+'))
            negative = data[end++] == '-';
        int32_t number = 0;
        const size_t digits = end;
        // At most six digits: the number fits in 32 bits.
        for (unsigned d; end < limit && (d = digitOf(data[end])) < 10; ++end)
            number = number * 10 + static_cast<int32_t>(d);
        // No digit was found: value is untouched, but the white space before it has been passed.
        if (end == digits)
            return false;
        at = end;
        value = negative ? -number : number;
        return true;
    }
    bool skip(size_t count) {
        // Compares with what is left rather than adding count to at, so a large count cannot
        // overflow. A refused skip does not move.
        if (size - at < count)
            return false;
        at += count;
        return true;
    }
    size_t left() const { return size - at; }

private:
    const char* data;
    size_t size, at;
};

}  // namespace

// The null sink becomes an empty function, which makes the other overload keep the elevations in
// the model.
bool Dtm::parse(const char* data, size_t size, Model& model, std::string& error) {
    return parse(data, size, model, error, nullptr);
}

// Checks the fixed fields of the first record, then walks the profiles, stopping at the first
// fault with its reason in error. A failed read can leave the model partly filled, so its contents
// count only after true.
bool Dtm::parse(const char* data, size_t size, Model& model, std::string& error, const ProfileSink& sink) {
    // The fields below are read at fixed places up to byte 863, so this one test covers them all.
    if (size < 1024) {
        error = "the file is shorter than its first record (1024 bytes)";
        return false;
    }
    model.header.assign(data, 144);
    // The pattern code is optional: one that does not read becomes 0, while an unreadable units
    // code ends the read.
    if (!fieldInt(data, 150, 6, model.patternCode))
        model.patternCode = 0;
    if (!fieldInt(data, 528, 6, model.groundUnits)) {
        error = "its ground unit code does not read as a number";
        return false;
    }
    if (model.groundUnits != 3) {
        error = "its ground units (code " + std::to_string(model.groundUnits) +
                ") are not arc-seconds (code 3), the only ones read";
        return false;
    }
    double resolution[3] = {0, 0, 0};
    // Two corners are enough for the four limits: the first pair gives west and south, the second
    // east and north, and the 48 bytes between them are passed over.
    if (!fieldNumber(data, 546, 24, model.west) || !fieldNumber(data, 570, 24, model.south) ||
        !fieldNumber(data, 642, 24, model.east) || !fieldNumber(data, 666, 24, model.north)) {
        error = "its corners do not read as numbers";
        return false;
    }
    if (!fieldNumber(data, 738, 24, model.minimum) || !fieldNumber(data, 762, 24, model.maximum)) {
        error = "its minimum and maximum elevations do not read as numbers";
        return false;
    }
    for (int i = 0; i < 3; ++i)
        if (!fieldNumber(data, 816 + 12 * i, 12, resolution[i])) {
            error = "its resolution does not read as numbers";
            return false;
        }
    for (int i = 0; i < 3; ++i)
        model.resolution[i] = static_cast<float>(resolution[i]);
    // Tested after narrowing to float: 1e-60 is above 0 as a double but becomes 0 here, and the
    // cell size made from it is later a divisor.
    if (!(model.resolution[0] > 0.0f) || !std::isfinite(model.resolution[0])) {
        error = "its x resolution is not a size above 0";
        return false;
    }
    // Elevations are stored in steps of the z resolution.
    if (!(model.resolution[2] > 0.0f) || !std::isfinite(model.resolution[2])) {
        error = "its z resolution is not a size above 0";
        return false;
    }
    // Kept in double beside the float copy, so that a step such as 0.1 is not rounded to float
    // before it multiplies the elevations.
    model.zResolution = resolution[2];
    // computeNormals takes differences between neighbouring profiles and copies the last from the
    // one before, so it needs two.
    if (!fieldInt(data, 858, 6, model.profiles) || model.profiles < 2) {
        error = "it does not hold at least two profiles";
        return false;
    }
    ProfileStream stream(data, size, 1024);
    model.elevations.clear();
    std::vector<int32_t> profileBuffer;
    for (int p = 0; p < model.profiles; ++p) {
        int32_t row = 0, column = 0, count = 0, columns = 0;
        // Just the count is used further on; the other three numbers and the 120 bytes are read to
        // bring the stream to the first elevation.
        if (!stream.integer(row) || !stream.integer(column) || !stream.integer(count) || !stream.integer(columns) ||
            !stream.skip(120)) {
            error = "profile " + std::to_string(p + 1) + " has no complete header";
            return false;
        }
        if (p == 0) {
            // Two elevations are the least that give a difference along the profile.
            if (count < 2) {
                error = "its profiles hold fewer than two elevations";
                return false;
            }
            model.profileLength = count;
            // Each elevation takes two bytes at the least: a file too short
            // for what it claims is refused before anything is made for it.
            const size_t cells = size_t(model.profiles) * size_t(count);
            // The cell limit is tested first, so the doubling works on a bounded number. The last
            // elevation needs no separator, hence the + 1: six one-digit elevations fit in 11
            // bytes, and 12 > 11 + 1 is false.
            if (cells > MAX_ELEVATIONS || cells * 2 > stream.left() + 1) {
                error = std::to_string(model.profiles) + " profiles of " + std::to_string(count) +
                        " elevations do not fit in the file";
                return false;
            }
            // With a sink one buffer serves each profile in turn, so the sink must use or copy the
            // values before it returns.
            if (sink)
                profileBuffer.resize(size_t(count));
            else
                model.elevations.resize(cells);
        } else if (count != model.profileLength) {
            error = "profile " + std::to_string(p + 1) + " holds " + std::to_string(count) +
                    " elevations, the first " + std::to_string(model.profileLength) +
                    ": profiles of unequal length are not read";
            return false;
        }
        int32_t* out = sink ? profileBuffer.data() : model.elevations.data() + size_t(p) * model.profileLength;
        for (int k = 0; k < model.profileLength; ++k)
            if (!stream.integer(out[k])) {
                error = "profile " + std::to_string(p + 1) + " ends after " + std::to_string(k) + " elevations";
                return false;
            }
        // The sink has set error itself, so nothing is written over it here.
        if (sink && !sink(p, out, error))
            return false;
    }
    return true;
}

Dtm::Dtm() : Object(true, 0x201) {}

Dtm::~Dtm() { declareDead(); }

void Dtm::registerType() {
    if (!typeInfo)
        typeInfo = ObjectTypeRegistry::registerType("Dtm", "dem", &Dtm::create, ObjectTypeRegistry::standardMenu);
}

Object* Dtm::create() { return new Dtm(); }

// Returns 0 when loaded and 1 when the file is refused; running out of memory is passed on as
// std::bad_alloc. The members are written only after parse has succeeded, so a refused file leaves
// them as they were.
int Dtm::readFrom(FILE* in) {
    const std::string leaf = getFileName().filename().string();
    std::cout << "Loading " << leaf << " ... \n" << std::flush;
    struct stat info;
    // The buffer is sized from st_size, which gives the length of the contents only for a regular
    // file.
    if (fstat(fileno(in), &info) != 0 || !S_ISREG(info.st_mode)) {
        std::cerr << leaf << ": not a file that can be read whole\n";
        return 1;
    }
    const long here = std::ftell(in);
    // Reads from the current position to the end. ftell gives -1 on failure, which counts as
    // position 0.
    const size_t size = size_t(info.st_size) - size_t(std::max(0L, here));
    // Read whole into memory that is not zeroed first: the file fills it.
    std::vector<char, UnfilledAllocator<char>> bytes;
    try {
        bytes.resize(size);
    } catch (const std::bad_alloc&) {
        // The load ends as out of memory, not as a file that cannot be read.
        std::cerr << leaf << ": no memory to read it\n";
        throw;
    }
    // An empty remainder skips the read and is then refused by parse as shorter than the first
    // record.
    if (size > 0 && std::fread(bytes.data(), 1, size, in) != size) {
        std::cerr << leaf << ": it cannot be read\n";
        return 1;
    }
    Model model;
    std::string error;
    // The elevations go straight into the scaled grid, never kept twice.
    float low = std::numeric_limits<float>::max(), high = -low;
    std::vector<float, UnfilledAllocator<float>> scaled;
    float scale = 0.0f;
    double zResolution = 1.0;
    const auto takeProfile = [&](int p, const int32_t* values, std::string& why) {
        const int length = model.profileLength;
        // The model's shape and resolutions are known by the first profile, so the grid is sized
        // here, once, after parse has checked the claimed size.
        if (p == 0) {
            // The factor is 3 divided by the cell size in metres: cells of 3 arc-seconds are about
            // 92.66 m wide, so the factor is about 0.0324 and 1000 m becomes about 32.4 units,
            // three times its true 10.8 cells.
            scale = 3.0f / static_cast<float>(model.resolution[0] * METRES_PER_ARC_SECOND);
            zResolution = model.zResolution;
            try {
                scaled.resize(size_t(model.profiles) * size_t(length));
            } catch (const std::bad_alloc&) {
                std::cerr << "Can't allocate heights array! Buy more ram!\n";
                throw;
            }
        }
        // The file runs south to north; index 0 is the northern end.
        float* out = scaled.data() + size_t(p) * length + (length - 1);
        // Writes backwards from the profile's last place: with a length of 4, value 0 goes to
        // index 3 and value 3 to index 0.
        for (int k = 0; k < length; ++k) {
            const float h = static_cast<float>(values[k] * zResolution) * scale;
            out[-k] = h;
            low = std::min(low, h);
            high = std::max(high, h);
        }
        return true;
    };
    if (!parse(bytes.data(), bytes.size(), model, error, takeProfile)) {
        std::cerr << leaf << ": " << error << "\n";
        return 1;
    }
    bytes = {};
    std::cout << model.header.substr(0, 143) << "\n" << std::flush;
    std::cerr << "pattern code " << model.patternCode << "\n";
    std::cerr << "units code " << model.groundUnits << "\n";
    std::cerr << "Long:  " << model.west << "  " << model.east << "\n";
    std::cerr << "Lat:   " << model.south << "  " << model.north << "\n";
    std::cout << "Max: " << model.maximum << "  Min: " << model.minimum << "\n";
    for (int i = 0; i < 3; ++i)
        resolution[i] = model.resolution[i];
    std::cout << "xres: " << resolution[0] << " yres: " << resolution[1] << " zres: " << resolution[2] << "\n";
    cellSize = static_cast<float>(resolution[0] * METRES_PER_ARC_SECOND);
    std::cerr << "Gridcellsize  :" << cellSize << "\n";
    // The same factor that takeProfile applied, worked out from the same cell size, so
    // getHeightScale agrees with the stored heights. A change to one must be made to both.
    heightScale = 3.0f / cellSize;
    std::cout << "VERT_S: " << 3 << ", gridcell: " << cellSize << "\n";
    std::cout << "Heightscale:  " << heightScale << "\n";
    // These come from the header's metres, whereas the vertical bounds below use the lowest and
    // highest heights met in the grid.
    maxHeight = static_cast<float>(model.maximum) * heightScale;
    minHeight = static_cast<float>(model.minimum) * heightScale;
    profiles = model.profiles;
    profileLength = model.profileLength;
    std::cout << "Allocating " << profiles << " x " << profileLength << " array.\n" << std::flush;
    const size_t cells = size_t(profiles) * size_t(profileLength);
    try {
        normals.resize(cells * 3);
    } catch (const std::bad_alloc&) {
        std::cerr << "Can't allocate Normals array! Buy more ram!\n";
        // heights has not received the new grid yet, so the shape goes back to zero before the
        // exception leaves.
        profiles = profileLength = 0;
        throw;
    }
    heights.swap(scaled);
    // Placed as the model is drawn: a cell a unit, heights scaled.
    const double x = -model.south / 3.0, y = model.west / 3.0;
    setPositionXYZ(x, y, 0.0);
    bounds.w = x;
    // The span is one less than the number of samples: 1201 elevations reach 1200 units.
    bounds.e = x + (profileLength - 1);
    bounds.s = y;
    bounds.n = y + (profiles - 1);
    bounds.b = low;
    bounds.t = high;
    std::cout << std::flush << "\nDone loading.\n" << "Calculating normals...";
    computeNormals();
    std::cout << "Done.\n";
    return 0;
}

// Each normal comes from the differences to the next profile and the next elevation, the cross
// product of those two edges brought to unit length. It needs at least two of each, which parse
// ensures.
void Dtm::computeNormals() {
    if (heights.empty())
        return;
    const size_t n = size_t(profileLength);
    auto at = [&](int p, int j) { return heights[p * n + j]; };
    for (int p = 0; p + 1 < profiles; ++p) {
        int16_t* row = normals.data() + 3 * p * n;
        for (int j = 0; j + 1 < profileLength; ++j) {
            const float a = at(p, j);
            const float across = a - at(p + 1, j), along = a - at(p, j + 1);
            // The 1 is the upward part, so the length is never zero. Scaled to 32767, a flat cell
            // gives (0, 0, 32767) and a drop of 1 along the profile gives (23169, 0, 23169).
            const float length = std::sqrt(across * across + along * along + 1.0f);
            // x runs along the profiles, y across them, z up.
            row[3 * j] = static_cast<int16_t>(along / length * 32767.0f);
            row[3 * j + 1] = static_cast<int16_t>(across / length * 32767.0f);
            row[3 * j + 2] = static_cast<int16_t>(1.0f / length * 32767.0f);
        }
        // The last elevation has no next one, so it takes its neighbour's normal.
        std::copy(row + 3 * (n - 2), row + 3 * (n - 1), row + 3 * (n - 1));
    }
    // Likewise the last profile has no successor and takes the whole row of normals before it,
    // including the end filled in above.
    std::copy(normals.begin() + 3 * (profiles - 2) * n, normals.begin() + 3 * (profiles - 1) * n,
              normals.begin() + 3 * (profiles - 1) * n);
}

void Dtm::drawStrip(int p, int s, int first, int end) {
    const int step = std::max(s, 1);
    const int q = p + step;
    // A strip needs both its profiles; one that would reach past the grid is left out rather than
    // shortened.
    if (p < 0 || q >= profiles)
        return;
    if (end < 0 || end > profileLength)
        end = profileLength;
    glColor3f(1.0f, 1.0f, 1.0f);
    glBegin(GL_TRIANGLE_STRIP);
    // Alternating between profiles p and q makes two triangles for each step along them. The
    // normal goes before its vertex, because OpenGL gives a vertex the normal current at that
    // moment.
    for (int j = std::max(first, 0); j < end; j += step) {
        glNormal3sv(getNormal(p, j));
        glVertex3f(float(j), float(p), getHeight(p, j));
        glNormal3sv(getNormal(q, j));
        glVertex3f(float(j), float(q), getHeight(q, j));
    }
    glEnd();
}

bool Dtm::drawAlongPixelRay() {
    // The model draws elevation j of profile p at (j, p).
    double nearPoint[3], farPoint[3];
    // False sends Draw on to its ordinary strips.
    if (!ViewManager::pixelRayInModel(nearPoint, farPoint))
        return false;
    // Wherever the line passes: the header's range of heights is the
    // file's word only.
    const double any = std::numeric_limits<double>::quiet_NaN();
    GridCorridor::visit(nearPoint, farPoint, profileLength, profiles, any, any,
                        [this](int p, int first, int end) { drawStrip(p, 1, first, end); });
    return true;
}

void Dtm::Draw(float factor, Window3D*) {
    if (heights.empty())
        return;
    glShadeModel(GL_SMOOTH);
    bindTexture(0);
    if (!drawAlongPixelRay()) {
        // At factor 1 about twenty strips are drawn: 1201 profiles give a step of 60, with strips
        // starting at 0, 60 and so on to 1140. Small factors would truncate to 0 and never
        // advance, hence the minimum of 1.
        const int step = std::max(static_cast<int>(factor * profiles / 20), 1);
        for (int p = 0; p + step <= profiles - 1; p += step)
            drawStrip(p, step);
    }
    unbindTexture();
}

// Draws up to ten strips a call and returns nonzero once finished; resetHighRes starts it over.
int Dtm::DrawHighRes(int eye, Window3D*) {
    if (highResDone) {
        highResDone = 1;
        return 1;
    }
    if (heights.empty())
        return highResDone = 1;
    // Only these calls move the progress on. Another eye draws the same strips only if its call
    // comes before the advancing one.
    const bool advances = eye == dominantEye || eye == 2;
    glShadeModel(GL_SMOOTH);
    bindTexture(0);
    int end = highResRow + 10;
    // A strip joins p and p + 1, so the last starts at profiles - 2. With 1201 profiles the 120th
    // advancing call stops exactly at 1200 without being done; the next one draws nothing and sets
    // the flag.
    if (profiles - 1 < end) {
        end = profiles - 1;
        if (advances)
            highResDone = 1;
    }
    for (int p = highResRow; p < end; ++p)
        drawStrip(p, 1);
    if (advances)
        highResRow = end;
    unbindTexture();
    return highResDone;
}

// Both must be cleared: with the flag left set, DrawHighRes would return at once, and with the row
// left at the end it would have nothing to draw.
void Dtm::resetHighRes() {
    highResRow = 0;
    highResDone = 0;
}
