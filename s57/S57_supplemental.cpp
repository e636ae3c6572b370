/*
 * Turns one supplemental feature of the cell into a scene object that works with the beacon or
 * buoy listing it. The class acronym must arrive first, through setObjectClass, because the kind
 * it stores decides which fields readAttributes takes and which lines featureInfo writes.
 * setParent then links the object to its beacon, and from there on the selected look and the
 * information page follow that beacon. Codes are stored as read and checked against the name
 * tables when the page is written, so an unknown code gives no name instead of an index past a
 * table's end.
 */
#include "s57/S57_supplemental.h"

#include <tcl.h>

#include <cstdio>
#include <cstring>

#include "engine/scene/ObjectTypeRegistry.h"
#include "s57/S57_beacon.h"
#include "utilities/DottedAddress.h"
#include "s57/S57Types.h"

namespace {
// The comma expression makes provide() run while statics are initialised; the constant exists only
// to carry that call.
const bool supplementalProvided = (S57Types::supplemental.provide(&S57_supplemental::create), true);

// All three doubles go to snprintf whatever the format uses; surplus arguments are ignored, so a
// format may have one to three conversions. Text beyond 159 characters is cut.
std::string printed(const char* format, double a, double b = 0.0, double c = 0.0) {
    char buffer[160];
    std::snprintf(buffer, sizeof buffer, format, a, b, c);
    return buffer;
}
}  // namespace

// Indexed by Kind, so the order here must follow the enum.
const char* const s57SupplementalKindNames[7] = {"Supplemental",    "Daymark",         "Fog signal",
                                                 "Light",           "Radar reflector", "Retro-reflector",
                                                 "Topmark"};
// Entry 0 in this and the following tables only keeps the codes aligned with their positions;
// featureInfo accepts codes from 1 to the last index, and those bounds must change with a table's
// length.
const char* const s57ExhibitionNames[5] = {"None", "24 hours", "during the day", "during fog",
                                           "at night"};
const char* const s57FogCategoryNames[11] = {"None", "Explosive", "Diaphone", "Siren",
                                             "Nautophone", "Reed", "Tyfon", "Bell",
                                             "Whistle", "Gong", "Horn"};
const char* const s57SignalGenerationNames[5] = {"None", "automatically", "by wave action",
                                                 "by hand", "by wind"};
const char* const s57TopmarkShapeNames[34] = {
    "None",
    "Cone, point up",
    "Cone, point down",
    "Sphere",
    "2 spheres",
    "Cylinder (can)",
    "Board",
    "X-shape (St. Andrew's cross)",
    "Upright cross (St. George's cross)",
    "Cube, point up",
    "2 cones, point to point",
    "2 cones, base to base",
    "Rhombus (diamond)",
    "2 cones (points upward)",
    "2 cones (points downward)",
    "Besom, point up (broom or perch)",
    "Besom, point down (broom or perch)",
    "Flag",
    "Sphere over rhombus",
    "Square",
    "Rectangle, horizontal",
    "Rectangle, vertical",
    "Trapezium, up",
    "Trapezium, down",
    "Triangle, point up",
    "Triangle, point down",
    "Circle",
    "Two upright crosses (one over the other)",
    "T-shape",
    "Triangle pointing up over a circle",
    "Upright cross over a circle",
    "Rhombus over a circle",
    "Circle over a triangle pointing up",
    "Other shape (see information below)"};
const char* const s57LightCategoryNames[21] = {
    "None",          "directional function", "rear/upper light", "front/lower light",
    "leading light", "aero light",           "air obstruction light", "fog detector light",
    "flood light",   "strip light",          "subsidiary",       "spotlight",
    "front",         "rear",                 "lower",            "upper",
    "moire effect",  "emergency",            "bearing light",    "horizontally disposed",
    "vertically disposed"};
const char* const s57LightCharacterNames[30] = {
    "None",
    "fixed",
    "flashing",
    "long-flashing",
    "quick-flashing",
    "very quick-flashing",
    "ultra quick-flashing",
    "isophased",
    "occulting",
    "interrupted quick-flashing",
    "interrupted very quick-flashing",
    "interrupted ultra quick-flashing",
    "morse",
    "fixed/flash",
    "flash/long-flash",
    "occulting",
    "fixed/long-flash",
    "occulting",
    "long-flash",
    "flash",
    "group",
    "2 fixed (vertical)",
    "2 fixed (horizontal)",
    "3 fixed (vertical)",
    "3 fixed (horizontal)",
    "quick-flash",
    "very quick-flash",
    "ultra quick-flash",
    "alternating",
    "fixed and alternating flashing"};
const char* const s57LightVisibilityNames[9] = {"None",        "high intensity", "low intensity",
                                                "faint",       "intensified",    "unintensified",
                                                "visibility deliberately restricted",
                                                "obscured",    "partially obscured"};

// The parent holds this object in its list, so it must be told before the object is gone. Without
// a parent there is nothing to leave.
S57_supplemental::~S57_supplemental() {
    declareDead();
    if (S57_beacon* parent = parentBeacon.get())
        parent->forgetSupplement(this);
}

Object* S57_supplemental::create() { return new S57_supplemental(); }

ObjectTypeInfo* S57_supplemental::getTypeInfo() { return S57Types::supplemental.getTypeInfo(); }

void S57_supplemental::setParent(S57_beacon* beacon) { parentBeacon = beacon; }

// getParentS57: answers the parent's dotted address, or nothing.
int S57_supplemental::perform(int argc, const char** argv, Tcl_Interp* interp) {
    if (argc >= 1 && std::strcmp(argv[0], "getParentS57") == 0) {
        if (argc != 1) {
            Tcl_SetObjResult(interp, Tcl_NewStringObj("Usage: getParentS57", -1));
            return TCL_ERROR;
        }
        // Stays empty when there is no parent or the parent has no address node; the command still
        // succeeds, so a script tests for an empty answer.
        std::string address;
        if (S57_beacon* parent = parentBeacon.get())
            if (DottedAddress* node = parent->getAddress())
                address = node->getFullName();
        Tcl_SetObjResult(interp, Tcl_NewStringObj(address.data(), static_cast<int>(address.size())));
        return TCL_OK;
    }
    return S57_object::perform(argc, argv, interp);
}

int S57_supplemental::listCommands(Tcl_Interp* interp) {
    Tcl_AppendResult(interp, "getParentS57 ", nullptr);
    return S57_object::listCommands(interp);
}

// Has to run before readAttributes, which switches on the kind. Daymarks and lights are not hidden
// here, unlike the other four recognised classes. An acronym not listed leaves the kind at
// SUPPLEMENTAL, for which no extra fields are read.
void S57_supplemental::setObjectClass(const std::string& acronym) {
    if (acronym == "DAYMAR") {
        kind = DAYMARK;
    } else if (acronym == "FOGSIG") {
        hide(-1);
        kind = FOG_SIGNAL;
    } else if (acronym == "LIGHTS") {
        pointSize = 6.0;
        lineWidth = 2.0;
        kind = LIGHT;
    } else if (acronym == "RADRFL") {
        hide(-1);
        kind = RADAR_REFLECTOR;
    } else if (acronym == "RETRFL") {
        hide(-1);
        kind = RETRO_REFLECTOR;
    } else if (acronym == "TOPMAR") {
        hide(-1);
        kind = TOPMARK;
    }
}

void S57_supplemental::readAttributes(OGRFeature& feature, const S57ObjectClass& row, int index) {
    S57_object::readAttributes(feature, row, index);
    // Stays null for the kinds without a category list, which skips the list parsing after the
    // switch.
    const char* categoryField = nullptr;
    switch (kind) {
    case DAYMARK:
        categoryField = "CATSPM";
        topmarkShape = fieldInt(feature, "TOPSHP");
        break;
    case FOG_SIGNAL:
        categoryField = "CATFOG";
        signalGeneration = fieldInt(feature, "SIGGEN");
        break;
    case LIGHT: {
        categoryField = "CATLIT";
        exhibition = fieldInt(feature, "EXCLIT");
        lightCharacter = fieldInt(feature, "LITCHR");
        // An absent number reads as 0, which is also a valid bearing (north). Testing the text
        // first keeps an absent limit at -1, the value by which featureInfo knows there is no
        // sector.
        if (!fieldText(feature, "SECTR1").empty())
            sector1 = static_cast<float>(fieldDouble(feature, "SECTR1"));
        if (!fieldText(feature, "SECTR2").empty())
            sector2 = static_cast<float>(fieldDouble(feature, "SECTR2"));
        // The empty text must not reach s57ParseIntList, which would append a 0 for it; the
        // category list below is guarded for the same reason.
        const std::string visible = fieldText(feature, "LITVIS");
        if (!visible.empty())
            s57ParseIntList(visible, visibility);
        break;
    }
    case TOPMARK:
        topmarkShape = fieldInt(feature, "TOPSHP");
        break;
    default:
        break;
    }
    if (categoryField) {
        const std::string list = fieldText(feature, categoryField);
        if (!list.empty())
            s57ParseIntList(list, categories);
    }
    // Fog signals and lights share these fields except for the range, which each takes from a
    // field of its own. An absent period or range reads as 0, and featureInfo then leaves its line
    // out.
    if (kind == FOG_SIGNAL || kind == LIGHT) {
        const std::string group = fieldText(feature, "SIGGRP");
        if (!group.empty())
            signalGroup = group;
        const std::string sequence = fieldText(feature, "SIGSEQ");
        if (!sequence.empty())
            signalSequence = sequence;
        signalPeriod = static_cast<float>(fieldDouble(feature, "SIGPER"));
        range = static_cast<float>(fieldDouble(feature, kind == FOG_SIGNAL ? "VALMXR" : "VALNMR"));
    }
}

// While the parent is selected, the flag is raised just for the base drawing and then put back, so
// the supplement shows as selected without its own selection state changing.
void S57_supplemental::Draw(float detail, Window3D* window) {
    S57_beacon* parent = parentBeacon.get();
    if (parent && parent->isSelected()) {
        const bool was = selected;
        selected = true;
        S57_object::Draw(detail, window);
        selected = was;
        return;
    }
    S57_object::Draw(detail, window);
}

void S57_supplemental::info(int argc, const char** argv) {
    if (S57_beacon* parent = parentBeacon.get()) {
        parent->info(argc, argv);
        return;
    }
    S57_object::info(argc, argv);
}

// The characteristics block is written only for a supplement with a parent, where the heading
// separates it from the other parts of the parent's page. The sector and the common lines follow
// with or without one.
void S57_supplemental::featureInfo(std::vector<std::string>& lines) {
    if (parentBeacon) {
        const std::string kindName = s57SupplementalKindNames[kind];
        if (kind == LIGHT && exhibition >= 1 && exhibition <= 4)
            lines.push_back("---" + kindName + " characteristics (exhibited " +
                            s57ExhibitionNames[exhibition] + ")---\n");
        else
            lines.push_back("---" + kindName + " characteristics---\n");
        // Built ahead of the switch because daymarks and topmarks both show it; empty for a code
        // outside 1 to 33.
        const std::string shapeLine =
            topmarkShape >= 1 && topmarkShape <= 33
                ? "Shape:\t" + std::string(s57TopmarkShapeNames[topmarkShape]) + "\n"
                : std::string();
        switch (kind) {
        case DAYMARK: {
            std::string purpose;
            if (purposeText(purpose))
                lines.push_back(purpose);
            if (!shapeLine.empty())
                lines.push_back(shapeLine);
            break;
        }
        case TOPMARK:
            if (!shapeLine.empty())
                lines.push_back(shapeLine);
            break;
        case FOG_SIGNAL: {
            std::string line;
            // Only the first category is named. Category 7 with generation 1 gives
            // "Category:\tBell (generated automatically)".
            if (!categories.empty() && categories.front() >= 1 && categories.front() <= 10)
                line = "Category:\t" + std::string(s57FogCategoryNames[categories.front()]);
            if (signalGeneration >= 1 && signalGeneration <= 4)
                line += " (generated " + std::string(s57SignalGenerationNames[signalGeneration]) +
                        ")\n";
            else
                line += "\n";
            lines.push_back(line);
            break;
        }
        case LIGHT: {
            std::string names;
            // Unlike a fog signal, a light names every category in range: codes 1, 0 and 8 give
            // "directional function, flood light".
            for (int category : categories) {
                if (category < 1 || category > 20)
                    continue;
                if (!names.empty())
                    names += ", ";
                names += s57LightCategoryNames[category];
            }
            if (!names.empty())
                lines.push_back("Category:\t" + names + "\n");
            // Character, group and visibility are appended to the colour, so a light without a
            // known colour code shows none of them; the group also needs a known character.
            if (colour >= 1 && colour <= 13) {
                std::string line = "Color:\t" + std::string(s57ColourNames[colour]);
                if (lightCharacter >= 1 && lightCharacter <= 29)
                    line += ", " + std::string(s57LightCharacterNames[lightCharacter]) +
                            (signalGroup ? " " + *signalGroup : std::string());
                for (int value : visibility)
                    if (value >= 1 && value <= 8)
                        line += ", " + std::string(s57LightVisibilityNames[value]);
                lines.push_back(line + "\n");
            }
            break;
        }
        default:
            break;
        }
        if (kind == FOG_SIGNAL || kind == LIGHT) {
            if (kind == FOG_SIGNAL && signalGroup)
                lines.push_back("Grouping:\t" + *signalGroup + "\n");
            // With a sequence to follow, the period ends in a comma and spaces instead of a
            // newline, so that both stand on one line of the panel.
            if (signalPeriod != 0.0f)
                lines.push_back(printed("Period:\t%.1f s", signalPeriod) +
                                (signalSequence ? ",    " : "\n"));
            if (signalSequence)
                lines.push_back("Sequence: " + *signalSequence + "\n");
            // Nautical miles with the kilometres beside them: 10 gives "10.0 naut. mi. (18.5 km)".
            if (range > 0.0f)
                lines.push_back(printed("Range:\t%.1f naut. mi. (%.1f km) ", range, range * 1.852) +
                                (kind == FOG_SIGNAL ? "max." : "nominal") + "\n");
        }
    }
    if (kind == LIGHT) {
        // Both limits must have been read; one alone makes no sector.
        if (sector1 >= 0.0f && sector2 >= 0.0f) {
            float extent = sector2 - sector1;
            // A sector that passes north has its second limit below the first: 350 to 10 gives
            // -340 + 360 = 20 degrees. Equal limits count as the full circle, 360.
            if (sector2 <= sector1)
                extent += 360.0f;
            // The degree sign in UTF-8, as every text reaches Tcl.
            lines.push_back(printed("Sector:\t%.2f\u00b0 to %.2f\u00b0 (%.2f\u00b0 total)\n",
                                    sector1, sector2, extent));
        }
        // The base class writes its lines with the colour code at 0, since the light has its own
        // colour line above. The code is restored afterwards, because the next page needs it
        // again.
        const int savedColour = colour;
        colour = 0;
        S57_object::featureInfo(lines);
        colour = savedColour;
        // The base lines are already appended; going on would add them twice.
        return;
    }
    S57_object::featureInfo(lines);
}
