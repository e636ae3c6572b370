// The small text file of the arm and Hugin models: a first line that is
// skipped, then the position as three numbers.
#pragma once

#include <cstdio>

class Object;

// Skips the first line (whatever its length), reads
// "x y z" and places the object there: 0, or 1 with a message naming the
// file when the numbers are missing or not finite.
int readPlacementFile(Object& object, FILE* in);
