#include "objects/BasicAisVessel.h"

BasicAisVessel::BasicAisVessel() = default;

BasicAisVessel::~BasicAisVessel() { declareDead(); }
