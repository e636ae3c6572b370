// What equips a beacon or buoy rather than standing alone: lights, fog
// signals, daymarks, topmarks (and radar and retro-reflectors). After the
// cell is loaded the beacon or buoy that lists it becomes its parent and
// shows its characteristics on its own page.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "s57/S57_object.h"

class S57_beacon;

extern const char* const s57SupplementalKindNames[7];
extern const char* const s57ExhibitionNames[5];
extern const char* const s57FogCategoryNames[11];
extern const char* const s57SignalGenerationNames[5];
extern const char* const s57TopmarkShapeNames[34];
extern const char* const s57LightCategoryNames[21];
extern const char* const s57LightCharacterNames[30];
extern const char* const s57LightVisibilityNames[9];

class S57_supplemental : public S57_object {
public:
    enum Kind { SUPPLEMENTAL, DAYMARK, FOG_SIGNAL, LIGHT, RADAR_REFLECTOR, RETRO_REFLECTOR, TOPMARK };

    S57_supplemental() = default;
    // Leaves its parent's list.
    ~S57_supplemental() override;

    const char* className() const override { return "S57_supplemental"; }
    static Object* create();
    ObjectTypeInfo* getTypeInfo() override;

    // getParentS57: the parent's dotted address, or "" without one.
    int perform(int argc, const char** argv, Tcl_Interp* interp) override;
    int listCommands(Tcl_Interp* interp) override;

    void Draw(float detail, Window3D* window) override;
    // With a parent: the parent's whole page.
    void info(int argc, const char** argv) override;
    void featureInfo(std::vector<std::string>& lines) override;
    void setObjectClass(const std::string& acronym) override;
    void readAttributes(OGRFeature& feature, const S57ObjectClass& row, int index) override;

    void setParent(S57_beacon* beacon);
    S57_beacon* getParentBeacon() const { return parentBeacon.get(); }
    int getKind() const { return kind; }

private:
    int kind = SUPPLEMENTAL;
    int topmarkShape = 0;
    Watch<S57_beacon> parentBeacon;
    int signalGeneration = 0;
    std::optional<std::string> signalGroup;
    std::optional<std::string> signalSequence;
    float signalPeriod = 0.0f;
    float range = 0.0f;
    int exhibition = 0;
    int lightCharacter = 0;
    float sector1 = -1.0f;
    float sector2 = -1.0f;
    std::vector<int> visibility;
};
