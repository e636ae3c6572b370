/*
 * Keeps the type records in a growing array of pointers and makes objects from them. Registration
 * appends a record, lookups scan the array from the front, and both create functions end in make.
 * Growth moves only the pointers: a record keeps its address for good, while an array got from
 * getRegisteredTypes is valid only until the next growth.
 */
#include "engine/scene/ObjectTypeRegistry.h"

#include <cstdio>
#include <cstdlib>

#include "engine/scene/Object.h"
#include "engine/scene/ObjectCollection.h"
#include "engine/scene/ObjectTypeModule.h"

namespace {

// Constant-initialised, so registrations from any translation unit's
// static initialisation find the registry ready.
ObjectTypeInfo** registered = nullptr;
int registeredCount = 0;
int registeredCapacity = 0;

constexpr int growthStep = 50;

}  // namespace

void ObjectTypeRegistry::append(ObjectTypeInfo* record) {
    // Collections are always the first type, whichever unit registers first.
    static bool registeringFirst = false;
    if (registeredCount == 0 && !registeringFirst) {
        // Set before the call: a registration nested in it still sees a count of 0 and would
        // otherwise start the collections' registration again.
        registeringFirst = true;
        ObjectCollection::registerType();
    }
    // Tested after the nested registration, which may itself have filled or grown the array. The
    // first record makes room for 50, the 51st for 100.
    if (registeredCount == registeredCapacity) {
        const int capacity = registeredCapacity + growthStep;
        ObjectTypeInfo** grown = new ObjectTypeInfo*[capacity];
        for (int i = 0; i < registeredCount; ++i)
            grown[i] = registered[i];
        delete[] registered;
        registered = grown;
        registeredCapacity = capacity;
    }
    registered[registeredCount++] = record;
}

ObjectTypeInfo* ObjectTypeRegistry::registerType(const char* name, const char* extension,
                                                 ObjectFactory factory, const char* menu) {
    auto* record = new ObjectTypeInfo{name ? name : "", extension ? extension : "", factory,
                                      menu ? menu : "", "", nullptr};
    append(record);
    return record;
}

ObjectTypeInfo* ObjectTypeRegistry::registerAlias(const char* aliasName, const char* aliasedTypeName,
                                                  const char* extension) {
    const ObjectTypeInfo* aliased = findType(aliasedTypeName ? aliasedTypeName : "");
    if (!aliased) {
        std::fprintf(stderr, "%s:%d: %s: Assertion `aliased' failed.\n", __FILE__, __LINE__,
                     __func__);
        std::abort();
    }
    // The factory is copied as it stands now. For a module type not yet provided that is null, and
    // provide() later fills in only the module's own record; the module pointer copied here still
    // leads make to the factory.
    auto* record = new ObjectTypeInfo{aliasName ? aliasName : "",
                                      extension ? extension : aliased->extension, aliased->factory,
                                      aliased->menu, aliased->name, aliased->module};
    append(record);
    return record;
}

ObjectTypeInfo* ObjectTypeRegistry::findType(const std::string& name) {
    for (int i = 0; i < registeredCount; ++i)
        if (registered[i]->name == name)
            return registered[i];
    return nullptr;
}

ObjectTypeInfo* ObjectTypeRegistry::findTypeByExtension(const std::string& extension) {
    if (extension.empty() || extension[0] != '.')
        return nullptr;
    // Compares the stored extension with the argument from its second character on, so ".cap"
    // finds "cap". An alias that took over its type's extension stands after that type and is not
    // reached.
    for (int i = 0; i < registeredCount; ++i)
        if (registered[i]->extension.compare(0, std::string::npos, extension, 1) == 0)
            return registered[i];
    return nullptr;
}

Object* ObjectTypeRegistry::make(const ObjectTypeInfo* record, const std::string& aliasName) {
    if (!record)
        return nullptr;
    // A factory in the record wins; without one the module is asked, which may load it and may
    // still return null.
    Object* object = record->factory  ? record->factory()
                     : record->module ? record->module->create()
                                      : nullptr;
    if (object && record->isAlias())
        object->setAlias(aliasName);
    // As its type makes it: its element writes what an element or the
    // user changes (a load notes its file's anew).
    if (object)
        object->noteFileGiven();
    return object;
}

Object* ObjectTypeRegistry::create(const std::string& name) { return make(findType(name), name); }

Object* ObjectTypeRegistry::createByExtension(const std::string& extension) {
    const ObjectTypeInfo* record = findTypeByExtension(extension);
    return make(record, record ? record->name : std::string());
}

ObjectTypeInfo* const* ObjectTypeRegistry::getRegisteredTypes() { return registered; }

int ObjectTypeRegistry::getRegisteredTypeCount() { return registeredCount; }

int ObjectTypeRegistry::getRegisteredTypeCapacity() { return registeredCapacity; }
