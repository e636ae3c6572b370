// The rubber-band selection interactor ("zelkRubberband") that terrain
// tiles borrow for block selections; the program has one.
#pragma once

#include "engine/events/Interactor.h"

class RubberbandInteractor : public Interactor {
public:
    RubberbandInteractor();

    const char* className() const override { return "RubberbandInteractor"; }
};
