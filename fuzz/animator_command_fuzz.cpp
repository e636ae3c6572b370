// The animators' sub-command words on arbitrary input, with their steps
// and input in between: one animator of each kind is made through
// `tq animator create` over poses of the harness's own (the path animator
// on a wrapper that rides a time line), and each line of the input goes,
// as words (never as script text), to one of them by its first word:
//   "i", "p", "v" <words...>   tq tellObject <that animator> <words...>
//   "animator" <words...>       tq animator <words...> (a parent of create
//                               is .Animator, one of the harness's poses or
//                               a node below them, so that the harness finds
//                               what it made; animators made below others
//                               or below a pose go with them)
//   "drop" <pose>               deletes that pose of the harness: its node
//                               goes, with the animators below it
//   "idle"                      one idle pass of the internal mediator
//   "key" <code>                a key-down from a window, to each animator
//   "joy" <word>                a joystick code with a number for data
//   "break"                     the "break" of a session playback
// Whatever the words, nothing may crash, leak or keep a freed posable;
// every animator and pose is gone at the end of the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <tcl.h>

#include "engine/events/CategoryNodes.h"
#include "engine/events/Event.h"
#include "engine/events/EventType.h"
#include "engine/events/InputMediator.h"
#include "engine/events/Joystick.h"
#include "engine/pose/TranslatableWrapper.h"
#include "engine/scene/ObjectPoseState.h"
#include "fuzz/FuzzScene.h"
#include "fuzz/FuzzSupport.h"
#include "interactors/Animator.h"
#include "lines/TimeLine.h"
#include "utilities/DottedAddress.h"
#include "utilities/Mortal.h"

namespace {

const char* const animatorNames[] = {"fzImitating", "fzPath", "fzVector"};

// Every animator on the internal mediator, released; one that hangs below
// another goes with it.
void releaseAnimators() {
    std::vector<Watch<Animator>> animators;
    for (Interactor* interactor : InputMediator::getInternal()->stackOrder())
        if (auto* animator = dynamic_cast<Animator*>(interactor))
            animators.emplace_back(animator);
    for (const Watch<Animator>& watched : animators)
        if (Animator* animator = watched.get())
            animator->release();
}

void offer(int type, Event& event) {
    InputMediator::getInternal()->HandleInput(type, &event);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::SceneInterpreter harness;
    // The animators' messages (a time attribute that cannot drive) stay
    // out of the fuzzer's output.
    fuzz::quietReaders();
    Tcl_Interp* interp = harness.interp;
    const std::string text(reinterpret_cast<const char*>(data), size);

    // Poses by name below "Posable", and a time line for the path.
    TimeLine path;
    for (int i = 0; i < 5; ++i)
        path.appendPoint(i, i * 2.0, i % 2, 0.5 * i);
    std::vector<std::unique_ptr<PosableStateBase>> poses;
    for (const char* name : {"fzTarget", "fzBase", "fzOffset", "fzSpare"}) {
        poses.emplace_back(new ObjectPoseState(nullptr, name));
        CategoryNodes::posable()->addChild(poses.back()->getAddress());
    }
    auto* wrapper = new TranslatableWrapper(nullptr, "fzWrapper");
    poses.emplace_back(wrapper);
    CategoryNodes::posable()->addChild(wrapper->getAddress());
    wrapper->attachTo(&path);
    wrapper->setIndexInteger(1, 0);
    fuzz::evalWords(interp, {"tq", "animator", "create", ".Animator", "fzImitating",
                             "ImitatingAnimator", "fzTarget", "fzBase"});
    fuzz::evalWords(interp, {"tq", "animator", "create", ".Animator", "fzPath", "PathAnimator",
                             "fzSpare", "fzWrapper"});
    fuzz::evalWords(interp, {"tq", "animator", "create", ".Animator", "fzVector",
                             "VectorAnimator", "fzOffset", "fzBase"});

    std::istringstream lines(text);
    std::string line;
    int count = 0;
    while (std::getline(lines, line) && ++count < 200) {
        std::istringstream split(line);
        std::vector<std::string> words;
        std::string word;
        while (split >> word && words.size() < 16)
            words.push_back(word);
        if (words.empty())
            continue;
        const std::string& first = words[0];
        if (first == "idle") {
            Event idle(EventCode::Idle);
            offer(EventCode::Idle, idle);
        } else if (first == "key" && words.size() > 1) {
            const int type = EventCode::FromWindow | EventCode::KeyDown;
            Event key(type);
            key.data = std::atoi(words[1].c_str());
            offer(type, key);
        } else if (first == "joy" && words.size() > 1) {
            // A joystick code raised by anyone, with a number for data.
            const int type = static_cast<int>(std::strtoul(words[1].c_str(), nullptr, 0) |
                                              EventCode::Joystick);
            Event forged(type);
            forged.data = 12345;
            InputMediator::getJoystick()->HandleInput(type, &forged);
            offer(type, forged);
        } else if (first == "break") {
            Event breaking(BREAK_EVENT);
            offer(BREAK_EVENT, breaking);
        } else if (first == "animator") {
            std::vector<std::string> command = {"tq", "animator"};
            command.insert(command.end(), words.begin() + 1, words.end());
            if (command.size() > 3 && command[2] == "create" &&
                command[3].compare(0, 9, ".Animator") != 0 &&
                command[3].compare(0, 11, ".Posable.fz") != 0)
                command[3] = ".Animator";
            fuzz::evalWords(interp, command);
        } else if (first == "drop" && words.size() > 1) {
            for (std::unique_ptr<PosableStateBase>& pose : poses) {
                DottedAddress* node = pose ? pose->getAddress() : nullptr;
                if (node && node->getName() == words[1])
                    pose.reset();
            }
        } else if (first == "i" || first == "p" || first == "v") {
            const char* name = animatorNames[first == "i" ? 0 : first == "p" ? 1 : 2];
            std::vector<std::string> command = {"tq", "tellObject", std::string(".Animator.") + name};
            command.insert(command.end(), words.begin() + 1, words.end());
            fuzz::evalWords(interp, command);
        }
        Tcl_ResetResult(interp);
    }

    releaseAnimators();
    // Animators named elsewhere by the input, and their nodes.
    DottedAddress* animators = CategoryNodes::animator();
    while (animators->getNumChildren() > 0) {
        DottedAddress* child = animators->getChild(0);
        if (auto* animator = dynamic_cast<Animator*>(child->getItem()))
            animator->release();
        else
            animators->removeChild(child);
    }
    poses.clear();
    return 0;
}
