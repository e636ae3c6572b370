// A scene-object type whose code lives in a loadable module, the way GDAL
// keeps its drivers in plugins: the program registers a small record (name,
// extension, menu) in its usual place in the registration order, and the
// module is loaded only when an object of the type is first created. The
// module's static initialisation hands its factory over (provide); where
// the type's code is linked into the program itself, it has done so before
// any creation and no module is loaded.
//
// Records are constant-initialised, so provide() may run before or after
// the record registers, whatever the static initialisation order.
#pragma once

#include <string>

#include "engine/scene/ObjectTypeRegistry.h"

class Object;

class ObjectTypeModule {
public:
    // moduleFile is a file name in moduleFolder(), e.g. "tethyra_s57.so".
    constexpr ObjectTypeModule(const char* name, const char* extension, const char* menu,
                               const char* moduleFile)
        : name(name), extension(extension), menu(menu), moduleFile(moduleFile) {}
    ObjectTypeModule(const ObjectTypeModule&) = delete;
    ObjectTypeModule& operator=(const ObjectTypeModule&) = delete;

    // Appends the type's record to ObjectTypeRegistry; call once, from the
    // program's list of types, where the type belongs in the order.
    ObjectTypeInfo* registerType();
    // The registered record; null before registerType().
    ObjectTypeInfo* getTypeInfo() const { return record; }

    // The type's code hands over its factory.
    void provide(ObjectFactory factory);
    bool isProvided() const { return factory != nullptr; }

    // A new object of the type, loading the module first when the factory
    // has not been provided; null, with the reason logged, when the module
    // cannot be loaded or does not provide the type.
    Object* create();

    const char* getModuleFile() const { return moduleFile; }
    // <folder of the running executable>/../lib, where modules are installed.
    static std::string moduleFolder();

private:
    bool load();

    const char* name;
    const char* extension;
    const char* menu;
    const char* moduleFile;
    ObjectFactory factory = nullptr;
    ObjectTypeInfo* record = nullptr;
};
