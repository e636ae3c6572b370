#include "objects/PlacementFile.h"

#include <cmath>
#include <iostream>
#include <string>

#include "engine/scene/Object.h"
#include "utilities/LineFeed.h"

int readPlacementFile(Object& object, FILE* in) {
    std::string first;
    double at[3];
    if (!in || !readBoundedLine(in, first, 159) ||
        std::fscanf(in, "%lf %lf %lf", &at[0], &at[1], &at[2]) != 3 || !std::isfinite(at[0]) ||
        !std::isfinite(at[1]) || !std::isfinite(at[2])) {
        std::cerr << object.getFileName().native()
                  << ": no position (three numbers) on the second line\n";
        return 1;
    }
    object.setPosition(at);
    return 0;
}
