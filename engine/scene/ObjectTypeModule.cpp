#include "engine/scene/ObjectTypeModule.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>

#include "ledgerline/Logger.h"

ObjectTypeInfo* ObjectTypeModule::registerType() {
    record = ObjectTypeRegistry::registerType(name, extension, factory, menu);
    record->module = this;
    return record;
}

void ObjectTypeModule::provide(ObjectFactory provided) {
    factory = provided;
    if (record)
        record->factory = provided;
}

Object* ObjectTypeModule::create() {
    if (!factory && !load())
        return nullptr;
    return factory();
}

std::string ObjectTypeModule::moduleFolder() {
    std::error_code error;
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return "../lib";
    return (executable.parent_path().parent_path() / "lib").string();
}

bool ObjectTypeModule::load() {
    const std::string path = moduleFolder() + "/" + moduleFile;
    // RTLD_NOW reports a missing symbol here rather than mid-drawing;
    // RTLD_GLOBAL lets what loads later (GDAL's driver plugins) resolve
    // against the libraries the module brought. The module is never
    // closed: objects of its types may live until the program ends.
    if (!dlopen(path.c_str(), RTLD_NOW | RTLD_GLOBAL)) {
        const char* reason = dlerror();
        // dlerror() names the path it tried.
        theLog() << decLevel << "Cannot create " << name << ": cannot load module " << moduleFile
                 << ": " << (reason ? reason : path.c_str()) << incLevel << complete;
        return false;
    }
    if (!factory) {
        theLog() << decLevel << "Cannot create " << name << ": module " << path
                 << " does not provide it" << incLevel << complete;
        return false;
    }
    return true;
}
