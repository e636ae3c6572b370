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

// Leading digits count, anything else reads as 0 (atoi's reading).
int leadingInt(const char* text) {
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

// The scene the object commands work on; null, with the error set, when
// there is none.
Scene3D* sceneFor(Tcl_Interp* interp, const char* word) {
    Scene3D* scene = Scene3D::instance();
    if (!scene)
        Tcl_AppendResult(interp, "tq ", word, ": no scene", nullptr);
    return scene;
}

}  // namespace

// tq loadobject file: loads it and adds what it made; empty result, an
// error saying why when nothing was taken from the file, and an error of
// the code {TETHYRA PARTIAL} naming each element of a scene that brought
// nothing, with why, when the rest of it loaded.
int tqCommandInterface::LoadObjectCommand(Tcl_Interp* interp, int argc, const char* argv[]) {
    Scene3D* objects = sceneFor(interp, argv[1]);
    if (!objects)
        return TCL_ERROR;
    Object* object = objects->LoadObject(argv[2], interp, nullptr, true, nullptr);
    // The elements of a scene that brought nothing, each with why.
    const std::string leftOut = objects->lastLoadLeftOut();
    if (object)
        objects->AddObject(object, interp);
    else if (!objects->lastLoadSucceeded()) {
        Tcl_ResetResult(interp);
        Tcl_AppendResult(interp, "Problem loading ", argv[2], nullptr);
        if (!objects->lastLoadProblem().empty())
            Tcl_AppendResult(interp, ": ", objects->lastLoadProblem().c_str(), nullptr);
        if (!leftOut.empty())
            Tcl_AppendResult(interp, ":\n", leftOut.c_str(), nullptr);
        return TCL_ERROR;
    }
    Tcl_ResetResult(interp);
    if (leftOut.empty())
        return TCL_OK;
    // Loaded without all it names: said, as a save that could not keep
    // everything says so.
    Tcl_AppendResult(interp, "The scene ", argv[2], " was loaded, but not everything in it could be:\n",
                     leftOut.c_str(), nullptr);
    Tcl_SetErrorCode(interp, "TETHYRA", "PARTIAL", nullptr);
    return TCL_ERROR;
}

// tq newobject type label [posSelfInit | x y z]: a new object of the type;
// empty result.
int tqCommandInterface::NewObjectCommand(Tcl_Interp* interp, int argc, const char* argv[]) {
    Scene3D* objects = sceneFor(interp, argv[1]);
    if (!objects)
        return TCL_ERROR;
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

namespace {

// The object with the id the word gives; null, with "Invalid object" set,
// when the word is no id or no object has it.
Object* objectFor(Tcl_Interp* interp, Scene3D* objects, const char* word) {
    int id = 0;
    if (!tqCommandInterface::objectId(interp, word, id))
        return nullptr;
    Object* object = objects->findObjectById(id);
    if (!object)
        Tcl_AppendResult(interp, "Invalid object: ", word, nullptr);
    return object;
}

// The same for a command that would take the object out of the scene:
// the scene's root is refused as no object, since clearScene is what
// empties a scene.
Object* removableObjectFor(Tcl_Interp* interp, Scene3D* objects, const char* word) {
    Object* object = objectFor(interp, objects, word);
    if (object && object == objects->getRoot()) {
        Tcl_AppendResult(interp, "Invalid object: ", word, nullptr);
        return nullptr;
    }
    return object;
}

}  // namespace

// tq saveobject id file: writes the object's file; empty result,
// "Invalid object" for an id that no object has, or why the save failed.
int tqCommandInterface::SaveObjectCommand(Tcl_Interp* interp, int argc, const char* argv[]) {
    Scene3D* objects = sceneFor(interp, argv[1]);
    Object* object = objects ? objectFor(interp, objects, argv[2]) : nullptr;
    if (!object)
        return TCL_ERROR;
    if (objects->saveObjectById(object->getId(), argv[3]) != 0) {
        setResult(interp, object->getLastError());
        return TCL_ERROR;
    }
    return TCL_OK;
}

// tq saveEdited: saves every edited object; empty result, or why each
// save that failed did (the others are saved all the same).
int tqCommandInterface::SaveEditedCommand(Tcl_Interp* interp, int argc, const char* argv[]) {
    Scene3D* objects = sceneFor(interp, argv[1]);
    if (!objects)
        return TCL_ERROR;
    const std::string problems = objects->saveEdited();
    if (!problems.empty()) {
        setResult(interp, problems);
        return TCL_ERROR;
    }
    return TCL_OK;
}

// tq hideobject id: empty result; an error for a word that is no id or
// names the scene's root.
int tqCommandInterface::HideObjectCommand(Tcl_Interp* interp, int argc, const char* argv[]) {
    Scene3D* objects = sceneFor(interp, argv[1]);
    int id = 0;
    if (!objects || !objectId(interp, argv[2], id))
        return TCL_ERROR;
    if (objects->findObjectById(id) == objects->getRoot()) {
        Tcl_AppendResult(interp, "Invalid object: ", argv[2], nullptr);
        return TCL_ERROR;
    }
    objects->hideObject(id);
    return TCL_OK;
}

// tq showobject id: empty result; an error for a word that is no id.
int tqCommandInterface::ShowObjectCommand(Tcl_Interp* interp, int argc, const char* argv[]) {
    Scene3D* objects = sceneFor(interp, argv[1]);
    int id = 0;
    if (!objects || !objectId(interp, argv[2], id))
        return TCL_ERROR;
    objects->showObject(id);
    return TCL_OK;
}

// tq deleteobject id: deleted now (its id and address answer nothing any
// more), its memory gone after the next idle pass; empty result.
int tqCommandInterface::DeleteObjectCommand(Tcl_Interp* interp, int argc, const char* argv[]) {
    Scene3D* objects = sceneFor(interp, argv[1]);
    Object* object = objects ? removableObjectFor(interp, objects, argv[2]) : nullptr;
    if (!object)
        return TCL_ERROR;
    object->markForDeletion();
    return TCL_OK;
}

// tq explainobject id: the object's information; empty result.
int tqCommandInterface::ExplainObjectCommand(Tcl_Interp* interp, int argc, const char* argv[]) {
    Scene3D* objects = sceneFor(interp, argv[1]);
    Object* object = objects ? objectFor(interp, objects, argv[2]) : nullptr;
    if (!object)
        return TCL_ERROR;
    object->info(0, nullptr);
    return TCL_OK;
}

// tq reloadobject id: reads the object's file again, wherever it lies
// (an id no object has, the root's among them: every top-level object);
// empty result, or an error saying why the object could not be reloaded.
int tqCommandInterface::ReloadObjectCommand(Tcl_Interp* interp, int argc, const char* argv[]) {
    Scene3D* objects = sceneFor(interp, argv[1]);
    int id = 0;
    if (!objects || !objectId(interp, argv[2], id))
        return TCL_ERROR;
    Object* object = objects->findObjectById(id);
    if (object == objects->getRoot())
        object = nullptr;
    std::string problem;
    if (objects->reloadObject(object, &problem) != 0) {
        Tcl_AppendResult(interp, "Cannot reload object ", argv[2], ": ", problem.c_str(), nullptr);
        return TCL_ERROR;
    }
    return TCL_OK;
}

// tq buildscene directory [file]: the scene through `puts` on $outfile,
// or into the file (File > Save Scene).
int tqCommandInterface::BuildSceneCommand(Tcl_Interp* interp, int argc, const char* argv[]) {
    Scene3D* objects = sceneFor(interp, argv[1]);
    if (!objects)
        return TCL_ERROR;
    if (argc > 3)
        return objects->writeSceneFile(interp, argv[2], argv[3]);
    return objects->writeSceneScript(interp, argv[2]);
}

// tq savescene file [directory]: writes the scene file; empty result.
int tqCommandInterface::SaveSceneCommand(Tcl_Interp* interp, int argc, const char* argv[]) {
    Scene3D* objects = sceneFor(interp, argv[1]);
    if (!objects)
        return TCL_ERROR;
    std::string error;
    if (!objects->SaveXML(interp, argv[2], argc > 3 ? argv[3] : "", error)) {
        Tcl_AppendResult(interp, error.c_str(), nullptr);
        return TCL_ERROR;
    }
    return TCL_OK;
}

// tq clearScene: every top-level object is deleted now, its memory gone
// after the next idle pass; the projection goes now (Scene3D::clear).
// Empty result.
int tqCommandInterface::ClearSceneCommand(Tcl_Interp* interp, int argc, const char* argv[]) {
    Scene3D* objects = sceneFor(interp, argv[1]);
    if (!objects)
        return TCL_ERROR;
    objects->clear();
    return TCL_OK;
}

// tq getObjectTypes: the registered type names.
int tqCommandInterface::GetObjectTypesCommand(Tcl_Interp* interp, int argc, const char* argv[]) {
    Scene3D* objects = sceneFor(interp, argv[1]);
    if (!objects)
        return TCL_ERROR;
    setResult(interp, objects->getObjectTypes());
    return TCL_OK;
}

// tq getObjectExtensions: the registered types' extensions, in their order.
int tqCommandInterface::GetObjectExtensionsCommand(Tcl_Interp* interp, int argc,
                                                   const char* argv[]) {
    Scene3D* objects = sceneFor(interp, argv[1]);
    if (!objects)
        return TCL_ERROR;
    setResult(interp, objects->getObjectExtensions());
    return TCL_OK;
}

// tq getobjext id: the extension of the object's type.
int tqCommandInterface::GetObjExtCommand(Tcl_Interp* interp, int argc, const char* argv[]) {
    Scene3D* objects = sceneFor(interp, argv[1]);
    int id = 0;
    if (!objects || !objectId(interp, argv[2], id))
        return TCL_ERROR;
    setResult(interp, objects->getObjectExtension(id));
    return TCL_OK;
}

// tq postobjectmenu id: posts the object's menu; empty result.
int tqCommandInterface::PostObjectMenuCommand(Tcl_Interp* interp, int argc, const char* argv[]) {
    Scene3D* objects = sceneFor(interp, argv[1]);
    int id = 0;
    if (!objects || !objectId(interp, argv[2], id))
        return TCL_ERROR;
    objects->postMenu(id);
    return TCL_OK;
}

// tq htmlInfo object id: the object's page.
int tqCommandInterface::HtmlInfoCommand(Tcl_Interp* interp, int argc, const char* argv[]) {
    Scene3D* objects = sceneFor(interp, argv[1]);
    if (!objects)
        return TCL_ERROR;
    if (argc != 4 || std::strcmp(argv[2], "object") != 0)
        return TCL_ERROR;
    int id = 0;
    if (!objectId(interp, argv[3], id))
        return TCL_ERROR;
    Object* object = objects->findObjectById(id);
    if (!object)
        return TCL_ERROR;
    std::ostringstream page;
    object->htmlInfo(page, 1);
    setResult(interp, page.str());
    return TCL_OK;
}

// tq widgets [on/off]: whether the screen widgets are drawn, "1\n" or "0\n".
int tqCommandInterface::WidgetsCommand(Tcl_Interp* interp, int argc, const char* argv[]) {
    Scene3D* objects = sceneFor(interp, argv[1]);
    if (!objects)
        return TCL_ERROR;
    if (argc > 3)
        return usage(interp, "Usage: tq widgets [on/off]\n");
    if (argc == 3)
        objects->setShowWidgets(stringToBool(argv[2]));
    setResult(interp, objects->getShowWidgets() ? "1\n" : "0\n");
    return TCL_OK;
}

// tq maxTransparencyLevel [level]: the number of transparency passes.
int tqCommandInterface::MaxTransparencyLevelCommand(Tcl_Interp* interp, int argc,
                                                    const char* argv[]) {
    Scene3D* objects = sceneFor(interp, argv[1]);
    if (!objects)
        return TCL_ERROR;
    if (argc == 2) {
        setResult(interp, std::to_string(objects->getMaxTransparencyLevel()));
        return TCL_OK;
    }
    // The level is 16-bit: a larger number saturates rather than wraps
    // (70000 would otherwise set 4464, and 65535 a refused -1).
    const auto level =
        static_cast<int16_t>(std::clamp<int>(leadingInt(argv[2]), INT16_MIN, INT16_MAX));
    return objects->setMaxTransparencyLevel(level) == 0 ? TCL_OK : TCL_ERROR;
}
