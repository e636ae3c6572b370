// One command of the peer's mission plan, made by a "newcmd" message: it
// owns its items (handles, points, segments), shown as its children, and
// sends the user's selections and handle moves back through its plan.
#pragma once

#include <map>
#include <string>

#include "engine/scene/ObjectCollection.h"
#include "utilities/Mortal.h"

namespace kelp {
class Xml;
}
class MissionPlan;
class MPItemBase;

class MPCommand : public ObjectCollection {
public:
    // An empty command (the registry's).
    MPCommand();
    // Reads the command element (its colours and items).
    MPCommand(int id, MissionPlan* plan, kelp::Xml& xml);
    // Frees its items.
    ~MPCommand() override;

    const char* className() const override { return "MPCommand"; }
    static Object* create();
    static void registerType();
    ObjectTypeInfo* getTypeInfo() override;

    // An element addressed to the command: "newcmd" builds items, "getpos"
    // asks for the view position, any other updates items by their ids.
    virtual void command(kelp::Xml& xml);
    // The items; in the pick pass none, each being picked as itself.
    void Draw(float detail, Window3D* window) override;
    // Selected (true) sends the selection and makes the command the
    // plan's selected one.
    void select(int itemId, bool flag);
    void sendItemUpdate(int itemId, const double position[3]);
    bool isSelected() const { return selected; }
    int getId() const { return id; }
    MissionPlan* getPlan() const { return plan.get(); }
    // The live item of that id, or null.
    MPItemBase* findItem(int itemId);
    std::size_t itemCount();
    const float* getColor() const { return colour; }
    const float* getSelectedColor() const { return selectedColour; }

    // "r", "g", "b" and "a" over the four floats; a value that is absent
    // or not finite leaves its component.
    static void readColor(kelp::Xml& xml, float rgba[4]);

private:
    void buildItem(int itemId, kelp::Xml& xml);

    int id = 0;
    bool selected = false;
    float colour[4] = {0.8f, 0.8f, 0.8f, 1.0f};
    float selectedColour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    std::map<int, Watch<MPItemBase>> items;
    Watch<MissionPlan> plan;
    bool itemLimitLogged = false;
};
