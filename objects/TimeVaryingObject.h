// A series of objects in time, one per step (one terrain grid per hour, say),
// of which only the one valid at the scene time is shown. The steps come
// from a netCDF file's "time" variable (each child reads its own step of the
// same file) or from the Timestep elements of the scene element, each
// naming a file. Made as "Tide", it is the scene's tide series: hidden, its
// steps not pickable, and the terrain tiles shade by its current grid.
#pragma once

#include <string>
#include <vector>

#include "engine/scene/ObjectCollection.h"
#include "utilities/Mortal.h"

class TimeVaryingObject : public ObjectCollection {
public:
    TimeVaryingObject();
    ~TimeVaryingObject() override;

    const char* className() const override { return "TimeVaryingObject"; }
    static Object* create();
    // Registers the type and its aliases "TVZelk" and "Tide" (once).
    static void registerType();
    ObjectTypeInfo* getTypeInfo() override;

    // "Tide" makes this a hidden tide series, which becomes the scene's
    // once its element has loaded.
    void setAlias(std::string aliasName) override;
    bool isTideMode() const { return tideMode; }

    // The steps: from the scene's netCDF file when there is one, else from
    // the Timestep elements. Null (load failed) for a netCDF element
    // without "ncvar" or with an unregistered "type", or a file that does
    // not open.
    Object* LoadXML(kelp::Xml& xml, const std::string& baseDirectory, int sceneNcid = -1) override;
    bool readsOwnElement() const override { return true; }
    // The element with its Timestep children, so that a scene brings the
    // same steps back.
    int WriteXML(FILE* out, const std::string& basePath) override;

    // Only the current step draws, answers heights and refines.
    void Draw(float detail, Window3D* window) override;
    int DrawHighRes(int eye, Window3D* window) override;
    double getHeight(double x, double y) override;
    void objectAdded(Object* object) override {}
    // The object's own idle step (not the children's), then the step for
    // the time becomes current; a change raises "objectChanged".
    void Idle(double time) override;

    Object* getCurrentObject();
    // The step for the time: the current one when its range holds the time,
    // else the nearest found from the time index.
    Object* getObjectAt(double time);
    Object* getObjectAtOffset(double offset);

    // Distance of a time from a range: 0 inside, else to the nearer end.
    static double timeDistance(double time, double start, double end);

    // Adds a step read for the given time (its range is made to include
    // it); the first step added becomes current. The index is not rebuilt.
    void addStep(Object* child, double time);
    // Sorts the steps by start time and builds the bucket index.
    void buildTimeIndex();

    int stepCount();
    Object* stepAt(int i);
    double getBucketWidth() const { return bucketWidth; }
    double getFirstStart() const { return firstStart; }
    int indexEntryCount() const { return static_cast<int>(timeIndex.size()); }
    const std::string& getChildType() const { return childType; }

private:
    struct Step {
        Watch<Object> child;
        double start = 0.0, end = 0.0;  // the child's time range
        double time = 0.0;              // the step time it was read for
    };
    // The position of the step for the time (see getObjectAt), -1 for none.
    long stepIndexAt(double time);
    // The current step's position, -1 without one.
    long currentStepIndex();
    // Drops steps whose child was deleted (and rebuilds the index).
    void dropDeadSteps();
    // LoadXML but for taking the scene's tides.
    Object* loadSeries(kelp::Xml& xml, const std::string& baseDirectory, int sceneNcid);
    Object* loadNetcdfSteps(kelp::Xml& xml, const std::string& baseDirectory, int sceneNcid);
    void loadTimesteps(kelp::Xml& xml, const std::string& baseDirectory);

    std::string childType = "Zelk";
    std::string aliasName;
    bool tideMode = false;
    bool fromNetcdf = false;
    // A netCDF series' variables and file path (empty when unknown).
    std::string netcdfVariable;
    std::string netcdfNormals;
    std::string netcdfFile;
    Watch<Object> current;
    long currentIndex = -1;  // a hint: checked against current before use
    std::vector<Step> steps;
    std::vector<int> timeIndex;  // bucket -> position in steps
    double bucketWidth = 0.0;
    double firstStart = 0.0;
    double lastTime = 0.0;
    unsigned lossesSeen = 0;
};
