// The file state of every file-backed thing (scene objects, texture maps,
// notes, conversion grids): the file read from and written to, the display
// name, a program-wide id that is never reused, and the keyword text form
// of object files: a "BEGIN <TAG> <version>.<revision>" header, keyword
// lines split into at most 20 fields, then the class's own data.
//
// Reading tells a bad line from the end of the file: readLine answers null
// for both, and getLineStatus / getLastError say which it was, so that a
// loader fails with the message instead of keeping half the data.
#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

// A heap copy (new[]) of a C string; null for null.
char* copyString(const char* text);

class ReplacingFile;

class Persistence {
public:
    // What the last split or read ended with.
    enum LineStatus {
        LINE_OK = 0,
        LINE_END_OF_FILE,
        LINE_TOO_MANY_FIELDS,
        LINE_UNMATCHED_QUOTE,
        LINE_LITERAL_TOO_LONG,
        LINE_NOT_A_KEYWORD,
        LINE_TOO_LONG,
        LINE_READ_ERROR,
    };

    static constexpr int MAX_FIELDS = 20;
    // Longest line the reader takes, without its line break.
    static constexpr size_t MAX_LINE = 99999;
    // A quoted literal must stay below this many characters.
    static constexpr size_t MAX_LITERAL = 100000;
    // keywordIndex's answer for a word that starts like a number: not
    // negative, so a line of numbers passes a keyword-first read, but no
    // table entry, so it is never dispatched as a keyword.
    static constexpr int NUMBER_INDEX = 0x7fffffff;

    // Takes the next id of the program-wide counter (0 first).
    Persistence();
    // Closes an open input, discards an unfinished save.
    virtual ~Persistence();
    Persistence(const Persistence&) = delete;
    Persistence& operator=(const Persistence&) = delete;

    // Stores the display name; true.
    virtual bool setName(std::string name);
    // Writes the object's own scene element; only types that keep their
    // element outside the object tree write anything.
    virtual void writeSceneElement(FILE* out, const char* baseDirectory) {}

    // --- file state and names ---
    // 1 for an empty path (stored all the same), else 0. A relative path
    // is stored made absolute (scenePaths::absoluteAsNamed). An empty
    // display name becomes the path's last component.
    int setFileName(const std::filesystem::path& path);
    const std::filesystem::path& getFileName() const { return fileName; }
    const std::filesystem::path& getSaveFileName() const { return saveFileName; }
    std::string getName() const { return name; }
    // Address-tree names cannot hold dots: '.' and ' ' become '_'.
    void sanitizeName();
    int getId() const { return id; }
    // The ids given so far: whatever is made from now on has an id from
    // this one up.
    static int idsGiven();

    void setFileType(const char* tag, int version, int revision);
    const char* getFileType() const { return fileTag; }
    int getVersion() const { return version; }
    int getRevision() const { return revision; }
    // Classes that read foreign formats open their files in binary mode
    // and check no header.
    void setRawFile(bool raw) { rawFile = raw; }
    bool isRawFile() const { return rawFile; }

    // The table ends at its first null or empty entry; it is not owned.
    void setKeywords(const char* const* table);
    // Entry i, or null outside the table.
    const char* getKeyword(int i) const;
    int getKeywordCount() const { return keywordCount; }

    // Shares the other's open file, names and streams, so that a
    // subordinate reads from a file its owner holds open; 0.
    int attachFile(const Persistence& other);
    // Forgets the shared file without closing it (before destruction).
    void detachFile();

    FILE* getInput() const { return input; }
    FILE* getOutput() const { return output; }

    // --- loading ---
    // Opens the file (a non-empty path becomes the file name); 1 on
    // failure, logged on the program log.
    int openInput(const std::filesystem::path& path = {});
    // openInput, then, unless the file is raw, findBegin.
    int startLoad(const std::filesystem::path& path = {});
    // Skips to the "BEGIN" line and checks it; 0 at once for a class
    // without a tag.
    int findBegin();
    // Checks tag and version of the header text after "BEGIN"; 1 on error.
    int checkHeader(const char* text);
    // The version rule: a version of digits only, no larger than an int,
    // then '.' and the revision; accepted when not newer than the class's.
    bool acceptsVersion(const char* field) const;
    void endLoad();

    // Reads lines until one gives fields (blank and comment lines are
    // skipped). Null at the end of the file and on a bad line; the status
    // tells which.
    char** readLine(bool keywordFirst, bool upperCase);
    // Splits one line of text into the fields; a quoted literal left open
    // takes further lines from the input. Null when the line has no field.
    char** splitLine(const char* text, bool keywordFirst, bool verbose, bool upperCase);
    LineStatus getLineStatus() const { return lineStatus; }
    // True when the last read ended because of a bad line or a read error.
    bool readFailed() const { return lineStatus != LINE_OK && lineStatus != LINE_END_OF_FILE; }
    // The message of the last failed split or read ("" when none).
    const std::string& getLastError() const { return lastError; }
    // Number of the last line read from the input (1 for the first).
    long getLineNumber() const { return lineNumber; }

    char** getFields() const { return fields; }
    int getNumFields() const { return fields ? fieldCount : 0; }
    // Field i as the caller's own heap copy (delete[]); its slot becomes
    // null. Null when missing.
    char* takeField(int i);
    void freeFields();

    // --- keyword look-up ---
    // -1 for null or an unknown word (with a warning when asked),
    // NUMBER_INDEX for a number, else the table index.
    int keywordIndex(const char* word, bool warn, bool caseInsensitive = false) const;
    // The look-up of a header reader: like keywordIndex with the warning,
    // but a number is no keyword either (-1, same warning).
    int headerKeywordIndex(const char* word) const;

    // C atof of one field, read by the much faster from_chars when the
    // whole field is one plain finite number (both round correctly, so
    // the bits are the same); anything else (a leading '+', hex, trailing
    // text, infinities, NaNs) goes to strtod.
    static double fieldToDouble(const char* text);

    // --- typed getters on the current fields ---
    // `index` is the next field to read and is moved past every field
    // read; `offset` characters are skipped at the start of each field.
    // A missing field reads as 0.
    int getInt(int& index, int offset = 0) const;
    int getIntAt(int i, int offset = 0) const;
    double getDouble(int& index, int offset = 0) const;
    double getDoubleAt(int i, int offset = 0) const;
    double scanDouble(int& index, int offset = 0) const;
    // The number after a keyword, checked where it enters: a missing
    // field, a word that is no number, or one that is not finite or lies
    // outside [low, high] prints "<KEYWORD> on line N of <file> ..." on
    // the standard error stream (also the last error) and answers false,
    // leaving `value` as it was.
    bool takeKeywordNumber(int& index, const char* keyword, double low, double high, double& value);
    // Says on the log and the standard error stream that a file held
    // fewer records than it announced: "<file>: read R of N <what>".
    void reportRecordsRead(long read, long announced, const char* what) const;
    // Up to three values into x, y, z; reversed XY reads y first. Reading
    // stops at the first missing field; what was not read is 0.
    void getFloatXYZ(float* point, int& index, bool reversedXY, int offset = 0) const;
    void getDoubleXYZ(double* point, int& index, bool reversedXY, int offset = 0) const;
    void getRGB(unsigned char* rgb, int& index, int offset = 0) const;
    // With fewer than four values alpha is 255.
    void getRGBA(unsigned char* rgba, int& index, int offset = 0) const;
    // Fractions 0..1 times 255, truncated (clamped to 0..255).
    void getColorFraction(unsigned char* rgba, int& index, int offset = 0) const;
    // " %g" per component of byte/255; alpha only when not 255 or forced.
    static void writeColorFraction(FILE* out, const unsigned char* rgba, bool forceAlpha);

    // --- saving ---
    // Opens a temporary file beside the save file name (a non-empty path
    // becomes it; without one the file name); 1 on failure.
    int startSave(const std::filesystem::path& path = {});
    // Closes the temporary file and, when commit is true and every write
    // and the close succeeded, renames it over the target. 0 on success;
    // otherwise 1, the temporary file is removed and the old file stays.
    int endSave(bool commit = true);
    // Why the last save failed (the system's reason, such as "No such file
    // or directory"); empty after a save that worked.
    const std::string& getSaveError() const { return saveError; }

    // --- progress dialog of long loads ---
    // Loads of this thing show no dialog (the steps of a tide series).
    void disableProgress() { progressDisabled = true; }
    void showProgress(const char* title = nullptr);
    void setProgressTitle(const char* title = nullptr);
    void updateProgress(double percent, const char* title = nullptr);
    void hideProgress();
    // The program-wide progress in percent; -1 while no dialog is open.
    static double getProgress() { return progress; }

    // Leaf, directory part and native form of a path, as messages print them.
    static std::string leafOf(const std::filesystem::path& path);
    static std::string directoryOf(const std::filesystem::path& path);
    static std::string nativeOf(const std::filesystem::path& path);

protected:
    void setId(int newId) { id = newId; }
    // For types that read their files with a reader of their own.
    void setLastError(std::string message) { lastError = std::move(message); }

private:
    enum RawRead { RAW_LINE, RAW_END, RAW_TOO_LONG, RAW_ERROR };
    // Appends the next input line (with its line break) to lineBuffer.
    RawRead appendRawLine();
    // Consumes the rest of an over-long line.
    void skipRestOfLine();
    void fail(LineStatus status, const std::string& message, bool verbose);
    // Splits the text held in lineBuffer.
    char** splitBuffer(bool keywordFirst, bool verbose, bool upperCase);
    const char* fieldAt(int i, int offset) const;
    // fieldToDouble of a field, faster for one inside the current line.
    double numberInLine(const char* field) const;
    std::string dialogTitle(const char* title) const;
    void discardSave();

    FILE* input = nullptr;
    FILE* output = nullptr;
    const char* const* keywords = nullptr;
    int id;
    bool rawFile = false;
    std::filesystem::path fileName;
    std::filesystem::path saveFileName;
    std::string name;
    char** fields = nullptr;
    int fieldCount = 0;
    const char* fileTag = nullptr;
    int version = 1;
    int revision = 0;
    int keywordCount = 0;

    // The current line's text; fields point into it (no per-field heap).
    std::vector<char> lineBuffer;
    size_t lineLength = 0;
    char* fieldSlots[MAX_FIELDS + 1] = {};
    LineStatus lineStatus = LINE_OK;
    std::string lastError;
    std::string saveError;
    long lineNumber = 0;
    // The temporary file a save writes before it is renamed into place.
    std::unique_ptr<ReplacingFile> pendingSave;

    static double progress;
    bool progressDisabled = false;
};
