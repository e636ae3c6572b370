// The input sub-commands' words turned into event fields, without a window.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/view/WindowInput.h"

namespace {

// Result of one parse call, keeping the return value, the filled input and the error text together
// so a test can check all three.
struct Parsed {
    bool ok;
    WindowInput input;
    std::string error;
};

// The word count comes from the list's size, so a nullptr entry still counts as a word and reaches
// the parser in its own place.
Parsed parse(std::vector<const char*> words) {
    Parsed result;
    result.ok = result.input.parse(static_cast<int>(words.size()), words.data(), result.error);
    return result;
}

// The expected types are sums of flags. A mouse press starts from 0x1001 and a release from
// 0x2001; buttons 1, 2 and 3 add 0x40, 0x80 and 0x100, while 4 and 5 add nothing, so releasing
// button 1 gives 0x2041. Motion starts from 0x201; crossing 1 adds 0x400 and -1 adds 0x800. For
// keys, number 65307 is itself the data, but with 256 the data is still the word's first
// character.
TEST(WindowInputTest, RecordsFollowTheTable) {
    struct Case {
        std::vector<const char*> words;
        int type;
        bool hasData;
        int data;
    };
    const Case cases[] = {
        {{".w", "mouse", "3", "4", "17", "4", "0"}, 0x1001, true, 4},
        {{".w", "mouse", "3", "4", "17", "5", "1"}, 0x2001, true, 5},
        {{".w", "mouse", "3", "4", "17", "1", "1"}, 0x2041, true, 1},
        {{".w", "mouse", "3", "4", "17", "2", "0"}, 0x1081, true, 2},
        {{".w", "mouse", "3", "4", "17", "3", "0"}, 0x1101, true, 3},
        {{".w", "motion", "3", "4", "17", "1"}, 0x601, false, 0},
        {{".w", "motion", "3", "4", "17", "-1"}, 0xA01, false, 0},
        {{".w", "motion", "3", "4", "17", "0"}, 0x201, false, 0},
        {{".w", "keyboard", "3", "4", "17", "Escape", "0", "65307"}, 0x11, true, 0xFF1B},
        {{".w", "keyboard", "3", "4", "17", "Escape", "1", "65307"}, 0x21, true, 0xFF1B},
        // Any release word but 1 is a press.
        {{".w", "keyboard", "3", "4", "17", " ", "7", "32"}, 0x11, true, ' '},
        {{".w", "keyboard", "3", "4", "17", "+", "0", "256"}, 0x11, true, '+'},
        {{".w", "keyboard", "3", "4", "17", "", "0", "0"}, 0x11, true, 0},
        // A byte above 127 is taken signed.
        {{".w", "keyboard", "3", "4", "17", "\xc3\xa9", "0", "233"}, 0x11, true, -61},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.words[1]) + " " + c.words[5]);
        const Parsed result = parse(c.words);
        ASSERT_TRUE(result.ok) << result.error;
        EXPECT_EQ(result.input.type, c.type);
        EXPECT_EQ(result.input.hasData, c.hasData);
        // Motion rows carry no data, so their 0 only fills the column and is not compared.
        if (c.hasData) {
            EXPECT_EQ(result.input.data, c.data);
        }
        EXPECT_EQ(result.input.x, 3);
        EXPECT_EQ(result.input.y, 4);
        EXPECT_EQ(result.input.state, 17);
    }
}

// Rows fail either on the count (mouse takes exactly seven words, so six and eight are both
// refused) or on a word that is no int, such as 2147483648, one above the largest.
TEST(WindowInputTest, BadWordsAreRefusedWithAUsage) {
    const std::vector<std::vector<const char*>> cases = {
        {".w", "mouse", "1", "2", "3", "1"},
        {".w", "mouse", "1", "2", "3", "1", "0", "9"},
        {".w", "motion"},
        {".w", "keyboard", "1", "2", "3", "a", "0"},
        {".w", "mouse", "1", "2", "3", "x", "0"},
        {".w", "mouse", "1", "2", "3", "1", ""},
        {".w", "motion", "1", "2", "3", "2147483648"},
        {".w", "motion", "1", "2", "3", "0.5"},
        {".w", "keyboard", "1", "2", "3", "a", "0", "97a"},
        {".w", "mouse", "1", "2", "3", nullptr, "0"},
        {".w", "idleCallBack"},
        {".w"},
    };
    for (const auto& words : cases) {
        const Parsed result = parse(words);
        EXPECT_FALSE(result.ok) << words.size();
        EXPECT_FALSE(result.error.empty());
    }
    // Both kinds of error end in the sub-command's usage, built with the window name that was
    // passed in.
    EXPECT_EQ(parse({".w", "motion", "1"}).error,
              "wrong # args: should be \".w motion x y state crossing\"");
    EXPECT_EQ(parse({".w", "mouse", "1", "2", "3", "x", "0"}).error,
              "expected integer but got \"x\": should be \".w mouse x y state button release\"");
}

TEST(WindowInputTest, IntegersAreDecimalWithBlanksAroundAllowed) {
    int value = 0;
    EXPECT_TRUE(WindowInput::parseInt(" -12 ", value));
    EXPECT_EQ(value, -12);
    EXPECT_TRUE(WindowInput::parseInt("+2147483647", value));
    EXPECT_EQ(value, 2147483647);
    EXPECT_TRUE(WindowInput::parseInt("-2147483648", value));
    // Written as a subtraction because 2147483648 alone does not fit an int.
    EXPECT_EQ(value, -2147483647 - 1);
    for (const char* bad : {"", " ", "-", "1 2", "0x10", "1e3", "--1", "99999999999999999999"})
        EXPECT_FALSE(WindowInput::parseInt(bad, value)) << bad;
}

}  // namespace
