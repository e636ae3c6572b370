// The registry of scene-object types: every type registers once, from the
// program's one list of types (main/ObjectTypes.h, called at start-up),
// with its type name, the extension of its files, a factory and its pop-up
// menu, so that scenes and scripts create objects by name or by file
// extension. Some names are aliases of registered types. Lookups scan in
// registration order: the first match wins.
#pragma once

#include <string>

class Object;
class ObjectTypeModule;

using ObjectFactory = Object* (*)();

// One registration; created once and never freed.
struct ObjectTypeInfo {
    std::string name;
    // Without the dot; empty when files of the type are not loaded by
    // extension.
    std::string extension;
    ObjectFactory factory;
    // A Tcl list of {label command} pairs.
    std::string menu;
    // Empty for a plain registration; for an alias, the type it stands for.
    std::string aliasedType;
    // Set for a type whose code is in a loadable module: until the module
    // provides the factory, creating one loads it.
    ObjectTypeModule* module = nullptr;

    bool isAlias() const { return !aliasedType.empty(); }
};

class ObjectTypeRegistry {
public:
    // The pop-up menu that most types share.
    static constexpr const char* standardMenu =
        "{{Attributes} {attribute panel show} {} {} {Hide} hide {show} show {Wireframe} "
        "{wireframe 1} {Solid} {wireframe 0} {Allow Edit} {edit 1} {DisallowEdit} {edit 0} "
        "{Goto} goto {hud on} {hud 1} {hud off} {hud 0} }";

    // Appends a record; names are not checked for duplicates.
    static ObjectTypeInfo* registerType(const char* name, const char* extension,
                                        ObjectFactory factory, const char* menu);
    // Appends an alias of a registered type, with its factory and menu and,
    // for a null extension, its extension. The aliased type must already be
    // registered: registration order is fixed when the program is built,
    // so its absence stops the program.
    static ObjectTypeInfo* registerAlias(const char* aliasName, const char* aliasedTypeName,
                                         const char* extension);

    // Exact, case-sensitive name; null when none.
    static ObjectTypeInfo* findType(const std::string& name);
    // The extension with its leading dot (".cap"); null when none.
    static ObjectTypeInfo* findTypeByExtension(const std::string& extension);

    // A new object of the type, or null for an unknown name. An alias
    // tells the new object the name it was asked for.
    static Object* create(const std::string& name);
    static Object* createByExtension(const std::string& extension);

    // Every record in registration order.
    static ObjectTypeInfo* const* getRegisteredTypes();
    static int getRegisteredTypeCount();
    static int getRegisteredTypeCapacity();

private:
    static void append(ObjectTypeInfo* record);
    static Object* make(const ObjectTypeInfo* record, const std::string& aliasName);
};
