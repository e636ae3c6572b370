// Feeds `tq posable` and the posable states' "attribute" sub-commands with
// arbitrary words: value descriptors and values, coupling types, kinds and
// names, and "attribute value" texts.
//
// Each input is read as lines; a line's words (split at blanks) follow a
// prefix chosen by its first byte, and are passed as words (never as
// script text):
//   'p'  tq posable <words...>
//   'a'  tq tellObject <the gauge's pose> attribute <words...>
//   'c'  tq posable couple <word 0> to <word 1> <rest of the line>
//   'd'  tq posable decouple <word 0> and <word 1> <rest of the line>
//   's'  tq posable set <word 0> <rest of the line as one descriptor>
// Every pose a line made is deleted again at the end of the input.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <tcl.h>

#include "engine/events/CategoryNodes.h"
#include "engine/scene/ObjectPoseState.h"
#include "engine/pose/PosableStateBase.h"
#include "engine/pose/PosableStateUser.h"
#include "engine/pose/TranslatableState.h"
#include "engine/view/WindowPoseState.h"
#include "tq/tqCommandInterface.h"
#include "fuzz/FuzzScene.h"
#include "utilities/DottedAddress.h"
#include "utilities/SmartValue.h"

namespace {

const char* const gaugeAttributes[] = {"label", "count", "ratio", "ref"};

// A user with typed attributes, so that "attribute value" texts reach a
// real setter.
class Gauge : public PosableStateUser {
public:
    Gauge() {
        setPosableState(new ObjectPoseState(this, "gauge"));
        setAttributeNames(4, gaugeAttributes);
    }
    void posableChanged(PosableStateBase*, std::uint32_t) override {}
    int getAttribute(SmartValue& value, int index) override {
        switch (index) {
        case 0: value.setStringRef(label.c_str()); return 0;
        case 1: value.setInteger(count); return 0;
        case 2: value.setFloat(ratio); return 0;
        default: return 1;
        }
    }
    int setAttribute(SmartValue& value, int index) override {
        switch (index) {
        case 0: {
            const char* text = value.getString();
            label = text ? text : "";
            return 0;
        }
        case 1: count = value.getInt(); return 0;
        case 2: ratio = value.getFloat(); return 0;
        case 3: {
            // A pointer value points at the text it was given; a pointer
            // read back from any other text is an opaque number, never
            // followed.
            if (value.getType() != SmartMemory::TYPE_POINTER)
                return 1;
            const char* text = static_cast<const char*>(value.getPointer());
            label = text ? text : "";
            return 0;
        }
        default: return 1;
        }
    }
    const char* className() const override { return "Gauge"; }

private:
    std::string label;
    int count = 0;
    float ratio = 0;
};

struct Harness {
    Harness() {
        Tcl_FindExecutable(nullptr);
        CategoryNodes::attachToRoot();
        tcl = Tcl_CreateInterp();
        command.createCommand(tcl);
        gauge = new Gauge;
        CategoryNodes::posable()->addChild(gauge->getAddress());
        makeFixed();
    }

    // A few poses of each kind that lines can name, made afresh for every
    // input.
    static void makeFixed() {
        PosableStateBase* poses[] = {new ObjectPoseState(nullptr, "a"),
                                     new ObjectPoseState(nullptr, "b"),
                                     new TranslatableState(nullptr, "t")};
        for (PosableStateBase* pose : poses) CategoryNodes::posable()->addChild(pose->getAddress());
        new WindowPoseState(nullptr, "w");  // named, it places itself as Window.w
    }

    // Deletes every pose without user, deepest first, wherever lines put
    // it; then the fixed ones are made again.
    static void sweep(DottedAddress* node) {
        for (int i = node->getNumChildren() - 1; i >= 0; --i)
            if (DottedAddress* child = node->getChild(i)) sweep(child);
        for (int i = node->getNumChildren() - 1; i >= 0; --i) {
            DottedAddress* child = node->getChild(i);
            auto* pose = dynamic_cast<PosableStateBase*>(child ? child->getItem() : nullptr);
            if (pose && !pose->getUser()) delete pose;
        }
    }

    void run(const std::vector<std::string>& words) {
        fuzz::evalWords(tcl, words);
        Tcl_ResetResult(tcl);
    }

    tqCommandInterface command;
    Tcl_Interp* tcl = nullptr;
    Gauge* gauge = nullptr;
};

std::vector<std::string> splitWords(const std::string& line) {
    std::vector<std::string> words;
    std::string word;
    for (char c : line) {
        if (c == ' ') {
            if (!word.empty()) words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty()) words.push_back(word);
    return words;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Harness harness;
    if (size > 4096) return 0;
    const std::string input(reinterpret_cast<const char*>(data), size);
    size_t start = 0;
    int lines = 0;
    while (start < input.size() && lines++ < 64) {
        size_t end = input.find('\n', start);
        if (end == std::string::npos) end = input.size();
        const std::string line = input.substr(start, end - start);
        start = end + 1;
        if (line.empty()) continue;
        const std::string rest = line.substr(1);
        std::vector<std::string> words = splitWords(rest);
        std::vector<std::string> full;
        switch (line[0]) {
        case 'p':
            full = {"tq", "posable"};
            full.insert(full.end(), words.begin(), words.end());
            break;
        case 'a':
            full = {"tq", "tellObject", "gauge", "attribute"};
            full.insert(full.end(), words.begin(), words.end());
            break;
        case 'c':
        case 'd': {
            if (words.size() < 2) continue;
            const size_t typeAt = rest.find(words[1]) + words[1].size();
            full = {"tq", "posable", line[0] == 'c' ? "couple" : "decouple", words[0],
                    line[0] == 'c' ? "to" : "and", words[1]};
            if (typeAt < rest.size()) full.push_back(rest.substr(typeAt));
            else if (line[0] == 'c') full.push_back("");
            break;
        }
        case 's': {
            if (words.empty()) continue;
            const size_t descriptorAt = rest.find(words[0]) + words[0].size();
            full = {"tq", "posable", "set", words[0],
                    descriptorAt < rest.size() ? rest.substr(descriptorAt) : ""};
            for (const char* value : {"1", "-2.5", "1e308", "0", "nan"}) full.push_back(value);
            break;
        }
        default:
            continue;
        }
        harness.run(full);
    }
    Harness::sweep(DottedAddress::root());
    Harness::makeFixed();
    return 0;
}
