// Error texts by code and table, and the selectable error stream.

#include "cutil/ErrorMessage.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/support/FileText.h"

namespace {

// Checks how error codes become text and where printed errors end up. Lookups depend only on the
// code and table passed in, but the chosen output stream is shared by the whole process, so the
// stream tests finish with stderr selected.
TEST(ErrorMessage, TextsByCodeAndTable) {
    const struct {
        int code;
        const ErrorMessage* table;
        const char* text;
    } cases[] = {
        {0, nullptr, "operation completed successfully"},
        {7, nullptr, "an internal error occurred"},
        {9, nullptr, "no information found"},
        {0x100, nullptr, "operation completed successfully"},
        {0x103, nullptr, "FSH file in not compaible with VORN model"},
        {0x104, nullptr, "cannot create temporary file"},
        {0x105, nullptr, "no information found"},
        {2, error_general_table, "system IO error"},
        {2, error_fieldsheet_table, "no information found"},
        {0x101, error_fieldsheet_table, "no memory for operation"},
    };
    for (const auto& c : cases) {
        // The trace prints the code in decimal, so a failure on 0x103 shows as 259.
        SCOPED_TRACE(c.code);
        EXPECT_STREQ(c.text, error_text(c.code, c.table));
    }
    EXPECT_STREQ("not initialised", error_find(error_general_table, 4));
    // The whole code must match: 2 is in this table, yet 0x102 finds nothing. A miss here is null,
    // where error_text falls back to "no information found".
    EXPECT_EQ(nullptr, error_find(error_general_table, 0x102));
    EXPECT_EQ(nullptr, error_find(nullptr, 0));
}

TEST(ErrorMessage, MessagesGoToTheChosenFileUntilAStandardStreamIsChosen) {
    const std::string path = ::testing::TempDir() + "error_output.txt";
    error_set_output(path.c_str());
    error_print("mod", "one\n");
    error_print(nullptr, "two\n");
    error_printf("mod", "%d %s\n", 3, "three");
    // No newline is added to a message, so the expected text ends right after "four".
    error_printf(nullptr, "four");
    // Choosing stdout closes the file, so all of it is there.
    error_set_output("stdout");
    EXPECT_EQ(stdout, error_output());
    EXPECT_EQ("mod: one\ntwo\nmod: 3 three\nfour", readAll(path));
    error_set_output("stderr");
    EXPECT_EQ(stderr, error_output());
    std::remove(path.c_str());
}

TEST(ErrorMessage, AFileThatCannotBeOpenedLeavesTheStandardErrorStream) {
    const std::string path = ::testing::TempDir() + "no/such/folder/errors.txt";
    ::testing::internal::CaptureStderr();
    // The complaint is written during this call, so capturing has to start before it.
    error_set_output(path.c_str());
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ("error: can't open \"" + path + "\" for error output.\n", said);
    EXPECT_EQ(stderr, error_output());
}

}  // namespace
