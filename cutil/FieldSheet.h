// Edits the text files of a field sheet kept in a hydrographic processing
// project (root/Fieldsheets/project/sheet/): the definition file (.def) and
// the field-sheet file (.fsh). Every operation sets fieldsheet_error; its
// texts are error_fieldsheet_table (cutil/ErrorMessage.h).
#pragma once

#include "cutil/ProjectionRecord.h"

enum {
    FIELDSHEET_OK = 0x100,
    FIELDSHEET_NO_MEMORY = 0x101,
    FIELDSHEET_NO_FILE = 0x102,
    FIELDSHEET_INCOMPATIBLE = 0x103,
    FIELDSHEET_NO_TEMPORARY = 0x104,
};

extern int fieldsheet_error;

struct FieldSheet {
    char* root;
    char* project;
    char* sheet;
    char* defName;
    char* defPath;  // root/Fieldsheets/project/sheet/defName.def
    char* fshPath;  // root/Fieldsheets/project/sheet/sheet.fsh
};

struct FieldSheetGeometry {
    double cornerX, cornerY, width, height, rotation;  // -1: not read
    ProjectionRecord* projection;                      // the caller's, or null
};

// Null (code 0x101) when memory runs out.
FieldSheet* fieldsheet_new(const char* root, const char* project, const char* sheet,
                           const char* defName);
void fieldsheet_free(FieldSheet* sheet);

// Each rewrite answers 1, or 0 with the file left as it was.

// Every line beginning with OUTDATED becomes "OUTDATED = TRUE" or "FALSE".
int fieldsheet_set_outdated(FieldSheet* sheet, int outdated);
// Inserts one LINE entry per name before each OUTDATED line.
int fieldsheet_add_lines(FieldSheet* sheet, const char* const* names, int count, float angle);
// Replaces the definition's shading section (from "[IMAGE SHADING]" on) by
// the configuration file, with the colour depths set to the definition's
// depth range.
int fieldsheet_set_shading(FieldSheet* sheet, const char* configPath);
// Adds a weighted grid per name to the products and to the field sheet.
int fieldsheet_add_products(FieldSheet* sheet, const char* const* names, int count, int on);

// Reads the corner, size, rotation and UTM coordinate system of a .fsh
// file: 1 when they describe a usable (unrotated, UTM) sheet, else 0 with
// no projection left in the geometry.
int fieldsheet_read_geometry(const char* path, FieldSheetGeometry* geometry);
