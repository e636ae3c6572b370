// Shared pieces of the drawing tests: a writer of DXF pair text, reading a
// drawing from text on an in-memory stream (as 3-D text reads its letters)
// or from a file through the object's own Load, and the entities of a
// layer or block as plain data.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "dxf/DXF.h"
#include "dxf/DXF_BLOCK.h"
#include "dxf/DXF_entity.h"
#include "dxf/DXF_layer.h"
#include "engine/scene/SimpleObjectCollection.h"

namespace dxftest {

// Group code and value lines, with the section frame around them.
class Pairs {
public:
    Pairs& operator()(int code, const std::string& value) {
        text += std::to_string(code) + "\n" + value + "\n";
        return *this;
    }
    Pairs& section(const std::string& name) { return (*this)(0, "SECTION")(2, name); }
    Pairs& endsec() { return (*this)(0, "ENDSEC"); }
    Pairs& eof() { return (*this)(0, "EOF"); }
    Pairs& layer(const std::string& name, int color) {
        return (*this)(0, "LAYER")(2, name)(70, "0")(62, std::to_string(color))(6, "CONTINUOUS");
    }
    // x, y and z under the codes base, base + 10, base + 20.
    Pairs& point(int base, double x, double y, double z = 0.0) {
        return (*this)(base, number(x))(base + 10, number(y))(base + 20, number(z));
    }
    static std::string number(double v) {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%.17g", v);
        return buffer;
    }
    std::string text;
};

struct DrawingDeleter {
    void operator()(DXF* drawing) const { delete drawing; }
};
using DrawingPtr = std::unique_ptr<DXF, DrawingDeleter>;

// Read from text on its own stream through readFrom.
inline DrawingPtr readText(const std::string& text) {
    DrawingPtr drawing(new DXF);
    std::string copy = text;
    FILE* in = fmemopen(copy.data(), copy.size(), "r");
    EXPECT_NE(in, nullptr);
    if (in) {
        EXPECT_EQ(drawing->readFrom(in), 0);
        std::fclose(in);
    }
    return drawing;
}

template <class Collection>
std::vector<DXF_entity*> entitiesOf(const Collection& collection) {
    std::vector<DXF_entity*> entities;
    collection.forEachElement([&](const SimpleObject& element) {
        entities.push_back(const_cast<DXF_entity*>(dynamic_cast<const DXF_entity*>(&element)));
    });
    return entities;
}

template <class T, class Collection>
T* firstOf(const Collection& collection) {
    for (DXF_entity* entity : entitiesOf(collection))
        if (T* found = dynamic_cast<T*>(entity))
            return found;
    return nullptr;
}

}  // namespace dxftest
