// The pose of one placeable thing (a scene object, a window's viewpoint,
// the light), named by its node in the address tree (normally below
// "Posable"). It keeps up to five value classes (current, home, preferred,
// maximum, minimum) of position, orientation and scale; which ones is the
// kind's business. Every change is reported once: to the user that it
// places, to the relationship manager that drives couplings, and while a
// session records, to the recorder as a replayable line.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "engine/pose/PoseRecord.h"
#include "utilities/Addressable.h"

struct Tcl_Interp;
class PosableStateUser;
class SmartValue;
class ViewManager;

// Whether a kind's substituting constructor takes the other state's place
// (a type of its own, so that a name never passes for it).
enum class CopyValues : bool { No = false, Yes = true };

class PosableStateBase : public Addressable {
public:
    // Registers with the relationship manager; a non-empty name makes a
    // parentless node (whoever creates the state places it in the tree).
    PosableStateBase(PosableStateUser* user, const std::string& name);
    // For a state about to take other's place (takeOver): no user, no name,
    // and other's manager index instead of a registration of its own. With
    // no other it registers as usual.
    explicit PosableStateBase(PosableStateBase* other);
    // Unregisters, raises "posableDeleted", then destroys its node with
    // what hangs below it (the animators there go too).
    ~PosableStateBase() override;

    // Tcl sub-commands and the information page (PosableStateCommands.cpp).
    int perform(int argc, const char** argv, Tcl_Interp* interp) override;
    int listCommands(Tcl_Interp* interp) override;
    void htmlInfo(std::ostream& out, short level) override;
    void setName(const std::string& name) override;

    // Reading. Unselected fields are left as they are.
    virtual PoseRecord getPose(std::uint32_t mask);
    virtual void getPoseInto(PoseRecord& record, std::uint32_t mask);
    virtual void getPoseParts(double position[3], Orientation* orientation, double* scale,
                              std::uint32_t mask);
    // x, y, z of the selected class; null without position bits or record.
    virtual const double* getPosition(std::uint32_t mask);
    // o0 when the orientation is not of the angles kind; else 0.
    virtual double getAngle(std::uint32_t mask);
    // o1, o2, o3 (pitch, heading, roll for the angles kind), or null.
    virtual const double* getAngles(std::uint32_t mask);
    virtual const Orientation* getOrientation(std::uint32_t mask);
    // The scale, 0 without scale bits or record.
    virtual double getScale(std::uint32_t mask);
    // The part of the mask that this kind can serve.
    virtual std::uint32_t supportedMask(std::uint32_t mask) = 0;

    virtual void setPose(const PoseRecord& record);
    virtual void setPoseParts(const double* position, const Orientation* orientation, double scale);
    virtual void offsetPose(const PoseRecord& record);
    virtual void offsetPoseParts(const double* position, const Orientation* orientation,
                                 double scale);

    // The user's attributes; without user 0, -1, "", 1 and 1.
    virtual int getUserAttributeCount();
    virtual int getUserAttributeIndex(const char* name);
    virtual const char* getUserAttributeName(int index);
    virtual int getUserAttribute(SmartValue& value, int index);
    virtual int setUserAttribute(SmartValue& value, int index);

    // Setters and offsetters act on the value class the mask names and
    // report through changed(); a class the kind lacks changes nothing.
    virtual void setPosition(const double xyz[3], std::uint32_t mask);
    virtual void setPositionXYZ(double x, double y, double z, std::uint32_t mask);
    // One coordinate with a mask naming no class: no kind serves these.
    virtual void setX(double x);
    virtual void setY(double y);
    virtual void setZ(double z);
    virtual void setPitchHeading(double pitch, double heading, std::uint32_t mask);
    virtual void setOrientation(const Orientation& orientation, std::uint32_t mask);
    virtual void setScale(double scale, std::uint32_t mask);
    virtual void offsetPosition(const double delta[3], std::uint32_t mask);
    virtual void offsetPositionXYZ(double dx, double dy, double dz, std::uint32_t mask);
    virtual void offsetOrientation(const Orientation& orientation, std::uint32_t mask);
    virtual void offsetAngles(double dpitch, double dheading, double droll, std::uint32_t mask);
    virtual void scaleBy(double factor, std::uint32_t mask);

    // Multiplies the current OpenGL matrix by this pose's transform.
    virtual void applyTransform(ViewManager* view) = 0;
    // The matrix applyTransform makes of an identity matrix, made on the
    // CPU bit for bit as the GL makes it; false for a pose only the GL
    // applies.
    virtual bool transformMatrix(ViewManager* view, float matrix[16]);

    // Reports a change: to the user, the relationship manager and the
    // recorder; while muted the mask is collected instead.
    virtual void changed(std::uint32_t mask);
    // Changes between beginChange and endChange are reported once, with
    // the union of their masks. Nesting is not counted.
    virtual void beginChange();
    virtual void flushChange();
    virtual void endChange();

    // Composite operations, each reported once.
    virtual void setPoseRecord(const PoseRecord& record, std::uint32_t mask);
    virtual void copyValues(std::uint32_t fromMask, std::uint32_t toMask);
    virtual void offsetPoseRecord(const PoseRecord& record, std::uint32_t mask);
    // `tq posable unset`: the kinds say what it resets.
    virtual void resetValues(std::uint32_t mask);

    // Marks a continuous change (a drag, an animation); the user hears of
    // the first freeze and the last thaw.
    virtual void freeze(bool on);
    virtual bool isFrozen() const { return freezeCount > 0; }
    int getFreezeCount() const { return freezeCount; }

    // The record of the value class that the mask names; the root has none
    // (and clears the write-intent flag).
    virtual PoseRecord* getValueRecord(std::uint32_t mask);

    // Takes old's place: its node, values, user and relationships; deletes old.
    virtual void takeOver(PosableStateBase* old);

    // Told when a posable state's place passes to another's (a reloaded
    // object's pose to its successor's): what drives or reads the old one
    // takes the successor.
    class SuccessionListener {
    public:
        virtual ~SuccessionListener() = default;
        virtual void poseSucceeded(PosableStateBase* old, PosableStateBase* successor) = 0;
    };
    // A listener hears of every succession until it is forgotten (which
    // its destructor sees to).
    static void listenToSuccessions(SuccessionListener* listener);
    static void forgetSuccessionListener(SuccessionListener* listener);
    // The old state's place passes to the successor, which lives on when
    // the old one goes: the relationships that held the old one (locks,
    // composites) and every listener hold the successor from then on.
    static void announceSuccessor(PosableStateBase* old, PosableStateBase* successor);

    // The GUI's attribute panel of this state, when "attribute panel show"
    // showed one, closes in that interpreter: whoever deletes the state or
    // what it places calls it, so that no panel outlives its pose.
    void closeAttributePanel(Tcl_Interp* interp);

    // The word `tq posable type` answers for this kind ("unknown" unless a
    // kind names itself).
    virtual const char* kindWord() const { return "unknown"; }

    PosableStateUser* getUser() const { return user; }
    int getManagerIndex() const { return managerIndex; }
    bool isMuted() const { return muted; }
    double getMinimumPixelsPerMeter() const { return minimumPixelsPerMeter; }
    void setMinimumPixelsPerMeter(double value) { minimumPixelsPerMeter = value; }

    // Heading and pitch from point toward this pose (orientationFromPoint)
    // or from this pose toward point (orientationToPoint), roll 0, and the
    // distance between them. Nothing is written without a point.
    void orientationFromPoint(Orientation* orientation, double* distance, const double point[3]);
    void orientationToPoint(Orientation* orientation, double* distance, const double point[3]);

    const char* className() const override { return "PosableStateBase"; }
    // A pose is found by the type of what it places: its user's class name
    // when it has a user, else its own.
    std::string typeName() const override;

    // Process-wide: raised by every setter before it fetches the record it
    // will write, cleared by getValueRecord (a wrapper consults it).
    static void raiseWriteIntent() { writeIntent = true; }
    static void clearWriteIntent() { writeIntent = false; }
    static bool hasWriteIntent() { return writeIntent; }

    // While the count is above 0 no change is recorded (wrapper refreshes).
    static void suppressEcho() { ++echoSuppression; }
    static void releaseEcho() { --echoSuppression; }
    static int getEchoSuppression() { return echoSuppression; }

    // The recorder's hook: changed() calls it for every reported change
    // with attribute bits while echo is not suppressed; it records the
    // replayable "tq posable set" line when the session recorder records.
    // Defined with the Tcl sub-commands.
    static void recordChange(PosableStateBase* posable, std::uint32_t mask);

protected:
    // A kind's constructor that owns the user part may need to change it.
    void setUser(PosableStateUser* newUser) { user = newUser; }

private:
    // "attribute panel <word>": the GUI's attributePanel with the address,
    // the word and the user's own name; answers its code.
    int attributePanelCommand(const char* word, Tcl_Interp* interp);
    void directionTo(Orientation* orientation, double* distance, const double point[3],
                     bool fromPoint);

    int freezeCount = 0;
    std::uint32_t pendingMask = 0;
    bool muted = false;
    PosableStateUser* user = nullptr;
    int managerIndex = -1;
    double minimumPixelsPerMeter = 0;
    // The words after "attributePanel" that named the panel shown last
    // (the address, then the user's own name when it has one); empty while
    // none is shown.
    std::vector<std::string> panelWords;

    static bool writeIntent;
    static int echoSuppression;
};
