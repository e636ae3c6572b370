// A surface vessel in the scene: a box hull (bow, hull, stern, bridge) or a
// detailed model loaded as its children, a point marker, a shadow on
// another object's surface, a fading wake and a course-made-good line. Its
// pose replays Position samples from the scene file and from telemetry
// datagrams on a UDP port; a second pose ("courseMadeGood") at the bow
// shows the course and speed of the recent track; GPS, bridge and stern
// points are tied to the vessel pose by locks.
//
// The vessel's frame has +y forward, x across and z up; the pose position
// lies where the stern meets the hull.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/scene/ObjectCollection.h"
#include "kelp/Socket.h"
#include "objects/WakeTube.h"
#include "utilities/Mortal.h"

namespace kelp {
class Xml;
}
class PosableStateBase;
class PosableStateLock;
class Window3D;

class BasicVessel : public ObjectCollection {
public:
    enum Keyword { BOW_SIZE = 6, HULL_SIZE, STERN_SIZE, BRIDGE_SIZE, SHADOW };
    // Box-model parts.
    enum Part { BOW = 0, HULL = 1, STERN = 2, BRIDGE = 3 };
    // The position bits of a change mask.
    static constexpr std::uint32_t POSITION_CHANGE = 0x3F00;
    // How the lock points and the course-made-good pose follow the vessel:
    // the first posable drives, x, y and z keep their offset in its frame.
    static constexpr std::uint32_t LOCK_POINT_MASK = 0x0A042A00;
    // Largest telemetry datagram taken; longer ones are dropped whole.
    static constexpr std::size_t maxDatagramBytes = 1500;
    // Shared by the targets of all AIS sources.
    static constexpr int wakeCapacity = 60;

    BasicVessel();
    ~BasicVessel() override;

    const char* className() const override { return "BasicVessel"; }
    static Object* create();
    // Registers the type (once); called from the program's list of types.
    static void registerType();
    ObjectTypeInfo* getTypeInfo() override;
    static ObjectTypeInfo* basicVesselType();

    // --- sub-commands and information ---
    int perform(int argc, const char** argv, Tcl_Interp* interp) override;
    int listCommands(Tcl_Interp* interp) override;
    // The shared settings, then draw_tail, draw_cmg, tailLength, opaque,
    // cogPitch, color and hideModel.
    void describeSettings(SceneElementParts& parts, bool whole) override;
    void readSettings(kelp::Xml& xml) override;
    // The windows its model shows in and the surface its shadow falls on.
    void takeTiesFrom(Object& old) override;
    void followSuccessors(const ObjectSuccession& succession) override;
    void info(int argc, const char** argv) override;
    // The information lines, as info() hands them to the panel.
    std::vector<std::string> infoLines();

    // --- pose ---
    // A move of the vessel pose adds a wake sample and updates the course
    // made good.
    void posableChanged(PosableStateBase* posable, std::uint32_t mask) override;
    // A substituted courseMadeGood pose is followed to its replacement.
    void posableReplaced(PosableStateBase* oldState, PosableStateBase* newState) override;
    bool picked(uint16_t kind, Event* event, const uint32_t* hit, int count) override;
    // A view on the vessel stays on the vessel (its position), so its
    // scale is the one that fits the whole box (its track) around it.
    double getViewScale() override;
    // Hangs the courseMadeGood pose and the lock points under the vessel
    // pose's address.
    void attachSubAddresses() override;

    // --- loading ---
    int readFrom(FILE* in) override;
    int parseKeyword(int index, char** fields) override;
    // Its sizes and feeds have no keyword writer (a scene keeps them): a
    // save of its file is refused.
    bool writesWholeFile() const override { return false; }
    Object* LoadXML(kelp::Xml& xml, const std::string& baseDirectory, int sceneNcid = -1) override;
    bool readsOwnElement() const override { return true; }
    // A vessel made by its element: its hull, target marks, drawn parts
    // and input projection. One read from a file is that file.
    bool sceneElementState(SceneElementParts& parts, const std::string& basePath) override;

    // --- idle and drawing ---
    // One telemetry datagram, then the collection's idle step.
    void Idle(double time) override;
    void Draw(float detail, Window3D* window) override;
    int DrawHighRes(int eye, Window3D* window) override;
    // The flat silhouette at z = 0 in the vessel colour with this alpha.
    void drawShadow(Window3D* window, float alpha, bool scaleToView);

    // --- operations for derived classes and other objects ---
    void updateGeometry(float bridgeNudge);
    // Creates the point (named pointName below the vessel pose) at the
    // vessel position plus offset and its lock; a point made again replaces
    // the one before, which is removed first.
    void makeLockPoint(Watch<PosableStateBase>& point, const char* pointName,
                       Watch<PosableStateLock>& lock, const char* lockName, const float offset[3]);
    void setLockPoints(const float gpsOffset[3]);
    // Scale of the courseMadeGood pose := 10 × speed; speed no longer
    // follows the wake.
    void setSpeed(float speed);
    // Heading := course, pitch 0 on the courseMadeGood pose (and the vessel
    // pose when alsoVessel).
    void setCourse(float course, bool alsoVessel);
    // Copies value into *field unless value is null or equal to it.
    static void replaceString(char** field, const char* value);
    void setCallSign(const char* value) { replaceString(&aisCallSign, value); }
    void setAisName(const char* value) { replaceString(&aisName, value); }
    void setDestination(const char* value) { replaceString(&aisDestination, value); }
    const char* getCallSign() const { return aisCallSign; }
    const char* getAisName() const { return aisName; }
    const char* getDestination() const { return aisDestination; }

    // --- telemetry ---
    // Binds the telemetry socket; false with a message naming the port
    // when it cannot be bound (the vessel goes on without telemetry).
    bool bindTelemetry(const std::string& address, int port);
    // Takes datagrams only from this host.
    void setTelemetryPeer(const kelp::Socket::Address& peer) { telemetryPeer = peer; }
    // Applies one datagram's text: every Position child of its root is a
    // sample. Answers the number of samples taken; a datagram that is too
    // long or does not parse is dropped (-1).
    int takeDatagram(const char* data, std::size_t length);
    int getTelemetryPort() const;
    long getDroppedDatagrams() const { return droppedDatagrams; }

    // --- live history ---
    // Drops the oldest samples beyond the liveHistoryMax setting.
    void boundLiveHistory();

    // --- accessors ---
    WakeTube& getWake() { return wake; }
    PosableStateBase* getVesselPose() const;
    PosableStateBase* getCourseMadeGood() const { return courseMadeGood.get(); }
    PosableStateLock* getCourseMadeGoodLock() const { return courseMadeGoodLock.get(); }
    PosableStateBase* getGpsPoint() const { return gpsPoint.get(); }
    PosableStateBase* getBridgePoint() const { return bridgePoint.get(); }
    PosableStateBase* getSternPoint() const { return sternPoint.get(); }
    PosableStateLock* getGpsLock() const { return gpsLock.get(); }
    PosableStateLock* getBridgeLock() const { return bridgeLock.get(); }
    PosableStateLock* getSternLock() const { return sternLock.get(); }
    const float* getColor() const { return color; }
    float getPartWidth(int part) const { return widths[part]; }
    float getPartLength(int part) const { return lengths[part]; }
    float getPartHeight(int part) const { return heights[part]; }
    float getSternEnd() const { return sternEnd; }
    float getHullEnd() const { return hullEnd; }
    float getBridgePosition() const { return bridgePosition; }
    float getCmgDistance() const { return cmgDistance; }
    Object* getShadowOver() const { return shadowOver.get(); }
    // Null for none.
    void setShadowOver(Object* object) { shadowOver = object; }
    Window3D* getModelWindow() const { return modelWindow.get(); }
    // Null for every window; posts "sceneChanged" when it changes.
    void setModelWindow(Window3D* window);
    bool getDrawTail() const { return drawTail; }
    bool getDrawCmg() const { return drawCmg; }

protected:
    // One Position element at the cursor. Scene-file samples may carry
    // "heading", "pitch" and "roll"; pitch and roll carry over in state.
    struct SampleState {
        double pitch = 0.0;
        double roll = 0.0;
    };
    // False (nothing recorded) without "position" or "time" or with a value
    // that is not finite.
    bool applyPositionSample(kelp::Xml& xml, bool fromSceneFile, SampleState& state);
    // Every Position child of the current element (the cursor is left on
    // the element); the number applied.
    int applyPositionChildren(kelp::Xml& xml, bool fromSceneFile);
    // The scale of the window's view, or 0 when it has none usable.
    static double usableViewScale(Window3D* window);
    void drawMarker();
    void drawBoxModel();
    void drawShadowOverObject(Window3D* window);
    void drawWakeAndCourse(Window3D* window);
    void deleteLockPoint(Watch<PosableStateBase>& point, Watch<PosableStateLock>& lock);

    // Fields, in the order of the object's data model.
    char* aisCallSign = nullptr;
    char* aisName = nullptr;
    char* aisDestination = nullptr;
    WakeTube wake;
    bool drawTail = false;
    bool drawCmg = false;
    bool drawChildModel = true;
    float widths[4] = {2.0f, 25.0f, 5.0f, 20.0f};
    float lengths[4] = {30.0f, 75.0f, 20.0f, 40.0f};
    float heights[4] = {3.0f, 18.0f, 15.0f, 18.0f};
    float sternStart = 0.0f;
    float sternEnd = 0.0f;
    float hullEnd = 0.0f;
    float bridgePosition = 0.0f;
    Watch<Window3D> modelWindow;
    Watch<Object> shadowOver;
    float cmgDistance = 0.0f;
    float targetInnerSize = 3.0f;
    float targetOuterSize = 5.0f;
    float targetInnerColor[3] = {0.0f, 1.0f, 0.0f};
    float targetOuterColor[3] = {1.0f, 1.0f, 1.0f};
    float color[3] = {0.5f, 0.55f, 0.6f};
    int hideModel = 0;
    unsigned char opaque = 0;
    unsigned char cogPitch = 0;
    unsigned char courseFromWake = 1;
    unsigned char speedFromWake = 1;
    // Owned; watched, since a script may substitute a pose or uncouple a
    // lock behind the vessel's back.
    Watch<PosableStateBase> courseMadeGood;
    Watch<PosableStateLock> courseMadeGoodLock;
    Watch<PosableStateBase> gpsPoint;
    Watch<PosableStateBase> bridgePoint;
    Watch<PosableStateBase> sternPoint;
    Watch<PosableStateLock> gpsLock;
    Watch<PosableStateLock> bridgeLock;
    Watch<PosableStateLock> sternLock;
    double lastPosition[3] = {0.0, 0.0, 0.0};
    kelp::UDPSocket telemetrySocket;

private:
    kelp::Socket::Address telemetryPeer;
    std::vector<std::uint32_t> refusedSenders;
    long droppedDatagrams = 0;
    std::string receiveBuffer;
};
