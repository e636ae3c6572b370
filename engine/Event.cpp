/*
 * Stamps each event with the next serial of one shared counter, so the first gets 1, and allocates
 * its value-initialised extras; a negative extraCount becomes 0 and allocates nothing.
 */
#include "engine/Event.h"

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

Event::Event(int type, int extraCount, int synthetic)
    : Event(nullptr, type, extraCount, synthetic) {}

int Event::lastSerial() { return static_cast<int>(eventCounter); }
