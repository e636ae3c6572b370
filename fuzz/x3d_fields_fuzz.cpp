// The value readers of X3D fields on untrusted text: the first byte
// chooses the reader: multiple strings (quotes and escapes), vectors of
// three floats or doubles (stream extraction and its exception), one
// float, number lists (floats, integers) and pixel-texture images whose
// sizes may lie.

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "kelp/VectorExtraction.h"
#include "kelp/X3DNode.h"
#include "kelp/Xml.h"
#include "kelp/src/gl/X3DNodes.h"
#include "objects/X3DFieldValue.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 6) {
    case 0: {
        kelp::MFString items;
        kelp::X3DNode::parseStrings(text, items);
        for (const std::string& item : items)
            if (item.size() > text.size())
                __builtin_trap();
        break;
    }
    case 1: {
        kelp::Vector<float, 3> v(7.0f);
        std::istringstream in(text);
        try {
            kelp::extractVector(in, v);
        } catch (const kelp::ExtractionException& e) {
            if (e.component() < 0 || e.component() > 2)
                __builtin_trap();
        }
        break;
    }
    case 2: {
        kelp::Vector<double, 3> v;
        std::istringstream in(text);
        try {
            in >> v;
        } catch (const kelp::ExtractionException&) {
        }
        break;
    }
    case 3: {
        // Through an attribute, as the fragment's fields are read.
        kelp::Xml xml;
        if (!xml.parseText("<fieldValue name=\"v\"/>"))
            __builtin_trap();
        kelp::Xml attribute;
        std::string escaped;
        for (char c : text)
            escaped += c == '"' ? std::string("&quot;") : c == '&' ? std::string("&amp;")
                       : c == '<' ? std::string("&lt;") : std::string(1, c);
        if (attribute.parseText("<fieldValue value=\"" + escaped + "\"/>")) {
            float one = 0.0f;
            kelp::Vector<float, 3> three;
            kelp::Vector<double, 3> threeD;
            readFieldValue(attribute, "value", one);
            readFieldValue(attribute, "value", three);
            readFieldValue(attribute, "value", threeD);
            if (readFieldValue(xml, "value", three))
                __builtin_trap();
        }
        break;
    }
    case 4: {
        std::vector<float> floats;
        std::vector<std::int32_t> ints;
        kelp::x3d::parseFloats(text, floats);
        kelp::x3d::parseInts(text, ints);
        if (floats.size() > text.size() || ints.size() > text.size())
            __builtin_trap();
        break;
    }
    default: {
        kelp::SFImage image;
        if (kelp::x3d::PixelTexture::parseImage(text, image) &&
            image.pixels.size() != std::size_t(image.width) * image.height)
            __builtin_trap();
        break;
    }
    }
    return 0;
}
