#include "interactors/RubberbandInteractor.h"

RubberbandInteractor::RubberbandInteractor() : Interactor("zelkRubberband", 1) {}
