/*
 * Makes a streamed raster usable as a scene texture. A stream enters the scene's texture list when
 * constructed and leaves it when destroyed; in between, bind sends the current raster to the
 * graphics system if the texture does not hold it yet. Every bind needs its unbind, since one
 * pushes a texture-matrix level and the other pops it. getTypeInfo answers null until registerType
 * has run.
 */
#include "textures/ImageStream.h"

#include <string>

#include "engine/scene/ObjectTypeRegistry.h"
#include "engine/scene/Scene3D.h"

namespace {

ObjectTypeInfo* imageStreamType = nullptr;

}  // namespace

Object* ImageStream::create() { return new ImageStream; }

void ImageStream::registerType() {
    if (!imageStreamType)
        imageStreamType = ObjectTypeRegistry::registerType("ImageStream", "", &ImageStream::create,
                                                           ObjectTypeRegistry::standardMenu);
}

ObjectTypeInfo* ImageStream::getTypeInfo() { return imageStreamType; }

ImageStream::ImageStream() {
    // Listed under a name of its own: the list keeps one texture per name,
    // and a script may name the stream later.
    Persistence::setName("ImageStream" + std::to_string(getId()));
    if (Scene3D* scene = Scene3D::instance()) {
        // A result of 0 counts as listed; otherwise listedIn stays unset and the destructor leaves
        // the list alone.
        if (scene->AddTexture(this) == 0)
            listedIn = scene;
    }
}

bool ImageStream::setName(std::string name) {
    if (name.empty())
        name = getName();
    return RasterStreamObject<ImageRaster>::setName(std::move(name));
}

ImageStream::~ImageStream() {
    disconnect();
    if (Scene3D* scene = listedIn.get())
        scene->forgetTexture(this);
}

void ImageStream::bind() {
    // Every bind pushes one level, with or without a raster.
    glMatrixMode(GL_TEXTURE);
    glPushMatrix();
    glMatrixMode(GL_MODELVIEW);
    if (!currentRaster)
        return;
    glEnable(GL_TEXTURE_2D);
    applyBlending();
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
    // Comparing pointers is enough because `uploaded` shares ownership of its raster. It changes
    // only after a successful upload, so a failed one is tried again at the next bind.
    if (!liveTexture || uploaded != currentRaster) {
        if (liveTexture ? liveTexture.Update(*currentRaster) : liveTexture.Generate(*currentRaster))
            uploaded = currentRaster;
    }
    liveTexture.Bind(false, false);
}

void ImageStream::unbind() {
    liveTexture.Unbind();
    glDisable(GL_TEXTURE_2D);
    resetBlending();
    glMatrixMode(GL_TEXTURE);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
}
