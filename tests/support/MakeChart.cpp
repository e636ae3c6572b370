// tethyra_make_chart: writes a small S-57 base cell of soundings for the
// end-to-end tests through GDAL's own S-57 writer
// (tests/s57/S57CellWriter.h).
//
//   tethyra_make_chart path lon lat depth [lon lat depth ...]
//   tethyra_make_chart -update n path
//
// One sounding group holds the soundings in the order given; each depth is
// in metres, positive down (a drying height is negative). With -update, an
// update file of number n that changes nothing (the driver applies it to a
// cell as update n when it is named with that number).

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/s57/S57CellWriter.h"

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "-update") {
        if (s57test::writeUpdate(argv[3], std::atoi(argv[2])))
            return 0;
        std::fprintf(stderr, "%s: the update could not be written\n", argv[3]);
        return 1;
    }
    if (argc < 5 || (argc - 2) % 3 != 0) {
        std::fprintf(stderr, "usage: %s path lon lat depth [lon lat depth ...]\n", argv[0]);
        return 2;
    }
    std::vector<std::array<double, 3>> soundings;
    for (int i = 2; i + 2 < argc; i += 3)
        soundings.push_back({std::atof(argv[i]), std::atof(argv[i + 1]), std::atof(argv[i + 2])});
    s57test::CellWriter cell(argv[1]);
    cell.soundings(1, soundings);
    const bool ok = cell.ok();
    cell.close();
    if (!ok) {
        std::fprintf(stderr, "%s: the cell could not be written\n", argv[1]);
        return 1;
    }
    return 0;
}
