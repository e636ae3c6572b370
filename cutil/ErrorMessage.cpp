/*
 * Messages go to one process-wide stream that callers can redirect, and numeric codes become text
 * by scanning tables. Each writer asks stream() for the destination at the time of the call, so a
 * redirection applies from the next message on. The stream pointer and its ownership flag change
 * together, so that only a file opened here is closed here.
 */
#include "cutil/ErrorMessage.h"

#include <cstdarg>
#include <cstring>

// The end marker repeats code 0, so a scan must stop on the null text and not on the code.
const ErrorMessage error_general_table[] = {
    {0, "operation completed successfully"},
    {1, "end of file"},
    {2, "system IO error"},
    {3, "insufficient memory to complete operation"},
    {4, "not initialised"},
    {5, "invalid parameters for operation"},
    {6, "can not complete operation at this time"},
    {7, "an internal error occurred"},
    {0, nullptr},
};

const ErrorMessage error_fieldsheet_table[] = {
    {0x100, "operation completed successfully"},
    {0x101, "no memory for operation"},
    {0x102, "file does not exist"},
    {0x103, "FSH file in not compaible with VORN model"},
    {0x104, "cannot create temporary file"},
    {0, nullptr},
};

namespace {

const char* const noInformation = "no information found";

const ErrorMessage* const searchedTables[] = {error_general_table, error_fieldsheet_table};

// Null until set: the standard error stream then.
FILE* errorStream = nullptr;
bool ownStream = false;

FILE* stream() { return errorStream ? errorStream : stderr; }

// Leaves the pointer null, which makes stream() fall back to stderr. Streams selected by name have
// ownStream false and stay open.
void closeOwnStream() {
    if (ownStream && errorStream)
        std::fclose(errorStream);
    ownStream = false;
    errorStream = nullptr;
}

}  // namespace

void error_print(const char* prefix, const char* message) {
    if (!message)
        message = "";
    if (prefix)
        std::fprintf(stream(), "%s: %s", prefix, message);
    else
        std::fputs(message, stream());
}

void error_printf(const char* prefix, const char* format, ...) {
    if (prefix)
        std::fprintf(stream(), "%s: ", prefix);
    va_list args;
    va_start(args, format);
    std::vfprintf(stream(), format, args);
    va_end(args);
}

void error_set_output(const char* name) {
    if (!name)
        return;
    if (std::strcmp(name, "stdout") == 0) {
        closeOwnStream();
        errorStream = stdout;
        return;
    }
    if (std::strcmp(name, "stderr") == 0) {
        closeOwnStream();
        errorStream = stderr;
        return;
    }
    // The old file is closed before the open, so naming the same file again starts it empty with
    // no buffered text of the old stream still to come.
    closeOwnStream();
    FILE* file = std::fopen(name, "w");
    if (!file) {
        std::fprintf(stderr, "%s: can't open \"%s\" for error output.\n", "error", name);
        errorStream = stderr;
        return;
    }
    errorStream = file;
    ownStream = true;
}

void error_flush() { std::fflush(stream()); }

FILE* error_output() { return stream(); }

const char* error_find(const ErrorMessage* table, int code) {
    if (!table)
        return nullptr;
    for (const ErrorMessage* entry = table; entry->text; ++entry)
        if (entry->code == code)
            return entry->text;
    return nullptr;
}

const char* error_text(int code, const ErrorMessage* table) {
    if (table) {
        const char* text = error_find(table, code);
        return text ? text : noInformation;
    }
    // Code 0x102 matches nothing in the general table and is then found in the field-sheet table
    // as "file does not exist".
    for (const ErrorMessage* searched : searchedTables)
        if (const char* text = error_find(searched, code))
            return text;
    return noInformation;
}
