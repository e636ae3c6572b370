// The base of every texture that scene objects drape over their surfaces.
// Holds the program-wide transparent-blend threshold: texels whose alpha
// is not above it are not drawn.
#pragma once

#include "engine/Persistence.h"

#include <filesystem>
#include <string>

struct Tcl_Interp;

// Its name is its file state's display name.
class TextureMap : public virtual Persistence {
public:
    virtual ~TextureMap();

    // The kind of texture; 0 is a colour look-up table, -1 a texture of no
    // particular kind.
    virtual int getType() const { return -1; }
    // Drapes the texture over what is drawn next, plainly or placed at a
    // position (three doubles), and releases it afterwards. The kinds of
    // texture that draw override them.
    virtual void apply() {}
    virtual void applyAt(const double* position) { apply(); }
    virtual void release() {}

    // Reads the texture's file; 0 on success. The kinds read their files.
    virtual int Load() { return 1; }
    // Falls back to the kind's default and loads it.
    virtual void Init() {}
    // Writes the texture's description file; 0 on success.
    virtual int Save(const std::filesystem::path& path) { return 1; }
    // Shows the texture in the colour-table editor of that name.
    virtual void displayInEditor(Tcl_Interp* interp, float minimum, float maximum,
                                 const char* editorName) {}
    // Brings a time-varying texture to the scene time; true when it changed.
    virtual bool update(double time) { return false; }
    // Load again; Load's answer.
    int Reload() { return Load(); }

    // A new, empty texture of the kind the path's extension names (exact
    // case); null for an empty path or an extension no kind claims.
    static TextureMap* createFromFile(const std::string& path);
    // Makes `word` (an extension without its dot) create textures through
    // the factory; false when the word is taken already.
    using Factory = TextureMap* (*)();
    static bool registerKind(const char* word, Factory factory);

    // Stores the threshold (0.0 to 1.0; callers check the range) and raises
    // "sceneChanged" on the internal mediator so that every window redraws.
    static void setTransparentBlendThreshold(float threshold);
    static float getTransparentBlendThreshold();
};
