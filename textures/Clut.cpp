#include "textures/Clut.h"

#include "engine/events/EventType.h"
#include "engine/events/InputMediator.h"
#include "engine/base/TclWordList.h"
#include "ledgerline/LogScope.h"
#include "ledgerline/Logger.h"

#include <tcl.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

namespace {

struct DefaultEntry {
    double value;
    unsigned char r, g, b, a;
};

// Deep blues below sea level, browns above it, greys for the highest.
const DefaultEntry defaultTable[] = {
    {-6000, 17, 10, 59, 255},    {-5000, 18, 10, 59, 255},    {-4000, 23, 49, 111, 255},
    {-3000, 20, 90, 140, 255},   {-2500, 27, 104, 164, 255},  {-2000, 30, 114, 179, 255},
    {-1500, 29, 139, 196, 255},  {-1000, 27, 165, 210, 255},  {-500, 28, 184, 224, 255},
    {-200, 27, 204, 236, 255},   {-100, 27, 213, 241, 255},   {-50, 38, 223, 241, 255},
    {-25, 49, 230, 236, 255},    {-10, 105, 242, 233, 255},   {0, 161, 255, 230, 255},
    {50, 195, 209, 80, 255},     {100, 226, 215, 102, 255},   {200, 223, 196, 92, 255},
    {300, 211, 178, 81, 255},    {400, 189, 150, 60, 255},    {500, 163, 127, 47, 255},
    {600, 153, 118, 43, 255},    {700, 143, 110, 39, 255},    {800, 135, 104, 36, 255},
    {1000, 128, 98, 33, 255},    {1500, 117, 88, 29, 255},    {2000, 98, 71, 24, 255},
    {4000, 203, 203, 203, 255},  {9000, 220, 220, 220, 255},
};

TextureMap* makeClut() { return new Clut; }
const bool clutRegistered = TextureMap::registerKind("clut", makeClut);

// Reads one whole line (without its line break) into `line`; false at the
// end of the file. `tooLong` is set for a line beyond the cap.
bool readWholeLine(FILE* in, std::string& line, bool& tooLong) {
    line.clear();
    tooLong = false;
    int c;
    bool any = false;
    while ((c = std::fgetc(in)) != EOF) {
        any = true;
        if (c == '\n')
            return true;
        if (line.size() >= Clut::kMaxLine) {
            tooLong = true;
            return true;
        }
        line.push_back(char(c));
    }
    return any;
}

// Numbers from the start of a line as scanf's "%lf %d %d %d %d" reads
// them: leading text that is a number counts, reading stops at the first
// that is not. Integers too large for a long are no number.
int scanNumbers(const char* text, double* first, long* rest, int restCount, bool skipWord) {
    const char* p = text;
    if (skipWord) {
        while (*p && std::isspace(static_cast<unsigned char>(*p)))
            ++p;
        if (!*p)
            return 0;
        while (*p && !std::isspace(static_cast<unsigned char>(*p)))
            ++p;
    }
    int got = 0;
    if (first) {
        char* end = nullptr;
        const double v = std::strtod(p, &end);
        if (end == p)
            return 0;
        *first = v;
        p = end;
        ++got;
    }
    for (int i = 0; i < restCount; ++i) {
        char* end = nullptr;
        errno = 0;
        const long v = std::strtol(p, &end, 10);
        if (end == p || errno == ERANGE)
            break;
        rest[i] = v;
        p = end;
        ++got;
    }
    return got;
}

// A failure goes to the script's background error handling; the result of
// a call that worked stays.
void evalList(Tcl_Interp* interp, std::initializer_list<std::string> words) {
    if (evalWordList(interp, words) != TCL_OK)
        Tcl_BackgroundException(interp, TCL_ERROR);
}

std::string printed(const char* format, double value) {
    char text[512];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

}  // namespace

unsigned long Clut::lastRevision = 0;

Clut::Clut() {
    (void)clutRegistered;
    kind = CLUT;
    envMode = GL_MODULATE;
    setFileType("", 1, 0);
    setDefaults();
}

Clut::~Clut() = default;

// --- the table ---

void Clut::insertEntry(ClutEntry* entry) {
    std::unique_ptr<ClutEntry> owned(entry);
    // Files hold their entries in ascending order: an entry above the last
    // goes straight to the end, so reading a table is not quadratic.
    auto it = entries.begin();
    if (!entries.empty() && entries.back()->value < entry->value)
        it = entries.end();
    while (it != entries.end() && (*it)->value < entry->value)
        ++it;
    if (it != entries.end() && (*it)->value == entry->value)
        it = entries.erase(it);
    entries.insert(it, std::move(owned));
    updateExtents();
}

void Clut::insertEntries(std::vector<std::unique_ptr<ClutEntry>> fresh) {
    // Sorted once (n log n) and merged in one walk, whatever order the
    // entries came in; of equal values the later one wins, as one by one.
    const auto below = [](const std::unique_ptr<ClutEntry>& a, const std::unique_ptr<ClutEntry>& b) {
        return a->value < b->value;
    };
    // Saved tables are ascending already.
    if (!std::is_sorted(fresh.begin(), fresh.end(), below))
        std::stable_sort(fresh.begin(), fresh.end(), below);
    auto at = entries.begin();
    for (std::size_t i = 0; i < fresh.size(); ++i) {
        if (i + 1 < fresh.size() && fresh[i + 1]->value == fresh[i]->value)
            continue;
        while (at != entries.end() && (*at)->value < fresh[i]->value)
            ++at;
        if (at != entries.end() && (*at)->value == fresh[i]->value)
            at = entries.erase(at);
        entries.insert(at, std::move(fresh[i]));
    }
    updateExtents();
}

void Clut::moveEntry(ClutEntry* entry) {
    if (entries.size() <= 1)
        return;
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        if (it->get() == entry) {
            ClutEntry* taken = it->release();
            entries.erase(it);
            insertEntry(taken);
            return;
        }
    }
}

void Clut::deleteEntry(ClutEntry* entry) {
    if (entries.size() <= 1)
        return;
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        if (it->get() == entry) {
            entries.erase(it);
            break;
        }
    }
    updateExtents();
}

ClutEntry* Clut::findEntryAtOrAbove(double value) const {
    if (entries.empty())
        return nullptr;
    for (const auto& entry : entries)
        if (entry->value >= value)
            return entry.get();
    return entries.back().get();
}

ClutEntry* Clut::entryAt(int index) const {
    if (entries.empty())
        return nullptr;
    if (index < 0)
        return entries.back().get();
    for (const auto& entry : entries)
        if (index-- == 0)
            return entry.get();
    return nullptr;
}

int Clut::indexOf(const ClutEntry* entry) const {
    int i = 0;
    for (const auto& e : entries) {
        if (e.get() == entry)
            return i;
        ++i;
    }
    return -1;
}

const unsigned char* Clut::colourAt(int index) const {
    if (index < 0)
        return nullptr;
    ClutEntry* entry = entryAt(index);
    return entry ? entry->rgba : nullptr;
}

unsigned char Clut::componentAt(double value, int component) const {
    const ClutEntry* entry = findEntryAtOrAbove(value);
    return entry && component >= 0 && component < 4 ? entry->rgba[component] : 0;
}

unsigned char Clut::interpolatedComponent(double value, int component) const {
    if (entries.empty() || component < 0 || component > 3)
        return 0;
    const ClutEntry* first = entries.front().get();
    if (value <= first->value)
        return first->rgba[component];
    const ClutEntry* prev = nullptr;
    const ClutEntry* at = nullptr;
    for (const auto& entry : entries) {
        at = entry.get();
        if (entry->value >= value)
            break;
        prev = entry.get();
    }
    if (value >= at->value || !prev)
        return at->rgba[component];
    const float d = float(at->value - prev->value);
    if (!(d > 0.0f) || !std::isfinite(d)) {
        // Entries closer or farther apart than a float tells (a table
        // stretched onto a tiny or a huge span): mixed by the upper entry's
        // share in doubles, halved so that the span stays finite.
        const double span = at->value / 2 - prev->value / 2;
        const double share =
            span > 0.0 ? std::clamp((value / 2 - prev->value / 2) / span, 0.0, 1.0) : 1.0;
        return static_cast<unsigned char>(
            std::lround((1.0 - share) * prev->rgba[component] + share * at->rgba[component]));
    }
    std::cerr << "Range: " << d << " ratio: " << (value - prev->value) / d << ":"
              << (at->value - value) / d << "\t" << int(prev->rgba[component]) << ":"
              << int(at->rgba[component]) << "\n";
    const long mixed = long((at->value - value) / d * prev->rgba[component]) +
                       long((value - prev->value) / d * at->rgba[component]);
    return static_cast<unsigned char>(mixed & 0xff);
}

void Clut::updateExtents() {
    if (entries.empty())
        return;
    const float newMin = float(entries.front()->value);
    const float newMax = float(entries.back()->value);
    // A table that has texels already is drawn with the extents of its
    // last build until the next one, which then tells the users of the
    // table; steps in between (a load inserting entry after entry) do not
    // count.
    extentsChanged = pixels && (newMin != builtMin || newMax != builtMax);
    minValue = newMin;
    maxValue = newMax;
    range = maxValue - minValue;
}

bool Clut::rescale(double scale, double offset) {
    // Worked out whole before anything changes: the table stays sorted with
    // no two entries of one value, or stays as it was.
    std::vector<double> values;
    values.reserve(entries.size());
    for (const auto& entry : entries) {
        const double value = scale * entry->value + offset;
        if (!std::isfinite(value) || (!values.empty() && !(value > values.back())))
            return false;
        values.push_back(value);
    }
    auto value = values.begin();
    for (auto& entry : entries)
        entry->value = *value++;
    updateExtents();
    build();
    return true;
}

bool Clut::createRange(double upper, double lower, double step) {
    if (!(step > 0.0) || !std::isfinite(step) || !std::isfinite(upper) || !std::isfinite(lower)) {
        std::cerr << "createRange: the step must be a positive number\n";
        return false;
    }
    if (lower <= upper && (upper - lower) / step >= kMaxRangeEntries) {
        std::cerr << "createRange: too many entries\n";
        return false;
    }
    std::vector<ClutEntry*> made;
    for (long i = 0;; ++i) {
        const double value = lower + double(i) * step;
        if (value > upper)
            break;
        if (i > 0)
            std::cerr << value << "\n";
        ClutEntry* entry = new ClutEntry;
        entry->value = value;
        for (int c = 0; c < 4; ++c)
            entry->rgba[c] = interpolatedComponent(value, c);
        made.push_back(entry);
    }
    for (ClutEntry* entry : made)
        insertEntry(entry);
    updateExtents();
    build();
    return true;
}

void Clut::deleteRange(double upper, double lower) {
    for (auto it = entries.begin(); it != entries.end();) {
        if ((*it)->value >= lower && (*it)->value <= upper)
            it = entries.erase(it);
        else
            ++it;
    }
    updateExtents();
    build();
}

void Clut::reset() {
    entries.clear();
    ClutEntry* blue = new ClutEntry;
    blue->value = 0.0;
    blue->rgba[0] = 0;
    blue->rgba[1] = 0;
    blue->rgba[2] = 255;
    blue->rgba[3] = 255;
    insertEntry(blue);
    updateExtents();
    build();
}

// --- the texture contract ---

void Clut::setDefaults() {
    for (const DefaultEntry& d : defaultTable) {
        ClutEntry* entry = new ClutEntry;
        entry->value = d.value;
        entry->rgba[0] = d.r;
        entry->rgba[1] = d.g;
        entry->rgba[2] = d.b;
        entry->rgba[3] = d.a;
        insertEntry(entry);
    }
}

void Clut::Clear() {
    entries.clear();
    built = 0;
}

void Clut::Init() {
    LogScope scope(&theLog(), "Clut::Init", 2);
    Clear();
    if (getFileName().empty())
        setFileName("default.clut");
    if (Load() != 0) {
        theLog() << "Creating default clut" << complete;
        setDefaults();
    }
}

int Clut::Load() {
    if (openInput() != 0)
        return 1;
    Clear();
    const int result = readTable(getInput());
    endLoad();
    return result;
}

int Clut::readTable(FILE* in) {
    std::string line;
    bool tooLong = false;
    // Lines are counted here: the load's answer names the one at fault.
    long lineNumber = 1;
    if (!readWholeLine(in, line, tooLong))
        return failDescriptionAt("Load error, can't read file!", 0);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\f' || line.back() == '\r'))
        line.pop_back();
    int version = 0;
    if (line.find("clut1.0") != std::string::npos)
        version = 1;
    else if (line.find("clut2.0") != std::string::npos)
        version = 2;
    if (version == 0 || tooLong)
        return failDescriptionAt("Load error, header error!", lineNumber);
    // Entries join the table together once read: inserting each in turn
    // walks the list, which files in no order make quadratic.
    std::vector<std::unique_ptr<ClutEntry>> read;
    while (readWholeLine(in, line, tooLong)) {
        ++lineNumber;
        if (tooLong) {
            insertEntries(std::move(read));
            return failDescriptionAt("Load error, line too long!", lineNumber);
        }
        if (line.find("done") != std::string::npos)
            break;
        if (version == 2 && line.compare(0, 4, "base") == 0) {
            long colour[4];
            if (scanNumbers(line.c_str(), nullptr, colour, 4, true) == 4) {
                for (int c = 0; c < 4; ++c)
                    baseColour[c] = float(colour[c] & 0xff) / 255.0f;
                hasBase = true;
            }
            continue;
        }
        double value = 0.0;
        long colour[4] = {0, 0, 0, 255};
        const int got = scanNumbers(line.c_str(), &value, colour, 4, false);
        // A line without a value and a colour is skipped, and so is a
        // value that is not finite: it has no place in the order.
        if (got < (version == 1 ? 4 : 5) || !std::isfinite(value))
            continue;
        auto entry = std::make_unique<ClutEntry>();
        entry->value = value;
        for (int c = 0; c < 3; ++c)
            entry->rgba[c] = static_cast<unsigned char>(colour[c] & 0xff);
        entry->rgba[3] = version == 1 ? 255 : static_cast<unsigned char>(colour[3] & 0xff);
        read.push_back(std::move(entry));
    }
    insertEntries(std::move(read));
    return 0;
}

int Clut::Save(const std::filesystem::path& path) {
    if (startSave(path) != 0)
        return 1;
    FILE* out = getOutput();
    std::fputs("clut2.0\n", out);
    for (const auto& e : entries)
        std::fprintf(out, "%f %i %i %i %i\n", e->value, e->rgba[0], e->rgba[1], e->rgba[2],
                     e->rgba[3]);
    std::fputs("done\n", out);
    return endSave() != 0 ? 1 : 0;
}

void Clut::build() {
    if (entries.empty())
        return;
    if (!pixels) {
        GLint width = 0;
        int w = 2048;
        for (;;) {
            glTexImage1D(GL_PROXY_TEXTURE_1D, 0, GL_RGBA, w, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                         nullptr);
            glGetTexLevelParameteriv(GL_PROXY_TEXTURE_1D, 0, GL_TEXTURE_WIDTH, &width);
            if (width != 0 || w <= 1)
                break;
            w /= 2;
        }
        textureWidth = w;
        textureHeight = 1;
        imageWidth = w;
        imageHeight = 1;
        pixels = new unsigned char[4 * std::size_t(w)];
    }
    const int w = textureWidth;
    // Texel i holds the colour of min + i * range / (w - 1): the first and
    // the last texel sit exactly on the ends of the table.
    auto entry = entries.begin();
    for (int i = 0; i < w; ++i) {
        const double value = w > 1 ? double(minValue) + double(i) * double(range) / (w - 1)
                                   : double(minValue);
        while (std::next(entry) != entries.end() && (*entry)->value < value)
            ++entry;
        std::memcpy(pixels + 4 * i, (*entry)->rgba, 4);
    }
    if (textureName == 0)
        glGenTextures(1, &textureName);
    glBindTexture(GL_TEXTURE_1D, textureName);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage1D(GL_TEXTURE_1D, 0, GL_RGBA, w, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_WRAP_S, GL_CLAMP);
    // The coordinate (value + texOffset) * invRange lands in the texel that
    // getColor reads for the value. A table of one value has range 0: all
    // its values map to texel 0, the one colour.
    texOffset = -double(minValue);
    invRange = range > 0.0f && w > 1 ? double(w - 1) / (double(range) * w) : 0.0;
    builtMin = minValue;
    builtMax = maxValue;
    revision = ++lastRevision;
    if (extentsChanged) {
        extentsChanged = false;
        if (InputMediator* internal = InputMediator::getInternal())
            internal->trigger(getClutChangedEventType(),
                              EventValue(static_cast<const void*>(this)), EventValue(0));
    }
    built = 1;
}

const unsigned char* Clut::getColor(double value) {
    if (!pixels)
        build();
    if (!pixels || !std::isfinite(value))
        return nullptr;
    const int w = textureWidth;
    if (range == 0.0f || w <= 1)
        return pixels;
    const double x = (value - double(minValue)) / double(range) * (w - 1);
    // Truncation toward zero: up to one texel below the minimum still reads
    // texel 0, up to one texel above the maximum the last texel.
    if (!(x > -1.0) || !(x < double(w)))
        return nullptr;
    const int index = int(x);
    return pixels + 4 * std::size_t(index);
}

void Clut::texCoord(double value) { glTexCoord1d((value + texOffset) * invRange); }

void Clut::pushTextureMatrix(float x, float y, float z, float scale) {
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    glMatrixMode(GL_TEXTURE);
    glPushMatrix();
    glTranslatef(z, 0.0f, 0.0f);
    glScalef(scale, 1.0f, 1.0f);
    glMatrixMode(GLenum(mode));
}

void Clut::bind() {
    if (!built)
        build();
    applyBlending();
    glEnable(GL_TEXTURE_1D);
    glBindTexture(GL_TEXTURE_1D, textureName);
    glDisable(GL_TEXTURE_GEN_S);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GLint(envMode));
    glMatrixMode(GL_TEXTURE);
    glPushMatrix();
    glMatrixMode(GL_MODELVIEW);
    if (hasBase)
        glColor4fv(baseColour);
}

void Clut::bindGenerated(const double* origin) {
    if (!built)
        build();
    applyBlending();
    glEnable(GL_TEXTURE_1D);
    glBindTexture(GL_TEXTURE_1D, textureName);
    static const GLfloat heightPlane[] = {0.0f, 0.0f, 1.0f, 0.0f};
    glEnable(GL_TEXTURE_GEN_S);
    glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
    glTexGenfv(GL_S, GL_OBJECT_PLANE, heightPlane);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GLint(envMode));
    glMatrixMode(GL_TEXTURE);
    glPushMatrix();
    glLoadIdentity();
    glScaled(invRange, 1.0, 1.0);
    glTranslated(texOffset + (origin ? origin[2] : 0.0), 0.0, 0.0);
    glMatrixMode(GL_MODELVIEW);
    if (hasBase)
        glColor4fv(baseColour);
}

void Clut::unbind() {
    glDisable(GL_TEXTURE_1D);
    glDisable(GL_TEXTURE_GEN_S);
    resetBlending();
    glMatrixMode(GL_TEXTURE);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    if (hasBase)
        glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
}

void Clut::print() {
    for (const auto& e : entries)
        std::printf("%f %i %i %i %i\n", e->value, e->rgba[0], e->rgba[1], e->rgba[2], e->rgba[3]);
}

void Clut::drawPreview(int) {
    if (!pixels)
        return;
    glViewport(0, 0, imageWidth, 100);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, imageWidth, 0, 100, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (int row = 0; row < 100; ++row) {
        glRasterPos2i(0, row);
        glDrawPixels(imageWidth, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    }
}

void Clut::displayInEditor(Tcl_Interp* interp, float minimum, float maximum,
                           const char* editorName) {
    if (!interp || !editorName)
        return;
    double lo = minimum, hi = maximum;
    if (minimum == 0.0f && maximum == 0.0f) {
        lo = minValue - 0.1 * range;
        hi = maxValue + 0.1 * range;
    }
    const double span = hi - lo;
    const std::string editor = std::string(".cluted.") + editorName;
    evalList(interp, {editor + ".max", "configure", "-text", printed("%f", hi)});
    evalList(interp, {editor + ".min", "configure", "-text", printed("%f", lo)});
    if (entries.size() < 2 || !(span != 0.0) || !std::isfinite(span))
        return;
    auto y = [&](double v) { return 500.0 - (v - lo) / span * 500.0; };
    const std::string canvas = editor + ".clut";
    double upperOfPrevious = 500.0;
    std::size_t i = 0;
    for (const auto& e : entries) {
        const bool first = i == 0, last = i + 1 == entries.size();
        const double upper = last ? 0.0 : y(e->value);
        const double lower = first ? 500.0 : upperOfPrevious;
        char colour[8];
        std::snprintf(colour, sizeof colour, "%02x%02x%02x", e->rgba[0], e->rgba[1], e->rgba[2]);
        evalList(interp, {canvas, "create", "rectangle", "0", printed("%f", upper), "50",
                          printed("%f", lower), "-fill", std::string("#") + colour, "-tags",
                          printed("t%f", e->value)});
        upperOfPrevious = upper;
        ++i;
    }
}
