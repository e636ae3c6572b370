// Text made safe for an XML attribute value or element content.
#pragma once

#include <string>
#include <string_view>

namespace kelp {

// &, <, > and " become entity references; everything else is kept.
inline std::string xmlEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

}  // namespace kelp
