// Feeds script words to the scene's object sub-commands of `tq`: newobject
// (types, labels and the numbers of a position), hideobject, showobject,
// deleteobject, explainobject, getobjext, htmlInfo, tellSelectedObject,
// clearScene, widgets, maxTransparencyLevel, the type lists and the flag
// words of tellObject. The ones that read or write files, reach the
// network or post menus are left out.
//
// Each input line is one action; its words (split at blanks) go to `tq` as
// list elements, never as script text:
//   idle          the idle pass's purge of deleted objects
//   select @k     selects top-level object k
//   doom @k       the next "objectChanged" deletes top-level object k and
//                 runs the purge, as a handler with `update` in it does
//   <words>       tq <words>, when the first word is an allowed sub-command
// A word "@k" stands for the id of top-level object k (counted modulo the
// objects there are), so that inputs can name the objects they made.
// Every object an input made is gone again after it.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <tcl.h>

#include "engine/events/EventType.h"
#include "engine/events/InputMediator.h"
#include "engine/events/Interactor.h"
#include "engine/scene/Object.h"
#include "engine/scene/ObjectCollection.h"
#include "engine/scene/ObjectTypeRegistry.h"
#include "fuzz/FuzzScene.h"

// Memory that the sound libraries' module player keeps until the process
// ends, once a Sound has opened the mixer (as cmake/lsan.supp lists it for
// the sanitizer build, and the sound_ogg harness names it); a leak of ours
// still shows.
extern "C" const char* __lsan_default_suppressions() { return "leak:libmikmod.so\n"; }

namespace {

// The harness's own small object type.
class FuzzMarker : public Object {
public:
    const char* className() const override { return "FuzzMarker"; }
    ObjectTypeInfo* getTypeInfo() override { return registration(); }
    static ObjectTypeInfo* registration() {
        static ObjectTypeInfo* info = ObjectTypeRegistry::registerType(
            "FuzzMarker", "fzm", [] { return static_cast<Object*>(new FuzzMarker); },
            ObjectTypeRegistry::standardMenu);
        return info;
    }
};

const std::set<std::string> allowed = {
    "newobject",     "hideobject",     "showobject",     "deleteobject",
    "explainobject", "getobjext",      "htmlInfo",       "tellSelectedObject",
    "clearScene",    "getObjectTypes", "getObjectExtensions", "widgets",
    "maxTransparencyLevel", "tellObject"};

// What tellObject may tell: words that change or read flags and poses.
const std::set<std::string> toldWords = {
    "hide", "show", "wireframe", "transparencyLevel", "clutMode", "hud",
    "select", "setPosition", "goto", "getName", "list"};

// A handler of "objectChanged" that deletes an object once and purges.
class Doom : public Interactor {
public:
    Doom() : Interactor(0) { InputMediator::getInternal()->push(this); }
    int HandleInput(int type, Event*) override {
        if (type != objectChangedEvent() || !target || !scene)
            return 0;
        Object* doomed = target.get();
        target.reset();
        doomed->markForDeletion();
        scene->getRoot()->removeObject(nullptr);
        return 0;
    }
    Watch<Object> target;
    Scene3D* scene = nullptr;
};

struct Harness : fuzz::SceneInterpreter {
    Harness() {
        FuzzMarker::registration();
        doom.scene = &scene;
        Tcl_Eval(interp, "proc addobj {args} {}; proc removeobj {args} {}");
    }

    std::vector<Object*> topLevel() {
        std::vector<Object*> objects;
        if (!scene.rewindObjects())
            for (Object* object = scene.currentObject(); object; object = scene.nextObject())
                objects.push_back(object);
        return objects;
    }

    // "@k" as the id of top-level object k; any other word as it is.
    std::string resolve(const std::string& word) {
        if (word.size() < 2 || word[0] != '@')
            return word;
        const std::vector<Object*> objects = topLevel();
        if (objects.empty())
            return "0";
        const unsigned long k = std::strtoul(word.c_str() + 1, nullptr, 10);
        return std::to_string(objects[k % objects.size()]->getId());
    }

    void purge() { scene.getRoot()->removeObject(nullptr); }

    void reset() {
        doom.target.reset();
        Object::selectObject(nullptr, false);
        for (Object* object : topLevel())
            object->markForDeletion();
        purge();
        scene.setProjection(nullptr, true);
        Tcl_ResetResult(interp);
    }

    Doom doom;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Harness* harness = new Harness();
    // Bounded work per input.
    if (size > 4096)
        return 0;
    std::istringstream lines(std::string(reinterpret_cast<const char*>(data), size));
    std::string line;
    for (int count = 0; count < 64 && std::getline(lines, line); ++count) {
        std::istringstream split(line);
        std::vector<std::string> words;
        std::string word;
        while (split >> word && words.size() < 12)
            words.push_back(harness->resolve(word));
        if (words.empty())
            continue;
        if (words[0] == "idle") {
            harness->purge();
        } else if (words[0] == "select" && words.size() > 1) {
            Object::selectObject(
                harness->scene.findObjectById(std::atoi(words[1].c_str())), false);
        } else if (words[0] == "doom" && words.size() > 1) {
            harness->doom.target = harness->scene.findObjectById(std::atoi(words[1].c_str()));
        } else if (words[0] == "tellObject" && (words.size() < 3 || !toldWords.count(words[2]))) {
            continue;
        } else if (allowed.count(words[0])) {
            words.insert(words.begin(), "tq");
            fuzz::evalWords(harness->interp, words);
            Tcl_ResetResult(harness->interp);
        }
    }
    harness->reset();
    return 0;
}
