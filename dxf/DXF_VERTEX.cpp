#include "dxf/DXF_VERTEX.h"

int DXF_VERTEX::getFaceIndex(int k) const {
    if (k < 0 || k > 3)
        return 0;
    // The int range is clamped when read, so INT_MIN (whose magnitude has
    // no int) reads as INT_MAX.
    const int index = faces[k];
    return index < 0 ? (index == -2147483647 - 1 ? 2147483647 : -index) : index;
}

bool DXF_VERTEX::readGroup() { return code == 8 || DXF_entity::readGroup(); }

void DXF_VERTEX::readOwnGroup() {
    switch (code) {
    case 10: position[0] = valueFloat(); break;
    case 20: position[1] = valueFloat(); break;
    case 30: position[2] = valueFloat(); break;
    case 70: flags = valueInt(); break;
    case 71: faces[0] = valueInt(); break;
    case 72: faces[1] = valueInt(); break;
    case 73: faces[2] = valueInt(); break;
    case 74: faces[3] = valueInt(); break;
    default: break;
    }
}
