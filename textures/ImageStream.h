// A live image that a sender streams row by row over UDP: a scene object
// that is also a texture. It lists itself in the scene's texture list under
// a name of its own, so that any object can drape the image that holds at
// the scene time; `connect address port` points it at its sender. Created
// by type name only.
#pragma once

#include <memory>

#include "kelp/Texture.h"
#include "textures/RasterStreamObject.h"
#include "textures/TextureMap.h"
#include "utilities/Mortal.h"

class Scene3D;

class ImageStream : public RasterStreamObject<ImageRaster>, public TextureMap {
public:
    ImageStream();
    // Leaves the scene's texture list and the objects that drape it.
    ~ImageStream() override;

    const char* className() const override { return "ImageStream"; }
    static Object* create();
    // Registers the type (once); called from the program's list of types.
    static void registerType();
    ObjectTypeInfo* getTypeInfo() override;

    // An empty name keeps the stream's own: the texture list tells
    // textures by name.
    bool setName(std::string name) override;
    // Draws nothing: others drape it.
    void Draw(float detail, Window3D* window) override {}

    // There is no file: 1.
    int Load() override { return 1; }
    int Save(const std::filesystem::path& path = {}) override { return 1; }

    // --- the texture ---
    void Init() override {}
    // Pushes a texture-matrix level; with a current raster, uploads it (when
    // it changed) and binds it, blending above the transparent-blend
    // threshold.
    void bind() override;
    void bindGenerated(const double* origin) override { bind(); }
    void unbind() override;
    void build() override {}
    void Clear() override {}
    void setDefaults() override {}
    void print() override {}
    void drawPreview(int mode) override {}
    void displayInEditor(Tcl_Interp*, float, float, const char*) override {}
    void querySize() override {}

    const kelp::Texture& getLiveTexture() const { return liveTexture; }

private:
    kelp::Texture liveTexture;
    // The raster the texture holds now (kept, so that its address is not
    // taken by another).
    std::shared_ptr<ImageRaster> uploaded;
    Watch<Scene3D> listedIn;
};
