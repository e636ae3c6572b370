/*
 * Reads a text file character by character into words, numbers and delimited texts. Both number
 * readers go through word, so a refused word is already behind the file position.
 */
#include "objects/PlainWords.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>

bool PlainWords::word(std::string& out, size_t limit) {
    out.clear();
    int c;
    do {
        c = std::fgetc(in);
    } while (c != EOF && std::isspace(c));
    if (c == EOF)
        return false;
    while (c != EOF && !std::isspace(c)) {
        // Past the limit characters are still read, only not kept, so the next call starts at a
        // new word.
        if (out.size() < limit)
            out.push_back(static_cast<char>(c));
        c = std::fgetc(in);
    }
    return true;
}

bool PlainWords::number(double& out) {
    std::string text;
    if (!word(text))
        return false;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // The whole word must be the number: "12x" is refused, and so is "1e999", which becomes
    // infinite.
    if (end == text.c_str() || *end != '\0' || !std::isfinite(value))
        return false;
    out = value;
    return true;
}

bool PlainWords::integer(long& out) {
    std::string text;
    if (!word(text))
        return false;
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it.
    errno = 0;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (end == text.c_str() || *end != '\0' || errno == ERANGE)
        return false;
    out = value;
    return true;
}

bool PlainWords::delimited(std::string& out, char delimiter, size_t limit) {
    out.clear();
    int c;
    do {
        c = std::fgetc(in);
    } while (c != EOF && c != delimiter);
    if (c == EOF)
        return false;
    while ((c = std::fgetc(in)) != EOF && c != delimiter)
        if (out.size() < limit)
            out.push_back(static_cast<char>(c));
    return c == delimiter;
}
