#include "engine/scene/Persistence.h"

#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <strings.h>

#include <tcl.h>

#include "engine/base/ProgramWide.h"
#include "engine/base/ScriptNumber.h"
#include "engine/scene/ScenePaths.h"
#include "engine/view/ToglWindow.h"
#include "ledgerline/Logger.h"
#include "kelp/ReplacingName.h"
#include "utilities/ReplacingFile.h"
#include "engine/view/Window3D.h"

namespace {

// Program-wide and never reset: an id is never given twice.
int nextId = 0;

// The interpreter in which `objProg` is linked, so it is linked once.
Tcl_Interp* progressInterp = nullptr;

// Evaluates one command whose words are kept apart as list elements, so
// that a folder name in a dialog title cannot change the command.
void evalWords(int count, const char* const* words) {
    char* script = Tcl_Merge(count, words);
    evalTcl(script);
    Tcl_Free(script);
}

int clampToInt(long value) {
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

// C atoi, but a value beyond an int is held at the int's limit.
int fieldToInt(const char* text) { return clampToInt(std::strtol(text, nullptr, 10)); }

// A fraction of 0..1 as a colour byte: times 255, truncated towards zero,
// held inside 0..255 (so no out-of-range conversion happens).
unsigned char fractionToByte(double fraction) {
    const double scaled = fraction * 255.0;
    if (!(scaled > 0.0))
        return 0;
    if (scaled >= 255.0)
        return 255;
    // A fraction written with %g (six digits) of byte / 255 reads back a
    // hair below the byte: the tolerance keeps it from losing one each
    // save and load.
    return static_cast<unsigned char>(static_cast<int>(scaled + 1e-3));
}

// C isspace and toupper as the "C" locale has them, inline: the reader
// calls them for every character.
constexpr bool isBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The characters that end a word: blanks, the comment sign and the end of
// the text, looked up in one step.
struct WordEnds {
    bool ends[256] = {};
    constexpr WordEnds() {
        for (int c = 0; c < 256; ++c)
            ends[c] = c == 0 || c == '%' || isBlank(static_cast<char>(c));
    }
};
constexpr WordEnds wordEnds;
inline bool endsWord(char c) { return wordEnds.ends[static_cast<unsigned char>(c)]; }
inline char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

double Persistence::progress = -1.0;

double Persistence::fieldToDouble(const char* text) {
    const char* end = text + std::strlen(text);
    double value;
    const std::from_chars_result got = std::from_chars(text, end, value);
    // A NaN's payload is strtod's to make.
    if (got.ec == std::errc() && got.ptr == end && std::isfinite(value))
        return value;
    return std::strtod(text, nullptr);
}

char* copyString(const char* text) {
    if (!text)
        return nullptr;
    const size_t length = std::strlen(text);
    char* copy = new char[length + 1];
    std::memcpy(copy, text, length + 1);
    return copy;
}

Persistence::Persistence() : id(nextId++) {}

int Persistence::idsGiven() { return nextId; }

Persistence::~Persistence() {
    if (input)
        std::fclose(input);
    input = nullptr;
    if (pendingSave)
        discardSave();
    else if (output)
        std::fclose(output);
    output = nullptr;
}

bool Persistence::setName(std::string newName) {
    name = std::move(newName);
    return true;
}

// --- file state and names ---

int Persistence::setFileName(const std::filesystem::path& path) {
    // Named by where it is now: a later change of the working folder
    // changes neither what a reload reads nor what a save names.
    fileName = scenePaths::absoluteAsNamed(path);
    if (path.empty())
        return 1;
    if (name.empty())
        name = leafOf(path);
    return 0;
}

void Persistence::sanitizeName() {
    for (char& c : name)
        if (c == '.' || c == ' ')
            c = '_';
}

void Persistence::setFileType(const char* tag, int newVersion, int newRevision) {
    fileTag = tag;
    version = newVersion;
    revision = newRevision;
}

void Persistence::setKeywords(const char* const* table) {
    keywords = table;
    keywordCount = 0;
    if (table)
        while (table[keywordCount] && table[keywordCount][0])
            ++keywordCount;
}

const char* Persistence::getKeyword(int i) const {
    if (!keywords || i < 0 || i >= keywordCount)
        return nullptr;
    return keywords[i];
}

int Persistence::attachFile(const Persistence& other) {
    fileName = other.fileName;
    saveFileName = other.saveFileName;
    name = other.name;
    input = other.input;
    output = other.output;
    return 0;
}

void Persistence::detachFile() {
    fileName.clear();
    saveFileName.clear();
    name.clear();
    input = nullptr;
    output = nullptr;
}

std::string Persistence::leafOf(const std::filesystem::path& path) {
    return path.filename().generic_string();
}

std::string Persistence::directoryOf(const std::filesystem::path& path) {
    return path.parent_path().generic_string();
}

std::string Persistence::nativeOf(const std::filesystem::path& path) { return path.string(); }

// --- loading ---

int Persistence::openInput(const std::filesystem::path& path) {
    freeFields();
    if (!path.empty())
        setFileName(path);
    if (input) {
        std::fclose(input);
        input = nullptr;
    }
    lineNumber = 0;
    lineStatus = LINE_OK;
    lastError.clear();
    if (fileName.empty()) {
        lastError = "Load error, no filename specified!";
        theLog() << lastError << complete;
        return 1;
    }
    const std::string native = nativeOf(fileName);
    // A save of it that did not end left its old bytes in a copy: what it
    // holds now may be half new and half old.
    if (const std::string copy = kelp::ReplacingName::InterruptedCopy(native); !copy.empty()) {
        lastError = "Load error, " + native + ": " + kelp::ReplacingName::InterruptedText(copy, true);
        theLog() << lastError << complete;
        return 1;
    }
    input = std::fopen(native.c_str(), rawFile ? "rb" : "r");
    struct stat info;
    if (input && (fstat(fileno(input), &info) != 0 || S_ISDIR(info.st_mode))) {
        // A folder opens on Linux but is no file to read.
        std::fclose(input);
        input = nullptr;
    }
    // Large files are read in blocks of 256 KB, not of the file system's
    // 4 KB: one system call where there were 64.
    if (input)
        setvbuf(input, nullptr, _IOFBF, size_t(1) << 18);
    if (!input) {
        lastError = "Load error, can't open file: " + native;
        theLog() << lastError << complete;
        return 1;
    }
    return 0;
}

int Persistence::startLoad(const std::filesystem::path& path) {
    if (openInput(path))
        return 1;
    if (rawFile)
        return 0;
    return findBegin();
}

int Persistence::findBegin() {
    if (!fileTag || !fileTag[0])
        return 0;
    const std::string leaf = leafOf(fileName);
    for (;;) {
        lineLength = 0;
        const RawRead got = appendRawLine();
        if (got == RAW_END || got == RAW_ERROR) {
            if (got == RAW_ERROR)
                fail(LINE_READ_ERROR, "Read error in " + nativeOf(fileName) + "!", true);
            else
                fail(LINE_END_OF_FILE, "Unexpected end of file looking for BEGIN in " + leaf + "!", true);
            return 1;
        }
        const char* text = lineBuffer.data();
        bool isBegin = true;
        for (int i = 0; i < 5 && isBegin; ++i)
            isBegin = upper(text[i]) == "BEGIN"[i];
        if (!isBegin)
            continue;  // free text before the header, over-long or not
        if (got == RAW_TOO_LONG) {
            fail(LINE_TOO_LONG,
                 "Line too long (more than 99999 characters) at line " + std::to_string(lineNumber) +
                     " of " + nativeOf(fileName) + "!",
                 true);
            return 1;
        }
        text += 5;
        while (isBlank(*text))
            ++text;
        return checkHeader(text);
    }
}

bool Persistence::acceptsVersion(const char* field) const {
    if (!field)
        return false;
    long fileVersion = 0;
    const char* p = field;
    for (; *p && *p != '.'; ++p) {
        if (*p < '0' || *p > '9')
            return false;
        fileVersion = fileVersion * 10 + (*p - '0');
        if (fileVersion > INT_MAX)
            return false;
    }
    long fileRevision = 0;
    if (*p == '.' && p[1]) {
        errno = 0;
        fileRevision = std::strtol(p + 1, nullptr, 10);
        if (errno == ERANGE || fileRevision > INT_MAX || fileRevision < INT_MIN)
            return false;
    }
    return fileVersion < version || (fileVersion == version && fileRevision <= revision);
}

int Persistence::checkHeader(const char* text) {
    splitLine(text, false, true, true);
    const LineStatus splitStatus = lineStatus;
    std::string problem;
    if (splitStatus != LINE_OK && splitStatus != LINE_TOO_MANY_FIELDS) {
        // The split has said what went wrong; the header is not usable.
        freeFields();
        return 1;
    }
    if (getNumFields() < 2)
        problem = "Missing file type and/or version after BEGIN";
    else if (std::strcmp(fields[0], fileTag ? fileTag : "") != 0)
        problem = std::string("Incorrect file type! Expecting ") + (fileTag ? fileTag : "");
    else if (!acceptsVersion(fields[1]))
        problem = "Incorrect version or revision! Expecting " + std::to_string(version) + "." +
                  std::to_string(revision);
    freeFields();
    if (problem.empty()) {
        lineStatus = LINE_OK;
        lastError.clear();
        return 0;
    }
    fail(LINE_OK, problem + " in " + leafOf(fileName) + "!", true);
    return 1;
}

void Persistence::endLoad() {
    if (input)
        std::fclose(input);
    input = nullptr;
    freeFields();
    // The line buffer holds room for the longest line (100 KB): kept by
    // every object of a scene of thousands, it would outweigh them all.
    std::vector<char>().swap(lineBuffer);
    lineLength = 0;
}

void Persistence::fail(LineStatus status, const std::string& message, bool verbose) {
    lineStatus = status;
    lastError = message;
    if (verbose)
        std::fprintf(stderr, "%s\n", message.c_str());
}

Persistence::RawRead Persistence::appendRawLine() {
    if (!input)
        return RAW_END;
    // Room for one character more than a line may hold, its line break
    // and the terminator.
    const size_t needed = lineLength + MAX_LINE + 2;
    if (lineBuffer.size() < needed)
        lineBuffer.resize(needed);
    char* out = lineBuffer.data() + lineLength;
    // Stays '\0' unless fgets fills the whole room.
    out[MAX_LINE] = '\0';
    if (!fgets_unlocked(out, static_cast<int>(MAX_LINE + 2), input)) {
        out[0] = '\0';
        return ferror(input) ? RAW_ERROR : RAW_END;
    }
    size_t count = std::strlen(out);
    if (count == 0 || out[count - 1] != '\n') {
        // Rare: a NUL byte inside the line, a last line without a line
        // break, an over-long line, or a read error.
        if (out[MAX_LINE] == '\n') {
            count = MAX_LINE + 1;
        } else if (out[MAX_LINE] != '\0') {
            // Refused whole: the rest is consumed so it is never taken
            // as a line of its own.
            skipRestOfLine();
            ++lineNumber;
            return RAW_TOO_LONG;
        } else if (ferror(input)) {
            return RAW_ERROR;
        } else if (!feof(input)) {
            // fgets stopped at the line break: the first one after the
            // NUL is this line's (the bytes before it hold none).
            const void* newline = std::memchr(out + count, '\n', MAX_LINE + 1 - count);
            if (!newline) {
                skipRestOfLine();
                ++lineNumber;
                return RAW_TOO_LONG;
            }
            count = static_cast<const char*>(newline) - out + 1;
        }
        // A NUL byte would cut the line short; it reads as a blank.
        for (size_t i = 0; i < count; ++i)
            if (out[i] == '\0')
                out[i] = ' ';
        out[count] = '\0';
    }
    lineLength += count;
    ++lineNumber;
    return RAW_LINE;
}

void Persistence::skipRestOfLine() {
    int c;
    while ((c = getc_unlocked(input)) != EOF && c != '\n') {
    }
}

char** Persistence::readLine(bool keywordFirst, bool upperCase) {
    freeFields();
    for (;;) {
        lineLength = 0;
        switch (appendRawLine()) {
        case RAW_END:
            lineStatus = LINE_END_OF_FILE;
            lastError.clear();
            return nullptr;
        case RAW_TOO_LONG:
            fail(LINE_TOO_LONG,
                 "Line too long (more than 99999 characters) at line " + std::to_string(lineNumber) +
                     " of " + nativeOf(fileName) + "!",
                 true);
            return nullptr;
        case RAW_ERROR:
            fail(LINE_READ_ERROR, "Read error in " + nativeOf(fileName) + "!", true);
            return nullptr;
        case RAW_LINE:
            break;
        }
        char** got = splitBuffer(keywordFirst, true, upperCase);
        if (lineStatus != LINE_OK) {
            freeFields();
            return nullptr;
        }
        if (got)
            return got;
    }
}

char** Persistence::splitLine(const char* text, bool keywordFirst, bool verbose, bool upperCase) {
    freeFields();
    if (!text)
        text = "";
    const size_t length = std::strlen(text);
    const char* begin = lineBuffer.data();
    if (!lineBuffer.empty() && text >= begin && text < begin + lineBuffer.size()) {
        std::memmove(lineBuffer.data(), text, length + 1);
    } else {
        if (lineBuffer.size() < length + 1)
            lineBuffer.resize(length + 1);
        std::memcpy(lineBuffer.data(), text, length + 1);
    }
    lineLength = length;
    return splitBuffer(keywordFirst, verbose, upperCase);
}

char** Persistence::splitBuffer(bool keywordFirst, bool verbose, bool upperCase) {
    freeFields();
    lineStatus = LINE_OK;
    lastError.clear();
    // Offsets, not pointers: a literal running on may grow the buffer.
    size_t starts[MAX_FIELDS];
    int count = 0;
    size_t pos = 0;
    for (;;) {
        char* buffer = lineBuffer.data();
        while (isBlank(buffer[pos]))
            ++pos;
        char c = buffer[pos];
        if (c == '\0' || c == '%')
            break;
        if (count == MAX_FIELDS) {
            fail(LINE_TOO_MANY_FIELDS, "Too many fields in a single input file line!", verbose);
            break;
        }
        bool lineEnds = false;
        if (c == '"') {
            const size_t start = pos + 1;
            size_t scan = start;
            size_t close = 0;
            bool closed = false;
            for (;;) {
                buffer = lineBuffer.data();
                const void* quote = std::memchr(buffer + scan, '"', lineLength - scan);
                if (quote) {
                    close = static_cast<const char*>(quote) - buffer;
                    closed = close - start < MAX_LITERAL;
                    break;
                }
                if (lineLength - start >= MAX_LITERAL)
                    break;
                scan = lineLength;
                const RawRead more = appendRawLine();
                if (more == RAW_LINE)
                    continue;
                if (more == RAW_TOO_LONG) {
                    fail(LINE_TOO_LONG,
                         "Line too long (more than 99999 characters) at line " +
                             std::to_string(lineNumber) + " of " + nativeOf(fileName) + "!",
                         verbose);
                } else {
                    fail(LINE_UNMATCHED_QUOTE,
                         "Unmatched quote at \"" + std::string(lineBuffer.data() + start, lineLength - start),
                         verbose);
                }
                break;
            }
            if (lineStatus != LINE_OK)
                break;
            if (!closed) {
                fail(LINE_LITERAL_TOO_LONG,
                     "Quoted literal too long (greater than " + std::to_string(MAX_LITERAL) + " at \"" +
                         std::string(lineBuffer.data() + start, lineLength - start),
                     verbose);
                break;
            }
            buffer = lineBuffer.data();
            buffer[close] = '\0';
            starts[count++] = start;
            pos = close + 1;
        } else {
            starts[count++] = pos;
            if (upperCase) {
                while (!endsWord(c)) {
                    buffer[pos] = upper(c);
                    c = buffer[++pos];
                }
            } else {
                while (!endsWord(c))
                    c = buffer[++pos];
            }
            if (c == '%' || c == '\0') {
                buffer[pos] = '\0';
                lineEnds = true;
            } else {
                buffer[pos++] = '\0';
            }
        }
        if (keywordFirst && count == 1) {
            const char* word = lineBuffer.data() + starts[0];
            if (keywordIndex(word, false) < 0) {
                fail(LINE_NOT_A_KEYWORD,
                     std::string("Invalid keyword ") + word + " in " + nativeOf(fileName.parent_path()) + "!",
                     verbose);
                break;
            }
        }
        if (lineEnds)
            break;
    }
    char* buffer = lineBuffer.data();
    for (int i = 0; i < count; ++i)
        fieldSlots[i] = buffer + starts[i];
    fieldSlots[count] = nullptr;
    fieldCount = count;
    fields = count ? fieldSlots : nullptr;
    return fields;
}

char* Persistence::takeField(int i) {
    if (!fields || i < 0 || i >= fieldCount || !fields[i])
        return nullptr;
    char* taken = copyString(fields[i]);
    fields[i] = nullptr;
    return taken;
}

void Persistence::freeFields() {
    fields = nullptr;
    fieldCount = 0;
    fieldSlots[0] = nullptr;
}

// --- keyword look-up ---

int Persistence::keywordIndex(const char* word, bool warn, bool caseInsensitive) const {
    if (!word)
        return -1;
    const char first = word[0];
    if ((first >= '0' && first <= '9') || first == '-' || first == '+' || first == '.')
        return NUMBER_INDEX;
    for (int i = 0; i < keywordCount; ++i) {
        const bool same = caseInsensitive ? strcasecmp(keywords[i], word) == 0
                                          : std::strcmp(keywords[i], word) == 0;
        if (same)
            return i;
    }
    if (warn)
        std::fprintf(stderr, "Invalid keyword %s in %s!\n", word,
                     nativeOf(fileName.parent_path()).c_str());
    return -1;
}

int Persistence::headerKeywordIndex(const char* word) const {
    const int index = keywordIndex(word, true);
    if (index != NUMBER_INDEX)
        return index;
    std::fprintf(stderr, "Invalid keyword %s in %s!\n", word, nativeOf(fileName.parent_path()).c_str());
    return -1;
}

// --- typed getters ---

const char* Persistence::fieldAt(int i, int offset) const {
    if (!fields || i < 0 || i >= fieldCount || !fields[i])
        return nullptr;
    const char* field = fields[i];
    // The offset never reaches past the field's end.
    for (int skipped = 0; skipped < offset && *field; ++skipped)
        ++field;
    return field;
}

int Persistence::getInt(int& index, int offset) const {
    const char* field = fieldAt(index, offset);
    if (!field)
        return 0;
    ++index;
    return fieldToInt(field);
}

int Persistence::getIntAt(int i, int offset) const {
    const char* field = fieldAt(i, offset);
    return field ? fieldToInt(field) : 0;
}

double Persistence::numberInLine(const char* field) const {
    const char* buffer = lineBuffer.data();
    if (field < buffer || field >= buffer + lineLength)
        return fieldToDouble(field);
    // A field of the line ends at a NUL no later than the line's own, so
    // the line's end bounds the read and no strlen is needed.
    const char* end = buffer + lineLength;
    double value;
    const std::from_chars_result got = std::from_chars(field, end, value);
    if (got.ec == std::errc() && *got.ptr == '\0' && got.ptr != field && std::isfinite(value))
        return value;
    return std::strtod(field, nullptr);
}

double Persistence::getDouble(int& index, int offset) const {
    const char* field = fieldAt(index, offset);
    if (!field)
        return 0.0;
    ++index;
    return numberInLine(field);
}

double Persistence::getDoubleAt(int i, int offset) const {
    const char* field = fieldAt(i, offset);
    return field ? numberInLine(field) : 0.0;
}

bool Persistence::takeKeywordNumber(int& index, const char* keyword, double low, double high,
                                    double& value) {
    const char* field = fieldAt(index, 0);
    double read = 0.0;
    bool whole = false;
    if (field) {
        char* end = nullptr;
        read = std::strtod(field, &end);
        whole = end != field && *end == '\0';
    }
    if (!whole || !std::isfinite(read) || read < low || read > high) {
        fail(LINE_OK,
             std::string(keyword) + " on line " + std::to_string(lineNumber) + " of " +
                 leafOf(fileName) + " is not " + expectedNumber(low, high, false) + " (\"" +
                 (field ? field : "") + "\")",
             true);
        return false;
    }
    ++index;
    value = read;
    return true;
}

void Persistence::reportRecordsRead(long read, long announced, const char* what) const {
    const std::string message =
        leafOf(fileName) + ": read " + std::to_string(read) + " of " + std::to_string(announced) +
        " " + what;
    std::fprintf(stderr, "%s\n", message.c_str());
    theLog() << message << complete;
}

double Persistence::scanDouble(int& index, int offset) const {
    const char* field = fieldAt(index, offset);
    if (!field)
        return 0.0;
    ++index;
    double value = 0.0;
    if (std::sscanf(field, "%lf", &value) != 1)
        value = 0.0;
    return value;
}

void Persistence::getDoubleXYZ(double* point, int& index, bool reversedXY, int offset) const {
    double values[3] = {0.0, 0.0, 0.0};
    for (double& value : values) {
        const char* field = fieldAt(index, offset);
        if (!field)
            break;
        value = numberInLine(field);
        ++index;
    }
    point[0] = reversedXY ? values[1] : values[0];
    point[1] = reversedXY ? values[0] : values[1];
    point[2] = values[2];
}

void Persistence::getFloatXYZ(float* point, int& index, bool reversedXY, int offset) const {
    double values[3];
    getDoubleXYZ(values, index, reversedXY, offset);
    for (int i = 0; i < 3; ++i)
        point[i] = static_cast<float>(values[i]);
}

void Persistence::getRGB(unsigned char* rgb, int& index, int offset) const {
    for (int i = 0; i < 3; ++i) {
        const char* field = fieldAt(index, offset);
        rgb[i] = 0;
        if (!field) {
            for (++i; i < 3; ++i)
                rgb[i] = 0;
            break;
        }
        rgb[i] = static_cast<unsigned char>(fieldToInt(field));
        ++index;
    }
}

void Persistence::getRGBA(unsigned char* rgba, int& index, int offset) const {
    int read = 0;
    for (; read < 4; ++read) {
        const char* field = fieldAt(index, offset);
        if (!field)
            break;
        rgba[read] = static_cast<unsigned char>(fieldToInt(field));
        ++index;
    }
    if (read < 4) {
        for (int i = read; i < 3; ++i)
            rgba[i] = 0;
        rgba[3] = 255;
    }
}

void Persistence::getColorFraction(unsigned char* rgba, int& index, int offset) const {
    int read = 0;
    for (; read < 4; ++read) {
        const char* field = fieldAt(index, offset);
        if (!field)
            break;
        rgba[read] = fractionToByte(fieldToDouble(field));
        ++index;
    }
    if (read < 4) {
        for (int i = read; i < 3; ++i)
            rgba[i] = 0;
        rgba[3] = 255;
    }
}

void Persistence::writeColorFraction(FILE* out, const unsigned char* rgba, bool forceAlpha) {
    const int components = (rgba[3] != 255 || forceAlpha) ? 4 : 3;
    for (int i = 0; i < components; ++i)
        std::fprintf(out, " %g", rgba[i] / 255.0);
}

// --- saving ---

int Persistence::startSave(const std::filesystem::path& path) {
    saveError.clear();
    if (!path.empty()) {
        saveFileName = path;
    } else if (saveFileName.empty() && fileName.empty()) {
        std::fprintf(stderr, "Can't save, no filename!\n");
        saveError = "no file name to save to";
        return 1;
    }
    if (saveFileName.empty())
        saveFileName = fileName;
    if (pendingSave)
        discardSave();

    // The data go to a temporary file in the target's folder, renamed over
    // the target only when all was written: a failed save leaves the old
    // file whole. It keeps the permissions the file had, or gets a new
    // file's usual ones; a file an ordinary open for writing refuses is
    // refused.
    const std::string target = nativeOf(saveFileName);
    auto file = std::make_unique<ReplacingFile>(target);
    if (!file->Open()) {
        std::fprintf(stderr, "Can't save, error opening file: %s\n", target.c_str());
        saveError = file->Error();
        return 1;
    }
    output = file->Stream();
    pendingSave = std::move(file);
    return 0;
}

int Persistence::endSave(bool commit) {
    if (!output)
        return 1;
    if (!pendingSave) {
        // A stream shared from an owner: only closed.
        const int closed = std::fclose(output);
        output = nullptr;
        return closed == 0 ? 0 : 1;
    }
    errno = 0;
    bool written = std::fflush(output) == 0 && !ferror(output);
    written = written && fsync(fileno(output)) == 0;
    const int writeError = errno ? errno : EIO;
    output = nullptr;
    const std::unique_ptr<ReplacingFile> file = std::move(pendingSave);
    if (commit && written && file->Commit())
        return 0;
    if (commit)
        saveError = written ? file->Error() : std::string(std::strerror(writeError));
    file->Discard();
    if (commit)
        std::fprintf(stderr, "Can't save, error writing file: %s\n", nativeOf(saveFileName).c_str());
    return 1;
}

void Persistence::discardSave() {
    // The pending file's stream is the output: it goes with the file.
    output = nullptr;
    pendingSave.reset();
}

// --- progress dialog ---

std::string Persistence::dialogTitle(const char* title) const {
    if (title && title[0])
        return title;
    if (!fileName.empty())
        return "Loading " + directoryOf(fileName) + "...";
    return "Loading...";
}

void Persistence::showProgress(const char* title) {
    if (progressDisabled)
        return;
    progress = 0.0;
    Tcl_Interp* interp = ToglWindow::getMainInterp();
    if (interp && interp != progressInterp) {
        const int failed = mainWindow
                               ? mainWindow->linkVar("objProg", &progress, TCL_LINK_DOUBLE, false)
                               : Tcl_LinkVar(interp, "objProg", reinterpret_cast<char*>(&progress),
                                             TCL_LINK_DOUBLE) != TCL_OK;
        if (!failed)
            progressInterp = interp;
    }
    const std::string text = dialogTitle(title);
    const char* words[] = {"ProgressDlg", ".objProgress", "-maximum", "100", "-variable",
                           "objProg",     "-title",       text.c_str(), "-parent", "."};
    evalWords(10, words);
}

void Persistence::setProgressTitle(const char* title) {
    if (progressDisabled)
        return;
    if (!(progress > 0.0))
        return;
    const std::string text = dialogTitle(title);
    const char* words[] = {"Dialog::configure", ".objProgress", "-title", text.c_str()};
    evalWords(4, words);
}

void Persistence::updateProgress(double percent, const char* title) {
    if (progressDisabled)
        return;
    if (progress < 0.0)
        return;
    progress = percent;
    if (mainWindow)
        mainWindow->updateLinkedVar("objProg");
    else if (progressInterp)
        Tcl_UpdateLinkedVar(progressInterp, "objProg");
    if (title)
        setProgressTitle(title);
}

void Persistence::hideProgress() {
    if (progressDisabled)
        return;
    evalTcl("destroy .objProgress\n");
    progress = -1.0;
}
