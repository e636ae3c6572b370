#include "textures/TextureMap.h"

#include "engine/EventType.h"
#include "engine/InputMediator.h"

#include <string>
#include <utility>
#include <vector>

namespace {
float transparentBlendThreshold = 0.0f;

// Texture kinds by the extension of their files, in the order tried.
std::vector<std::pair<std::string, TextureMap::Factory>>& kinds() {
    static std::vector<std::pair<std::string, TextureMap::Factory>> registry;
    return registry;
}
}  // namespace

bool TextureMap::registerKind(const char* word, Factory factory) {
    if (!word || !*word || !factory)
        return false;
    for (const auto& kind : kinds())
        if (kind.first == word)
            return false;
    kinds().emplace_back(word, factory);
    return true;
}

TextureMap* TextureMap::createFromFile(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return nullptr;
    const std::string extension = path.substr(dot + 1);
    for (const auto& kind : kinds())
        if (kind.first == extension)
            return kind.second();
    return nullptr;
}

TextureMap::~TextureMap() = default;

void TextureMap::setTransparentBlendThreshold(float threshold) {
    transparentBlendThreshold = threshold;
    if (InputMediator* internal = InputMediator::getInternal())
        internal->trigger(sceneChangedEvent());
}

float TextureMap::getTransparentBlendThreshold() { return transparentBlendThreshold; }
