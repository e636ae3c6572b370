/*
 * Keeps the list of operand posables behind a composite scene object and holds the manager's
 * attachments in step with it: one attachment for each distinct posable, however many slots it
 * fills. Tcl commands, keyword files, scene elements and reloads put their operands in through
 * addPosable, which asks the kind's refuseOperand first. The bulk paths run between startLoading
 * and finishLoading, so that a kind can put off its work until the list is complete. Scene
 * elements collect only names at first and look them up after the whole scene has loaded. Saving
 * turns the operands back into full addresses, as lines of a keyword file or as child elements.
 */
#include "relationships/CompositeObject.h"

#include <tcl.h>

#include <GL/gl.h>

#include <cctype>
#include <cmath>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "engine/base/ProgramWide.h"
#include "engine/base/ScriptNumber.h"
#include "engine/events/CategoryNodes.h"
#include "engine/events/InputMediator.h"
#include "engine/scene/AddressLookup.h"
#include "engine/scene/ObjectCollection.h"
#include "engine/scene/ObjectPoseState.h"
#include "engine/scene/Scene3D.h"
#include "engine/scene/SceneLoadScope.h"
#include "kelp/Xml.h"
#include "kelp/XmlEscape.h"
#include "ledgerline/LogScope.h"
#include "ledgerline/Logger.h"
#include "relationships/RelationshipManager.h"
#include "utilities/DottedAddress.h"

namespace {

// The full address of a posable, or "" for one without.
std::string addressOf(PosableStateBase* posable) {
    // Both a null posable and one that has no address node give the empty string, which callers
    // take as nameless.
    DottedAddress* node = posable ? posable->getAddress() : nullptr;
    return node ? node->getFullName() : std::string();
}

// Header lines are read with their case kept (an operand's name keeps
// it); the keywords and their words are matched in upper case.
void upperCase(char** fields) {
    // The field array ends at a null pointer. The cast to unsigned char matters because toupper is
    // undefined for negative char values, which bytes above 127 can be.
    for (char** field = fields; field && *field; ++field)
        for (char* c = *field; *c; ++c)
            *c = static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
}

}  // namespace

CompositeObject::CompositeObject(PosableStateUser* user, uint16_t pickKinds)
    : PosableStateRelationship(user), Object(false, pickKinds) {
    // The empty name leaves the own pose without a name of its own. isOwn compares against this
    // state, which is how the methods below keep the composite from becoming its own operand.
    setPosableState(new ObjectPoseState(this, ""));
}

CompositeObject::~CompositeObject() {
    // Watchers learn of it before the operands are let go.
    declareDead();
    RelationshipManager* manager = RelationshipManager::instance();
    for (PosableStateBase* posable : operands)
        manager->detach(this, posable);
    operands.clear();
}

// ---------------------------------------------------------------------------
// The relationship part

int CompositeObject::slotOf(const PosableStateBase* posable) const {
    // A posable may fill several slots and this finds the lowest; replaceOperand searches from the
    // other end.
    for (size_t i = 0; i < operands.size(); ++i)
        if (operands[i] == posable)
            return static_cast<int>(i);
    return -1;
}

int CompositeObject::addPosable(PosableStateBase* posable) {
    // 0 means ignored, as opposed to -1 for refused: callers test for a negative result, so adding
    // null or the own pose passes without a message.
    if (!posable || isOwn(posable))
        return 0;
    // Overwritten by each call that gets this far, so an accepted operand clears the earlier
    // reason. Read it right after a -1.
    refusal = refuseOperand(posable);
    if (!refusal.empty())
        return -1;
    // Heard once however often it is managed.
    const bool heard = slotOf(posable) >= 0;
    // Duplicates are kept on purpose: managing A twice gives the slots A, A but a single attach.
    // Whether it was already heard has to be worked out before this line, since afterwards slotOf
    // would always find it.
    operands.push_back(posable);
    if (!heard)
        RelationshipManager::instance()->attach(this, posable);
    return operandCount();
}

void CompositeObject::removePosable(PosableStateBase* posable) {
    if (!posable || isOwn(posable))
        return;
    bool held = false;
    // Walking down from the end means that the operand moved into a hole has already been checked.
    // Removing A from A, B, A, C: slot 2 takes C, giving A, B, C; then slot 0 takes C, giving C,
    // B. The order of the operands is therefore not kept.
    for (int i = operandCount() - 1; i >= 0; --i) {
        if (operands[static_cast<size_t>(i)] != posable)
            continue;
        held = true;
        const int last = operandCount() - 1;
        if (i != last) {
            operands[static_cast<size_t>(i)] = operands[static_cast<size_t>(last)];
            // Called before the list shrinks, so operandCount still includes the slot being
            // vacated and the kind's data for it can still be copied. No call is made when the
            // last slot itself goes.
            operandMoved(last, i);
        }
        operands.pop_back();
    }
    // One detach for all the slots removed, matching the single attach made in addPosable.
    if (held)
        RelationshipManager::instance()->detach(this, posable);
}

void CompositeObject::replacePosable(PosableStateBase* oldPosable, PosableStateBase* replacement) {
    if (!oldPosable || !replacement || isOwn(oldPosable) || isOwn(replacement))
        return;
    // The old one is about to be destroyed: no slot may keep it. The
    // manager has moved the attachment already.
    for (int i = 0; i < operandCount(); ++i)
        if (operands[static_cast<size_t>(i)] == oldPosable) {
            operands[static_cast<size_t>(i)] = replacement;
            // The slot already holds the replacement here; the old posable is passed along just to
            // tell the kind which one left.
            operandReplaced(i, oldPosable);
        }
}

// Unlike replacePosable, this changes a single slot and has to settle the attachments itself. With
// slots A, A, replacing A by B gives A, B: A stays attached for slot 0 and B is attached anew.
bool CompositeObject::replaceOperand(PosableStateBase* oldPosable, PosableStateBase* replacement) {
    if (!oldPosable || !replacement || oldPosable == replacement || isOwn(oldPosable) ||
        isOwn(replacement))
        return false;
    int slot = -1;
    for (int i = operandCount() - 1; i >= 0 && slot < 0; --i)
        if (operands[static_cast<size_t>(i)] == oldPosable)
            slot = i;
    if (slot < 0)
        return false;
    RelationshipManager* manager = RelationshipManager::instance();
    // Has to be asked before the slot is written, or the replacement would be found in the list
    // and never attached.
    const bool newHeard = slotOf(replacement) >= 0;
    operands[static_cast<size_t>(slot)] = replacement;
    // The old posable is detached only if no other slot still holds it.
    if (slotOf(oldPosable) < 0)
        manager->detach(this, oldPosable);
    if (!newHeard)
        manager->attach(this, replacement);
    // The hook comes last, when both the list and the attachments are up to date.
    operandReplaced(slot, oldPosable);
    return true;
}

std::uint32_t CompositeObject::getMask(std::uint32_t selector, int) {
    // A selector with both bits set gets the union of the two masks; one with neither gets 0.
    return ((selector & 0x2000000) ? outputMask : 0) | ((selector & 0x1000000) ? inputMask : 0);
}

PosableStateBase* CompositeObject::getOwner(int index) {
    // Operands are numbered from 1 here but stored from 0, so -1 and 1 both give slot 0. An index
    // of 0 becomes slot -1, which operand() answers with null.
    if (index == -1)
        index = 1;
    return operand(index - 1);
}

PosableStateBase* CompositeObject::getTarget(int index) {
    return index == 0 || index == -1 ? getPosableState() : nullptr;
}

// After the delete branch the composite no longer exists, so a caller must not touch it once this
// returns. That branch also requires the composite to have been created with new.
void CompositeObject::leaveWithTooFewPosables() {
    // The manager is inside its walk: an object of the scene goes through
    // the scene's purge (collection, GUI list, selection, picking).
    if (getParent())
        markForDeletion();
    else
        delete this;
}

// ---------------------------------------------------------------------------
// Sub-commands

// manage <pose>, relinquish <pose>, replace <old> <new>: empty result.
// numManaging: the operand count. listManaged: the operands' full
// addresses as a list. Anything else is the object's.
int CompositeObject::perform(int argc, const char** argv, Tcl_Interp* interp) {
    // Without a first word there is nothing to compare, and argv[0] must not be read.
    if (argc < 1)
        return Object::perform(argc, argv, interp);
    const char* word = argv[0];
    const auto is = [word](const char* name) { return std::strcmp(word, name) == 0; };
    const auto usage = [interp](const char* text) {
        Tcl_SetObjResult(interp, Tcl_NewStringObj(text, -1));
        return TCL_ERROR;
    };
    const auto find = [interp](const char* name, PosableStateBase*& posable) {
        Addressable* item = nullptr;
        return lookupPosable(interp, name, item, posable, true, CategoryNodes::posable());
    };

    if (is("manage")) {
        if (argc < 2)
            return usage("usage: manage <newPose>");
        PosableStateBase* posable = nullptr;
        if (find(argv[1], posable) != TCL_OK)
            return TCL_ERROR;
        // Reactions to the new operand may end this composite: the
        // refusal is read before.
        Watch<CompositeObject> self(this);
        // The order of the two tests counts: addPosable runs first, and refusal is a member, so it
        // may be read only if the composite is still there. A result of 0, for the composite's own
        // pose, ends as TCL_OK.
        if (addPosable(posable) < 0 && self)
            return usage(refusal.c_str());
        return TCL_OK;
    }
    if (is("relinquish")) {
        if (argc < 2)
            return usage("usage: relinquish <oldPose>");
        PosableStateBase* posable = nullptr;
        if (find(argv[1], posable) != TCL_OK)
            return TCL_ERROR;
        // Relinquishing a pose that is not an operand changes nothing and still succeeds.
        removePosable(posable);
        return TCL_OK;
    }
    if (is("replace")) {
        if (argc < 3)
            return usage("usage: replace <oldPose> <newPose>");
        PosableStateBase* oldPosable = nullptr;
        PosableStateBase* replacement = nullptr;
        // Both names must resolve before anything changes, so a wrong second name leaves the
        // operands as they were.
        if (find(argv[1], oldPosable) != TCL_OK || find(argv[2], replacement) != TCL_OK)
            return TCL_ERROR;
        replaceOperand(oldPosable, replacement);
        return TCL_OK;
    }
    if (is("numManaging")) {
        Tcl_SetObjResult(interp, Tcl_NewLongObj(operandCount()));
        return TCL_OK;
    }
    if (is("listManaged")) {
        Tcl_Obj* list = Tcl_NewListObj(0, nullptr);
        for (PosableStateBase* posable : operands) {
            // A nameless operand appears as an empty element, so the list stays as long as
            // numManaging says. The saving code leaves such operands out instead.
            const std::string address = addressOf(posable);
            Tcl_ListObjAppendElement(interp, list,
                                     Tcl_NewStringObj(address.data(), static_cast<int>(address.size())));
        }
        Tcl_SetObjResult(interp, list);
        return TCL_OK;
    }
    return Object::perform(argc, argv, interp);
}

int CompositeObject::listCommands(Tcl_Interp* interp) {
    // The blank at the end separates these words from those the object part appends next.
    Tcl_AppendResult(interp, "manage relinquish replace numManaging listManaged ", nullptr);
    return Object::listCommands(interp);
}

// ---------------------------------------------------------------------------
// Keyword files

int CompositeObject::parseKeyword(int index, char** fields) {
    if (index != N_RECORDS)
        return Object::parseKeyword(index, fields);
    int next = 1;
    double count = 0;
    // The upper limit INT_MAX is what lets the count be cast to int below without overflow.
    if (!takeKeywordNumber(next, "N_RECORDS", 0, INT_MAX, count))
        return 1;
    expectedOperands = static_cast<int>(count);
    // Tells "N_RECORDS 0", a valid empty list, from a header with no such line; expectedOperands
    // is 0 in both cases.
    recordsAnnounced = true;
    return 0;
}

int CompositeObject::readFrom(FILE*) {
    LogScope scope(&theLog(), "CompositeObject::readFrom", 2);
    theLog() << "Loading " << nativeOf(getFileName()) << " ..." << complete;
    expectedOperands = 0;
    recordsAnnounced = false;
    fileOperands.clear();
    // Every way out below passes finishLoading, because errors set the failed flag instead of
    // returning. An early return added here would leave the kind in its loading state.
    startLoading();
    // The header ends at LOCAL_ORIGIN (always written last), or at the
    // first operand line (a full address begins with ".").
    bool operandLineHeld = false;
    int failed = 0;
    for (;;) {
        // Null stands for the end of the file as well as for a read error; readFailed tells them
        // apart, and a file that ends within its header is not a failure.
        char** words = readLine(false, false);
        if (!words) {
            failed = readFailed() ? 1 : 0;
            break;
        }
        // This line has already been taken from the file, so the flag makes the operand loop use
        // its fields before reading another. The test comes before upperCase so that the name
        // keeps its case.
        if (words[0][0] == '.') {
            operandLineHeld = true;
            break;
        }
        upperCase(words);
        const int index = headerKeywordIndex(words[0]);
        // An unknown keyword counts as 1, an error that ends the reading. An answer of -1 ends the
        // header normally and 0 goes on to the next line.
        const int answer = index < 0 ? 1 : parseKeyword(index, words);
        if (answer == -1)
            break;
        if (answer != 0) {
            failed = 1;
            break;
        }
    }
    // Operand lines after a header that announced none are not read, but
    // the user hears of them.
    if (!failed && !recordsAnnounced) {
        long lines = operandLineHeld ? 1 : 0;
        while (readLine(false, false))
            ++lines;
        if (lines > 0)
            reportRecordsRead(0, lines, "operands: no N_RECORDS line");
    }
    long linesRead = 0;
    // Progress is measured by operands held, so a line that adds none, being unknown or refused,
    // does not count towards N_RECORDS and a further line is read.
    while (!failed && operandCount() < expectedOperands) {
        if (!operandLineHeld && !readLine(false, false)) {
            if (readFailed()) {
                failed = 1;
            } else {
                std::fputs("Warning: missing operands\n", stderr);
                reportRecordsRead(linesRead, expectedOperands, "operands");
            }
            break;
        }
        operandLineHeld = false;
        ++linesRead;
        const std::string name = getFields()[0];
        // Recorded before the lookup, so names that match no posable are kept too. takeTiesFrom
        // compares what two files said, not what could be found.
        fileOperands.push_back(name);
        PosableStateBase* posable = findPosable(name);
        if (!posable) {
            std::fprintf(stderr, "Warning: could not find posable %s\n", name.c_str());
            continue;
        }
        if (addPosable(posable) < 0)
            std::fprintf(stderr, "Warning: %s not managed: %s\n", name.c_str(), refusal.c_str());
    }
    // Also reached after a failure, so the kind can finish with whatever operands were added
    // before it.
    finishLoading();
    return failed;
}

std::vector<std::string> CompositeObject::writableAddresses() const {
    std::vector<std::string> addresses;
    int number = 0;
    for (PosableStateBase* posable : operands) {
        // Counts nameless operands as well, so the number in the warning is the operand's place in
        // the list, from 1.
        ++number;
        std::string address = addressOf(posable);
        if (address.empty())
            std::fprintf(stderr, "Warning: nameless operand (%d) not written to file\n", number);
        else
            addresses.push_back(std::move(address));
    }
    return addresses;
}

void CompositeObject::writeKindKeywords(FILE* out) {
    std::fprintf(out, "%s %d\n", "N_RECORDS", operandCount());
}

int CompositeObject::writeKeywords(FILE* out) {
    // The header has to be written before the operands: readFrom stops looking for keywords at the
    // first line starting with a dot, so a keyword after an operand would not be parsed.
    writeKindKeywords(out);
    Object::writeKeywords(out);
    for (const std::string& address : writableAddresses()) {
        // A name with blanks or comment signs is written as a literal; one
        // that cannot be (it holds a quote too) would not read back.
        if (address.find_first_of(" \t%\"") == std::string::npos) {
            std::fprintf(out, "%s\n", address.c_str());
        } else if (address.find('"') == std::string::npos) {
            std::fprintf(out, "\"%s\"\n", address.c_str());
        } else {
            std::fprintf(stderr, "Warning: operand %s cannot be written to file\n",
                         address.c_str());
        }
    }
    return 0;
}

PosableStateBase* CompositeObject::findPosable(const std::string& name) {
    Addressable* item = nullptr;
    // Starts as null so that a lookup that sets nothing reads as not found. No interpreter is
    // passed, and callers print their own warning.
    PosableStateBase* posable = nullptr;
    if (name.empty())
        return nullptr;
    lookupPosable(nullptr, name.c_str(), item, posable, false, CategoryNodes::posable());
    return posable;
}

// ---------------------------------------------------------------------------
// Scene elements

bool CompositeObject::sceneNumber(kelp::Xml& xml, const char* attribute, double low, double high,
                                  double& value, bool& given) const {
    std::string text;
    // The text is fetched first to tell an absent attribute, which is fine, from one that is
    // present but not a number. For "abc", given is true and the result false, with value left as
    // it was.
    given = xml.getString(text, attribute);
    if (!given)
        return true;
    double read = 0;
    if (xml.getDouble(read, attribute) && std::isfinite(read) && read >= low && read <= high) {
        value = read;
        return true;
    }
    // The settings are read before the element's label is taken.
    std::string name = getName();
    if (name.empty())
        xml.getString(name, "label");
    std::fprintf(stderr, "%s: %s=\"%s\" is not %s\n", name.c_str(), attribute, text.c_str(),
                 expectedNumber(low, high, false).c_str());
    return false;
}

Object* CompositeObject::LoadXML(kelp::Xml& xml, const std::string& baseDirectory, int sceneNcid) {
    // Read before the object part loads, so a refused setting turns the element away before
    // anything else is done with it.
    if (!readSceneSettings(xml))
        return nullptr;
    Object::LoadXML(xml, baseDirectory, sceneNcid);
    std::vector<std::string> names;
    if (xml.childNode()) {
        do {
            std::string address;
            // Operand elements without an address are passed over silently.
            if (xml.nodeName() == "Operand" && xml.getString(address, "address"))
                names.push_back(address);
        } while (xml.nextNode());
    }
    xml.parentNode();
    // Operands may come later in the file than this element.
    Watch<CompositeObject> self(this);
    // The callback may run after the composite has gone, so it holds a watch instead of a bare
    // pointer, and its own copy of the names, since the local list ends with this call.
    SceneLoadScope::whenLoaded([self, names] {
        if (CompositeObject* composite = self.get())
            composite->takeSceneOperands(names);
    });
    return this;
}

void CompositeObject::takeSceneOperands(const std::vector<std::string>& names) {
    startLoading();
    for (const std::string& name : names) {
        PosableStateBase* posable = findPosable(name);
        if (!posable)
            std::fprintf(stderr, "Warning: could not find posable %s\n", name.c_str());
        else if (addPosable(posable) < 0)
            std::fprintf(stderr, "Warning: %s not managed: %s\n", name.c_str(), refusal.c_str());
    }
    // Still inside the loading bracket, so finishLoading finds both the operands and the other
    // named objects in place.
    resolveSceneNames();
    finishLoading();
}

void CompositeObject::describeSettings(SceneElementParts& parts, bool whole) {
    Object::describeSettings(parts, whole);
    // The shared attributes leave out the visible flag at its usual 1.
    if (!whole && visible == 1)
        parts.attributes.emplace_back("visible", "1");
    // The kind's own, as its element names them; a reload compares them
    // with what its file gives.
    if (whole)
        writeSceneSettings(parts);
}

void CompositeObject::readSettings(kelp::Xml& xml) {
    Object::readSettings(xml);
    readSceneSettings(xml);
}

void CompositeObject::takeTiesFrom(Object& old) {
    Object::takeTiesFrom(old);
    // Null when the old object is not a composite; then there are no operands to take over.
    auto* before = dynamic_cast<CompositeObject*>(&old);
    // The operands the user managed or let go since, unless the file now
    // names others than it named then.
    if (!before || before->fileOperands != fileOperands)
        return;
    startLoading();
    // A copy, because removePosable reorders and shrinks the list while this loop walks it.
    // Suppose the file names .a and .b, and the user had let .b go and managed .c: .b is removed
    // here, the next loop adds .c, and the result is .a, .c.
    const std::vector<PosableStateBase*> mine = operands;
    for (PosableStateBase* posable : mine)
        if (before->slotOf(posable) < 0)
            removePosable(posable);
    for (PosableStateBase* posable : before->operands)
        if (slotOf(posable) < 0)
            addPosable(posable);
    finishLoading();
}

bool CompositeObject::sceneElementState(SceneElementParts& parts, const std::string&) {
    writeSceneSettings(parts);
    // The address stands inside a quoted attribute, so it has to be escaped for the element to
    // remain valid XML.
    for (const std::string& address : writableAddresses())
        parts.children.push_back("<Operand address=\"" + kelp::xmlEscape(address) + "\"/>");
    return true;
}

// ---------------------------------------------------------------------------
// Information, drawing, events

void CompositeObject::info(int, const char**) {
    if (getGuiMode() == 2)
        return;
    Scene3D* scene = Scene3D::instance();
    if (!scene)
        return;
    const std::string file = getFileName().empty() ? "<none>" : getFileName().generic_string();
    scene->appendObjectInfo("Type:\t" + typeName() + "\n", false);
    scene->appendObjectInfo("Name:\t" + getName() + "\n", false);
    scene->appendObjectInfo("File:\t" + file + "\n", false);
    if (!operands.empty()) {
        scene->appendObjectInfo("Operands:\n", false);
        for (PosableStateBase* posable : operands) {
            DottedAddress* node = posable ? posable->getAddress() : nullptr;
            // Shows the node's own name rather than its full address, and skips operands without
            // one.
            if (node && !node->getName().empty())
                scene->appendObjectInfo("  " + node->getName() + "\n", false);
        }
    }
    scene->appendObjectInfo("--------------------\n", false);
}

int CompositeObject::DrawHighRes(int, Window3D* window) {
    Draw(0.0f, window);
    return 1;
}

void CompositeObject::raise(int code, PosableStateBase* first, PosableStateBase* second) {
    // Without a user there is nobody to tell and the event is dropped. The casts hand EventValue
    // the Addressable part of each posable; a null posable stays null.
    if (InputMediator* user = InputMediator::getUser())
        user->trigger(code, EventValue(static_cast<const Addressable*>(first)),
                      EventValue(static_cast<const Addressable*>(second)));
}

void CompositeObject::drawUnitBoxFaces() {
    // Corners 0 to 3 lie at z = -0.5 and 4 to 7 at z = 0.5, in the same order around. Each face
    // lists its corners counter-clockwise as seen from outside, for instance 4, 5, 6, 7 for the +z
    // face, so changing the order would turn a face inside out for culling. No normals are sent.
    static const float corner[8][3] = {{-0.5f, -0.5f, -0.5f}, {0.5f, -0.5f, -0.5f},
                                       {0.5f, 0.5f, -0.5f},   {-0.5f, 0.5f, -0.5f},
                                       {-0.5f, -0.5f, 0.5f},  {0.5f, -0.5f, 0.5f},
                                       {0.5f, 0.5f, 0.5f},    {-0.5f, 0.5f, 0.5f}};
    static const int face[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4},
                                   {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
    glBegin(GL_QUADS);
    for (const auto& f : face)
        for (int v : f)
            glVertex3fv(corner[v]);
    glEnd();
}
