// Text made safe to stand inside an XML attribute value or element text.
#pragma once

#include <string>
#include <string_view>

namespace kelp {

// '&', '<', '>', '"' and '\'' become their entity references; every other
// character is kept as it is.
std::string xmlEscape(std::string_view text);

}  // namespace kelp
