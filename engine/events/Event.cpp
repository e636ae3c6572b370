/*
 * Builds event records, numbering them from one program-wide counter, and wraps Addressables in
 * value slots that notice their death. Both Event constructors meet in the one that takes a
 * source.
 */
#include "engine/events/Event.h"

#include "engine/events/Interactor.h"
#include "utilities/Addressable.h"

namespace {
// Program-wide, never reset; unsigned so that wrapping is defined.
unsigned int eventCounter = 0;
}

Event::Event(Interactor* source, int type, int extraCount, int synthetic)
    : type(type),
      serial(static_cast<int>(++eventCounter)),
      synthetic(synthetic),
      source(source),
      extraCount(extraCount > 0 ? extraCount : 0) {
    if (this->extraCount > 0)
        extra.reset(new EventValue[static_cast<size_t>(this->extraCount)]());
}

// A null item still counts as an Addressable but has no life flag, so asAddressable() answers
// null.
EventValue::EventValue(const Addressable* item)
    : word(reinterpret_cast<std::intptr_t>(item)),
      holds(Holds::Addressable),
      life(item ? item->lifeFlag() : nullptr) {}

Event::Event(int type, int extraCount, int synthetic)
    : Event(nullptr, type, extraCount, synthetic) {}

int Event::lastSerial() { return static_cast<int>(eventCounter); }
