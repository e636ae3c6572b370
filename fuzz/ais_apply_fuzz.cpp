// The AIS targets' apply step on decoded records of any type: the bytes
// give the type, the own-ship flag, the slot count (even beyond the
// record) and every slot's kind, number or text. The step makes at most
// one target per MMSI, each in the collection, and keeps its static-data
// table within bounds.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "feeds/Ais.h"
#include "engine/scene/ObjectCollection.h"
#include "fuzz/FuzzScene.h"
#include "objects/AisTargets.h"
#include "objects/BasicAisVessel.h"

namespace {

class Bytes {
public:
    Bytes(const std::uint8_t* data, std::size_t size) : data(data), size(size) {}
    std::uint8_t byte() { return at < size ? data[at++] : 0; }
    std::uint32_t number() {
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i)
            value = value << 8 | byte();
        return value;
    }
    bool more() const { return at < size; }

private:
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
};

// Removes every target and the collection now and then, so that a long
// campaign does not fill memory with ships.
void clearTargets() {
    ObjectCollection* collection = AisTargets::existingCollection();
    if (collection) {
        std::vector<Object*> children;
        if (!collection->rewind())
            for (Object* child = collection->currentChild(); child; child = collection->nextChild())
                children.push_back(child);
        for (Object* child : children)
            delete child;
        delete collection;
    }
    AisTargets::forgetAll();
}

void check() {
    if (AisTargets::pendingCount() > AisTargets::pendingCapacity)
        std::abort();
    ObjectCollection* collection = AisTargets::existingCollection();
    if (!collection)
        return;
    if (static_cast<std::size_t>(collection->childCount()) != AisTargets::targetCount())
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::setUpQuietObjects(50);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static AisTargets* targets = new AisTargets;
    static int runs = 0;
    if (++runs % 256 == 0)
        clearTargets();

    Bytes bytes(data, size);
    const int type = static_cast<int>(bytes.byte() % 26) - 1;
    const bool ownShip = bytes.byte() & 1;
    AisMessage message;
    message.count = static_cast<int>(bytes.byte()) - 64;  // out of range either way too
    std::vector<std::string> texts;
    texts.reserve(AisMessage::capacity);
    for (int i = 0; i < AisMessage::capacity; ++i) {
        AisSlot& slot = message.slots[i];
        const std::uint8_t kind = bytes.byte();
        if (kind % 3 == 1) {
            slot.kind = AisSlot::Text;
            std::string text;
            for (std::uint8_t n = bytes.byte() % 24; n > 0 && bytes.more(); --n)
                text.push_back(static_cast<char>(bytes.byte()));
            texts.push_back(text);
            slot.text = kind & 4 ? nullptr : texts.back().c_str();
        } else {
            slot.kind = kind % 3 == 2 ? AisSlot::Binary : AisSlot::Number;
            slot.number = bytes.number();
            // Ships of a small fleet, so that reports meet their targets.
            if (i == 2 && (kind & 8))
                slot.number %= 16;
        }
    }
    targets->apply(type, message, ownShip);
    check();
    return 0;
}
