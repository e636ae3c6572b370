// The texts the acoustics objects answer with: numbers in the general
// format with six significant digits, and results set as copies.
#pragma once

#include <tcl.h>

#include <cstdio>
#include <string>

namespace acoustics {

inline std::string general(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

inline void setResult(Tcl_Interp* interp, const std::string& text) {
    Tcl_SetObjResult(interp, Tcl_NewStringObj(text.data(), int(text.size())));
}

}  // namespace acoustics
