// The object and scene sub-commands of `tq`: load, create, save, show,
// hide, reload and delete scene objects, save and clear the scene, list the
// registered object types and switch a few scene-wide settings.

#include <tcl.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "engine/scene/Object.h"
#include "engine/scene/ObjectCollection.h"
#include "engine/scene/Scene3D.h"
#include "tq/tqCommandInterface.h"
#include "utilities/Helpers.h"

namespace {

// Leading digits count, anything else reads as 0 (as ids always have).
int idOf(const char* text) {
    const long value = std::strtol(text, nullptr, 10);
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

void setResult(Tcl_Interp* tcl, const std::string& text) {
    Tcl_SetObjResult(tcl, Tcl_NewStringObj(text.data(), static_cast<int>(text.size())));
}

int usage(Tcl_Interp* tcl, const char* text) {
    Tcl_SetObjResult(tcl, Tcl_NewStringObj(text, -1));
    return TCL_ERROR;
}

const char* const newObjectUsage =
    "Usage: newobject type label [posSelfInit| x y z]\n  When position is not supplied, it will "
    "default to 0,0,0 unless posSelfInit flag is found, indicating the object will take care "
    "of initializing its position.";

// The sub-commands that name one required argument, with their usage texts.
struct Required {
    const char* word;
    int words;
    const char* usage;
};

const Required requiredArguments[] = {
    {"loadobject", 3, "Usage: tq loadobject file"},
    {"saveobject", 4, "Usage: tq saveobject id file"},
    {"hideobject", 3, "Usage: tq hideobject id"},
    {"showobject", 3, "Usage: tq showobject id"},
    {"deleteobject", 3, "Usage: tq deleteobject id"},
    {"reloadobject", 3, "Usage: tq reloadobject id"},
    {"explainobject", 3, "Usage: tq explainobject id"},
    {"buildscene", 3, "Usage: tq buildscene directory"},
    {"savescene", 3, "Usage: tq savescene file [directory]"},
    {"getobjext", 3, "Usage: tq getobjext id"},
    {"postobjectmenu", 3, "Usage: tq postobjectmenu id"},
};

}  // namespace

// tq <object or scene sub-command> <arguments...>: see each branch; the
// answers are empty on success unless named.
int tqCommandInterface::ObjectCommand(int argc, const char* argv[]) {
    const char* word = argv[1];
    for (const Required& required : requiredArguments)
        if (std::strcmp(word, required.word) == 0 && argc < required.words)
            return usage(interp, required.usage);
    Scene3D* objects = objectScene();
    if (!objects) {
        Tcl_AppendResult(interp, "tq ", word, ": no scene", nullptr);
        return TCL_ERROR;
    }

    // loadobject file: loads it and adds what it made; an error when
    // nothing was taken from the file.
    if (std::strcmp(word, "loadobject") == 0) {
        Object* object = objects->LoadObject(argv[2], interp, nullptr, true, nullptr);
        if (object)
            objects->AddObject(object, interp);
        else if (!objects->lastLoadSucceeded()) {
            Tcl_ResetResult(interp);
            Tcl_AppendResult(interp, "Problem loading ", argv[2], nullptr);
            return TCL_ERROR;
        }
        Tcl_ResetResult(interp);
        return TCL_OK;
    }
    // newobject type label [posSelfInit | x y z]
    if (std::strcmp(word, "newobject") == 0) {
        double xyz[3] = {0.0, 0.0, 0.0};
        bool keep = false;
        if (argc == 5 && std::strcmp(argv[4], "posSelfInit") == 0) {
            keep = true;
        } else if (argc == 7) {
            for (int i = 0; i < 3; ++i)
                xyz[i] = std::atof(argv[4 + i]);
            if (!allFinite(xyz, 3)) {
                Tcl_AppendResult(interp, "newobject: the position must be finite", nullptr);
                return TCL_ERROR;
            }
        } else if (argc != 4) {
            Tcl_AppendResult(interp, newObjectUsage, nullptr);
            return TCL_ERROR;
        }
        objects->NewObject(argv[2], interp, argv[3], xyz[0], xyz[1], xyz[2], keep);
        return TCL_OK;
    }
    if (std::strcmp(word, "saveobject") == 0) {
        objects->saveObjectById(idOf(argv[2]), argv[3]);
        return TCL_OK;
    }
    if (std::strcmp(word, "saveEdited") == 0) {
        objects->saveEdited();
        return TCL_OK;
    }
    if (std::strcmp(word, "hideobject") == 0) {
        objects->hideObject(idOf(argv[2]));
        return TCL_OK;
    }
    if (std::strcmp(word, "showobject") == 0) {
        objects->showObject(idOf(argv[2]));
        return TCL_OK;
    }
    // deleteobject id: marked now, gone after the next idle pass.
    if (std::strcmp(word, "deleteobject") == 0 || std::strcmp(word, "explainobject") == 0) {
        Object* object = objects->findObjectById(idOf(argv[2]));
        if (!object) {
            Tcl_AppendResult(interp, "Invalid object: ", argv[2], nullptr);
            return TCL_ERROR;
        }
        if (word[0] == 'd')
            object->markForDeletion();
        else
            object->info(0, nullptr);
        return TCL_OK;
    }
    if (std::strcmp(word, "reloadobject") == 0) {
        objects->reloadObject(objects->findObjectById(idOf(argv[2])));
        return TCL_OK;
    }
    // buildscene directory: the scene through `puts` on $outfile.
    if (std::strcmp(word, "buildscene") == 0)
        return objects->writeSceneScript(interp, argv[2]);
    // savescene file [directory]
    if (std::strcmp(word, "savescene") == 0) {
        std::string error;
        if (!objects->SaveXML(interp, argv[2], argc > 3 ? argv[3] : "", error)) {
            std::fprintf(stderr, "%s: %s\n", argv[2], error.c_str());
            Tcl_AppendResult(interp, "Can't save, error opening file: ", argv[2], nullptr);
            return TCL_ERROR;
        }
        return TCL_OK;
    }
    // clearScene: every top-level object goes at the next idle pass; the
    // projection goes now.
    if (std::strcmp(word, "clearScene") == 0) {
        if (!objects->rewindObjects()) {
            for (Object* object = objects->currentObject(); object;
                 object = objects->nextObject())
                object->markForDeletion();
        }
        objects->setProjection(nullptr, true);
        return TCL_OK;
    }
    if (std::strcmp(word, "getObjectTypes") == 0) {
        setResult(interp, objects->getObjectTypes());
        return TCL_OK;
    }
    if (std::strcmp(word, "getObjectExtensions") == 0) {
        setResult(interp, objects->getObjectExtensions());
        return TCL_OK;
    }
    if (std::strcmp(word, "getobjext") == 0) {
        setResult(interp, objects->getObjectExtension(idOf(argv[2])));
        return TCL_OK;
    }
    if (std::strcmp(word, "postobjectmenu") == 0) {
        objects->postMenu(idOf(argv[2]));
        return TCL_OK;
    }
    // htmlInfo object id: the object's page.
    if (std::strcmp(word, "htmlInfo") == 0) {
        Object* object = argc == 4 && std::strcmp(argv[2], "object") == 0
                             ? objects->findObjectById(idOf(argv[3]))
                             : nullptr;
        if (!object)
            return TCL_ERROR;
        std::ostringstream page;
        object->htmlInfo(page, 1);
        setResult(interp, page.str());
        return TCL_OK;
    }
    // widgets [on/off]: whether the screen widgets are drawn, "1\n" or "0\n".
    if (std::strcmp(word, "widgets") == 0) {
        if (argc > 3)
            return usage(interp, "Usage: tq widgets [on/off]\n");
        if (argc == 3)
            objects->setShowWidgets(stringToBool(argv[2]));
        setResult(interp, objects->getShowWidgets() ? "1\n" : "0\n");
        return TCL_OK;
    }
    // maxTransparencyLevel [level]: the number of transparency passes.
    if (std::strcmp(word, "maxTransparencyLevel") == 0) {
        if (argc == 2) {
            setResult(interp, std::to_string(objects->getMaxTransparencyLevel()));
            return TCL_OK;
        }
        // The level is 16-bit: a larger number saturates rather than wraps
        // (70000 would otherwise set 4464, and 65535 a refused -1).
        const auto level = static_cast<int16_t>(
            std::clamp<int>(idOf(argv[2]), INT16_MIN, INT16_MAX));
        return objects->setMaxTransparencyLevel(level) == 0 ? TCL_OK : TCL_ERROR;
    }
    Tcl_AppendResult(interp, "tq ", word, ": not an object command", nullptr);
    return TCL_ERROR;
}
