// A scene object whose own pose is computed from, or judged against, the
// poses of other posable states, its operands: an overview that boxes
// them, a boundary that tells which side each is on, a highlighter that
// watches the closest pair. It is a relationship and an object at once:
// the manager tells it of every change of an operand, and it is drawn,
// listed, saved and commanded like any object. This class holds what the
// kinds share: the operands, the sub-commands that manage them, the
// keyword file's operand lines, the scene element's operand list, the
// information text and the two coupling masks.
//
// The operands are not owned; the manager takes each one out when it goes.
// A composite left without operands that way leaves the scene as a deleted
// object does (at the scene's next purge), or goes at once when it belongs
// to no collection.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/scene/Object.h"
#include "relationships/PosableStateRelationship.h"

class CompositeObject : public PosableStateRelationship, public Object {
public:
    // The table index of "N_RECORDS", the same in every kind's table.
    static constexpr int N_RECORDS = 6;
    // Current values of a pose's own record.
    static constexpr std::uint32_t CURRENT = 0x800000;
    static constexpr std::uint32_t CURRENT_POSITION = 0x803f00;
    static constexpr std::uint32_t CURRENT_SCALE = 0x80003f;
    static constexpr std::uint32_t CURRENT_ANGLES = 0xbf0000;

    // Builds the own posable (an object pose with no name) and joins the
    // manager's list of relationships.
    CompositeObject(PosableStateUser* user, uint16_t pickKinds);
    // Lets go of every operand and leaves the manager; the object part
    // takes the own posable with it.
    ~CompositeObject() override;

    // ---- relationship part ----
    // Appends the posable (the own posable and a refused one stay out:
    // 0 and -1) and hears of its changes from then on; the operand count.
    int addPosable(PosableStateBase* posable) override;
    // Every slot that holds the posable goes, the last operand moving into
    // it; null and the own posable change nothing.
    void removePosable(PosableStateBase* posable) override;
    // The manager's replacement of a posable by another (a substituted
    // pose): every slot holding the old one takes the new one.
    void replacePosable(PosableStateBase* oldPosable, PosableStateBase* replacement) override;
    int getPosableCount() override { return 1 + operandCount(); }
    // Each kind reacts to its operands and to its own pose; the object's
    // user notification and the relationship's come here alike.
    void posableChanged(PosableStateBase* posable, std::uint32_t mask) override = 0;
    // The output mask for 0x2000000, the input mask for 0x1000000.
    std::uint32_t getMask(std::uint32_t selector, int unused) override;
    // Operand number index, from 1 (-1: the first); null outside.
    PosableStateBase* getOwner(int index) override;
    // The own posable for 0 and -1.
    PosableStateBase* getTarget(int index) override;
    const char* relationshipClass() const override { return className(); }
    // Marked for the scene's purge when in a collection, else deleted.
    void leaveWithTooFewPosables() override;

    // The "replace" sub-command: the last slot holding the old posable
    // takes the new one, and the composite hears the new one instead.
    // False when nothing was replaced.
    bool replaceOperand(PosableStateBase* oldPosable, PosableStateBase* replacement);

    int operandCount() const { return static_cast<int>(operands.size()); }
    PosableStateBase* operand(int index) const {
        return index >= 0 && index < operandCount() ? operands[static_cast<size_t>(index)] : nullptr;
    }
    // The first slot holding the posable, or -1.
    int slotOf(const PosableStateBase* posable) const;
    std::uint32_t getInputMask() const { return inputMask; }
    std::uint32_t getOutputMask() const { return outputMask; }
    // Why the last operand was refused.
    const std::string& getRefusal() const { return refusal; }

    // ---- object part ----
    // manage, relinquish, replace, numManaging, listManaged; the rest goes
    // to the object.
    int perform(int argc, const char** argv, Tcl_Interp* interp) override;
    int listCommands(Tcl_Interp* interp) override;
    // The header (to LOCAL_ORIGIN, or to the first line whose first word
    // begins with "."), then as many operand lines as N_RECORDS names.
    int readFrom(FILE* in) override;
    int parseKeyword(int index, char** fields) override;
    // The kind's lines, the object's, then one full address per operand.
    int writeKeywords(FILE* out) override;
    // Type, name, file and the operands' names in the information panel.
    void info(int argc, const char** argv) override;
    // The kinds draw; once drawn, an object is done.
    void Draw(float detail, Window3D* window) override {}
    int DrawHighRes(int eye, Window3D* window) override;
    // The kind's settings and the operands' addresses, resolved once the
    // whole scene has loaded.
    Object* LoadXML(kelp::Xml& xml, const std::string& baseDirectory, int sceneNcid = -1) override;
    bool sceneElementState(SceneElementParts& parts, const std::string& basePath) override;
    // A kind may start hidden: a shown composite says so too. Whole, the
    // kind's settings as its element names them.
    void describeSettings(SceneElementParts& parts, bool whole) override;
    void readSettings(kelp::Xml& xml) override;
    // The operands the user managed since the file was read.
    void takeTiesFrom(Object& old) override;

protected:
    // The own posable.
    bool isOwn(const PosableStateBase* posable) const {
        return posable && posable == getPosableState();
    }
    // Empty when the posable may join; else why not.
    virtual std::string refuseOperand(PosableStateBase* posable) { return {}; }
    // The operand of slot `from` moved into slot `to` (a removal closes
    // its hole); kinds with data per slot move it along.
    virtual void operandMoved(int from, int to) {}
    // The operand of the slot was replaced by another.
    virtual void operandReplaced(int slot, PosableStateBase* oldPosable) {}
    // Around reading operands from a keyword file or a scene: kinds hold
    // their work while loading and do it once at the end.
    virtual void startLoading() {}
    virtual void finishLoading() {}
    // N_RECORDS and the kind's own header lines.
    virtual void writeKindKeywords(FILE* out);
    // The kind's settings in its scene element (attributes), and back.
    virtual void writeSceneSettings(SceneElementParts& parts) {}
    // False refuses the element (a number that is not finite).
    virtual bool readSceneSettings(kelp::Xml& xml) { return true; }
    // A number attribute of the scene element: true when absent (value
    // untouched) or finite and within [low, high]; false with a message
    // naming it otherwise. `given` tells whether it was there.
    bool sceneNumber(kelp::Xml& xml, const char* attribute, double low, double high, double& value,
                     bool& given) const;
    // Names the scene element holds that wait for the whole scene (a
    // boundary's region object) resolve here, after the operands.
    virtual void resolveSceneNames() {}

    // A posable by name: from the root with a leading ".", else below
    // "Posable"; null when the name is no posable.
    static PosableStateBase* findPosable(const std::string& name);
    // Raises a user event with two posables (the kind's events).
    static void raise(int code, PosableStateBase* first, PosableStateBase* second);
    // The six faces of the box from -0.5 to 0.5, as quadrilaterals.
    static void drawUnitBoxFaces();

    std::uint32_t outputMask = 0;
    std::uint32_t inputMask = 0;

private:
    // The operands' full addresses, in order; a nameless one is left out
    // with a warning.
    std::vector<std::string> writableAddresses() const;
    // Adds the operands a scene element named.
    void takeSceneOperands(const std::vector<std::string>& names);

    std::vector<PosableStateBase*> operands;
    // The operand lines its keyword file gave, as written there.
    std::vector<std::string> fileOperands;
    // What N_RECORDS announced; it never sizes anything.
    long expectedOperands = 0;
    // Whether the header held an N_RECORDS line.
    bool recordsAnnounced = false;
    std::string refusal;
};
