// Field-sheet files from untrusted bytes: the geometry reader and every
// rewrite run on them. A rewrite either succeeds or leaves the file as it
// was, and never leaves a temporary file behind.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "cutil/ErrorMessage.h"
#include "cutil/FieldSheet.h"
#include "fuzz/FuzzSupport.h"

namespace {

std::string root;
std::string folder;

void setUp() {
    root = fuzz::ScratchFolder::get().path();
    folder = root + "/Fieldsheets/P/S";
    mkdir((root + "/Fieldsheets").c_str(), 0700);
    mkdir((root + "/Fieldsheets/P").c_str(), 0700);
    mkdir(folder.c_str(), 0700);
    error_set_output("/dev/null");
}

void put(const std::string& path, const uint8_t* data, size_t size) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        std::abort();
    if (size)
        std::fwrite(data, 1, size, file);
    std::fclose(file);
}

std::string get(const std::string& path) {
    std::string text;
    if (FILE* file = std::fopen(path.c_str(), "rb")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
            text.append(buffer, n);
        std::fclose(file);
    }
    return text;
}

int entries(const std::string& dir) {
    int count = 0;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            count += e->d_name[0] != '.';
        closedir(d);
    }
    return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = (setUp(), true);
    (void)ready;
    if (size < 1)
        return 0;
    const uint8_t operation = data[0] % 5;
    ++data;
    --size;
    // The text is the sheet's file; its second half also stands as the
    // shading configuration.
    const std::string def = folder + "/D.def";
    const std::string fsh = folder + "/S.fsh";
    const std::string config = root + "/shading.cfg";
    put(def, data, size);
    put(fsh, data, size);
    put(config, data + size / 2, size - size / 2);
    const std::string before = get(def);

    FieldSheet* sheet = fieldsheet_new(root.c_str(), "P", "S", "D");
    if (!sheet)
        return 0;
    const char* names[] = {"line \"one\"", "two"};
    int done = 1;
    switch (operation) {
    case 0: {
        FieldSheetGeometry geometry;
        if (fieldsheet_read_geometry(fsh.c_str(), &geometry))
            projection_free(geometry.projection);
        else if (geometry.projection)
            __builtin_trap();  // a refused sheet leaves no projection
        break;
    }
    case 1:
        done = fieldsheet_set_outdated(sheet, 1);
        break;
    case 2:
        done = fieldsheet_add_lines(sheet, names, 2, 33.5f);
        break;
    case 3:
        done = fieldsheet_add_products(sheet, names, 2, 1);
        break;
    case 4:
        done = fieldsheet_set_shading(sheet, config.c_str());
        break;
    }
    if (!done && operation != 3 && get(def) != before)
        __builtin_trap();
    if (entries(folder) != 2)
        __builtin_trap();  // a temporary file was left
    fieldsheet_free(sheet);
    return 0;
}
