// The colour-table editor's and key's sub-command words on arbitrary
// input, without widgets: an editor and a key on the scene's default
// table, and each line of the input, as words (never as script text), goes
// to one of them by its first word ("e" the editor, "k" the key). File
// names are taken into the scratch folder. Entries the table drops under
// the editor (clear, reset, delete, ranges) must never be touched again.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include <tcl.h>

#include "engine/view/ToglWindow.h"
#include "fuzz/FuzzScene.h"
#include "fuzz/FuzzSupport.h"
#include "textures/Clut.h"
#include "textures/ClutEditor.h"
#include "utilities/Mortal.h"

namespace {

int editorCommand(ClutEditor* window, std::vector<std::string> words) {
    // Files stay in the scratch folder.
    if (words.size() >= 2 && (words[0] == "loadtexture" || words[0] == "savetexture")) {
        std::string leaf = words[1];
        for (char& c : leaf)
            if (c == '/')
                c = '_';
        words[1] = fuzz::ScratchFolder::get().path() + "/" + (leaf.empty() ? "x" : leaf);
    }
    std::vector<const char*> argv = {".cluted.gl"};
    for (const std::string& word : words)
        argv.push_back(word.c_str());
    Mortal::KeepAlive keep(window);
    return window->Command(static_cast<int>(argv.size()), argv.data());
}

// Every listed table holds its entries in ascending order, no two of one
// value, whatever the words did to it.
void checkTablesSorted(Scene3D& scene) {
    for (int i = 0; i < scene.getTextureCount(); ++i) {
        const Clut* table = dynamic_cast<const Clut*>(scene.getTextureByIndex(i));
        if (!table)
            continue;
        // In one pass: a table may hold a range's hundred thousand entries.
        const ClutEntry* previous = nullptr;
        for (const auto& entry : table->allEntries()) {
            if (previous && !(entry->value > previous->value))
                __builtin_trap();
            previous = entry.get();
        }
    }
}

bool listed(Scene3D& scene, const TextureMap* texture) {
    for (int i = 0; i < scene.getTextureCount(); ++i)
        if (scene.getTextureByIndex(i) == texture)
            return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::SceneInterpreter harness;
    static const bool ready = [] {
        fuzz::quietReaders();
        ToglWindow::setMainInterp(harness.interp);
        Tcl_Eval(harness.interp, "proc cluteditor {path} {}; proc colorkey {path} {};"
                                 "proc addtexture {text} {}");
        return true;
    }();
    (void)ready;
    if (harness.scene.getTextureCount() == 0)
        harness.scene.InitTexture(harness.interp);
    const std::string text(reinterpret_cast<const char*>(data), size);
    Clut* table = dynamic_cast<Clut*>(harness.scene.getTextureByIndex(0));
    static std::vector<TextureMap*> unlisted;
    auto* editor = new ClutEditor("", harness.interp, table, false);
    auto* key = new ClutEditor("", harness.interp, table, true);
    editor->setScene(&harness.scene);
    key->setScene(&harness.scene);

    std::istringstream lines(text);
    std::string line;
    int count = 0;
    while (std::getline(lines, line) && ++count < 200) {
        std::istringstream split(line);
        std::vector<std::string> words;
        std::string word;
        while (split >> word && words.size() < 12)
            words.push_back(word);
        if (words.size() < 2)
            continue;
        const std::string first = words[0];
        words.erase(words.begin());
        // The scene only unlists a texture deletetexture names (objects may
        // hold it): the harness keeps what went, to free it at the end.
        std::vector<TextureMap*> before;
        for (int i = 0; i < harness.scene.getTextureCount(); ++i)
            before.push_back(harness.scene.getTextureByIndex(i));
        if (first == "e")
            editorCommand(editor, words);
        else if (first == "k")
            editorCommand(key, words);
        checkTablesSorted(harness.scene);
        // The table a new table makes current is listed (under a name of
        // its own).
        if (words[0] == "inittexture" && !listed(harness.scene, harness.scene.getCurrentTexture()))
            __builtin_trap();
        // The current table may have left the list (deletetexture): freed
        // with the others.
        before.push_back(harness.scene.getCurrentTexture());
        for (TextureMap* held : before) {
            if (!held)
                continue;
            if (!listed(harness.scene, held) &&
                std::find(unlisted.begin(), unlisted.end(), held) == unlisted.end())
                unlisted.push_back(held);
        }
    }
    delete editor;
    delete key;
    // Back to the one default table: the others (made, loaded or unlisted
    // by this input) go.
    for (int i = 1; i < harness.scene.getTextureCount(); ++i)
        unlisted.push_back(harness.scene.getTextureByIndex(i));
    for (TextureMap* gone : unlisted) {
        harness.scene.forgetTexture(gone);
        delete gone;
    }
    unlisted.clear();
    // The next input starts from the default table again.
    if (Clut* shown = dynamic_cast<Clut*>(harness.scene.getTextureByIndex(0))) {
        shown->reset();
        shown->Init();
    }
    Tcl_ResetResult(harness.interp);
    return 0;
}
