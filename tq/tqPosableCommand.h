// Parsing shared by `tq posable` and its tests: coupling types and the
// running number that names couplings.
#pragma once

#include "relationships/CouplingType.h"

