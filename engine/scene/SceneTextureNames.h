// The names under which a scene file's elements know the tables its
// Texture elements list. A table listed under another name than the one
// its element wanted (another file of a listed name, listed as
// "depth.clut (2)"; a file listed already, which keeps its entry) is still
// the one that file's elements name by the wanted name. The names of a
// scene inside another scene come first, then those of the scene around it.
#pragma once

#include <map>
#include <memory>
#include <string>

struct SceneTextureNames {
    // Wanted name -> the name the table is listed under.
    std::map<std::string, std::string> listedAs;
    std::shared_ptr<const SceneTextureNames> outer;

    // The listed name of a name the file's elements give; a name the file
    // did not list stays as it is.
    std::string listed(const std::string& name) const {
        for (const SceneTextureNames* names = this; names; names = names->outer.get())
            if (auto found = names->listedAs.find(name); found != names->listedAs.end())
                return found->second;
        return name;
    }
};
