// Feeds the wrappers' "index" words, and the words that move them over a
// keyframe holder's data, with arbitrary text: dimensions, counts, values
// and types, insertions and deletions, attachment, seeks.
//
// Each input is read as lines; a line's words (split at blanks) follow a
// prefix chosen by its first byte and are passed as words (never as
// script text):
//   'i'  tq tellObject wA index <words...>
//   'j'  tq tellObject wB index <words...>
//   'n'  tq tellObject wA insert <words...>
//   'd'  tq tellObject wB delete <words...>
//   'a'  tq tellObject <wA or wB, by the second byte> attachTo keyframes
//   'x'  tq tellObject wA detachFrom keyframes
//   'f'  tq tellObject wB freeze / thaw <words...>
//   'p'  tq posable set wA xyz <words...>
//   's'  seeks wA to the value of the first word (the holder's "time")
//   'c'  a line data set's sub-command: <words...> (init of at most
//        100,000 lines, position, color, size, applyTransforms, or
//        anything else)
//   'L'  wA attaches to the line data set (its lines are the items)
// The wrappers and the holder's data are made afresh for every input.
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <tcl.h>

#include "engine/scene/AddressLookup.h"
#include "engine/events/CategoryNodes.h"
#include "engine/pose/InterpolationSupport.h"
#include "engine/pose/PosableStateUser.h"
#include "engine/pose/TranslatableState.h"
#include "engine/pose/TranslatableWrapper.h"
#include "tq/tqCommandInterface.h"
#include "fuzz/FuzzScene.h"
#include "geodata/DataLines.h"
#include "utilities/DottedAddress.h"

namespace {

// The most lines a line set's init is given here.
constexpr int maxLineSetCount = 100000;

// Keyframes of a few items with one "time" attribute, placed by a pose of
// their own named "keyframes".
class Keyframes : public PosableStateUser, public InterpolationSupport {
public:
    Keyframes() {
        setPosableState(new TranslatableState(this, "keyframes"));
        static const char* const names[] = {"time"};
        InterpolationSupport::setAttributeNames(1, names);
    }
    ~Keyframes() override { detachAllWrappers(); }

    void reset() {
        setItemCount(0);
        items.assign(2, {});
        for (int item = 0; item < 2; ++item)
            for (int k = 0; k < 4; ++k) {
                items[item].points.insert(items[item].points.end(), {4.0 * k, item * 1.0, 0.0});
                items[item].times.push_back(10.0f * k + item);
            }
        setItemCount(2);
        getPosableState()->setPositionXYZ(10, 0, 0, 0x803f00);
    }

    double* getKeyframePoints(int item) override {
        return valid(item) && !items[item].points.empty() ? items[item].points.data() : nullptr;
    }
    float* getAttributeValues(int item, int attribute) override {
        if (attribute == -1)
            attribute = getAcquiredAttribute();
        return valid(item) && attribute == 0 && !items[item].times.empty()
                   ? items[item].times.data()
                   : nullptr;
    }
    int getKeyframeCount(int item) override {
        return valid(item) ? static_cast<int>(items[item].times.size()) : 0;
    }
    bool insertKeyframeData(int kind, int k, int item) override {
        if (kind == ITEM) {
            if (item < 0 || item > static_cast<int>(items.size()) || items.size() >= 64)
                return false;
            items.insert(items.begin() + item, Item{});
            return true;
        }
        if (!valid(item) || k < 0 || k > getKeyframeCount(item) || items[item].times.size() >= 256)
            return false;
        Item& entry = items[item];
        entry.points.insert(entry.points.begin() + 3 * k, {1.0 * k, 0.0, 0.0});
        entry.times.insert(entry.times.begin() + k, k ? entry.times[k - 1] : 0.0f);
        return true;
    }
    bool deleteKeyframeData(int kind, int k, int item) override {
        if (!valid(item))
            return false;
        if (kind == ITEM) {
            items.erase(items.begin() + item);
            return true;
        }
        if (k < 0 || k >= getKeyframeCount(item))
            return false;
        Item& entry = items[item];
        entry.points.erase(entry.points.begin() + 3 * k, entry.points.begin() + 3 * k + 3);
        entry.times.erase(entry.times.begin() + k);
        return true;
    }
    void posableChanged(PosableStateBase*, std::uint32_t) override {}
    const char* className() const override { return "Keyframes"; }

private:
    struct Item {
        std::vector<double> points;
        std::vector<float> times;
    };
    bool valid(int item) const { return item >= 0 && item < static_cast<int>(items.size()); }

    std::vector<Item> items;
};

struct Harness {
    Harness() {
        Tcl_FindExecutable(nullptr);
        CategoryNodes::attachToRoot();
        tcl = Tcl_CreateInterp();
        command.createCommand(tcl);
        CategoryNodes::posable()->addChild(keyframes.getPosableState()->getAddress());
    }

    void begin() {
        lineSet = std::make_unique<DataLines>();
        keyframes.reset();
        keyframes.acquireAttribute(0);
        for (const char* name : {"wA", "wB"})
            run({"tq", "posable", "create", ".Posable", name, "translate_wrapper"});
    }
    void end() {
        for (const char* name : {"wA", "wB"})
            run({"tq", "posable", "delete", name});
        while (keyframes.getAcquisitionCount() > 0)
            keyframes.releaseAttribute(0);
        lineSet.reset();
    }

    PosableStateWrapper* wrapper(const char* name) {
        Addressable* item = nullptr;
        PosableStateBase* posable = nullptr;
        if (lookupPosable(tcl, name, item, posable, false, CategoryNodes::posable()) != TCL_OK)
            return nullptr;
        return dynamic_cast<PosableStateWrapper*>(posable);
    }

    void run(const std::vector<std::string>& words) {
        fuzz::evalWords(tcl, words);
        Tcl_ResetResult(tcl);
    }

    tqCommandInterface command;
    Tcl_Interp* tcl = nullptr;
    Keyframes keyframes;
    // A line data set made afresh for every input, by its init command.
    std::unique_ptr<DataLines> lineSet;
};

std::vector<std::string> splitWords(const std::string& line) {
    std::vector<std::string> words;
    std::string word;
    for (char c : line) {
        if (c == ' ') {
            if (!word.empty())
                words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty())
        words.push_back(word);
    return words;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Harness harness;
    if (size > 4096)
        return 0;
    harness.begin();
    const std::string input(reinterpret_cast<const char*>(data), size);
    size_t start = 0;
    int lines = 0;
    while (start < input.size() && lines++ < 64) {
        size_t end = input.find('\n', start);
        if (end == std::string::npos)
            end = input.size();
        const std::string line = input.substr(start, end - start);
        start = end + 1;
        if (line.empty())
            continue;
        const std::vector<std::string> words = splitWords(line.substr(1));
        std::vector<std::string> full;
        auto tell = [&](const char* name, std::vector<std::string> head) {
            full = {"tq", "tellObject", name};
            full.insert(full.end(), head.begin(), head.end());
            full.insert(full.end(), words.begin(), words.end());
        };
        switch (line[0]) {
        case 'i': tell("wA", {"index"}); break;
        case 'j': tell("wB", {"index"}); break;
        case 'n': tell("wA", {"insert"}); break;
        case 'd': tell("wB", {"delete"}); break;
        case 'a':
            full = {"tq", "tellObject", line.size() > 1 && (line[1] & 1) ? "wB" : "wA", "attachTo",
                    "keyframes"};
            break;
        case 'x': full = {"tq", "tellObject", "wA", "detachFrom", "keyframes"}; break;
        case 'f': tell("wB", {words.empty() ? "freeze" : "thaw"}); break;
        case 'p': {
            full = {"tq", "posable", "set", "wA", "xyz"};
            for (size_t i = 0; i < 3; ++i)
                full.push_back(i < words.size() ? words[i] : "0");
            break;
        }
        case 'c': {
            // The memory a line set takes grows with the count its init
            // is given (some 240 bytes a line): a count past what the
            // fuzzer's memory limit holds would find its size, not a fault.
            // The words are read as the command reads them: up to a NUL.
            int count = 0;
            if (words.size() >= 2 && std::strcmp(words[0].c_str(), "init") == 0 &&
                Tcl_GetInt(harness.tcl, words[1].c_str(), &count) == TCL_OK &&
                count > maxLineSetCount) {
                Tcl_ResetResult(harness.tcl);
                continue;
            }
            Tcl_ResetResult(harness.tcl);
            std::vector<const char*> argv;
            for (const std::string& word : words)
                argv.push_back(word.c_str());
            harness.lineSet->perform(static_cast<int>(argv.size()), argv.data(), harness.tcl);
            Tcl_ResetResult(harness.tcl);
            continue;
        }
        case 'L':
            if (PosableStateWrapper* wrapper = harness.wrapper("wA"))
                wrapper->attachTo(harness.lineSet.get());
            continue;
        case 's': {
            double value = std::strtod(words.empty() ? "0" : words[0].c_str(), nullptr);
            if (std::isfinite(value) && std::fabs(value) > FLT_MAX)
                value = std::copysign(HUGE_VAL, value);
            if (PosableStateWrapper* wrapper = harness.wrapper("wA"))
                wrapper->seekAttributeValue(static_cast<float>(value));
            continue;
        }
        default:
            continue;
        }
        harness.run(full);
    }
    harness.end();
    return 0;
}
