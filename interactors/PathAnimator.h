// An animator that carries its target along a path: a posable-state
// wrapper on an indexed sequence (a keyframed data set, a time line) whose
// position it advances each step, by a speed or so that an attribute of the
// sequence (a time column) follows the scene time, copying the wrapper's
// pose, plus an offset pose, onto the target. It can keep the target above
// an object's surface, turn it along its way, and take heading, pitch, roll
// and scale from further attributes. The arrow keys change its speed, a
// joystick drives its speed and heading.
#pragma once

#include <cstdint>
#include <string>

#include "interactors/Animator.h"
#include "utilities/Mortal.h"

class Object;
class PosableStateWrapper;

class PathAnimator : public Animator {
public:
    // Operand slots.
    static constexpr int WRAPPER = 0;
    static constexpr int OFFSET = 1;

    PathAnimator(const std::string& name, PosableStateBase* target, PosableStateBase* offset);
    PathAnimator(PosableStateBase* target, PosableStateBase* offset);
    // Releases the wrapper it made for a scene file.
    ~PathAnimator() override;

    // Registers the kind "PathAnimator" (once).
    static void registerType();

    const char* className() const override { return "PathAnimator"; }

    // speed, advanceLine, timeAttribute, headingAttribute, pitchAttribute,
    // rollAttribute, scaleAttribute, wrapper, stayabove, offset, keyboard,
    // joystick; then the animator's sub-commands.
    int perform(int argc, const char** argv, Tcl_Interp* interp) override;
    int listCommands(Tcl_Interp* interp) override;
    // "break" thaws the target; the arrow keys change the speed; a joystick
    // sets speed and heading offset; the rest goes to the animator.
    int HandleInput(int type, Event* event) override;
    // One step along the path; 0.
    int animate() override;
    // The animator's attributes, then useWrapper, spline, time_name,
    // time_offset, time_scale, heading_name, pitch_name, roll_name and
    // scale_name.
    int LoadXML(kelp::Xml& xml) override;
    const AnimatorTypeRecord* getType() const override { return record; }

    float getSpeed() const { return speed; }
    void setSpeed(float value) { speed = value; }
    float getIdleSpeed() const { return idleSpeed; }
    void setIdleSpeed(float value) { idleSpeed = value; }
    float getNegativeFactor() const { return negativeFactor; }
    void setNegativeFactor(float value) { negativeFactor = value; }
    double getLastHeading() const { return lastHeading; }
    double getHeadingOffset() const { return headingOffset; }
    void setHeadingOffset(double degrees) { headingOffset = degrees; }

    // Names the attribute that the scene time drives (empty: advance by
    // speed). False when the wrapper lacks it (the name stays: the first
    // step then reports and clears it).
    bool setTimeAttribute(PosableStateWrapper* wrapper, const std::string& name);
    // "now" (the scene time) or a number (text that is none reads 0).
    bool setTimeOffset(const char* text);
    double getTimeOffset() const { return timeOffset; }
    // Scene seconds per unit of the time attribute; false, unchanged, for
    // 0 or a value that is not finite.
    bool setTimeScale(double scale);
    double getTimeScale() const { return timeScale; }
    const std::string& getTimeAttribute() const { return timeAttribute; }
    // Each stores the name and resolves it on the wrapper (later steps
    // resolve it without one); false when the wrapper lacks it.
    bool setHeadingAttribute(PosableStateWrapper* wrapper, const std::string& name);
    bool setPitchAttribute(PosableStateWrapper* wrapper, const std::string& name);
    bool setRollAttribute(PosableStateWrapper* wrapper, const std::string& name);
    bool setScaleAttribute(PosableStateWrapper* wrapper, const std::string& name);
    // "Unable to find attribute <name>.  Did you mean one of these?" and
    // the wrapper's attributes, one a line after a tab; TCL_ERROR.
    static int reportUnknownAttribute(Tcl_Interp* interp, PosableStateWrapper* wrapper,
                                      const std::string& name);

    // The object whose surface the target keeps above, by the offset; null
    // turns it off. A deleted object is forgotten.
    void setStayAbove(Object* object, float zOffset);
    Object* getStayAbove() const { return stayAbove.get(); }
    float getStayAboveOffset() const { return stayAboveOffset; }
    void setInvertScale(bool on) { invertScale = on; }
    void setScaleAsExponent(bool on) { scaleAsExponent = on; }
    void setKeyboard(bool on) { keyboard = on; }
    void setJoystickSpeed(bool on) { joystickSpeed = on; }
    void setJoystickHeading(bool on) { joystickHeading = on; }
    bool needsRestart() const { return restart; }

    // The wrapper in slot 0, or null when the slot holds another posable.
    PosableStateWrapper* getWrapper() const;
    // The animator's, and the surface it keeps above follows a reload.
    void poseSucceeded(PosableStateBase* old, PosableStateBase* successor) override;

private:
    // A named attribute of the sequence and its cached index (-1 while
    // unresolved).
    struct NamedAttribute {
        std::string name;
        int index = -1;
    };

    void initialise(PosableStateBase* offset);
    bool setNamedAttribute(NamedAttribute& attribute, PosableStateWrapper* wrapper,
                           const std::string& name);
    // The attribute's value on the wrapper, resolving its index when
    // needed; false leaves the attribute out of this step.
    bool readAttribute(NamedAttribute& attribute, PosableStateWrapper* wrapper, float& value);
    // Advances the wrapper by time or speed; false when a script deleted
    // this animator meanwhile.
    bool advance(PosableStateWrapper* wrapper);
    void takeJoystick(const Event* event);

    int performSpeed(int argc, const char** argv, Tcl_Interp* interp);
    int performAdvanceLine(int argc, const char** argv, Tcl_Interp* interp);
    int performTimeAttribute(int argc, const char** argv, Tcl_Interp* interp);
    int performNamedAttribute(NamedAttribute& attribute, const char* usage, int argc,
                              const char** argv, Tcl_Interp* interp);
    int performScaleAttribute(int argc, const char** argv, Tcl_Interp* interp);
    int performWrapper(int argc, const char** argv, Tcl_Interp* interp);
    int performStayAbove(int argc, const char** argv, Tcl_Interp* interp);
    int performJoystick(int argc, const char** argv, Tcl_Interp* interp);

    float speed = 0.1f;
    float idleSpeed = 0.005f;
    float negativeFactor = 1.0f;
    double lastHeading = 0.0;
    double headingOffset = 0.0;
    bool keyboard = true;
    bool joystickSpeed = true;
    bool joystickHeading = true;
    // Not owned; forgotten when it dies.
    Watch<Object> stayAbove;
    float stayAboveOffset = 0.0f;
    double timeOffset = 0.0;
    double timeScale = 1.0;
    std::string timeAttribute;
    NamedAttribute headingAttribute;
    NamedAttribute pitchAttribute;
    NamedAttribute rollAttribute;
    NamedAttribute scaleAttribute;
    bool invertScale = false;
    bool scaleAsExponent = false;
    bool restart = false;
    // The sequence whose time attribute was last mapped onto the scene's
    // time: another one (the set reloaded, the wrapper attached elsewhere)
    // is mapped again, and the named attributes looked up again.
    const void* mappedSupport = nullptr;
    Watch<Mortal> mappedLife;
    // The wrapper a scene file had it make; its own.
    Watch<PosableStateWrapper> madeWrapper;

    static inline AnimatorTypeRecord* record = nullptr;
};
