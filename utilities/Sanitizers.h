// Whether the build uses AddressSanitizer: GCC names it with a
// macro, clang through __has_feature.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define TETHYRA_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TETHYRA_ADDRESS_SANITIZER 1
#endif
#endif

#ifndef TETHYRA_ADDRESS_SANITIZER
#define TETHYRA_ADDRESS_SANITIZER 0
#endif
