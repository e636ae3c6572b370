// Drifting drogue tracks stored beside the scene in its netCDF file: for
// the scene time, each drogue shows a short trail over its last steps,
// tail colour to head colour, both ends gliding between steps. Drogues
// starting in a box, or every n-th one, may take colours of their own.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/base/NetcdfVariable.h"
#include "engine/scene/Object.h"

class NetcdfFile;

struct FlowColours {
    double head[3] = {1.0, 1.0, 1.0};
    double tail[3] = {0.5, 0.5, 0.5};
};

class Flow : public Object {
public:
    Flow();
    ~Flow() override;
    const char* className() const override { return "Flow"; }

    static Object* factory();
    static void registerType();
    ObjectTypeInfo* getTypeInfo() override;

    Object* LoadXML(kelp::Xml& xml, const std::string& baseDirectory, int sceneNcid = -1) override;
    void Draw(float detail, Window3D* window) override;
    int DrawHighRes(int eye, Window3D* window) override;
    void Idle(double time) override;
    // The file it reads (relative to the scene), its own attributes and
    // its BBox and Highlight colours as read, as children.
    bool sceneElementState(SceneElementParts& parts, const std::string& basePath) override;

    // Fills the trail ring for step k: one read per coordinate when k
    // follows the loaded step, all trailLength + 2 steps otherwise.
    void loadTimeStep(int k);

    int getDrogueCount() const { return drogueCount; }
    int getTrailLength() const { return trailLength; }
    int getCurrentStep() const { return currentStep; }
    int getNumTimes() const { return numTimes; }
    double getFraction() const { return fraction; }
    bool isThreeD() const { return is3D; }
    float getLineWidth() const { return lineWidth; }
    // The colours drogue i draws with.
    const FlowColours& coloursOf(int drogue) const { return colours[size_t(drogueColours[size_t(drogue)])]; }
    // Position of drogue i in ring buffer j, coordinate a (0 x, 1 y, 2 z);
    // NaN where the file holds none (a drogue not yet deployed).
    double positionOf(int a, int j, int drogue) const { return positions[size_t(a)][size_t(j)][size_t(drogue)]; }

private:
    struct Box {
        double north = 0.0, south = 0.0, east = 0.0, west = 0.0, top = 0.0, bottom = 0.0;
    };
    void readOwnAttributes(kelp::Xml& xml);
    void readColourElements(kelp::Xml& xml);
    void readColourElement(kelp::Xml& xml, Box& box, int& step);
    int newColours(kelp::Xml& xml);
    void applyBBox(const Box& box, int record);
    void readStep(int coordinate, int buffer, int step);
    // The first drogue position the file holds, earliest step first; false
    // when it holds none.
    bool firstKnownPosition(double at[3]);

    // A BBox or Highlight element as it took effect: the box it tested or
    // the step it took, and the colours it gave.
    struct ColourRule {
        bool isBox = false;
        Box box;
        int step = 0;
        FlowColours colours;
    };
    std::vector<ColourRule> rules;

    int drogueCount = 0;
    std::vector<std::vector<std::vector<double>>> positions;  // [coordinate][buffer][drogue]
    std::shared_ptr<NetcdfFile> file;
    NetcdfVariable drogues;
    int numTimes = 0;
    std::vector<FlowColours> colours;
    std::vector<int> drogueColours;
    float lineWidth = 1.0f;
    bool antialias = false;
    double fraction = 0.0;
    int currentStep = -999;
    bool is3D = false;
    int trailLength = 1;
    double timeStep = 0.0;
    double stepTime = 0.0;
    double nextStepTime = 0.0;
};
