#include "textures/TextureMap.h"

#include "engine/EventType.h"
#include "engine/InputMediator.h"

namespace {
float transparentBlendThreshold = 0.0f;
}

TextureMap::~TextureMap() = default;

void TextureMap::setTransparentBlendThreshold(float threshold) {
    transparentBlendThreshold = threshold;
    if (InputMediator* internal = InputMediator::getInternal())
        internal->trigger(sceneChangedEvent());
}

float TextureMap::getTransparentBlendThreshold() { return transparentBlendThreshold; }
