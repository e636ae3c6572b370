/*
 * Holds the records that make the chart and its feature types known to the program, and registers
 * them together. The feature classes use the same records to provide their factories and to answer
 * getTypeInfo.
 */
#include "s57/S57Types.h"

// Constant-initialised: the module's code may provide its factories before
// these register when both are linked into one program.
ObjectTypeModule S57Types::chart{"S57", "000", menu, moduleFile};
ObjectTypeModule S57Types::area{"S57_area", "", menu, moduleFile};
ObjectTypeModule S57Types::beacon{"S57_beacon", "", menu, moduleFile};
ObjectTypeModule S57Types::bridge{"S57_bridge", "", menu, moduleFile};
ObjectTypeModule S57Types::building{"S57_building", "", menu, moduleFile};
ObjectTypeModule S57Types::buoy{"S57_buoy", "", menu, moduleFile};
ObjectTypeModule S57Types::land{"S57_land", "", menu, moduleFile};
ObjectTypeModule S57Types::landmark{"S57_landmark", "", menu, moduleFile};
ObjectTypeModule S57Types::feature{"S57_object", "", menu, moduleFile};
ObjectTypeModule S57Types::sounding{"S57_sounding", "", menu, moduleFile};
ObjectTypeModule S57Types::supplemental{"S57_supplemental", "", menu, moduleFile};

void S57Types::registerTypes() {
    // The chart's type info stands for the whole set, so a repeated call leaves here.
    if (chart.getTypeInfo())
        return;
    // This list sets the registration order, with chart sixth; the order of the definitions above
    // does not matter.
    for (ObjectTypeModule* type :
         {&area, &beacon, &bridge, &building, &buoy, &chart, &land, &landmark, &feature,
          &sounding, &supplemental})
        type->registerType();
}
