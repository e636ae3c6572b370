// A vehicle, instrument or platform: drawn as a built-in shape chosen by its
// class and sub-class keywords, or as its children when it has any, with a
// wake that follows its position. It can replay a REMUS vehicle log (one
// record per idle pass, at the record's time) and drive the time bar.
#pragma once

#include <string>

#include "engine/scene/ObjectCollection.h"
#include "objects/WakeTube.h"
#include "utilities/LineFeed.h"
#include "utilities/Mortal.h"

class Vip : public ObjectCollection {
public:
    // Keyword indices (the common six first).
    enum Keyword {
        NAME = 6, SPEED, VEHICLE, INSTRUMENT, PLATFORM, OPEN_SPACE_FRAME, CUSTOM_SPACE_FRAME,
        TORPEDO, SOLAR_AUV, CRAWLER, MOORING, ABE
    };
    static constexpr std::size_t logLineLimit = 2047;

    Vip();
    ~Vip() override;
    const char* className() const override { return "Vip"; }
    static Object* create();
    // Registers the type (once); called from the program's list of types.
    static void registerType();
    ObjectTypeInfo* getTypeInfo() override;

    int perform(int argc, const char** argv, Tcl_Interp* interp) override;
    int listCommands(Tcl_Interp* interp) override;
    // The shared settings, then tailLength (the wake's samples drawn).
    void describeSettings(SceneElementParts& parts, bool whole) override;
    void readSettings(kelp::Xml& xml) override;
    // The vehicle it is launched from follows a reload.
    void followSuccessors(const ObjectSuccession& succession) override;
    void posableChanged(PosableStateBase* posable, std::uint32_t mask) override;
    int readFrom(FILE* in) override;
    int parseKeyword(int index, char** fields) override;
    int writeKeywords(FILE* out) override;
    Object* LoadXML(kelp::Xml& xml, const std::string& baseDirectory, int sceneNcid = -1) override;
    // Its element holds the log, the shape's size and the children: the
    // collection's reader hands the element to LoadXML.
    bool readsOwnElement() const override { return true; }
    // A vehicle made by its element writes the attributes LoadXML reads.
    bool sceneElementState(SceneElementParts& parts, const std::string& basePath) override;
    void Draw(float detail, Window3D* window) override;
    int DrawHighRes(int eye, Window3D* window) override;
    void info(int argc, const char** argv) override;
    // One log record, the named object's search, then the object's step.
    void Idle(double time) override;

    // One log line applied; false when it is not a record (or lies off
    // the globe).
    bool applyLogLine(const char* line);
    // The time and depth of a log line (no projection); false when it is
    // not a record.
    static bool scanLogLine(const char* line, double& time, double& depth, double& latitude,
                            double& longitude);

    int getVehicleClass() const { return vehicleClass; }
    int getVehicleSubClass() const { return vehicleSubClass; }
    bool hasLog() const { return log.isOpen(); }
    int getDataType() const { return dataType; }
    Object* getDslObject() const { return dslObject.get(); }
    WakeTube& getWake() { return wake; }
    float getWidth() const { return width; }
    float getHeight() const { return height; }
    float getLength() const { return length; }

private:
    void drawShape(float detail, Window3D* window);
    void drawWake(Window3D* window);

    WakeTube wake{60, 0.1f};
    int vehicleClass = VEHICLE;
    int vehicleSubClass = TORPEDO;
    Watch<Object> dslObject;
    std::string dslName;
    float width = 0.0f, height = 0.0f, length = 0.0f;
    std::string dataFile;
    int dataType = 0;
    LineFeed log{logLineLimit, true};
};
