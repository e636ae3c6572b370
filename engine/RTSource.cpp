/*
 * Gives the virtual destructor of real-time sources its one definition.
 */
#include "engine/RTSource.h"

RTSource::~RTSource() = default;
