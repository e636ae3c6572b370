// What the scene tests share: scratch folders, object types registered on first use and a
// witness of the events raised on a mediator.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/engine/events/EventTestSupport.h"
#include "engine/events/CategoryNodes.h"
#include "engine/events/InputMediator.h"
#include "engine/events/Interactor.h"
#include "engine/scene/Object.h"
#include "engine/scene/ObjectCollection.h"
#include "engine/scene/ObjectTypeRegistry.h"
#include "tests/support/FileText.h"
#include "tests/support/TempFolder.h"

namespace scenetest {

// A scratch folder whose files go by generic path texts; a name with
// folders in it makes them.
class Folder : public TempFolder {
public:
    Folder() : TempFolder("tethyra-scene-") {}
    std::string write(const std::string& name, const std::string& text) const {
        std::filesystem::create_directories((path / name).parent_path());
        return TempFolder::write(name, text).generic_string();
    }
    std::string file(const std::string& name) const { return (path / name).generic_string(); }
};

// A typed object without a file that answers a fixed value and records
// the transparency pass it was drawn in.
class Beacon : public Object {
public:
    const char* className() const override { return "Beacon"; }
    ObjectTypeInfo* getTypeInfo() override { return registration(); }
    double getValue(double, double, float, int) override { return value; }
    void Draw(float, Window3D*) override { passes.push_back(ObjectCollection::getTransparencyPass()); }
    void setTransparency(int16_t level) { transparencyLevel = level; }
    static ObjectTypeInfo* registration() {
        static ObjectTypeInfo* info = ObjectTypeRegistry::registerType(
            "Beacon", "", [] { return static_cast<Object*>(new Beacon); },
            ObjectTypeRegistry::standardMenu);
        return info;
    }
    double value = Object::NO_VALUE;
    std::vector<int> passes;
};

// A file-backed type: a keyword file with the shared header keywords,
// extension ".tbuoy".
class Buoy : public Object {
public:
    Buoy() { setFileType("BUOY", 1, 0); }
    const char* className() const override { return "Buoy"; }
    ObjectTypeInfo* getTypeInfo() override { return registration(); }
    static ObjectTypeInfo* registration() {
        static ObjectTypeInfo* info = ObjectTypeRegistry::registerType(
            "Buoy", "tbuoy", [] { return static_cast<Object*>(new Buoy); },
            ObjectTypeRegistry::standardMenu);
        return info;
    }
};

inline void registerTypes() {
    Beacon::registration();
    Buoy::registration();
}


// The full dotted names below a node, depth first.
inline void addressTree(DottedAddress* node, std::vector<std::string>& names) {
    for (int i = 0; DottedAddress* child = node->getChild(i); ++i) {
        names.push_back(child->getFullName());
        addressTree(child, names);
    }
}

}  // namespace scenetest
