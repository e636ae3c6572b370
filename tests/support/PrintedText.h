// What a function that prints to a stdio stream printed, as a string.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

template <class Print>
std::string printedBy(Print print) {
    char* buffer = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&buffer, &size);
    print(out);
    std::fclose(out);
    std::string text(buffer, size);
    std::free(buffer);
    return text;
}
