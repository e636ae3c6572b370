// What every DXF record shares, entity, layer or block: the handle (group
// 5), the layer name (group 8) and the name (group 2: a layer's or block's
// own name, the block name of an INSERT).
#pragma once

#include <cstdint>

#include "dxf/DXF_reader.h"

class DXF_thing : public DXF_reader {
public:
    DXF_thing() = default;
    virtual ~DXF_thing();
    DXF_thing(const DXF_thing&) = delete;
    DXF_thing& operator=(const DXF_thing&) = delete;

    // Takes the current pair when it is one of the shared groups.
    virtual bool readGroup();

    // Null when the record had none.
    const char* getName() const { return name; }
    const char* getLayerName() const { return layerName; }
    std::uint64_t getHandle() const { return handle; }

private:
    std::uint64_t handle = 0;
    char* layerName = nullptr;
    char* name = nullptr;
};
