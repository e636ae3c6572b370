#include <kelp/XmlEscape.h>

#include <cstdint>

namespace kelp {

namespace {

const char replacement[] = "\xEF\xBF\xBD";  // U+FFFD

// Length of the well-formed UTF-8 sequence at text[i] and its code point;
// 0 when the bytes there are not one.
std::size_t sequenceAt(std::string_view text, std::size_t i, std::uint32_t& code)
{
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    std::size_t length;
    std::uint32_t minimum;
    if (lead < 0x80) {
        code = lead;
        return 1;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2;
        minimum = 0x80;
        code = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        minimum = 0x800;
        code = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        minimum = 0x10000;
        code = lead & 0x07;
    } else {
        return 0;
    }
    if (text.size() - i < length)
        return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (byte(i + k) & 0x3F);
    }
    // Overlong forms and code points past Unicode.
    if (code < minimum || code > 0x10FFFF)
        return 0;
    return length;
}

// A surrogate pair written as two three-byte sequences (the form Tcl 8.6
// gives characters beyond the first plane) joined into one code point;
// 0 when the six bytes at i are not such a pair.
std::size_t surrogatePairAt(std::string_view text, std::size_t i, std::uint32_t& code)
{
    std::uint32_t high = 0;
    std::uint32_t low = 0;
    if (sequenceAt(text, i, high) != 3 || high < 0xD800 || high > 0xDBFF)
        return 0;
    if (i + 3 >= text.size() || sequenceAt(text, i + 3, low) != 3 || low < 0xDC00 || low > 0xDFFF)
        return 0;
    code = 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
    return 6;
}

void appendUtf8(std::string& out, std::uint32_t code)
{
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
}

bool allowedInXml(std::uint32_t code)
{
    if (code < 0x20)
        return code == 0x9 || code == 0xA || code == 0xD;
    return code != 0xFFFE && code != 0xFFFF;
}

// The bytes at text[i] that xmlEscape writes as they are (or as a
// reference that reads back the same): their count, 0 for a byte it
// cannot keep.
std::size_t keptAt(std::string_view text, std::size_t i)
{
    std::uint32_t code = 0;
    const std::size_t length = sequenceAt(text, i, code);
    if (length == 0 || (code >= 0xD800 && code <= 0xDFFF) || !allowedInXml(code))
        return 0;
    return length;
}

}  // namespace

std::string fileNameForXml(std::string_view name)
{
    bool plain = name.substr(0, 5) != "file:";
    for (std::size_t i = 0; plain && i < name.size();) {
        const std::size_t length = keptAt(name, i);
        plain = length > 0;
        i += length;
    }
    if (plain)
        return std::string(name);
    static const char hex[] = "0123456789ABCDEF";
    std::string out = "file:";
    for (std::size_t i = 0; i < name.size();) {
        const std::size_t length = name[i] == '%' ? 0 : keptAt(name, i);
        if (length == 0) {
            const auto byte = static_cast<unsigned char>(name[i]);
            out += '%';
            out += hex[byte >> 4];
            out += hex[byte & 15];
            ++i;
            continue;
        }
        out.append(name.data() + i, length);
        i += length;
    }
    return out;
}

std::string xmlEscape(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (std::size_t i = 0; i < text.size();) {
        std::uint32_t code = 0;
        const std::size_t length = sequenceAt(text, i, code);
        if (length == 0) {
            out += replacement;
            ++i;
            continue;
        }
        if (code >= 0xD800 && code <= 0xDFFF) {
            std::uint32_t joined = 0;
            if (surrogatePairAt(text, i, joined) == 6) {
                appendUtf8(out, joined);
                i += 6;
            } else {
                out += replacement;  // a lone half of a pair
                i += length;
            }
            continue;
        }
        if (!allowedInXml(code)) {
            out += replacement;
            i += length;
            continue;
        }
        switch (code) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        case '\t': out += "&#9;"; break;
        case '\n': out += "&#10;"; break;
        case '\r': out += "&#13;"; break;
        default: out.append(text.data() + i, length); break;
        }
        i += length;
    }
    return out;
}

}  // namespace kelp
