// The "Image" instance of an X3D fragment: builds a textured screen from
// its fields (size, orientation, quality, scale, border colour, place and
// the image's url, relative to the fragment's folder).
#pragma once

#include <string>

#include "objects/X3DPrototypeInstance.h"

class TextureScreen;

class X3DImageInstance : public X3DPrototypeInstance {
public:
    X3DImageInstance();
    void LoadField(const std::string& field, kelp::Xml& xml, kelp::X3D* scene) override;
    // Names the screen after the node, then turns it as its fields said.
    void LoadCompleted() override;
    TextureScreen* getScreen() const;

private:
    TextureScreen* screen;
};
