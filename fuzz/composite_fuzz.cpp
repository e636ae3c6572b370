// Overviews, boundaries and proximity highlighters reading untrusted input,
// with a few named poses present (a, b, c, MixedCase below Posable) and a
// terrain tile in the scene (floor) for a boundary's region. The first
// byte chooses the kind (modulo 3) and what the rest is (divided by 3,
// modulo 3):
//   0  the kind's keyword file, loaded, then saved again;
//   1  lines of sub-command words told to the composite as words, never as
//      script text; a line "move <pose> x y z" moves a pose and lets the
//      composite hear it, "delete <pose>" deletes one, "turn h p" turns
//      the composite itself;
//   2  the composite's scene element, read (its operands resolved at once)
//      and written back.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/events/CategoryNodes.h"
#include "engine/scene/ObjectPoseState.h"
#include "fuzz/FuzzScene.h"
#include "fuzz/FuzzSupport.h"
#include "kelp/Xml.h"
#include "relationships/AveragingOverview.h"
#include "relationships/Boundary.h"
#include "relationships/ProximityHighlighter.h"
#include "utilities/DottedAddress.h"

namespace {

const char* const poseNames[] = {"a", "b", "c", "MixedCase"};

struct Harness : fuzz::SceneInterpreter {
    Harness() {
        if (chdir(fuzz::ScratchFolder::get().path().c_str()) != 0)
            std::abort();
        const char tile[] =
            "BEGIN ZELK 1.1\nCOLS_ROWS 3 2\nCELLSIZE 10\nSHAPE FULLGRID\nLOCAL_ORIGIN 0 0 0\n"
            "5 5 5\n5 5 5\n";
        const std::string path = fuzz::ScratchFolder::get().write(
            "floor.zelk", reinterpret_cast<const uint8_t*>(tile), sizeof tile - 1);
        if (Object* floor = scene.LoadObject(path, interp, "floor", false, nullptr))
            scene.AddObject(floor, interp);
    }
};

int memoryFile() {
    static const int fd = memfd_create("composite_fuzz", 0);
    return fd;
}

CompositeObject* makeKind(int kind) {
    switch (kind) {
    case 0: return new AveragingOverview();
    case 1: return new Boundary();
    default: return new ProximityHighlighter();
    }
}

const char* const extensions[] = {"avov", "boundary", "proximity"};

// The poses of one input, made anew each time.
std::vector<std::unique_ptr<ObjectPoseState>> poses;

void makePoses() {
    poses.clear();
    double x = 0;
    for (const char* name : poseNames) {
        poses.push_back(std::make_unique<ObjectPoseState>(nullptr, name));
        CategoryNodes::posable()->addChild(poses.back()->getAddress());
        poses.back()->setPositionXYZ(x, x / 2, 0, CompositeObject::CURRENT_POSITION);
        x += 10;
    }
}

ObjectPoseState* poseNamed(const std::string& name) {
    for (auto& pose : poses)
        if (pose && pose->getAddress() && pose->getAddress()->getName() == name)
            return pose.get();
    return nullptr;
}

void tellWords(CompositeObject* composite, Tcl_Interp* interp, const std::string& text) {
    Watch<CompositeObject> alive(composite);
    std::istringstream lines(text);
    std::string line;
    for (int count = 0; std::getline(lines, line) && count < 100 && alive; ++count) {
        std::istringstream split(line);
        std::vector<std::string> words;
        std::string word;
        while (split >> word && words.size() < 16)
            words.push_back(word);
        if (words.empty() || words[0] == "connect" || words[0] == "reload" || words[0] == "goto")
            continue;
        if (words[0] == "move" && words.size() >= 5) {
            if (ObjectPoseState* pose = poseNamed(words[1])) {
                pose->setPositionXYZ(std::atof(words[2].c_str()), std::atof(words[3].c_str()),
                                     std::atof(words[4].c_str()),
                                     CompositeObject::CURRENT_POSITION);
                // The manager would deliver it once the main window can
                // draw; there is none here.
                composite->posableChanged(pose, CompositeObject::CURRENT_POSITION);
            }
            continue;
        }
        if (words[0] == "delete" && words.size() >= 2) {
            for (auto& pose : poses)
                if (pose && pose->getAddress() && pose->getAddress()->getName() == words[1])
                    pose.reset();
            continue;
        }
        if (words[0] == "turn" && words.size() >= 3) {
            if (PosableStateBase* own = composite->getPosableState())
                own->setPitchHeading(std::atof(words[2].c_str()), std::atof(words[1].c_str()),
                                     CompositeObject::CURRENT_ANGLES);
            continue;
        }
        std::vector<const char*> argv;
        for (const std::string& w : words)
            argv.push_back(w.c_str());
        composite->perform(static_cast<int>(argv.size()), argv.data(), interp);
        Tcl_ResetResult(interp);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Harness harness;
    // Warnings about refused input are expected; a sanitizer's report
    // still reaches the log.
    fuzz::quietReaders();
    if (size < 1)
        return 0;
    const int kind = data[0] % 3;
    const int mode = data[0] / 3 % 3;
    ++data;
    --size;
    const std::string text(reinterpret_cast<const char*>(data), size);
    fuzz::ScratchFolder& scratch = fuzz::ScratchFolder::get();

    makePoses();
    CompositeObject* composite = makeKind(kind);
    // The manager ends a composite whose last operand goes.
    Watch<CompositeObject> alive(composite);
    composite->setName("fuzzed");

    if (mode == 0) {
        const std::string path = fuzz::fillMemoryFile(memoryFile(), data, size);
        if (!path.empty()) {
            composite->setFileName(path);
            if (composite->Load() == 0 && alive)
                composite->SaveAs(scratch.path() + "/saved." + extensions[kind]);
        }
    } else if (mode == 1) {
        if (text.find('/') == std::string::npos)
            tellWords(composite, harness.interp, text);
    } else {
        kelp::Xml xml;
        if (xml.parseText(text)) {
            composite->LoadXML(xml, scratch.path());
            if (alive) {
                if (FILE* sink = std::fopen("/dev/null", "w")) {
                    composite->WriteXML(sink, scratch.path());
                    std::fclose(sink);
                }
            }
        }
    }
    if (alive)
        delete composite;
    poses.clear();
    Object::selectObject(nullptr, false);
    Object::setCommonRangeCount(0);
    std::remove((scratch.path() + "/saved." + extensions[kind]).c_str());
    return 0;
}
