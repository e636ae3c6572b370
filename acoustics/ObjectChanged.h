// Tells the program's internal input chain that an object changed, so
// that the windows showing it draw again.
#pragma once

#include "engine/events/EventType.h"
#include "engine/events/InputMediator.h"

namespace acoustics {

inline void postObjectChanged() {
    if (InputMediator* internal = InputMediator::getInternal())
        internal->trigger(objectChangedEvent());
}

}  // namespace acoustics
