/*
 * Skips one line, reads three finite numbers and sets them as the object's position.
 */
#include "objects/PlacementFile.h"

#include <cmath>
#include <iostream>

#include "engine/scene/Object.h"

int readPlacementFile(Object& object, FILE* in) {
    double at[3];
    // The first line goes whatever its length.
    int c = in ? std::getc(in) : EOF;
    // Going by character needs no line buffer; if the file ends here, the fscanf below fails.
    while (c != EOF && c != '\n')
        c = std::getc(in);
    if (!in ||
        std::fscanf(in, "%lf %lf %lf", &at[0], &at[1], &at[2]) != 3 || !std::isfinite(at[0]) ||
        !std::isfinite(at[1]) || !std::isfinite(at[2])) {
        std::cerr << object.getFileName().native()
                  << ": no position (three numbers) on the second line\n";
        return 1;
    }
    // Reached only with three good numbers, so a failure leaves the position alone.
    object.setPosition(at);
    return 0;
}
