// A terrain tile's sub-commands with fuzzed words, one command a line:
// fuse and restore against a finer and a coarser tile in the scene, getat
// with and without "data", copy with any block, rubberband through the
// program's interactor, and the drawing settings; lines "band x0 y0 x1
// y1" move the band's ends and "key c|h|r" press the band's keys.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "engine/base/ProgramWide.h"
#include "engine/events/Event.h"
#include "engine/events/InputMediator.h"
#include "fuzz/FuzzScene.h"
#include "fuzz/FuzzSupport.h"
#include "interactors/RubberbandInteractor.h"
#include "objects/RubberBandObject.h"
#include "objects/Zelk.h"

namespace {

// Takes the text through the same door as a real file: it is written to the scratch folder, loaded
// from there, and the tile then joins the scene under the given name. A text that does not load
// gives null, with the tile already released.
Zelk* tileOf(const std::string& name, const std::string& text, Scene3D& scene) {
    fuzz::ScratchFolder& folder = fuzz::ScratchFolder::get();
    const std::string path =
        folder.write(name + ".zelk", reinterpret_cast<const uint8_t*>(text.data()), text.size());
    auto* tile = new Zelk();
    tile->setFileName(path);
    if (tile->Load() != 0) {
        tile->release();
        return nullptr;
    }
    tile->setName(name);
    scene.AddObject(tile, nullptr);
    return tile;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FILE* quiet = std::freopen("/dev/null", "w", stdout);
    (void)quiet;
    // The interpreter, its scene and the interactor live on from one input to the next, so what an
    // input adds to the scene has to be taken out again at the end.
    static fuzz::SceneInterpreter* tcl = new fuzz::SceneInterpreter();
    static RubberbandInteractor* band = (rubberbandInteractor = new RubberbandInteractor());
    fuzz::quietReaders();
    Scene3D& scene = tcl->scene;
    Zelk* tile = tileOf("tile",
                        "BEGIN ZELK 1.1\nCOLS_ROWS 4 3\nCELLSIZE 10\nSHAPE PARTIAL\nUSE_ALTERNATE_DATA OFFSET 2\n"
                        "LOCAL_ORIGIN 0 0 1\n0 4\n1 5 2 6 -3 7 4 8\n1 3\n5 9 6 1\n0 4\n7 2 8 3 0 0 9 4\n",
                        scene);
    // A cell size of 2.5 against 10 puts four of these cells along one cell of the other tile.
    Zelk* fine = tileOf("fine",
                        "BEGIN ZELK 1.1\nCOLS_ROWS 4 3\nCELLSIZE 2.5\nSHAPE FULLGRID\nLOCAL_ORIGIN 3 4 0\n"
                        "1 2 3 4\n5 6 7 8\n9 1 2 3\n",
                        scene);
    if (!tile || !fine)
        return 0;
    std::istringstream lines(std::string(reinterpret_cast<const char*>(data), size));
    std::string line;
    // The caps of 64 lines and 8 words a line bound the work of one input; further words are
    // dropped.
    for (int count = 0; std::getline(lines, line) && count < 64; ++count) {
        std::istringstream split(line);
        std::vector<std::string> words;
        std::string word;
        while (split >> word && words.size() < 8)
            words.push_back(word);
        if (words.empty())
            continue;
        // "fine getat 1 2" runs "getat 1 2" on the fine tile. The word "fine" alone has no command
        // after it and goes to the other tile as it stands.
        Zelk* target = (words[0] == "fine" && words.size() > 1) ? fine : tile;
        if (target == fine)
            words.erase(words.begin());
        if (words[0] == "band" && words.size() == 5) {
            if (RubberBandObject* box = target->getRubberBand()) {
                box->setEndPosition(0, std::atof(words[1].c_str()), std::atof(words[2].c_str()), 0);
                box->setEndPosition(1, std::atof(words[3].c_str()), std::atof(words[4].c_str()), 0);
            }
            continue;
        }
        if (words[0] == "key" && words.size() == 2) {
            const int type = EventCode::FromWindow | EventCode::KeyDown;
            Event event(type);
            event.data = EventValue(int(words[1][0]));
            // A second word longer than one character sets the modifier: "key c" sends 0, "key cc"
            // sends 4, both with the letter c.
            event.modifier = EventValue(words[1].size() > 1 ? 4 : 0);
            InputMediator::getInternal()->HandleInput(type, &event);
            continue;
        }
        // The pointers lead into the strings of words, which must stay unchanged until perform
        // returns.
        std::vector<const char*> argv;
        for (const std::string& w : words)
            argv.push_back(w.c_str());
        target->perform(static_cast<int>(argv.size()), argv.data(), tcl->interp);
        Tcl_ResetResult(tcl->interp);
    }
    // Everything made goes, the band's holder with it.
    band->setTarget(nullptr);
    // The ids are collected first, because the walk uses the collection's own cursor and deleting
    // children under it would disturb the walk.
    std::vector<int> ids;
    ObjectCollection* root = scene.getRoot();
    for (bool more = !root->rewind(); more; more = root->nextChild() != nullptr)
        if (Object* child = root->currentChild())
            ids.push_back(child->getId());
    for (int id : ids)
        fuzz::evalWords(tcl->interp, {"tq", "deleteobject", std::to_string(id)});
    root->removeObject();
    return 0;
}
