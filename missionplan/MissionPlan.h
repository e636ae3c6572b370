// The link between the scene and an outside mission planner (the peer)
// over UDP. The peer creates mission commands with their items (handles,
// points, segments), moves the main view, asks where it is and
// geo-references the plan; the user's picks and drags go back to it. Each
// message is one datagram holding one XML document whose root is "mp".
//
// The plan's socket is connected to the peer ("connect"), so only the
// peer is heard; at most one datagram is taken per idle pass.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "engine/scene/ObjectCollection.h"
#include "utilities/Mortal.h"

namespace kelp {
class Xml;
}
class MPCommand;

class MissionPlan : public ObjectCollection {
public:
    // At most this many commands, and items per command, are kept; the
    // rest are dropped (and logged once).
    static constexpr std::size_t maxCommands = 10000;
    static constexpr std::size_t maxItems = 10000;
    // A received datagram's largest size.
    static constexpr std::size_t datagramBytes = 1500;

    MissionPlan();
    // Frees the commands (and so their items).
    ~MissionPlan() override;

    const char* className() const override { return "MissionPlan"; }
    static Object* create();
    static void registerType();
    ObjectTypeInfo* getTypeInfo() override;

    // A move of the plan's own pose sends its geo-reference.
    void posableChanged(PosableStateBase* posable, std::uint32_t mask) override;
    void htmlInfo(std::ostream& out, short level) override;
    void Draw(float detail, Window3D* window) override;
    int DrawHighRes(int eye, Window3D* window) override;
    // Takes one datagram, if one waits, then idles the commands.
    void Idle(double time) override;
    // A double-click selects the plan as a click does.
    bool picked(uint16_t kind, Event* event, const uint32_t* hit, int count) override;

    // Handles one message's text as a received datagram.
    void receive(const std::string& text);
    // One datagram to the peer; nothing while the socket is unusable.
    void send(const std::string& text);
    void sendViewPosition(int id);
    // Deselects the previous command (without a message).
    void setSelectedCommand(MPCommand* command);
    MPCommand* getSelectedCommand() const { return selectedCommand.get(); }
    // The live command of that id, or null.
    MPCommand* findCommand(int id);
    std::size_t commandCount();

    // Fixed-point coordinates, "%12.6f" with width, else "%f".
    static std::string coordinate(double value, bool width);
    // The x, y and z of a "position" element over the given ones (a
    // missing one stays); false, nothing changed, when one is not finite.
    static bool readPosition(kelp::Xml& xml, double position[3]);

private:
    void newCommand(int id, kelp::Xml& xml);
    void setGeoReference(kelp::Xml& xml);
    void setView(kelp::Xml& xml);
    // Forgets commands a script deleted.
    void forgetDead();

    std::map<int, Watch<MPCommand>> commands;
    Watch<MPCommand> selectedCommand;
    bool receiveErrorLogged = false;
    bool sendErrorLogged = false;
    bool commandLimitLogged = false;
};
