// Text written into the program's HTML information pages: names and
// addresses come from scripts and files, so they are escaped before they
// become part of a page.
#pragma once

#include <string>

// The text with &, <, >, " and ' replaced by their character entities.
std::string htmlEscaped(const std::string& text);
