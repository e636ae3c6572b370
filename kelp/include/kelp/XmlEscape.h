// Text made safe for an XML attribute value or element content, so that
// what a user typed (labels, descriptions, file names) reads back unchanged
// through kelp::Xml.
#pragma once

#include <string>
#include <string_view>

namespace kelp {

// Escapes & < > " and ' as entities, and tab, line feed and carriage return
// as character references (a parser would fold them to blanks in an
// attribute, or a carriage return to a line feed in content). A surrogate
// pair written as two three-byte sequences (Tcl's form of characters
// beyond the first plane) becomes the character's four-byte form. Bytes
// that are not well-formed UTF-8, lone surrogates, and characters XML 1.0
// cannot carry at all (other C0 controls, U+FFFE, U+FFFF) become U+FFFD,
// so the document written always parses.
std::string xmlEscape(std::string_view text);

// A file name as an attribute keeps it, before xmlEscape: the name itself
// when xmlEscape writes its bytes unchanged; else (a control byte such as
// ESC, bytes that are not UTF-8, a surrogate, U+FFFE or U+FFFF) "file:"
// and the name with '%' and each such byte written %HH, which
// Xml::getFilename reads back to the same bytes. A name that begins with
// "file:" is written in that form too, so that it reads back as itself.
std::string fileNameForXml(std::string_view name);

}  // namespace kelp
