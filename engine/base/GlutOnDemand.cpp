#include "engine/base/GlutOnDemand.h"

#include <cstring>
#include <string>
#include <vector>

#include <GL/freeglut.h>

namespace {

// The program name and GLUT's options, as given.
std::vector<std::string>& keptWords() {
    static auto* words = new std::vector<std::string>;
    return *words;
}

bool takesValue(const char* word) {
    return std::strcmp(word, "-display") == 0 || std::strcmp(word, "-geometry") == 0;
}

bool isFlag(const char* word) {
    for (const char* flag : {"-direct", "-indirect", "-iconic", "-gldebug", "-sync"})
        if (std::strcmp(word, flag) == 0)
            return true;
    return false;
}

}  // namespace

void GlutOnDemand::takeOptions(int* argc, char** argv) {
    std::vector<std::string>& kept = keptWords();
    kept.assign(1, (*argc > 0 && argv[0]) ? argv[0] : "Tethyra");
    // Refused lines (a value missing, or both -direct and -indirect) go to
    // glutInit now, which says why and ends the program as it always did.
    bool direct = false, indirect = false;
    for (int i = 1; i < *argc; ++i) {
        if (takesValue(argv[i]) && i + 1 >= *argc) {
            glutInit(argc, argv);
            return;
        }
        if (takesValue(argv[i]))
            ++i;
        else if (std::strcmp(argv[i], "-direct") == 0)
            direct = true;
        else if (std::strcmp(argv[i], "-indirect") == 0)
            indirect = true;
    }
    if (direct && indirect) {
        glutInit(argc, argv);
        return;
    }
    // Take the options out and close the gaps as glutInit does: taken
    // entries become null, and entries past the new count stay as they are.
    int remaining = *argc;
    for (int i = 1; i < *argc; ++i) {
        if (takesValue(argv[i])) {
            kept.push_back(argv[i]);
            kept.push_back(argv[i + 1]);
            argv[i] = argv[i + 1] = nullptr;
            remaining -= 2;
            ++i;
        } else if (isFlag(argv[i])) {
            kept.push_back(argv[i]);
            argv[i] = nullptr;
            --remaining;
        }
    }
    for (int i = 1, j = 1; i < remaining; ++i, ++j) {
        while (!argv[j])
            ++j;
        if (i != j)
            argv[i] = argv[j];
    }
    *argc = remaining;
}

void GlutOnDemand::ensureStarted() {
    if (glutGet(GLUT_INIT_STATE))
        return;
    std::vector<std::string>& kept = keptWords();
    if (kept.empty())
        kept.assign(1, "Tethyra");
    std::vector<char*> words;
    for (std::string& word : kept)
        words.push_back(&word[0]);
    words.push_back(nullptr);
    int count = static_cast<int>(kept.size());
    glutInit(&count, words.data());
}
