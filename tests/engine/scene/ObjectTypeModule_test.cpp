// Types whose code lives in a loadable module: a factory the program's own
// code provides is used without loading anything, whichever of provide and
// registration comes first; a module that cannot be loaded makes creation
// fail with a logged reason naming the file, every time, without a crash.

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "engine/scene/Object.h"
#include "engine/scene/ObjectTypeModule.h"
#include "engine/scene/ObjectTypeRegistry.h"

namespace {

// A type of its own lets dynamic_cast tell an object made by makeProbe from an object of another
// kind.
class ModuleProbe : public Object {};

Object* makeProbe() { return new ModuleProbe; }

// Linux lists the files mapped into the process in /proc/self/maps, loaded shared libraries among
// them. The search is a plain substring match, so a common prefix covers several modules in one
// call.
bool mapped(const std::string& fileName) {
    std::ifstream maps("/proc/self/maps");
    std::stringstream text;
    text << maps.rdbuf();
    return text.str().find(fileName) != std::string::npos;
}

TEST(ObjectTypeModule, ProvidedFactoryIsUsedWithoutLoadingTheModule) {
    // Static storage keeps both modules alive after the test body returns, since nothing here
    // takes their types out of the registry again.
    static ObjectTypeModule early{"ModuleTestEarly", "mte", ObjectTypeRegistry::standardMenu,
                                  "tethyra_module_test_early.so"};
    static ObjectTypeModule late{"ModuleTestLate", "", nullptr, "tethyra_module_test_late.so"};
    early.provide(&makeProbe);
    ObjectTypeInfo* earlyRecord = early.registerType();
    ObjectTypeInfo* lateRecord = late.registerType();
    // This record was handed out before the factory was known, so provide has to fill in the
    // record already in the registry. Creation by name would otherwise go to the module file.
    late.provide(&makeProbe);

    EXPECT_EQ(ObjectTypeRegistry::findType("ModuleTestEarly"), earlyRecord);
    EXPECT_EQ(early.getTypeInfo(), earlyRecord);
    EXPECT_EQ(ObjectTypeRegistry::findTypeByExtension(".mte"), earlyRecord);
    EXPECT_EQ(earlyRecord->menu, ObjectTypeRegistry::standardMenu);
    // The null menu given to this module reads back as an empty string.
    EXPECT_EQ(lateRecord->menu, "");
    EXPECT_EQ(earlyRecord->factory, &makeProbe);
    EXPECT_EQ(lateRecord->factory, &makeProbe);

    // Standard error is captured around the creations, so a load attempt that failed with a
    // message would show up as text below.
    testing::internal::CaptureStderr();
    for (const char* name : {"ModuleTestEarly", "ModuleTestLate"}) {
        Object* made = ObjectTypeRegistry::create(name);
        // The cast gives null both for a failed creation and for an object of another type, so one
        // check covers the two.
        EXPECT_NE(dynamic_cast<ModuleProbe*>(made), nullptr) << name;
        delete made;
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // Both file names start with this prefix. The check on the mappings would also catch a load
    // that succeeded silently.
    EXPECT_FALSE(mapped("tethyra_module_test_"));
}

TEST(ObjectTypeModule, MissingModuleFailsWithItsNameEachTime) {
    static ObjectTypeModule missing{"ModuleTestMissing", "mtmissing",
                                    ObjectTypeRegistry::standardMenu,
                                    "tethyra_module_test_missing.so"};
    // No factory is provided, so each creation below has to try the module file.
    missing.registerType();
    // An alias registered before any load goes through the module too.
    ObjectTypeRegistry::registerAlias("ModuleTestMissingAlias", "ModuleTestMissing", nullptr);
    const std::string path = ObjectTypeModule::moduleFolder() + "/tethyra_module_test_missing.so";
    // The second round shows that the first failure is neither cached as a silent null nor left
    // half done: the reason is printed again.
    for (int attempt = 0; attempt < 2; ++attempt) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(ObjectTypeRegistry::create("ModuleTestMissing"), nullptr);
        EXPECT_EQ(ObjectTypeRegistry::createByExtension(".mtmissing"), nullptr);
        EXPECT_EQ(ObjectTypeRegistry::create("ModuleTestMissingAlias"), nullptr);
        // Creation through the module itself fails like creation through the registry. The search
        // below needs the message at least once a round, not once for each of the four calls.
        EXPECT_EQ(missing.create(), nullptr);
        const std::string said = testing::internal::GetCapturedStderr();
        // dlerror()'s own words follow, naming the path.
        EXPECT_NE(said.find("Cannot create ModuleTestMissing: cannot load module "
                            "tethyra_module_test_missing.so: " +
                            path + ": cannot open shared object file: No such file or directory"),
                  std::string::npos)
            << said;
    }
    EXPECT_FALSE(missing.isProvided());
}

TEST(ObjectTypeModule, ModulesAreLookedForBesideTheProgramsFolder) {
    char executable[4096] = {};
    // readlink writes no terminating zero. The buffer starts zeroed and its last byte is held
    // back, so the path always ends properly.
    ASSERT_GT(readlink("/proc/self/exe", executable, sizeof executable - 1), 0);
    std::string folder = executable;
    // Each erase cuts the last part of the path: /opt/app/bin/tests becomes /opt/app/bin, then
    // /opt/app, and the modules are expected in /opt/app/lib.
    folder.erase(folder.rfind('/'));
    folder.erase(folder.rfind('/'));
    EXPECT_EQ(ObjectTypeModule::moduleFolder(), folder + "/lib");
}

}  // namespace
