// The base of every texture that scene objects drape over their surfaces.
// It owns the GL texture and its texel buffer, fixes the order in which
// objects bind, draw and unbind, makes a texture of the right kind from a
// file name through a registry of kinds by extension, and holds the
// program-wide transparent-blend threshold: texels whose alpha is not above
// it are not drawn.
#pragma once

#include "engine/scene/Persistence.h"

#include <GL/gl.h>

#include <cstdio>
#include <string>

struct Tcl_Interp;
class Object;

// Its name is its file state's display name.
class TextureMap : public virtual Persistence {
public:
    // The kinds that the concrete classes set.
    enum Kind { CLUT = 0, GRID = 1, IMAGE_MAP = 2, LAT_TEXTURE = 3, MOVIE_MAP = 4 };

    TextureMap();
    // Frees the texels and deletes the GL texture.
    ~TextureMap() override;

    // Reads the texture's file; 0 on success.
    virtual int Load() = 0;
    // Clears, falls back to the kind's default file name, loads, and takes
    // the built-in default when loading fails.
    virtual void Init() = 0;
    // Writes the texture's description file; 0 on success.
    virtual int Save(const std::filesystem::path& path) = 0;
    // One XML line: <Object filename="..." label="..." />.
    virtual void WriteXML(FILE* out, const std::filesystem::path& directory);
    // Current for drawing with coordinates the caller gives; pushes one
    // texture-matrix level.
    virtual void bind() = 0;
    // Current with coordinates GL generates from object coordinates of an
    // object at origin (three doubles); pushes one texture-matrix level.
    virtual void bindGenerated(const double* origin) = 0;
    virtual void ensureBuilt();
    // Undoes either bind and pops the level it pushed.
    virtual void unbind() = 0;
    virtual void build() = 0;
    virtual void Clear() = 0;
    virtual void setDefaults() = 0;
    virtual void print() = 0;
    virtual void drawPreview(int mode) = 0;
    virtual void displayInEditor(Tcl_Interp* interp, float minimum, float maximum,
                                 const char* editorName) = 0;
    // Brings a time-varying texture to the scene time; true when the
    // texels changed.
    virtual bool update(double time) { return false; }
    // The texels an owner edits in place (a flat screen's cut-outs over
    // terrain): four bytes each, RGBA, row 0 at the bottom; null for a kind
    // that keeps none, or none yet.
    virtual unsigned char* editableTexels() { return nullptr; }
    // Told after such an edit: the next bind uploads them.
    virtual void texelsEdited() {}
    // Told after an edit of the texels of columns [x, x + width) and rows
    // [y, y + height) alone: the next bind uploads those (a kind that
    // cannot, all of them).
    virtual void texelsEdited(int x, int y, int width, int height) { texelsEdited(); }
    virtual bool isAnimated() { return false; }
    virtual void play() {}
    virtual void rewind() {}
    virtual void stop() {}
    virtual void setLoop(bool loop) {}
    // The source's pixel size without its texels.
    virtual void querySize() = 0;
    virtual void texCoord(double value) {}
    // Positions the texture for one item drawn at (x, y, z).
    virtual void pushTextureMatrix(float x, float y, float z, float scale);

    // Clear, then Load; Load's answer.
    int Reload();
    int getType() const { return kind; }
    // 0 GL_RGBA16, 1 GL_RGBA4, 2 GL_RGB5, 3 GL_R3_G3_B2; any other level
    // is 0.
    void setQuality(int level);
    int getQuality() const { return quality; }
    GLenum getInternalFormat() const { return internalFormat; }
    void popTextureMatrix();

    // A new, empty texture of the kind the path's extension names (exact
    // case); null for an empty path or an extension no kind claims.
    static TextureMap* createFromFile(const std::string& path);
    // Makes `word` (an extension without its dot) create textures through
    // the factory; kinds register theirs at start-up. False when the word
    // is taken already.
    using Factory = TextureMap* (*)();
    static bool registerKind(const char* word, Factory factory);
    // Stores the threshold (0.0 to 1.0; callers check the range) and raises
    // "sceneChanged" on the internal mediator so that every window redraws.
    static void setTransparentBlendThreshold(float threshold);
    static float getTransparentBlendThreshold();

    // Read access for callers that place or inspect textures.
    bool isBuilt() const { return built != 0; }
    bool isLoaded() const { return loaded != 0; }
    GLuint getTextureName() const { return textureName; }
    GLenum getEnvMode() const { return envMode; }
    const unsigned char* getPixels() const { return pixels; }
    int getTextureWidth() const { return textureWidth; }
    int getTextureHeight() const { return textureHeight; }
    int getImageWidth() const { return imageWidth; }
    int getImageHeight() const { return imageHeight; }
    float getImageExtentX() const { return imageExtentX; }
    float getImageExtentY() const { return imageExtentY; }
    float getTextureExtentX() const { return textureExtentX; }
    float getTextureExtentY() const { return textureExtentY; }
    float getRepeatS() const { return repeatS; }
    float getRepeatT() const { return repeatT; }

protected:
    // Alpha test above the threshold and source-alpha blending, the rule
    // every blending kind applies when it binds.
    static void applyBlending();
    // What every unbind resets: alpha test off, GL_ALWAYS, ONE / ZERO.
    static void resetBlending();
    // Init's rule for file-backed textures: the file named (defaultName if
    // none), or the defaults when it cannot be read.
    void initFromFile(const char* defaultName, const char* what);
    // A description reader's failure: prints the message, keeps it as the
    // last error (what the load's caller answers), with the line it was
    // found on and the file when atLine, closes the file; 1.
    int failDescription(const std::string& message, bool atLine = true);
    // The same at a line a reader of its own counted (none when below 1).
    int failDescriptionAt(const std::string& message, long line);
    // With the texture bound: s and t follow world x and y over the
    // texture's extent, shifted by (shiftS, shiftT) in a pushed texture
    // matrix. endWorldCoordinates undoes it and turns texturing off.
    void beginWorldCoordinates(double shiftS, double shiftT);
    // The same for a repeating tile: only the fraction of a tile the origin
    // lies in, so coordinates stay small far from the world's origin.
    void beginTiledWorldCoordinates(const double* origin);
    // With world coordinates begun, for a picture that does not repeat:
    // only its own extent (imageExtentX x imageExtentY, its lower-left
    // corner offsetX, offsetY world units below and left of the object's
    // origin) takes colour from it. Its edge texels clamp inside the extent
    // (a thin picture seen from afar mixes in nothing clear); a second
    // texture unit gives what lies beyond it alpha 0, which the alpha test
    // leaves out, as a clear border did. endWorldCoordinates ends it.
    void coverOwnExtentOnly(double offsetX, double offsetY);
    static void endWorldCoordinates();

    int kind = -1;
    int built = 0;
    GLuint textureName = 0;
    int loaded = 0;
    GLenum envMode = GL_DECAL;
    unsigned char* pixels = nullptr;
    int textureWidth = 0, textureHeight = 0;
    float imageExtentX = 0, imageExtentY = 0;
    float textureExtentX = 0, textureExtentY = 0;
    int imageWidth = 0, imageHeight = 0;
    float repeatS = 1.0f, repeatT = 1.0f;
    GLenum internalFormat = 0;
    int quality = 0;
};
