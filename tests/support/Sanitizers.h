// Whether the test is built with AddressSanitizer (TETHYRA_ADDRESS_SANITIZER).
#pragma once

#include "utilities/Sanitizers.h"
