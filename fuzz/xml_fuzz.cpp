// kelp::Xml on any text: parsed from memory and (for half the inputs)
// from a file, then every element is visited with the cursor and read
// through every getter, for the attribute names the seeds use and the
// element's own text. The input taken as a file name must read back
// through a scene attribute as the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <kelp/Xml.h>
#include <kelp/XmlEscape.h>

#include "fuzz/FuzzSupport.h"

namespace {

const char* const names[] = {"", "name", "value", "x", "file", "id", "on", "a:b"};

void visit(const kelp::Xml& xml) {
    std::string text = xml.nodeName();
    xml.hasCurrentNode();
    for (const char* name : names) {
        std::string s;
        bool b = false;
        short sh = 0;
        int i = 0;
        float f = 0, triple[3] = {};
        double d = 0, dtriple[3] = {};
        xml.getString(s, name);
        xml.getFilename(s, name, "");
        xml.getBool(b, name);
        xml.getShort(sh, name);
        xml.getInt(i, name);
        xml.getFloat(f, name);
        xml.getDouble(d, name);
        xml.getFloatTriple(triple, name);
        xml.getFloatTriple(triple[0], triple[1], triple[2], name);
        xml.getDoubleTriple(dtriple, name);
        xml.hasProperty(name);
    }
}

// Visits the current element, its siblings after it and everything below
// them; leaves no current element. budget bounds the elements visited.
void walk(kelp::Xml& xml, long& budget) {
    do {
        if (--budget < 0)
            return;
        visit(xml);
        if (xml.childNode())
            walk(xml, budget);
        // Back to the element whose children were entered, found or not.
        xml.parentNode();
    } while (xml.nextNode());
}

void exercise(kelp::Xml& xml) {
    xml.docName();
    xml.lastError();
    long budget = 20000;
    if (xml.hasDoc())
        walk(xml, budget);
    // Everything again without a current element.
    visit(xml);
    xml.childNode();
    xml.nextNode();
    xml.parentNode();
}

// A file name written as scenes write one reads back as its bytes. Not a
// name: one holding a NUL; and a '\' that names no file is read as a
// separator of a path written on Windows.
void fileNameReadsBack(const std::string& name) {
    if (name.size() > 4096 || name.find('\0') != std::string::npos || name.find('\\') != std::string::npos)
        return;
    kelp::Xml xml;
    std::string back;
    if (!xml.parseText("<r f=\"" + kelp::xmlEscape(kelp::fileNameForXml(name)) + "\"/>") ||
        !xml.getFilename(back, "f", "/nonexistent folder") || back != name)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    kelp::Xml xml(text, kelp::Xml::Text);
    exercise(xml);
    fileNameReadsBack(text);
    if (size > 0 && (data[size - 1] & 1)) {
        const std::string path = fuzz::ScratchFolder::get().write("document.xml", data, size);
        kelp::Xml fromFile;
        fromFile.parse(path);
        exercise(fromFile);
        // A second parse into the same object replaces its document.
        fromFile.parseText(text);
        exercise(fromFile);
    }
    return 0;
}
