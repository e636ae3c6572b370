// Prefixed messages to a selectable error stream, and the texts of the
// numeric result codes that the utility modules answer.
#pragma once

#include <cstdio>

struct ErrorMessage {
    int code;
    const char* text;  // null ends a table
};

// General codes 0..7, then the field-sheet codes 0x100..0x104.
extern const ErrorMessage error_general_table[];
extern const ErrorMessage error_fieldsheet_table[];

// Writes "prefix: message" (or the message alone without a prefix) to the
// current error stream; no newline is added.
void error_print(const char* prefix, const char* message);
// Writes "prefix: " when a prefix is given, then the formatted text.
void error_printf(const char* prefix, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
// "stdout" or "stderr" select that stream; any other name is a file opened
// for writing (its contents replaced). A file opened here earlier is closed
// first. A file that cannot be opened leaves the standard error stream.
void error_set_output(const char* name);
void error_flush();
// The current error stream (never null).
FILE* error_output();

// The table's text for the code; without a table, the first text for the
// code in the general and then the field-sheet table. "no information
// found" when there is none.
const char* error_text(int code, const ErrorMessage* table);
// The table's text for the code, or null.
const char* error_find(const ErrorMessage* table, int code);
