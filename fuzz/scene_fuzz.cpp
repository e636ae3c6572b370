// The scene reader on any text: the XML document, the root's attributes and
// the element reader into a scene's root collection, with Script elements
// run in a safe interpreter limited in commands and time, and Animator
// elements of the program's kinds. Whatever loads is written back as a
// scene file, the animators step twice, and all of it is purged; nothing
// may crash, hang or leak.
#include <tcl.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/events/CategoryNodes.h"
#include "engine/events/Event.h"
#include "engine/events/InputMediator.h"
#include "engine/scene/ObjectCollection.h"
#include "engine/scene/Scene3D.h"
#include "interactors/Animator.h"
#include "kelp/Xml.h"
#include "main/AnimatorTypes.h"

namespace {

Scene3D& scene() {
    static Scene3D* made = [] {
        CategoryNodes::attachToRoot();
        AnimatorTypes::registerAll();
        return new Scene3D(0, nullptr);
    }();
    return *made;
}

// A fresh safe interpreter per input: 10,000 commands and one second at most.
Tcl_Interp* safeInterpreter() {
    Tcl_Interp* tcl = Tcl_CreateInterp();
    Tcl_MakeSafe(tcl);
    Tcl_LimitTypeSet(tcl, TCL_LIMIT_COMMANDS | TCL_LIMIT_TIME);
    Tcl_LimitSetCommands(tcl, 10000);
    Tcl_Time limit;
    Tcl_GetTime(&limit);
    limit.sec += 1;
    Tcl_LimitSetTime(tcl, &limit);
    return tcl;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Scene3D& target = scene();
    const std::string text(reinterpret_cast<const char*>(data), size);
    kelp::Xml xml;
    if (!xml.parseText(text))
        return 0;
    Tcl_Interp* tcl = safeInterpreter();
    Scene3D::setScriptInterpreter(tcl);
    target.applyRootAttributes(xml);
    ObjectCollection* root = target.getRoot();
    if (xml.docName() == "TQ" && xml.childNode())
        root->LoadXML(xml, "", -1);

    char* buffer = nullptr;
    size_t length = 0;
    if (FILE* out = open_memstream(&buffer, &length)) {
        root->WriteXML(out, "");
        std::fclose(out);
    }
    std::free(buffer);

    // The animators the file made step twice, then go.
    for (int pass = 0; pass < 2; ++pass) {
        Event idle(EventCode::Idle);
        InputMediator::getInternal()->HandleInput(EventCode::Idle, &idle);
    }
    for (Interactor* interactor : InputMediator::getInternal()->stackOrder())
        if (auto* animator = dynamic_cast<Animator*>(interactor))
            animator->release();

    Scene3D::setScriptInterpreter(nullptr);
    Tcl_DeleteInterp(tcl);
    root->markForDeletion();
    root->removeObject(nullptr);
    return 0;
}
