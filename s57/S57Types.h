// The S-57 chart type and its feature types as the program registers them.
// Their code reads cells through GDAL, which maps about 140 shared
// libraries, so it lives in the module tethyra_s57.so, loaded when the
// first chart or feature is created; these records stay in the program,
// without GDAL, in the types' usual place in the registration order.
#pragma once

#include "engine/scene/ObjectTypeModule.h"
#include "engine/scene/ObjectTypeRegistry.h"

class S57Types {
public:
    static constexpr const char* moduleFile = "tethyra_s57.so";
    // The menu shared by the chart and every feature type.
    static constexpr const char* menu = ObjectTypeRegistry::standardMenu;

    static ObjectTypeModule chart;         // S57
    static ObjectTypeModule area;          // S57_area
    static ObjectTypeModule beacon;        // S57_beacon
    static ObjectTypeModule bridge;        // S57_bridge
    static ObjectTypeModule building;      // S57_building
    static ObjectTypeModule buoy;          // S57_buoy
    static ObjectTypeModule land;          // S57_land
    static ObjectTypeModule landmark;      // S57_landmark
    static ObjectTypeModule feature;       // S57_object
    static ObjectTypeModule sounding;      // S57_sounding
    static ObjectTypeModule supplemental;  // S57_supplemental

    // Registers the records (once), in their place in the program's order.
    static void registerTypes();
};
