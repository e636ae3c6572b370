// What a posable state answers to Tcl through its address (its own
// sub-commands, then its user's), its section of the information pages,
// and the replayable line that the session recorder gets for each change.
#include "engine/pose/PosableStateBase.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <tcl.h>

#include "engine/pose/PosableStateUser.h"
#include "engine/view/SessionRecorder.h"
#include "engine/base/TclWordList.h"
#include "utilities/DottedAddress.h"
#include "utilities/Mortal.h"
#include "utilities/SmartValue.h"

namespace {

const char* const attributeUsage =
    "Incorrect usage.  Should be one of:\n"
    "attribute panel {show | hide | close}\n"
    "attribute index <name>\n"
    "attribute name <index>\n"
    "attribute count\n"
    "attribute value <index> [<value>]\n";

// The one value that "attribute value" reads into and sets from.
SmartValue& sharedValue() {
    static SmartValue value;
    return value;
}

// The text a pointer value ("P:", "p:", "@:") points at: a copy that the
// shared value keeps alive until its next pointer, never a command's word,
// which Tcl frees when the command ends.
std::string& sharedPointerText() {
    static std::string text;
    return text;
}

// Reads a number as the command words always have been: leading digits
// count, anything else reads as 0; out-of-range values saturate.
int wordInt(const char* text) {
    long value = std::strtol(text, nullptr, 10);
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

void setText(Tcl_Interp* interp, const std::string& text) {
    Tcl_SetObjResult(interp, Tcl_NewStringObj(text.data(), static_cast<int>(text.size())));
}

int attributeError(Tcl_Interp* interp, const char* what, const char* word) {
    Tcl_ResetResult(interp);
    Tcl_AppendResult(interp, "Unable to ", what, " attribute \"", word, "\".", (char*)nullptr);
    return TCL_ERROR;
}

// Fills the value from an "attribute value" text: "<type>:<value>" picks
// the type when the text is longer than two characters; anything else is
// a text as it stands.
void valueFromText(SmartValue& value, const char* text) {
    if (std::strlen(text) > 2 && text[1] == ':') {
        const char* rest = text + 2;
        switch (text[0]) {
        case '$': case 'S': case 's':
            value.setString(strdup(rest), false);
            return;
        case '%': case 'F': case 'f':
            value.setFloat(static_cast<float>(std::atof(rest)));
            return;
        case '@': case 'P': case 'p':
            value.setInteger(0);  // lets go of anything that still pointed at the old copy
            sharedPointerText() = rest;
            value.setPointer(&sharedPointerText()[0]);
            return;
        case 'I': case 'i':
            value.setInteger(wordInt(rest));
            return;
        default:
            break;
        }
    }
    value.setString(strdup(text), false);
}

// attribute <what> ...: the user's named attributes; see attributeUsage.
int attributeCommand(PosableStateBase* posable, int argc, const char** argv,
                            Tcl_Interp* interp) {
    const char* what = argc >= 2 ? argv[1] : "";
    if (std::strcmp(what, "count") == 0) {
        setText(interp, std::to_string(posable->getUserAttributeCount()));
        return TCL_OK;
    }
    if (argc < 3) {
        setText(interp, attributeUsage);
        return TCL_ERROR;
    }
    const char* word = argv[2];
    if (std::strcmp(what, "index") == 0) {
        setText(interp, std::to_string(posable->getUserAttributeIndex(word)));
        return TCL_OK;
    }
    if (std::strcmp(what, "name") == 0) {
        const char* name = posable->getUserAttributeName(wordInt(word));
        setText(interp, name ? name : "");
        return TCL_OK;
    }
    if (std::strcmp(what, "value") == 0) {
        const int index = std::isdigit(static_cast<unsigned char>(word[0]))
                              ? wordInt(word)
                              : posable->getUserAttributeIndex(word);
        SmartValue& value = sharedValue();
        // Nothing of an earlier command (a text a user lent it) survives
        // into this one.
        value.setInteger(0);
        if (argc < 4) {
            if (posable->getUserAttribute(value, index) != 0)
                return attributeError(interp, "get", word);
            const char* text = value.getString();
            setText(interp, text ? text : "");
            return TCL_OK;
        }
        valueFromText(value, argv[3]);
        if (posable->setUserAttribute(value, index) != 0)
            return attributeError(interp, "set", word);
        Tcl_ResetResult(interp);
        return TCL_OK;
    }
    setText(interp, attributeUsage);
    return TCL_ERROR;
}

}  // namespace

// continuousChange [flag] | objectType | attribute ... | list; anything
// else goes to the user (so an object answers its own sub-commands here),
// or without user to the root handling.
int PosableStateBase::perform(int argc, const char** argv, Tcl_Interp* interp) {
    if (argc >= 1) {
        const char* word = argv[0];
        if (std::strcmp(word, "continuousChange") == 0) {
            Watch<PosableStateBase> self(this);
            if (argc >= 2)
                freeze(std::strtol(argv[1], nullptr, 10) != 0);
            // The user heard of the freeze and may have deleted this state.
            setText(interp, self && isFrozen() ? "1" : "0");
            return TCL_OK;
        }
        if (std::strcmp(word, "objectType") == 0) {
            setText(interp, getUser() ? getUser()->className() : "");
            return TCL_OK;
        }
        if (std::strcmp(word, "attribute") == 0) {
            if (argc >= 3 && std::strcmp(argv[1], "panel") == 0)
                return attributePanelCommand(argv[2], interp);
            return attributeCommand(this, argc, argv, interp);
        }
        if (std::strcmp(word, "list") == 0) {
            Tcl_ResetResult(interp);
            return listCommands(interp);
        }
    }
    if (PosableStateUser* user = getUser()) {
        // The user's words may end it (a handler deleting the object): it
        // stays in memory until they have returned.
        KeepAlive keepUser(user);
        return user->perform(argc, argv, interp);
    }
    return TellableInterface::perform(argc, argv, interp);
}

int PosableStateBase::attributePanelCommand(const char* word, Tcl_Interp* interp) {
    // The GUI's procedure gets the address, the word and the user's own
    // name as list elements, so none is ever read as script. A user named
    // otherwise (a scene object, by its id) is told by that name: its
    // address may be another's.
    std::vector<std::string> words{addressText()};
    if (PosableStateUser* own = getUser()) {
        std::string name = own->tellWord();
        if (!name.empty())
            words.push_back(std::move(name));
    }
    std::vector<std::string> call{"attributePanel", words[0], word};
    call.insert(call.end(), words.begin() + 1, words.end());
    Tcl_ResetResult(interp);
    // The panel's script may delete this state.
    Watch<PosableStateBase> self(this);
    const int code = evalWordList(interp, call);
    if (!self)
        return code;
    // What was shown is remembered, to be closed with the state.
    if (std::strcmp(word, "show") == 0 && code == TCL_OK)
        panelWords = std::move(words);
    else if (std::strcmp(word, "close") == 0)
        panelWords.clear();
    return code;
}

void PosableStateBase::closeAttributePanel(Tcl_Interp* interp) {
    if (panelWords.empty())
        return;
    std::vector<std::string> call{"attributePanel", panelWords[0], "close"};
    call.insert(call.end(), panelWords.begin() + 1, panelWords.end());
    panelWords.clear();
    Tcl_CmdInfo gui;
    // Without the GUI's procedure there is no panel.
    if (!interp || Tcl_InterpDeleted(interp) || !Tcl_GetCommandInfo(interp, "attributePanel", &gui))
        return;
    evalWordListInBackground(interp, call, "\n    (attribute panel of a deleted pose)",
                             ResultAfterCall::previous);
}

int PosableStateBase::listCommands(Tcl_Interp* interp) {
    Tcl_AppendResult(interp, "continuousChange objectType attribute ", (char*)nullptr);
    if (PosableStateUser* user = getUser())
        return user->listCommands(interp);
    return TellableInterface::listCommands(interp);
}

void PosableStateBase::htmlInfo(std::ostream& out, short level) {
    Addressable::htmlInfo(out, level);
    const int sub = level + 1;
    out << "<h" << level << ">PosableStateBase:</h" << level << ">"
        << "<h" << sub << ">Posable State</h" << sub << ">";
    if (const double* position = getPosition(PoseMask::CURRENT | PoseMask::POSITION))
        out << "Position: " << position[0] << ", " << position[1] << ", " << position[2]
            << "<br>\n";
    if (const Orientation* o = getOrientation(PoseMask::CURRENT | PoseMask::ORIENTATION)) {
        if (o->kind == ORIENTATION_PITCH_HEADING) {
            out << "Yaw, pitch, roll: " << o->o2 << ", " << o->o1 << ", " << o->o3 << "<br>\n";
        } else {
            out << (o->kind == ORIENTATION_QUATERNION ? "Quaternion: " : "PseudoQuaternion: ")
                << "Angle: " << o->o0 << ", Axis: " << o->o1 << ", " << o->o2 << ", " << o->o3
                << "<br>\n";
        }
    }
    const double scale = getScale(PoseMask::CURRENT | PoseMask::SCALE);
    if (scale != 0)
        out << "Scale: 1:" << 1 / scale << "<br>";
    if (PosableStateUser* user = getUser())
        user->htmlInfo(out, level);
}

// While a session records, one change becomes one line that sets the
// changed values again when the session is played back:
//   tq posable set <address> <class letter><attribute letters> <values "%.17g">
// The address is what `tq posable` resolves: relative to Posable for a
// state below it, else the full address with its leading dot. The words
// are joined as a Tcl list, so an odd name stays one word on replay.
void PosableStateBase::recordChange(PosableStateBase* posable, std::uint32_t mask) {
    if (!posable || !sessionRecorder || sessionRecorder->getState() != SessionRecorder::RECORDING)
        return;
    if (getEchoSuppression() > 0 || (mask & PoseMask::ATTRIBUTES) == 0)
        return;
    DottedAddress* node = posable->getAddress();
    if (!node) return;
    std::string address = node->getFullName();
    if (address.empty()) return;
    static const std::string below = ".Posable.";
    if (address.compare(0, below.size(), below) == 0 && address.size() > below.size())
        address.erase(0, below.size());

    std::string letters;
    if (char classLetter = PoseMask::classLetter(mask)) letters += classLetter;
    std::vector<double> values;
    const std::uint32_t classes = mask & PoseMask::CLASSES;
    if (mask & PoseMask::SCALE) {
        letters += 's';
        values.push_back(posable->getScale((mask & PoseMask::SCALE) | classes));
    }
    // Each group is read with its own bits and the class, as the setters
    // wrote it: a translate-only kind hands out no position to a mask that
    // also names scale.
    if (const double* position = posable->getPosition((mask & PoseMask::POSITION) | classes)) {
        static const struct { char letter; std::uint32_t bits; } axes[] = {
            {'x', PoseMask::X}, {'y', PoseMask::Y}, {'z', PoseMask::Z}};
        for (int i = 0; i < 3; ++i) {
            if (mask & axes[i].bits) {
                letters += axes[i].letter;
                values.push_back(position[i]);
            }
        }
    }
    if (const double* angles = posable->getAngles((mask & PoseMask::ORIENTATION) | classes)) {
        static const struct { char letter; std::uint32_t bits; } turns[] = {
            {'p', PoseMask::PITCH}, {'h', PoseMask::HEADING}, {'r', PoseMask::ROLL}};
        for (int i = 0; i < 3; ++i) {
            if (mask & turns[i].bits) {
                letters += turns[i].letter;
                values.push_back(angles[i]);
            }
        }
    }

    std::vector<std::string> words = {"tq", "posable", "set", address, letters};
    // Each value with the digits that read back as the same double: six
    // decimals made a view's scale of 1:5,000,000 replay as 0.
    char number[32];  // "%.17g" of any double fits
    for (double value : values) {
        std::snprintf(number, sizeof number, "%.17g", value);
        words.emplace_back(number);
    }
    std::vector<const char*> argv;
    for (const std::string& word : words) argv.push_back(word.c_str());
    char* line = Tcl_Merge(static_cast<int>(argv.size()), argv.data());
    sessionRecorder->recordCommand(line);
    Tcl_Free(line);
}
