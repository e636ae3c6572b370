// The chart and feature types linked into the program (as here): every
// record the engine registers has its factory from the linked code, in the
// order the types register in, and creating one loads no module.

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "engine/scene/ObjectTypeRegistry.h"
#include "s57/S57.h"
#include "s57/S57Types.h"
#include "s57/S57_buoy.h"

namespace {

// Looks for the module's file name among the files mapped into this process. /proc/self/maps is a
// Linux facility; where it cannot be opened the text stays empty and the answer is false.
bool moduleMapped() {
    std::ifstream maps("/proc/self/maps");
    std::stringstream text;
    text << maps.rdbuf();
    return text.str().find(S57Types::moduleFile) != std::string::npos;
}

TEST(S57Types, LinkedCodeProvidesEveryTypeInRegistrationOrder) {
    // This array and the names below are read by the same index, so a new type has to be put at
    // the same place in both, and the count of 11 in the loop raised with it.
    const ObjectTypeModule* const types[] = {
        &S57Types::area,     &S57Types::beacon,   &S57Types::bridge,  &S57Types::building,
        &S57Types::buoy,     &S57Types::chart,    &S57Types::land,    &S57Types::landmark,
        &S57Types::feature,  &S57Types::sounding, &S57Types::supplemental};
    const char* const names[] = {"S57_area",     "S57_beacon", "S57_bridge",   "S57_building",
                                 "S57_buoy",     "S57",        "S57_land",     "S57_landmark",
                                 "S57_object",   "S57_sounding", "S57_supplemental"};
    ObjectTypeInfo* const* all = ObjectTypeRegistry::getRegisteredTypes();
    const int count = ObjectTypeRegistry::getRegisteredTypeCount();
    int at = 0;
    // Other types may be registered before these, so the run is located by its first name. From
    // there the eleven records must follow each other without a gap.
    while (at < count && all[at]->name != "S57_area")
        ++at;
    ASSERT_LT(at, count);
    for (int i = 0; i < 11; ++i) {
        ASSERT_LT(at + i, count);
        ObjectTypeInfo* record = all[at + i];
        EXPECT_EQ(record->name, names[i]);
        EXPECT_EQ(record, types[i]->getTypeInfo()) << names[i];
        EXPECT_EQ(record->module, types[i]) << names[i];
        EXPECT_TRUE(types[i]->isProvided()) << names[i];
        EXPECT_NE(record->factory, nullptr) << names[i];
        // Only the chart type claims a file extension. It is stored without the dot, while the
        // lookup below is given ".000".
        EXPECT_EQ(record->extension, types[i] == &S57Types::chart ? "000" : "") << names[i];
        EXPECT_EQ(record->menu, ObjectTypeRegistry::standardMenu) << names[i];
    }

    // The registry hands over a plain pointer, and the caller owns the object.
    std::unique_ptr<Object> chart(ObjectTypeRegistry::createByExtension(".000"));
    ASSERT_NE(dynamic_cast<S57*>(chart.get()), nullptr);
    EXPECT_EQ(chart->getTypeInfo(), S57Types::chart.getTypeInfo());
    std::unique_ptr<Object> buoy(ObjectTypeRegistry::create("S57_buoy"));
    ASSERT_NE(dynamic_cast<S57_buoy*>(buoy.get()), nullptr);
    EXPECT_EQ(buoy->getTypeInfo(), S57Types::buoy.getTypeInfo());
    // Checked last, after objects have been created, because creation is the moment at which a
    // module would be loaded.
    EXPECT_FALSE(moduleMapped());
}

}  // namespace
