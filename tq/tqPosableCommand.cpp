// tq posable: reads and writes the poses of objects, views and lights by
// value class, lists, types, creates, deletes and substitutes posable
// states, and couples them.
#include "tq/tqPosableCommand.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <tcl.h>

#include "engine/events/CategoryNodes.h"
#include "engine/pose/ExaggeratableState.h"
#include "engine/scene/ObjectPoseState.h"
#include "engine/pose/PosableStateBase.h"
#include "engine/pose/TranslatableState.h"
#include "engine/pose/TranslatableWrapper.h"
#include "engine/view/WindowPoseState.h"
#include "engine/scene/AddressLookup.h"
#include "tq/tqCommandInterface.h"
#include "ledgerline/LogScope.h"
#include "ledgerline/Logger.h"
#include "relationships/PosableStateLock.h"
#include "relationships/RelationshipManager.h"
#include "utilities/DottedAddress.h"
#include "utilities/Helpers.h"
#include "utilities/Mortal.h"

namespace {

const char* const posableUsage =
    "Incorrect use of posable subcommand.  Usage options:\n"
    "tq posable get <name> <value-descriptor>\n"
    "tq posable unset <name> <value-descriptor>\n"
    "tq posable set <name> <value-descriptor> [<value>...]\n"
    "tq posable offset <name> <value-descriptor> [<value>...]\n"
    "tq posable list [<name>]\n"
    "tq posable substitute <name> <posable-type>\n"
    "tq posable create <parent> <newname> <posable-type>\n"
    "tq posable delete <name>\n"
    "tq posable type <name>\n"
    "tq posable couple <name> to <source-name> <coupling-type>\n"
    "tq posable decouple <name> and <source-name> [<coupling-type>]\n";

const char* const descriptorHelp =
    "    x - X position\n"
    "    y - Y position\n"
    "    z - Z position\n"
    "    h - Heading\n"
    "    p - Pitch\n"
    "    r - Roll\n"
    "    s - Scale\n"
    "    S - 1/Scale\n"
    "an optional class character is also allowed:\n"
    "    C - Current value (default, if no class char is present)\n"
    "    m - Minimum (lower limit on current value)\n"
    "    M - Maximum (upper limit on current value)\n"
    "    P - Preferred value (not implemented)\n"
    "    H - \"Home\" value\n";

const std::uint32_t ONE_WAY = PosableStateLock::OWNER_DRIVES;
const std::uint32_t TWO_WAY = PosableStateLock::TARGET_DRIVES;

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// The kinds a script can make, by the word that names them. A kind
// without a maker is refused by create; without a substitute by
// substitute.
struct PosableKind {
    const char* word;
    PosableStateBase* (*make)();
    PosableStateBase* (*substitute)(PosableStateBase* old);
};

template <class Kind>
PosableStateBase* make() {
    return new Kind(nullptr, "");
}

// Constructed in the old one's place, the new state takes its node,
// values, user and couplings, and deletes it.
template <class Kind>
PosableStateBase* substitute(PosableStateBase* old) {
    return new Kind(old, CopyValues::Yes);
}

const PosableKind posableKinds[] = {
    {"object", &make<ObjectPoseState>, &substitute<ObjectPoseState>},
    {"translate", &make<TranslatableState>, &substitute<TranslatableState>},
    {"translate_wrapper", &make<TranslatableWrapper>, nullptr},
    {"exaggerate", &make<ExaggeratableState>, &substitute<ExaggeratableState>},
    {"window", &make<WindowPoseState>, nullptr},
};

const PosableKind* findKind(const char* word) {
    for (const PosableKind& kind : posableKinds)
        if (std::strcmp(kind.word, word) == 0) return &kind;
    return nullptr;
}

enum Form {
    NONE, GET, SET, OFFSET, UNSET, LIST, TYPE, DELETE, CREATE, SUBSTITUTE, COUPLE, DECOUPLE
};

// The form named by the word, if the command has enough words for it.
Form recognise(int argc, const char* word) {
    static const struct {
        const char* word;
        Form form;
        int least;  // words at least
        int most;   // words at most, 0 for any
    } forms[] = {
        {"list", LIST, 3, 4},        {"type", TYPE, 4, 4},          {"delete", DELETE, 4, 0},
        {"set", SET, 5, 0},          {"get", GET, 5, 0},            {"offset", OFFSET, 5, 0},
        {"unset", UNSET, 5, 0},      {"substitute", SUBSTITUTE, 5, 0},
        {"create", CREATE, 5, 0},    {"couple", COUPLE, 7, 0},      {"decouple", DECOUPLE, 6, 0},
    };
    for (const auto& entry : forms) {
        if (std::strcmp(entry.word, word) != 0) continue;
        if (argc < entry.least || (entry.most && argc > entry.most)) return NONE;
        return entry.form;
    }
    return NONE;
}

int usage(Tcl_Interp* interp) {
    Tcl_ResetResult(interp);
    Tcl_AppendResult(interp, posableUsage, (char*)nullptr);
    return TCL_ERROR;
}

int fail(Tcl_Interp* interp, const std::string& text) {
    Tcl_ResetResult(interp);
    Tcl_AppendResult(interp, text.c_str(), (char*)nullptr);
    return TCL_ERROR;
}

void setText(Tcl_Interp* interp, const std::string& text) {
    Tcl_SetObjResult(interp, Tcl_NewStringObj(text.data(), static_cast<int>(text.size())));
}

// The descriptor's letters read against the posable: the mask of what it
// serves, and for set and offset the values given for them.
struct Descriptor {
    std::uint32_t mask = PoseMask::CURRENT;
    PoseRecord record;
    // Every attribute a value was given for, kept by the posable or not.
    std::uint32_t given = 0;
    // A value word read as infinity or NaN.
    bool notFinite = false;
    bool incomplete = false;
};

int parseDescriptor(Tcl_Interp* interp, const char* text, PosableStateBase* posable, bool takesValues, int argc,
                    const char* argv[], Descriptor& out) {
    out.record.orientation = Orientation::identity(ORIENTATION_PITCH_HEADING);
    out.record.scale = 0;
    std::uint32_t currentClass = PoseMask::CURRENT;
    int next = 5;
    Logger& log = theLog();
    for (const char* at = text; *at; ++at) {
        if (isBlank(*at)) continue;
        const PoseMask::Letter* letter = PoseMask::findLetter(*at);
        if (!letter)
            return fail(interp, std::string("Bad value descriptor string \"") + text +
                        "\".  Must consist of the following:\n" + descriptorHelp);
        if (letter->isClass) {
            out.mask = (out.mask & ~PoseMask::CLASSES) | letter->bits;
            currentClass = letter->bits;
            continue;
        }
        double value = 0;
        if (takesValues) {
            if (next < argc)
                value = std::atof(argv[next]);
            else
                out.incomplete = true;
            if (!std::isfinite(value))
                out.notFinite = true;
            out.given |= letter->bits;
            PoseRecord& r = out.record;
            switch (letter->letter) {
            case 'x': r.x = value; break;
            case 'y': r.y = value; break;
            case 'z': r.z = value; break;
            case 'p': r.orientation.o1 = value; break;
            case 'h': r.orientation.o2 = value; break;
            case 'r': r.orientation.o3 = value; break;
            case 's': r.scale = value; break;
            case 'S': r.scale = 1 / value; break;
            default: break;
            }
        }
        // An attribute the posable does not keep in this class is dropped.
        if (posable->supportedMask(currentClass | letter->bits) & letter->bits)
            out.mask |= letter->bits;
        ++next;
        if (letter->letter == 'x' || letter->letter == 'y' || letter->letter == 'z')
            log << static_cast<char>(letter->letter - 'a' + 'A') << ": " << value << complete;
    }
    return TCL_OK;
}

// The values the descriptor names, in its order: "%.12f" each, single
// blanks between.
std::string describe(const char* text, const PoseRecord& pose) {
    std::string answer;
    char number[512];  // "%.12f" of the largest double fits
    for (const char* at = text; *at; ++at) {
        const PoseMask::Letter* letter = PoseMask::findLetter(*at);
        if (!letter || letter->isClass) continue;
        double value = 0;
        switch (letter->letter) {
        case 'x': value = pose.x; break;
        case 'y': value = pose.y; break;
        case 'z': value = pose.z; break;
        case 'p': value = pose.orientation.o1; break;
        case 'h': value = pose.orientation.o2; break;
        case 'r': value = pose.orientation.o3; break;
        case 's': value = pose.scale; break;
        case 'S': value = 1 / pose.scale; break;
        default: break;
        }
        std::snprintf(number, sizeof number, "%.12f", value);
        if (!answer.empty()) answer += ' ';
        answer += number;
    }
    return answer;
}

// Whether the attributes the mask selects are all finite numbers.
bool finitePose(const PoseRecord& pose, std::uint32_t mask) {
    const double position[3] = {pose.x, pose.y, pose.z};
    const std::uint32_t positionBits[3] = {PoseMask::X, PoseMask::Y, PoseMask::Z};
    const double angles[3] = {pose.orientation.o1, pose.orientation.o2, pose.orientation.o3};
    const std::uint32_t angleBits[3] = {PoseMask::PITCH, PoseMask::HEADING, PoseMask::ROLL};
    for (int i = 0; i < 3; ++i) {
        if ((mask & positionBits[i]) && !allFinite(&position[i], 1))
            return false;
        if ((mask & angleBits[i]) && !allFinite(&angles[i], 1))
            return false;
    }
    return !(mask & PoseMask::SCALE) || allFinite(&pose.scale, 1);
}

int invalidKind(Tcl_Interp* interp, const char* word, bool forSubstitute) {
    std::string text = std::string("Invalid <posable-type>: ") + word + ".  Should be one of\n";
    for (const PosableKind& kind : posableKinds)
        if (!forSubstitute || kind.substitute) text += std::string(kind.word) + "\n";
    return fail(interp, text);
}

// The wrapper kind is known to scripts but is built with the keyframe
// wrappers.
int notInThisBuild(Tcl_Interp* interp, const char* word) {
    return fail(interp, std::string("Posable type ") + word +
                " is not available in this build: it comes with the keyframe wrappers.");
}

// create <parent> <newname> [kind]: a posable without user below the
// parent's node.
int createPosable(Tcl_Interp* interp, Addressable* parent, const char* name, const char* kindWord) {
    const PosableKind* kind = findKind(kindWord);
    if (!kind) return invalidKind(interp, kindWord, false);
    if (!kind->make) return notInThisBuild(interp, kindWord);
    // A dotted or empty name could never be looked up again.
    if (std::strchr(name, '.'))
        return fail(interp, std::string("Invalid name ") + name + ".  Name cannot contain dots.");
    if (!*name) return fail(interp, "Invalid name.  Name cannot be empty.");
    DottedAddress* parentNode = parent ? parent->getAddress() : nullptr;
    if (!parentNode) return fail(interp, std::string("Invalid address: ") + name);
    PosableStateBase* posable = kind->make();
    posable->setName(name);
    parentNode->addChild(posable->getAddress());
    return TCL_OK;
}

std::string lockAddress(Addressable* lock) {
    DottedAddress* node = lock ? lock->getAddress() : nullptr;
    return node ? node->getFullName() : std::string();
}

// couple <name> to <source> <type>: the first lock between the two takes
// the type; without one a new lock from the source to the posable.
int couple(Tcl_Interp* interp, PosableStateBase* posable, const char* sourceName, const char* type) {
    Addressable* item = nullptr;
    PosableStateBase* source = nullptr;
    if (lookupPosable(interp, sourceName, item, source, true, CategoryNodes::posable()) != TCL_OK)
        return TCL_ERROR;
    const int mask = parseCouplingType(interp, type, true);
    if (mask < 0) return TCL_ERROR;
    // A lock needs two posables; one coupled to itself would only linger.
    if (source == posable)
        return fail(interp, std::string("Cannot couple ") + sourceName + " to itself.");
    RelationshipManager* manager = RelationshipManager::instance();
    RelationshipList* locks = manager->findLocksBetween(source, posable);
    auto* found = static_cast<PosableStateLock*>(locks->first());
    delete locks;
    Watch<PosableStateLock> lock;
    if (found) {
        lock = found;
        found->setLock(static_cast<std::uint32_t>(mask), nullptr);
    } else {
        const std::string name = "Coupling_" + std::to_string(nextCouplingNumber());
        auto* made = new PosableStateLock(source->getUser(), source, posable,
                                          static_cast<std::uint32_t>(mask));
        lock = made;
        // Snapping the coupled pose may have set off reactions that ended
        // the lock (a posable deleted); then there is nothing to name.
        if (lock) {
            made->setName(name);
            if (made->getAddress()) CategoryNodes::coupling()->addChild(made->getAddress());
        }
    }
    setText(interp, lockAddress(lock.get()));
    return TCL_OK;
}

// decouple <name> and <source> [type]: the first lock between the two
// loses the type's bits (all attributes without a type) and stays.
int decouple(Tcl_Interp* interp, PosableStateBase* posable, const char* sourceName, const char* type) {
    Addressable* item = nullptr;
    PosableStateBase* source = nullptr;
    if (lookupPosable(interp, sourceName, item, source, true, CategoryNodes::posable()) != TCL_OK)
        return TCL_ERROR;
    std::uint32_t mask = PoseMask::EVERYTHING;
    if (type) {
        const int parsed = parseCouplingType(interp, type, true);
        if (parsed < 0) return TCL_ERROR;
        // The direction says how the remaining bits flow; taking attributes
        // out of a coupling leaves it as it is.
        mask = static_cast<std::uint32_t>(parsed) & ~(ONE_WAY | TWO_WAY);
    }
    RelationshipList* locks = RelationshipManager::instance()->findLocksBetween(source, posable);
    auto* found = static_cast<PosableStateLock*>(locks->first());
    delete locks;
    if (!found) return fail(interp, std::string("No coupling exists with ") + sourceName + ".\n");
    Watch<PosableStateLock> lock(found);
    found->releaseLock(mask);
    setText(interp, lockAddress(lock.get()));
    return TCL_OK;
}

}  // namespace


// tq posable <form> <name> ...: see posableUsage; answers the values for
// get, names for list, the kind word for type, the coupling's address for
// couple and decouple, and empty otherwise.
int tqCommandInterface::PosableCommand(Tcl_Interp* interp, int argc, const char* argv[]) {
    LogScope scope(&theLog(), "tqCommandInterface::PosableCommand", 4);
    Tcl_ResetResult(interp);
    const Form form = argc >= 3 ? recognise(argc, argv[2]) : NONE;
    if (form == NONE) return usage(interp);

    Addressable* item = nullptr;
    PosableStateBase* posable = nullptr;
    if (argc >= 4) {
        // list and create take any address: a listing root or a parent.
        const bool report = form != LIST && form != CREATE;
        if (lookupPosable(interp, argv[3], item, posable, report, CategoryNodes::posable()) != TCL_OK)
            return TCL_ERROR;
    }

    Descriptor descriptor;
    if (form == GET || form == SET || form == OFFSET || form == UNSET) {
        const bool takesValues = form == SET || form == OFFSET;
        if (parseDescriptor(interp, argv[4], posable, takesValues, argc, argv, descriptor) != TCL_OK)
            return TCL_ERROR;
        if (descriptor.incomplete) return usage(interp);
    }

    switch (form) {
    case GET:
        setText(interp, describe(argv[4], posable->getPose(descriptor.mask)));
        break;
    case SET:
        // Infinity or NaN (S 0 among them) would spread into every view
        // and coupling: refused, the pose as it was. Also for a value the
        // posable does not keep, which would otherwise pass unseen.
        if (descriptor.notFinite || !finitePose(descriptor.record, descriptor.given))
            return fail(interp, "tq posable set: the values must be finite numbers");
        posable->setPoseRecord(descriptor.record, descriptor.mask);
        break;
    case OFFSET: {
        PoseRecord moved = posable->getPose(descriptor.mask);
        PoseRecord::addMasked(moved, descriptor.record, descriptor.mask);
        if (descriptor.notFinite || !finitePose(descriptor.record, descriptor.given) ||
            !finitePose(moved, descriptor.mask))
            return fail(interp, "tq posable offset: the values and the pose they lead to must "
                                "be finite numbers");
        posable->offsetPoseRecord(descriptor.record, descriptor.mask);
        break;
    }
    case UNSET:
        posable->resetValues(descriptor.mask);
        break;
    case LIST: {
        DottedAddress* node = item ? item->getAddress() : CategoryNodes::posable();
        if (!node) return fail(interp, std::string("Invalid address: ") + argv[3]);
        return listAddressChildren(interp, node, true);
    }
    case TYPE:
        setText(interp, posable->kindWord());
        break;
    case DELETE:
        if (posable->getUser())
            return fail(interp, std::string("Cannot delete ") + argv[3] + " because it is in use.\n" +
                        "Either destroy its user or substitute it to delete it.");
        posable->closeAttributePanel(interp);
        delete posable;
        break;
    case CREATE:
        return createPosable(interp, item, argv[4], argc >= 6 ? argv[5] : "object");
    case SUBSTITUTE: {
        const PosableKind* kind = findKind(argv[4]);
        if (!kind || !kind->substitute) return invalidKind(interp, argv[4], true);
        kind->substitute(posable);  // takes the old one's place and deletes it
        break;
    }
    case COUPLE:
        return couple(interp, posable, argv[5], argv[6]);
    case DECOUPLE:
        return decouple(interp, posable, argv[5], argc >= 7 ? argv[6] : nullptr);
    default:
        return usage(interp);
    }
    return TCL_OK;
}
