/*
 * Walks a string once from left to right and copies it into a new one, spelling out as visible
 * text what a terminal or a log reader could take for control. ASCII is decided byte by byte; from
 * 0x80 up, the sequence check decides whether a whole letter passes or bytes are escaped. No state
 * is kept between calls.
 */
#include "ledgerline/LogSafe.h"

#include <cstddef>

namespace {

// Takes an unsigned byte so that the shift yields an index of 0 to 15: 0x1b comes out as \x1b.
void escapeByte(std::string& out, unsigned char byte) {
    static const char digits[] = "0123456789abcdef";
    out += "\\x";
    out += digits[byte >> 4];
    out += digits[byte & 0x0f];
}

// The length of the well-formed UTF-8 sequence at text[i] (2 to 4 bytes:
// no overlong form, no surrogate, nothing past U+10FFFF), or 0.
std::size_t sequenceAt(std::string_view text, std::size_t i) {
    const auto at = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = at(i);
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xbf;  // the second byte's range
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        // E0 80 80 would spell U+0000 in three bytes, so after E0 the second byte must start at
        // A0.
        if (lead == 0xe0)
            low = 0xa0;
        else if (lead == 0xed)
            high = 0x9f;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        if (lead == 0xf0)
            low = 0x90;
        else if (lead == 0xf4)
            high = 0x8f;
    } else {
        return 0;
    }
    // The length test must come first: it keeps at(i + 1) and the loop below from reading past the
    // end.
    if (i + length > text.size() || at(i + 1) < low || at(i + 1) > high)
        return 0;
    for (std::size_t k = 2; k < length; ++k)
        if (at(i + k) < 0x80 || at(i + k) > 0xbf)
            return 0;
    return length;
}

}  // namespace

std::string logSafe(std::string_view outside) {
    std::string out;
    out.reserve(outside.size());
    for (std::size_t i = 0; i < outside.size();) {
        const unsigned char byte = static_cast<unsigned char>(outside[i]);
        if (byte < 0x80) {
            if (byte < 0x20 || byte == 0x7f)
                escapeByte(out, byte);
            else if (byte == '\\')
                out += "\\\\";
            else
                out += static_cast<char>(byte);
            ++i;
            continue;
        }
        const std::size_t length = sequenceAt(outside, i);
        // U+0080 to U+009F, the C1 controls, are C2 80 to C2 9F.
        const bool control = length == 2 && byte == 0xc2 &&
                             static_cast<unsigned char>(outside[i + 1]) <= 0x9f;
        if (length == 0 || control) {
            // A malformed byte is skipped alone, so a good letter right after it survives: C3 41
            // becomes \xc3A.
            const std::size_t bytes = length == 0 ? 1 : length;
            for (std::size_t k = 0; k < bytes; ++k)
                escapeByte(out, static_cast<unsigned char>(outside[i + k]));
            i += bytes;
            continue;
        }
        out.append(outside.substr(i, length));
        i += length;
    }
    return out;
}
