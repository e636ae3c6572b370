/*
 * Defining the destructor here gives the class's vtable one home.
 */
#include "engine/base/RTSource.h"

RTSource::~RTSource() = default;
