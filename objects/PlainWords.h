// Whitespace-separated words from a plain text file (the point, tetrahedron
// and strip files, which have no keyword header). Every read is bounded: a
// word longer than its limit is cut there and the rest of it skipped, so a
// file can never write past a field or make a word grow without end.
#pragma once

#include <cstdio>
#include <string>

class PlainWords {
public:
    explicit PlainWords(FILE* in) : in(in) {}

    // The next word, at most `limit` characters; false at the end.
    bool word(std::string& out, size_t limit = 159);
    // The next word as a number; false at the end or when it is none (the
    // word is consumed all the same).
    bool number(double& out);
    bool integer(long& out);
    // Skips through the next `delimiter`, then reads up to the following
    // one (at most `limit` characters kept); false when either is missing.
    bool delimited(std::string& out, char delimiter, size_t limit);

private:
    FILE* in;
};
