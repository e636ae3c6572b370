// The colour-table editor's and key's sub-commands as the GUI gives them,
// on a scene's default table, without widgets: every number is checked
// where it enters (a word that is no number, not finite or out of range is
// refused with a message naming the setting and the word, and nothing
// changes), and a texture that cannot be saved says so.

#include <gtest/gtest.h>
#include <tcl.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/events/CategoryNodes.h"
#include "engine/scene/Scene3D.h"
#include "engine/view/ToglWindow.h"
#include "textures/Clut.h"
#include "textures/ClutEditor.h"

#include "TextureTestSupport.h"

namespace {

// Drives two ClutEditor windows, one built as the table editor and one as the key, through their
// Command entry and checks the code and text they leave in a Tcl interpreter. Both windows work on
// the same table, the scene's texture 0, so an entry changed through one shows in the other. The
// fixture is rebuilt for each test, and every sub-command goes through one helper that keeps the
// reply. A text snapshot of the table and the key's settings lets a test show that a refused
// command changed nothing.
class ClutEditorTest : public testing::Test {
protected:
    void SetUp() override {
        CategoryNodes::attachToRoot();
        tcl = Tcl_CreateInterp();
        ToglWindow::setMainInterp(tcl);
        // Empty procs of one argument each, so that a script calling these names succeeds without
        // building widgets.
        Tcl_Eval(tcl, "proc cluteditor {path} {}; proc colorkey {path} {}; proc addtexture {text} {}");
        holder = std::make_unique<Scene3D>(0, nullptr);
        holder->InitTexture(tcl);
        table = dynamic_cast<Clut*>(holder->getTextureByIndex(0));
        // A failure here leaves SetUp at once and skips the test body, but TearDown still runs; it
        // copes because deleting the still null editor and key does nothing.
        ASSERT_NE(table, nullptr);
        editor = new ClutEditor("", tcl, table, false);
        key = new ClutEditor("", tcl, table, true);
        editor->setScene(holder.get());
        key->setScene(holder.get());
    }
    void TearDown() override {
        // Both windows hold pointers to the scene and its table, so they go before the scene. The
        // interpreter goes last, once it is no longer registered as the main one.
        delete editor;
        delete key;
        holder.reset();
        ToglWindow::setMainInterp(nullptr);
        Tcl_DeleteInterp(tcl);
    }
    // The window's sub-command of the words; the code, the result kept.
    int command(ClutEditor* window, std::vector<std::string> words) {
        // The first word is the widget path, as in a Tcl command. It is inserted before the
        // pointers below are gathered, since growing the vector could move the strings they point
        // into.
        words.insert(words.begin(), window == key ? ".key.innards.togl" : ".cluted.gl");
        std::vector<const char*> argv;
        for (const std::string& word : words)
            argv.push_back(word.c_str());
        const int code = window->Command(static_cast<int>(argv.size()), argv.data());
        // Copied into a string because the interpreter's own result is replaced by later commands.
        result = Tcl_GetStringResult(tcl);
        return code;
    }
    // The table's values and colours, and the key's settings, as text.
    std::string state() {
        std::string text;
        for (int i = 0; i < table->count(); ++i) {
            const ClutEntry* entry = table->entryAt(i);
            text += std::to_string(entry->value) + ":" + std::to_string(entry->rgba[0]) + "," +
                    std::to_string(entry->rgba[1]) + "," + std::to_string(entry->rgba[2]) + "," +
                    std::to_string(entry->rgba[3]) + " ";
        }
        // A keydisplay option without a value asks for the current setting. These queries go
        // through command(), so they overwrite `result`: check a reply before calling state().
        for (const char* option : {"min", "max", "step", "midtics", "align", "units", "bg", "fg", "buffer"}) {
            command(key, {"keydisplay", option});
            text += std::string(option) + "=" + result + " ";
        }
        return text;
    }

    Tcl_Interp* tcl = nullptr;
    std::unique_ptr<Scene3D> holder;
    // Belongs to the scene, so TearDown doesn't delete it.
    Clut* table = nullptr;
    ClutEditor* editor = nullptr;
    ClutEditor* key = nullptr;
    std::string result;
};

TEST_F(ClutEditorTest, NumbersThatAreNoneOrOutOfRangeAreRefusedNamingTheWordAndChangeNothing) {
    // Several rows probe a particular limit: 1e39 is a finite double but too large for a float,
    // 4294967296 is 2^32 and would turn into 0 if cut to 32 bits, and 2147483647 fits an int yet
    // is still too many for midtics. Where a good number precedes the bad one, as in setColor 10
    // inf, the good one must not be applied either.
    const struct {
        bool onKey;
        std::vector<std::string> words;
        std::string named;
    } cases[] = {
        {false, {"addclutelement", "inf"}, "addclutelement: \"inf\""},
        {false, {"addclutelement", "nan"}, "addclutelement: \"nan\""},
        {false, {"addclutelement", "deep"}, "addclutelement: \"deep\""},
        {false, {"addclutelement", "1e39"}, "addclutelement: \"1e39\""},
        {false, {"setclutelement", "-inf"}, "setclutelement: \"-inf\""},
        {false, {"clutelement", "0", "setHeight", "nan"}, "clutelement setHeight: \"nan\""},
        {false, {"clutelement", "0", "setColor", "10", "inf"}, "clutelement setColor: \"inf\""},
        {false, {"clutelement", "0", "setColor", "1e10"}, "clutelement setColor: \"1e10\""},
        {false, {"modifyclutextents", "100", "nan"}, "modifyclutextents: \"nan\""},
        {false, {"createclutrange", "10", "0", "inf"}, "createclutrange: \"inf\""},
        {false, {"clearclut", "nan", "5"}, "clearclut: \"nan\""},
        {false, {"displaytexture", "0", "nan", "1", ".c"}, "displaytexture: \"nan\""},
        {false, {"usecustomtexture", "one", "0"}, "usecustomtexture: \"one\""},
        {false, {"defaulttexture", "-1"}, "defaulttexture: \"-1\""},
        {false, {"editclut", "4294967296"}, "editclut: \"4294967296\""},
        {true, {"keydisplay", "midtics", "2147483647"}, "keydisplay midtics: \"2147483647\""},
        {true, {"keydisplay", "midtics", "-2"}, "keydisplay midtics: \"-2\""},
        {true, {"keydisplay", "midtics", "2.5"}, "keydisplay midtics: \"2.5\""},
        {true, {"keydisplay", "min", "inf"}, "keydisplay min: \"inf\""},
        {true, {"keydisplay", "max", "nan"}, "keydisplay max: \"nan\""},
        {true, {"keydisplay", "step", "0"}, "keydisplay step: \"0\""},
        {true, {"keydisplay", "step", "-10"}, "keydisplay step: \"-10\""},
        {true, {"keydisplay", "align", "yes please"}, "keydisplay align: \"yes please\""},
        {true, {"keydisplay", "units", "2x"}, "keydisplay units: \"2x\""},
        {true, {"keydisplay", "bg", "2"}, "keydisplay bg: \"2\""},
        {true, {"keydisplay", "fg", "nan"}, "keydisplay fg: \"nan\""},
        {true, {"keydisplay", "buffer", "-5"}, "keydisplay buffer: \"-5\""},
    };
    const std::string before = state();
    for (const auto& c : cases) {
        // The setting first, then what it takes and the word given.
        const std::string setting = c.named.substr(0, c.named.find(": \""));
        // Skips the colon and space but keeps the quotes: `keydisplay min: "inf"` splits at 14
        // into `keydisplay min` and, from 16, `"inf"`.
        const std::string word = c.named.substr(setting.size() + 2);
        EXPECT_EQ(command(c.onKey ? key : editor, c.words), TCL_ERROR) << c.named;
        // rfind from position 0 can match only at the start, so this is a prefix test.
        EXPECT_EQ(result.rfind(setting + ": expected ", 0), 0u) << result;
        EXPECT_NE(result.find("but got " + word), std::string::npos) << result;
        EXPECT_EQ(state(), before) << c.named;
    }
}

TEST_F(ClutEditorTest, NumbersInRangeAreTaken) {
    const int entries = table->count();
    EXPECT_EQ(command(editor, {"addclutelement", "12.5"}), TCL_OK) << result;
    EXPECT_EQ(table->count(), entries + 1);
    // "@12.5" picks the entry by its value, the one just added, where a plain number such as "0"
    // is an index.
    EXPECT_EQ(command(editor, {"clutelement", "@12.5", "setHeight", "13"}), TCL_OK) << result;
    EXPECT_EQ(result, "13.000000");
    // A fraction is cut, 20.7 giving 20, and -1 is accepted and answered as 255. The reply has
    // four components though three were given.
    EXPECT_EQ(command(editor, {"clutelement", "0", "setColor", "10", "20.7", "-1"}), TCL_OK) << result;
    EXPECT_EQ(result, "10 20 255 255");
    // The lowest midtics taken here is -1, next to the refused -2. Units take a word or a number
    // and answer with the number, feet being 2. Settings kept as fractions answer with six
    // decimals.
    const struct {
        std::vector<std::string> words;
        std::string answer;
    } keyCases[] = {
        {{"keydisplay", "midtics", "7"}, "7"},
        {{"keydisplay", "midtics", "-1"}, "-1"},
        {{"keydisplay", "units", "feet"}, "2"},
        {{"keydisplay", "units", "7"}, "7"},
        {{"keydisplay", "align", "0"}, "0"},
        {{"keydisplay", "bg", "0.5"}, "0.500000"},
        {{"keydisplay", "step", "0.5"}, "0.500000"},
        {{"keydisplay", "buffer", "80"}, "80.000000"},
    };
    for (const auto& c : keyCases) {
        EXPECT_EQ(command(key, c.words), TCL_OK) << result;
        EXPECT_EQ(result, c.answer) << c.words[1];
    }
}

TEST_F(ClutEditorTest, SavetextureSaysWhenTheFileCannotBeWritten) {
    ScratchDir dir;
    const std::string id = std::to_string(table->getId());
    // The parent folder doesn't exist, so opening the file fails and the system's reason ends the
    // message.
    const std::string nowhere = dir.at("no such folder/table.clut");
    EXPECT_EQ(command(editor, {"savetexture", nowhere, id}), TCL_ERROR);
    EXPECT_EQ(result, "savetexture: cannot write " + nowhere + ": No such file or directory");
    // A failed save must not create the missing folder.
    EXPECT_FALSE(std::filesystem::exists(dir.at("no such folder")));
    // The path is writable this time, so only the unknown id can cause the refusal; the same path
    // with the real id then succeeds.
    EXPECT_EQ(command(editor, {"savetexture", dir.at("table.clut"), "999999"}), TCL_ERROR);
    EXPECT_EQ(result, "savetexture: no texture has the id 999999");
    EXPECT_EQ(command(editor, {"savetexture", dir.at("table.clut"), id}), TCL_OK) << result;
    EXPECT_TRUE(std::filesystem::exists(dir.at("table.clut")));
}

}  // namespace
