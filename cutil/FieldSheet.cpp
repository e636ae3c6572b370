/*
 * Field-sheet text files are edited line by line: rewrite() hands each input line to an editor
 * callback, which puts the line, a substitute or extra lines into a replacement file. The editing
 * functions differ mainly in their callbacks, and the shading one also appends a second file
 * through a finisher. Reading the geometry uses the same line reader but writes nothing. The
 * reason for a result of 0 is in the global fieldsheet_error, which the next operation overwrites,
 * so it must be read before that.
 */
#include "cutil/FieldSheet.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <optional>
#include <string>

#include "cutil/ErrorMessage.h"
#include "utilities/ReplacingFile.h"

int fieldsheet_error = FIELDSHEET_OK;

namespace {

const char* const prefix = "hips_support";
// The LINE entries' angles were always written with pi to nine decimals.
const double linePi = 3.141592654;

// The word must stand at the very start of the line: an indented keyword does not match, while a
// longer word with the same beginning does.
bool startsWith(const char* line, const char* word) {
    return std::strncmp(line, word, std::strlen(word)) == 0;
}

// The copy comes from strdup, so it is released with std::free; null means that memory ran out.
char* copyOf(const char* text) { return strdup(text ? text : ""); }

// With root "/d", project "P", sheet and file "S" and extension ".fsh" the result is
// "/d/Fieldsheets/P/S/S.fsh". Memory can run out in two ways here: the string may throw, or strdup
// may answer null, and the caller has to handle both.
char* joined(const char* root, const char* project, const char* sheet, const char* file,
             const char* extension) {
    const std::string path = std::string(root) + "/Fieldsheets/" + project + "/" + sheet + "/" +
                             file + extension;
    return strdup(path.c_str());
}

// Answers 0 so that a caller can record the code and return its failure in one statement.
int fail(int code) {
    fieldsheet_error = code;
    return 0;
}

// One line at a time, each read whole however long it is.
class LineReader {
public:
    explicit LineReader(FILE* file) : file(file) {}
    ~LineReader() { std::free(buffer); }
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    // The next line with its newline, or null at the end or on a failure.
    const char* next() {
        // getline answers -1 at the end as well as on a failure. Clearing errno first keeps an old
        // ENOMEM from being taken for one of this call.
        errno = 0;
        // The buffer is reused and may move as it grows, so a returned line is valid only until
        // the next call.
        return getline(&buffer, &capacity, file) >= 0 ? buffer : nullptr;
    }
    // After next() answered null: whether that was a failure, not the end.
    bool failed() const { return std::ferror(file) != 0; }
    // Meaningful only directly after next() answered null, before another library call can change
    // errno.
    bool outOfMemory() const { return errno == ENOMEM; }

private:
    FILE* file;
    char* buffer = nullptr;
    size_t capacity = 0;
};

// Writes text and remembers whether the last character was a newline.
struct Output {
    FILE* file;
    // Starts true so that an output with nothing in it needs no newline before appended text.
    bool atLineStart = true;

    void put(const char* text) {
        const size_t length = std::strlen(text);
        if (length == 0)
            return;
        std::fwrite(text, 1, length, file);
        atLineStart = text[length - 1] == '\n';
    }
    void printf(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        va_list args;
        va_start(args, format);
        std::vfprintf(file, format, args);
        va_end(args);
        // Looks at the format and not at the expanded text, so a format must not be empty and must
        // end in a literal character rather than a conversion.
        atLineStart = format[std::strlen(format) - 1] == '\n';
    }
};

// Edits one line; false stops reading the input.
using LineEditor = std::function<bool(const char* line, Output& out)>;
// Writes what comes after the edited input; a result code other than
// FIELDSHEET_OK abandons the rewrite.
using Finisher = std::function<int(Output& out)>;

// Rewrites path through a temporary file made in the same folder, renamed
// over the original only when everything was written: on any failure the
// original stays as it was and the temporary file is removed.
int rewrite(const char* path, bool report, const LineEditor& edit,
            const Finisher& finish = nullptr) {
    FILE* in = std::fopen(path, "r");
    if (!in) {
        if (report)
            error_printf(prefix, "error: failed to open \"%s\" for input.\n", path);
        return fail(FIELDSHEET_NO_FILE);
    }
    // The rewritten file keeps the original's permissions (the replacing
    // file keeps them), and is written where a link at the name leads.
    std::optional<ReplacingFile> output;
    bool opened = false;
    // The optional lets the object be made inside the try block and still live to the end of the
    // function, while the input is closed if memory runs out.
    try {
        output.emplace(path);
        opened = output->Open();
    } catch (const std::bad_alloc&) {
        std::fclose(in);
        return fail(FIELDSHEET_NO_MEMORY);
    }
    if (!opened) {
        if (report)
            error_printf(prefix, "error: failed to open \"%s\" for output.\n",
                         output->TempPath().c_str());
        std::fclose(in);
        return fail(FIELDSHEET_NO_TEMPORARY);
    }

    int code = FIELDSHEET_OK;
    Output out{output->Stream()};
    {
        LineReader reader(in);
        bool going = true;
        while (going) {
            const char* line = reader.next();
            if (!line) {
                // When neither test holds, the null line was the ordinary end of the input and the
                // code stays FIELDSHEET_OK.
                if (reader.outOfMemory())
                    code = FIELDSHEET_NO_MEMORY;
                else if (reader.failed())
                    code = FIELDSHEET_NO_FILE;
                break;
            }
            // An editor that answers false ends the reading without an error, so the finisher
            // below still runs.
            going = edit(line, out);
        }
    }
    std::fclose(in);
    // The order matters: the finisher still needs the open stream, Close() reports whether the
    // writing succeeded, and only then may Commit() replace the original. Once a step fails the
    // later ones are skipped, so the first failure is the one answered.
    if (code == FIELDSHEET_OK && finish)
        code = finish(out);
    if (code == FIELDSHEET_OK && !output->Close()) {
        if (report)
            error_printf(prefix, "error: failed to write \"%s\".\n", output->TempPath().c_str());
        code = FIELDSHEET_NO_TEMPORARY;
    }
    if (code == FIELDSHEET_OK && !output->Commit()) {
        if (report)
            error_printf(prefix, "error: failed to replace \"%s\".\n", path);
        code = FIELDSHEET_NO_TEMPORARY;
    }
    if (code != FIELDSHEET_OK)
        return fail(code);
    fieldsheet_error = FIELDSHEET_OK;
    return 1;
}

}  // namespace

FieldSheet* fieldsheet_new(const char* root, const char* project, const char* sheet,
                           const char* defName) {
    // The zeroed record has null in each pointer, so that it can be freed at any stage of being
    // filled.
    auto* record = static_cast<FieldSheet*>(std::calloc(1, sizeof(FieldSheet)));
    if (!record) {
        fieldsheet_error = FIELDSHEET_NO_MEMORY;
        return nullptr;
    }
    root = root ? root : "";
    project = project ? project : "";
    sheet = sheet ? sheet : "";
    defName = defName ? defName : "";
    try {
        record->root = copyOf(root);
        record->project = copyOf(project);
        record->sheet = copyOf(sheet);
        record->defName = copyOf(defName);
        record->defPath = joined(root, project, sheet, defName, ".def");
        record->fshPath = joined(root, project, sheet, sheet, ".fsh");
    } catch (const std::bad_alloc&) {
    }
    // A thrown bad_alloc and a null from strdup both end here, since a string that was never made
    // is still null.
    if (!record->root || !record->project || !record->sheet || !record->defName ||
        !record->defPath || !record->fshPath) {
        fieldsheet_free(record);
        fieldsheet_error = FIELDSHEET_NO_MEMORY;
        return nullptr;
    }
    fieldsheet_error = FIELDSHEET_OK;
    return record;
}

// The record owns all six strings. Some may be null after a failed fieldsheet_new, which std::free
// accepts.
void fieldsheet_free(FieldSheet* sheet) {
    if (!sheet)
        return;
    for (char* text :
         {sheet->root, sheet->project, sheet->sheet, sheet->defName, sheet->defPath, sheet->fshPath})
        std::free(text);
    std::free(sheet);
}

int fieldsheet_set_outdated(FieldSheet* sheet, int outdated) {
    // A matching line is replaced whole, whatever followed the keyword. A file without such a line
    // is copied unchanged and still answers 1.
    return rewrite(sheet->defPath, true, [outdated](const char* line, Output& out) {
        if (startsWith(line, "OUTDATED"))
            out.put(outdated ? "OUTDATED = TRUE\n" : "OUTDATED = FALSE\n");
        else
            out.put(line);
        return true;
    });
}

int fieldsheet_add_lines(FieldSheet* sheet, const char* const* names, int count, float angle) {
    // Without a RESOLUTION line first, the entries carry 0.
    double halfResolution = 0.0;
    // The angle is given in degrees and written as half its value in radians: 90 becomes 1.570796
    // and then 0.785398.
    const double halfAngle = angle * linePi / 180.0 * 0.5;
    return rewrite(sheet->defPath, true, [&](const char* line, Output& out) {
        if (startsWith(line, "RESOLUTION")) {
            float resolution = 0.0f;
            // A line that does not parse leaves the previous value in force. The value lives
            // outside the editor, so it carries over to the OUTDATED lines that follow.
            if (std::sscanf(line, "RESOLUTION = %f", &resolution) == 1)
                halfResolution = resolution * 0.5;
        } else if (startsWith(line, "OUTDATED")) {
            // The entries are written before the OUTDATED line itself, which is put after the
            // branches. Name "L1" with angle 90 and resolution 5 gives "LINE =
            // L1,0.785398,2.500000,9.000000,1,1,1".
            for (int i = 0; i < count; ++i)
                out.printf("LINE = %s,%.6f,%.6f,9.000000,1,1,1\n", names[i], halfAngle,
                           halfResolution);
        }
        out.put(line);
        return true;
    });
}

// Works in two phases that share the depths: copying the definition collects them, then the
// finisher writes them into the appended configuration. Depth lines below the old section's
// heading are not seen, because reading stops there. A definition without that heading is kept
// whole and the configuration follows its end.
int fieldsheet_set_shading(FieldSheet* sheet, const char* configPath) {
    // Without MIN DEPTH or MAX DEPTH lines the colour depths are 0.
    float minDepth = 0.0f;
    float maxDepth = 0.0f;
    const LineEditor copyDefinition = [&](const char* line, Output& out) {
        if (startsWith(line, "[IMAGE SHADING]"))
            return false;  // the old section and all after it go
        // The depth lines are only read here; they are still copied unchanged below.
        if (startsWith(line, "MIN DEPTH"))
            std::sscanf(line, "MIN DEPTH = %f", &minDepth);
        else if (startsWith(line, "MAX DEPTH"))
            std::sscanf(line, "MAX DEPTH = %f", &maxDepth);
        out.put(line);
        return true;
    };
    const Finisher appendConfiguration = [&](Output& out) {
        // Opened only after the definition has been copied. A failure here still leaves the
        // definition as it was, because the returned code keeps rewrite() from committing.
        FILE* config = std::fopen(configPath, "r");
        if (!config) {
            error_printf(prefix, "error: failed to open \"%s\" to replace sun illumination config.\n",
                         configPath);
            return static_cast<int>(FIELDSHEET_NO_FILE);
        }
        // The configuration starts on a line of its own.
        if (!out.atLineStart)
            out.put("\n");
        int code = FIELDSHEET_OK;
        LineReader reader(config);
        while (const char* line = reader.next()) {
            // The configuration's own value is dropped with the rest of its line: after "MIN DEPTH
            // = 2.5" in the definition, the line becomes "MIN COLOUR DEPTH = 2.50,OFF".
            if (startsWith(line, "MIN COLOUR DEPTH"))
                out.printf("MIN COLOUR DEPTH = %.2f,OFF\n", minDepth);
            else if (startsWith(line, "MAX COLOUR DEPTH"))
                out.printf("MAX COLOUR DEPTH = %.2f,OFF\n", maxDepth);
            else
                out.put(line);
        }
        // Both questions must be asked before the fclose, which may change errno and ends the use
        // of the stream.
        if (reader.outOfMemory())
            code = FIELDSHEET_NO_MEMORY;
        else if (reader.failed())
            code = FIELDSHEET_NO_FILE;
        std::fclose(config);
        return code;
    };
    return rewrite(sheet->defPath, true, copyDefinition, appendConfiguration);
}

int fieldsheet_add_products(FieldSheet* sheet, const char* const* names, int count, int on) {
    // Passes false for the report, so a failure prints nothing and shows only in the result and
    // fieldsheet_error.
    return rewrite(sheet->fshPath, false, [&](const char* line, Output& out) {
        // The heading goes out first, so that the new entries stand directly below it and ahead of
        // those already there. For the name "A" these are "A" weightedgrid in the products and "A"
        // ON or "A" OFF in the field sheet, with the quotes written.
        out.put(line);
        if (startsWith(line, "[PRODUCTS]")) {
            for (int i = 0; i < count; ++i)
                out.printf("\"%s\" weightedgrid\n", names[i]);
        } else if (startsWith(line, "\"Field Sheet\"")) {
            for (int i = 0; i < count; ++i)
                out.printf("\"%s\" %s\n", names[i], on ? "ON" : "OFF");
        }
        return true;
    });
}

namespace {

// Ignored lets reading go on with the projection found so far, Usable replaces that projection,
// and Incompatible ends the reading.
enum class KeyResult { Ignored, Usable, Incompatible };

// A COORDINATESYSTEMKEY line: "UTM-<zone><hemisphere>", optionally followed
// by a datum that must be NAD83 or WGS84.
KeyResult readCoordinateKey(const char* line, long& zone, char& hemisphere) {
    const char* utm = std::strstr(line, "UTM");
    if (!utm || std::strncmp(utm, "UTM-", 4) != 0)
        return KeyResult::Ignored;
    const char* digits = utm + 4;
    char* end = nullptr;
    errno = 0;
    const long number = std::strtol(digits, &end, 10);
    if (end == digits || *end == '\0')
        return KeyResult::Ignored;
    // The dash of "UTM-" is counted too, so a second one means that something follows the zone,
    // and one of the two datum names must then appear in exactly this spelling.
    int dashes = 0;
    for (const char* at = utm; *at; ++at)
        dashes += *at == '-';
    if (dashes > 1 && !std::strstr(utm, "Nad83") && !std::strstr(utm, "WGS84"))
        return KeyResult::Incompatible;
    if (errno == ERANGE || number < 1 || number > 60)
        return KeyResult::Incompatible;
    zone = number;
    hemisphere = *end;
    return KeyResult::Usable;
}

}  // namespace

// Lines may come in any order, and a later line of a kind overrides an earlier one. The projection
// pointer is overwritten without being freed, so a caller reusing a geometry must release its old
// projection first.
int fieldsheet_read_geometry(const char* path, FieldSheetGeometry* geometry) {
    FILE* file = path && geometry ? std::fopen(path, "r") : nullptr;
    if (!file)
        return fail(FIELDSHEET_NO_FILE);
    geometry->cornerX = geometry->cornerY = -1;
    geometry->width = geometry->height = -1;
    geometry->rotation = -1;
    geometry->projection = nullptr;

    int code = FIELDSHEET_OK;
    {
        LineReader reader(file);
        while (const char* line = reader.next()) {
            if (startsWith(line, "CORNER")) {
                // sscanf may have stored the first number before failing on the second, so both
                // are reset.
                if (std::sscanf(line, "CORNER = %lf %lf", &geometry->cornerX, &geometry->cornerY) != 2)
                    geometry->cornerX = geometry->cornerY = -1;
            } else if (startsWith(line, "DIMENSIONS")) {
                if (std::sscanf(line, "DIMENSIONS = %lf %lf", &geometry->width, &geometry->height) != 2)
                    geometry->width = geometry->height = -1;
            } else if (startsWith(line, "ROTATION")) {
                double rotation = -1;
                const bool read = std::sscanf(line, "ROTATION = %lf", &rotation) == 1;
                // Only a rotation of exactly 0 is kept; another angle is stored as -1, which the
                // final check refuses like a missing line.
                geometry->rotation = read && rotation == 0.0 ? 0.0 : -1;
            } else if (startsWith(line, "COORDINATESYSTEMKEY")) {
                long zone = 0;
                char hemisphere = 0;
                const KeyResult key = readCoordinateKey(line, zone, hemisphere);
                if (key == KeyResult::Incompatible) {
                    code = FIELDSHEET_INCOMPATIBLE;
                    break;
                }
                if (key == KeyResult::Usable) {
                    // A repeated key line would otherwise leak the projection made for the earlier
                    // one.
                    projection_free(geometry->projection);
                    // The zone is turned into its central meridian: 19 gives 18 * 6 - 177 = -69.
                    // The latitude of 45 or -45 only carries the hemisphere, and a letter other
                    // than N counts as south.
                    geometry->projection = projection_new_utm((zone - 1) * 6.0 - 177.0,
                                                              hemisphere == 'N' ? 45.0 : -45.0);
                    if (!geometry->projection) {
                        code = FIELDSHEET_INCOMPATIBLE;
                        break;
                    }
                }
            }
        }
        // After a break errno no longer speaks for the reader, so it is consulted only when the
        // loop ran to its end.
        if (code == FIELDSHEET_OK && reader.outOfMemory())
            code = FIELDSHEET_NO_MEMORY;
    }
    std::fclose(file);
    // Height and cornerX tell whether their pairs were read, since a failed read resets both
    // numbers of a pair. Negating the whole condition also refuses a NaN, for which each
    // comparison is false.
    if (code == FIELDSHEET_OK &&
        !(geometry->height >= 0 && geometry->cornerX >= 0 && geometry->rotation >= 0 &&
          geometry->projection))
        code = FIELDSHEET_INCOMPATIBLE;
    if (code != FIELDSHEET_OK) {
        projection_free(geometry->projection);
        geometry->projection = nullptr;
        return fail(code);
    }
    fieldsheet_error = FIELDSHEET_OK;
    return 1;
}
