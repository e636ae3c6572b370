// The object-type registry with types the test registers itself: lookups
// by name and by extension in registration order, aliases, and growth.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/scene/Object.h"
#include "engine/scene/ObjectTypeRegistry.h"

namespace {

// Remembers every alias name it was told.
class ProbeObject : public Object {
public:
    // Names are appended, not replaced, so comparing the whole list also catches a repeated or
    // unwanted call.
    void setAlias(std::string aliasName) override { aliases.push_back(aliasName); }
    std::vector<std::string> aliases;
    // Tells which factory made the object: 1 for makeFirst, 2 for makeSecond, 0 if neither set it.
    int kind = 0;
};

Object* makeFirst() {
    auto* object = new ProbeObject;
    object->kind = 1;
    return object;
}

Object* makeSecond() {
    auto* object = new ProbeObject;
    object->kind = 2;
    return object;
}

// Null and objects of other types both give -1, so a failed creation shows as a mismatch instead
// of a crash.
int kindOf(Object* object) {
    auto* probe = dynamic_cast<ProbeObject*>(object);
    return probe ? probe->kind : -1;
}

TEST(ObjectTypeRegistry, FirstRegistrationWinsByNameAndExtension) {
    ObjectTypeInfo* caption =
        ObjectTypeRegistry::registerType("TestCaption", "tcap", makeFirst, ObjectTypeRegistry::standardMenu);
    // A repeated name is not refused. It gets a record of its own, which a search by name does not
    // reach but a search by its extension does.
    ObjectTypeInfo* again = ObjectTypeRegistry::registerType("TestCaption", "tcap2", makeSecond, "{}");
    ObjectTypeRegistry::registerType("TestOther", "tcap", makeSecond, nullptr);
    ASSERT_NE(caption, again);
    EXPECT_EQ(ObjectTypeRegistry::findType("TestCaption"), caption);
    // Names are compared with their case.
    EXPECT_EQ(ObjectTypeRegistry::findType("testcaption"), nullptr);
    EXPECT_EQ(ObjectTypeRegistry::findType("NoSuchType"), nullptr);
    // TestCaption and TestOther share this extension, and the earlier registration is found.
    EXPECT_EQ(ObjectTypeRegistry::findTypeByExtension(".tcap"), caption);
    EXPECT_EQ(ObjectTypeRegistry::findTypeByExtension(".tcap2"), again);
    EXPECT_EQ(caption->menu, ObjectTypeRegistry::standardMenu);
    EXPECT_FALSE(caption->isAlias());

    Object* made = ObjectTypeRegistry::createByExtension(".tcap");
    // Kind 1 shows that the first record's factory ran, not that of TestOther.
    EXPECT_EQ(kindOf(made), 1);
    // A plain type is created without a call to setAlias.
    EXPECT_TRUE(dynamic_cast<ProbeObject*>(made)->aliases.empty());
    delete made;
    // The search text must be a dot followed by the exact extension. These lack the dot, differ in
    // case, add a dot, stop short or are empty.
    for (const char* miss : {"tcap", ".TCAP", "tcap.", ".tca", ""})
        EXPECT_EQ(ObjectTypeRegistry::createByExtension(miss), nullptr) << miss;
    EXPECT_EQ(ObjectTypeRegistry::create("NoSuchType"), nullptr);
}

TEST(ObjectTypeRegistry, AliasesCallSetAliasWithTheirOwnName) {
    ObjectTypeInfo* delta = ObjectTypeRegistry::registerType("TestDelta", "tdt", makeSecond, "{{Go} go}");
    // The arguments are the alias, the aliased type and the extension. Menu and factory are taken
    // over from the aliased type, which must already be registered.
    ObjectTypeInfo* alias = ObjectTypeRegistry::registerAlias("TestDelta837", "TestDelta", "t837");
    // With a null extension the alias takes that of its type, so TestDelta and TestTide now both
    // answer to "tdt".
    ObjectTypeInfo* tide = ObjectTypeRegistry::registerAlias("TestTide", "TestDelta", nullptr);
    EXPECT_EQ(alias->aliasedType, "TestDelta");
    EXPECT_EQ(alias->menu, "{{Go} go}");
    EXPECT_EQ(alias->factory, delta->factory);
    EXPECT_EQ(tide->extension, "tdt");
    EXPECT_TRUE(tide->isAlias());

    struct Case {
        Object* object;
        std::vector<std::string> aliases;
    };
    // The expected list holds the alias name used for the creation, or nothing for the plain type.
    // ".t837" reaches TestDelta837 alone, so its object is told exactly that name.
    const std::vector<Case> cases = {
        {ObjectTypeRegistry::createByExtension(".t837"), {"TestDelta837"}},
        {ObjectTypeRegistry::create("TestTide"), {"TestTide"}},
        {ObjectTypeRegistry::create("TestDelta"), {}},
        {ObjectTypeRegistry::createByExtension(".tdt"), {}},  // the plain type comes first
    };
    for (const Case& c : cases) {
        // This has to stop the test on a mismatch: kind 2 proves a ProbeObject, without which the
        // cast below would give a null pointer to dereference.
        ASSERT_EQ(kindOf(c.object), 2);
        EXPECT_EQ(dynamic_cast<ProbeObject*>(c.object)->aliases, c.aliases);
        delete c.object;
    }
}

TEST(ObjectTypeRegistry, DotFindsTheFirstEmptyExtension) {
    ObjectTypeRegistry::registerType("TestNamed", "tnm", makeSecond, nullptr);
    // The registry is shared by the whole process, so a type with an empty extension may be there
    // already. If so, it stays the answer after the registrations below.
    ObjectTypeInfo* earlier = ObjectTypeRegistry::findTypeByExtension(".");
    ObjectTypeInfo* collection = ObjectTypeRegistry::registerType("TestCollection", "", makeFirst, nullptr);
    ObjectTypeRegistry::registerType("TestChart", nullptr, makeSecond, nullptr);
    EXPECT_EQ(ObjectTypeRegistry::findTypeByExtension("."), earlier ? earlier : collection);
    // A null extension is stored as an empty string.
    EXPECT_EQ(ObjectTypeRegistry::findType("TestChart")->extension, "");
    // An empty search text is not the same as a lone dot: without the dot nothing matches.
    EXPECT_EQ(ObjectTypeRegistry::findTypeByExtension(""), nullptr);
}

TEST(ObjectTypeRegistry, GrowthKeepsEveryRecordInOrder) {
    // Types from other tests may come first, so positions below are counted from here.
    const int before = ObjectTypeRegistry::getRegisteredTypeCount();
    std::vector<ObjectTypeInfo*> mine;
    // As the capacity moves in steps of 50, 51 additions pass a step wherever they start: from 10
    // types the count goes to 61, beyond a capacity of 50.
    for (int i = 0; i < 51; ++i)
        mine.push_back(ObjectTypeRegistry::registerType(("TestGrowth" + std::to_string(i)).c_str(),
                                                        ("g" + std::to_string(i)).c_str(), makeFirst,
                                                        nullptr));
    const int count = ObjectTypeRegistry::getRegisteredTypeCount();
    ASSERT_EQ(count, before + 51);
    EXPECT_GE(ObjectTypeRegistry::getRegisteredTypeCapacity(), count);
    EXPECT_EQ(ObjectTypeRegistry::getRegisteredTypeCapacity() % 50, 0);
    ObjectTypeInfo* const* all = ObjectTypeRegistry::getRegisteredTypes();
    for (int i = 0; i < 51; ++i) {
        // Comparing pointers shows that growth leaves the records where they were, so those
        // returned by earlier registrations stay valid.
        EXPECT_EQ(all[before + i], mine[i]) << i;
        EXPECT_EQ(ObjectTypeRegistry::findType("TestGrowth" + std::to_string(i)), mine[i]) << i;
        EXPECT_EQ(ObjectTypeRegistry::findTypeByExtension(".g" + std::to_string(i)), mine[i]) << i;
    }
}

TEST(ObjectTypeRegistry, FiftyFirstRegistrationGrowsTheCapacityFrom50To100) {
    // Meaningful only while nothing else has registered yet in this process.
    if (ObjectTypeRegistry::getRegisteredTypeCount() != 0)
        GTEST_SKIP() << "types registered at start-up";
    // Repeated names take a place each, so this loop adds 50 entries although it uses a single
    // name.
    for (int i = 0; i < 50; ++i)
        ObjectTypeRegistry::registerType("TestFill", "", makeFirst, nullptr);
    // A full table does not grow ahead of need: entry 50 still fits, and the next one brings the
    // capacity to 100.
    EXPECT_EQ(ObjectTypeRegistry::getRegisteredTypeCapacity(), 50);
    ObjectTypeRegistry::registerType("TestFill51", "", makeFirst, nullptr);
    EXPECT_EQ(ObjectTypeRegistry::getRegisteredTypeCapacity(), 100);
    // Index 50 is the 51st entry, the first one placed beyond the old capacity.
    EXPECT_EQ(ObjectTypeRegistry::findType("TestFill51"), ObjectTypeRegistry::getRegisteredTypes()[50]);
}

TEST(ObjectTypeRegistryDeathTest, AliasOfAnUnregisteredTypeStopsTheProgram) {
    // The statement runs in a child process, so this process keeps running and its registry is
    // untouched. The child must die and its error output must contain "aliased".
    EXPECT_DEATH(ObjectTypeRegistry::registerAlias("TestGhost", "NeverRegistered", nullptr), "aliased");
}

}  // namespace
