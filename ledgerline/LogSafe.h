// Text from outside (a datagram, a file's name, a device's sentence) as the
// log may show it: a line feed in it would start an entry of its own that
// the program never wrote, and an escape sequence would move the cursor or
// recolour the terminal of whoever reads the log.
#pragma once

#include <string>
#include <string_view>

// The text with every control byte (C0 and DEL), every C1 control and
// every byte that is not UTF-8 written as \xHH, and a backslash as \\ (so
// that the escapes read back one way); anything else as it is.
std::string logSafe(std::string_view outside);
