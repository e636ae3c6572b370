/*
 * Copies the groups common to DXF records from the reader's current pair into strings the record
 * owns; a repeated group replaces the earlier value.
 */
#include "dxf/DXF_thing.h"

#include "engine/scene/Persistence.h"

DXF_thing::~DXF_thing() {
    delete[] layerName;
    delete[] name;
}

bool DXF_thing::readGroup() {
    switch (code) {
    case 2:
        delete[] name;
        name = copyString(value.c_str());
        return true;
    case 5:
        handle = valueHandle();
        return true;
    case 8:
        delete[] layerName;
        layerName = copyString(value.c_str());
        return true;
    default:
        return false;
    }
}
