/*
 * Provides the GL state handling, load fallback and creation by extension that texture kinds build
 * on. Kinds register a factory under a word, and createFromFile picks one by the path's extension.
 * For drawing, beginWorldCoordinates pushes a texture matrix and generates s and t,
 * coverOwnExtentOnly may add a mask on the second texture unit, and endWorldCoordinates must
 * follow to undo both. The registry, blend threshold, mask texture and mask flags are shared by
 * all textures, not kept per object.
 */
#include "textures/TextureMap.h"

#include "engine/events/EventType.h"
#include "engine/events/InputMediator.h"
#include "engine/scene/ScenePaths.h"
#include "kelp/XmlEscape.h"

#include <cmath>
#include <cstring>
#include <iostream>
#include <utility>
#include <vector>

namespace {

// At 0 the alpha test drops only fully clear texels.
float transparentBlendThreshold = 0.0f;

struct KindRecord {
    std::string word;
    TextureMap::Factory factory;
};

// The extensions in the order they are tried; a kind that has not
// registered yet answers null. Words outside this list are appended.
std::vector<KindRecord>& kindRegistry() {
    // Built on the first call, so a kind that registers during static initialisation finds it
    // ready whatever the order of initialisation.
    static std::vector<KindRecord> registry = {
        {"clut", nullptr}, {"grid", nullptr}, {"lat", nullptr}, {"tfw", nullptr},
        {"jgw", nullptr},  {"jpg", nullptr},  {"tif", nullptr}, {"mgw", nullptr},
        {"mpg", nullptr},  {"mp3", nullptr},  {"nc", nullptr}};
    return registry;
}

// The active unit's s and t taken from the object's coordinates through
// these planes.
void generateFromPlanes(const GLfloat* sPlane, const GLfloat* tPlane) {
    // Each coordinate is the dot product of its plane with the object-space vertex (x, y, z, w).
    // With w = 1, the plane {0.25, 0, 0, 0.5} gives s = 1.0 at x = 2.
    glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
    glTexGenfv(GL_S, GL_OBJECT_PLANE, sPlane);
    glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
    glTexGenfv(GL_T, GL_OBJECT_PLANE, tPlane);
    glEnable(GL_TEXTURE_GEN_S);
    glEnable(GL_TEXTURE_GEN_T);
}

}  // namespace

TextureMap::TextureMap() { setQuality(0); }

TextureMap::~TextureMap() {
    // The kinds free their own texel buffers in their destructors; what is
    // left here was allocated by the base's rules (new[]).
    delete[] pixels;
    pixels = nullptr;
    if (textureName != 0)
        glDeleteTextures(1, &textureName);
}

void TextureMap::WriteXML(FILE* out, const std::filesystem::path& directory) {
    std::fputs("<Object ", out);
    if (!getFileName().empty()) {
        const std::string joined = nativeOf(directory / getFileName());
        std::fprintf(out, "filename=\"%s\" ", kelp::xmlEscape(joined).c_str());
    }
    const std::string label = getName();
    if (!label.empty())
        std::fprintf(out, "label=\"%s\" ", kelp::xmlEscape(label).c_str());
    std::fputs("/>\n", out);
}

void TextureMap::ensureBuilt() {
    if (!built)
        build();
}

void TextureMap::pushTextureMatrix(float x, float y, float z, float scale) {
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    glMatrixMode(GL_TEXTURE);
    glPushMatrix();
    // The matrix acts on texture coordinates, so x and y are divided by the extents, which must
    // not be zero: x = 50 over an extent of 200 shifts s by 0.25. Coordinates are scaled first,
    // then shifted.
    glTranslatef(x / textureExtentX, y / textureExtentY, z);
    glScalef(scale, scale, scale);
    glMatrixMode(GLenum(mode));
}

void TextureMap::popTextureMatrix() {
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    glMatrixMode(GL_TEXTURE);
    glPopMatrix();
    glMatrixMode(GLenum(mode));
}

int TextureMap::Reload() {
    Clear();
    return Load();
}

void TextureMap::setQuality(int level) {
    static const GLenum formats[] = {GL_RGBA16, GL_RGBA4, GL_RGB5, GL_R3_G3_B2};
    if (level < 0 || level > 3)
        level = 0;
    quality = level;
    internalFormat = formats[level];
}

bool TextureMap::registerKind(const char* word, Factory factory) {
    if (!word || !*word || !factory)
        return false;
    for (KindRecord& record : kindRegistry()) {
        if (record.word == word) {
            // A listed word without a factory is filled in place and keeps its position; a second
            // registration of the same word is refused.
            if (record.factory)
                return false;
            record.factory = factory;
            return true;
        }
    }
    kindRegistry().push_back({word, factory});
    return true;
}

TextureMap* TextureMap::createFromFile(const std::string& path) {
    if (path.empty())
        return nullptr;
    const std::string extension = scenePaths::extensionOf(path);
    // The comparison below skips the first character, the dot, so at least one more must follow
    // it.
    if (extension.size() < 2)
        return nullptr;
    for (const KindRecord& record : kindRegistry()) {
        if (extension.compare(1, std::string::npos, record.word) == 0)
            return record.factory ? record.factory() : nullptr;
    }
    return nullptr;
}

void TextureMap::applyBlending() {
    glEnable(GL_ALPHA_TEST);
    // The threshold is read on each call, so a changed value takes effect at the next bind that
    // blends.
    glAlphaFunc(GL_GREATER, transparentBlendThreshold);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

void TextureMap::resetBlending() {
    glDisable(GL_ALPHA_TEST);
    glAlphaFunc(GL_ALWAYS, 0);
    // GL_BLEND itself stays enabled; ONE and ZERO write the source colour unchanged, which looks
    // the same as no blending.
    glBlendFunc(GL_ONE, GL_ZERO);
}

void TextureMap::initFromFile(const char* defaultName, const char* what) {
    Clear();
    if (getFileName().empty())
        setFileName(defaultName);
    if (Load() != 0) {
        std::cerr << "Creating default " << what << std::endl;
        setDefaults();
    }
}

int TextureMap::failDescription(const std::string& message, bool atLine) {
    return failDescriptionAt(message, atLine ? getLineNumber() : 0);
}

int TextureMap::failDescriptionAt(const std::string& message, long line) {
    std::cerr << message << std::endl;
    // The stored text gains the place while the console gets the bare message. It is put together
    // before endLoad closes the file.
    setLastError(line > 0 ? message + " (line " + std::to_string(line) + " of " +
                                nativeOf(getFileName()) + ")"
                          : message);
    endLoad();
    return 1;
}

void TextureMap::beginWorldCoordinates(double shiftS, double shiftT) {
    const GLfloat sPlane[] = {1.0f / textureExtentX, 0.0f, 0.0f, 0.0f};
    const GLfloat tPlane[] = {0.0f, 1.0f / textureExtentY, 0.0f, 0.0f};
    generateFromPlanes(sPlane, tPlane);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GLint(envMode));
    glMatrixMode(GL_TEXTURE);
    glPushMatrix();
    // Only the pushed copy is replaced, so the earlier texture matrix returns at the pop in
    // endWorldCoordinates.
    glLoadIdentity();
    glTranslated(shiftS, shiftT, 0.0);
    glMatrixMode(GL_MODELVIEW);
}

void TextureMap::beginTiledWorldCoordinates(const double* origin) {
    // Dropping whole tiles leaves a repeating picture unchanged: an origin at 1050 with an extent
    // of 100 gives 10.5, so the shift is 0.5. Truncation keeps the sign, so -10.5 gives -0.5.
    const auto fraction = [](double v) { return v - std::trunc(v); };
    beginWorldCoordinates(origin ? fraction(origin[0] / textureExtentX) : 0.0,
                          origin ? fraction(origin[1] / textureExtentY) : 0.0);
}

namespace {

// Whether coverOwnExtentOnly is in force, and whether it turned the alpha
// test on itself.
bool coveringExtent = false;
bool extentTurnedAlphaTestOn = false;

// One opaque texel with a clear border beyond it, sampled nearest: alpha 1
// for coordinates 0 to 1, 0 elsewhere. Shared by every window: their
// contexts share the main window's textures.
GLuint extentMask() {
    static GLuint name = 0;
    // Later calls return the name without binding it, so the caller binds the result itself.
    if (name != 0)
        return name;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    const GLubyte opaque = 255;
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA, 1, 1, 0, GL_ALPHA, GL_UNSIGNED_BYTE, &opaque);
    // The default minifying filter expects mipmaps; with level 0 alone the texture would be
    // incomplete and the mask would have no effect.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_BORDER);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_BORDER);
    const GLfloat clear[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, clear);
    return name;
}

}  // namespace

void TextureMap::coverOwnExtentOnly(double offsetX, double offsetY) {
    // Written as negated comparisons so that NaN is turned away along with zero and negative
    // extents, before the divisions. A second call before endWorldCoordinates leaves the first
    // mask in force.
    if (coveringExtent || !(imageExtentX > 0.0f) || !(imageExtentY > 0.0f))
        return;
    // The offset goes in the plane's constant term: with an extent of 200 and an offset of 50, x =
    // -50 gives s = 0 and x = 150 gives s = 1. Anything outside that span meets the clear border.
    const GLfloat sPlane[] = {1.0f / imageExtentX, 0.0f, 0.0f, GLfloat(offsetX / imageExtentX)};
    const GLfloat tPlane[] = {0.0f, 1.0f / imageExtentY, 0.0f, GLfloat(offsetY / imageExtentY)};
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, extentMask());
    glEnable(GL_TEXTURE_2D);
    generateFromPlanes(sPlane, tPlane);
    // Modulating multiplies the first unit's alpha by the mask's 1 or 0 and leaves its colour
    // alone.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glActiveTexture(GL_TEXTURE0);
    // A kind that blends has the test on already, at its threshold.
    extentTurnedAlphaTestOn = !glIsEnabled(GL_ALPHA_TEST);
    if (extentTurnedAlphaTestOn) {
        glEnable(GL_ALPHA_TEST);
        glAlphaFunc(GL_GREATER, 0.0f);
    }
    coveringExtent = true;
}

void TextureMap::endWorldCoordinates() {
    if (coveringExtent) {
        // The second unit is undone first and the first made active again, because the disables
        // and the matrix pop below act on the active unit.
        glActiveTexture(GL_TEXTURE1);
        glDisable(GL_TEXTURE_GEN_S);
        glDisable(GL_TEXTURE_GEN_T);
        glDisable(GL_TEXTURE_2D);
        glActiveTexture(GL_TEXTURE0);
        // A test that was on before the mask belongs to the blending kind and is left for
        // resetBlending.
        if (extentTurnedAlphaTestOn) {
            glDisable(GL_ALPHA_TEST);
            glAlphaFunc(GL_ALWAYS, 0.0f);
        }
        coveringExtent = false;
        extentTurnedAlphaTestOn = false;
    }
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
    glDisable(GL_TEXTURE_2D);
    glMatrixMode(GL_TEXTURE);
    // Needs exactly one matching beginWorldCoordinates, or the texture matrix stack goes out of
    // step.
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
}

void TextureMap::setTransparentBlendThreshold(float threshold) {
    transparentBlendThreshold = threshold;
    // The value is stored before the event goes out, so a redraw it causes sees the new threshold.
    // Without an internal mediator it is stored and nothing is raised.
    if (InputMediator* internal = InputMediator::getInternal())
        internal->trigger(sceneChangedEvent());
}

float TextureMap::getTransparentBlendThreshold() { return transparentBlendThreshold; }
