// The standard error stream is the log: besides the logger's entries, the
// readers write their own lines to it (stdio's stderr, std::cerr), many
// quoting what a file or a datagram holds. Once installed, whatever they
// write reaches file 2 through logStreamText (ledgerline/LogSafe.h), so no
// escape sequence or other control byte of a stranger's reaches the
// terminal or the log file; line feeds pass, as the writers end their
// lines with them.
#pragma once

// Puts the filter between stdio's stderr, std::cerr and std::clog and file
// 2; once, later calls do nothing. What writes to file 2 itself (Tcl's
// stderr channel, the sanitizers) passes unfiltered.
void escapeStandardError();
