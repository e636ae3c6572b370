#include "interactors/InputTentacle.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include <tcl.h>

#include "engine/events/CategoryNodes.h"
#include "engine/events/Event.h"
#include "engine/events/EventType.h"
#include "engine/base/ScriptMadeItems.h"
#include "utilities/DottedAddress.h"

namespace {

const char* const usageText =
    "usage:\n"
    "owner <interactor>\n"
    "filter {set | add | remove} <basic-event>\n"
    "ignore <serial-number>\n";

// The events each tentacle is handing to its owner right now. An owner that
// leads back to the same tentacle (directly, or through a mediator it sits
// on) would otherwise pass one event round for ever; kept outside the
// tentacle because the owner may delete the tentacle while it handles the
// event.
std::vector<std::pair<const InputTentacle*, int>>& forwarding() {
    static auto* active = new std::vector<std::pair<const InputTentacle*, int>>;
    return *active;
}

}  // namespace

InputTentacle::InputTentacle(const std::string& name) : Interactor(name, 1) {}

InputTentacle::~InputTentacle() { ScriptMadeItems::remove(this); }

void InputTentacle::setOwner(Interactor* interactor) {
    owner = interactor;
    DottedAddress* node = getAddress();
    if (owner && node && owner->getAddress())
        node->reparent(owner->getAddress());
}

void InputTentacle::setFilter(std::uint32_t mask, bool idle) {
    filter = mask;
    passIdle = idle;
}

bool InputTentacle::passes(int type, const Event* event) const {
    if (event && event->serial <= ignoreSerial)
        return false;
    if (type == EventCode::Idle)
        return passIdle;
    const auto bits = static_cast<std::uint32_t>(type);
    if (bits & EventCode::User)
        return (filter & EventCode::User) &&
               (bits & EventCode::UserIndexMask) == (filter & EventCode::UserIndexMask);
    return (bits & filter) > static_cast<std::uint32_t>(EventCode::DataKindMask);
}

int InputTentacle::HandleInput(int type, Event* event) {
    // The owner may have gone since it was set; never call a dead one.
    Interactor* receiver = owner.get();
    if (!receiver || !passes(type, event))
        return 0;
    const int serial = event ? event->serial : 0;
    auto& active = forwarding();
    for (const auto& entry : active)
        if (entry.first == this && entry.second == serial)
            return 0;
    active.emplace_back(this, serial);
    const int answer = receiver->HandleInput(type, event);
    // No member of this tentacle is touched from here on.
    const auto mine = std::find(active.rbegin(), active.rend(),
                                std::pair<const InputTentacle*, int>(this, serial));
    if (mine != active.rend())
        active.erase(std::next(mine).base());
    return answer;
}

// Tentacle sub-commands: owner names the interactor that receives the
// forwarded events, filter sets, widens or narrows the events that pass,
// ignore sets the serial up to which events are held back. Empty result.
int InputTentacle::perform(int argc, const char** argv, Tcl_Interp* interp) {
    if (argc < 1)
        return Interactor::perform(argc, argv, interp);
    const char* cmd = argv[0];
    const bool isOwner = std::strcmp(cmd, "owner") == 0;
    const bool isFilter = std::strcmp(cmd, "filter") == 0;
    const bool isIgnore = std::strcmp(cmd, "ignore") == 0;
    if (!isOwner && !isFilter && !isIgnore)
        return Interactor::perform(argc, argv, interp);

    if (isOwner) {
        if (argc < 2) {
            Tcl_AppendResult(interp, usageText, (char*)nullptr);
            return TCL_ERROR;
        }
        const char* name = argv[1];
        Addressable* item = nullptr;
        if (name[0] == '.')
            item = DottedAddress::root()->findItem(name);
        else if (name[0])
            item = CategoryNodes::interactor()->findItem(name);
        if (!item) {
            Tcl_AppendResult(interp, "Invalid address: ", name, (char*)nullptr);
            return TCL_ERROR;
        }
        owner = dynamic_cast<Interactor*>(item);
        Tcl_ResetResult(interp);
        return TCL_OK;
    }

    if (isIgnore) {
        if (argc < 2) {
            Tcl_AppendResult(interp, usageText, (char*)nullptr);
            return TCL_ERROR;
        }
        ignoreSerial = std::atoi(argv[1]);
        Tcl_ResetResult(interp);
        return TCL_OK;
    }

    if (argc < 3) {
        Tcl_AppendResult(interp, usageText, (char*)nullptr);
        return TCL_ERROR;
    }
    const char* mode = argv[1];
    const bool set = std::strcmp(mode, "set") == 0;
    const bool add = std::strcmp(mode, "add") == 0;
    const bool remove = std::strcmp(mode, "remove") == 0;
    if (!set && !add && !remove) {
        Tcl_AppendResult(interp, usageText, (char*)nullptr);
        return TCL_ERROR;
    }
    const int code = EventType::lookupCode(argv[2], this, interp);
    if (code == EventCode::Unknown)
        return TCL_ERROR;
    const auto bits = static_cast<std::uint32_t>(code);
    if (code == EventCode::Idle) {
        passIdle = !remove;
        if (set)
            filter = 0;
    } else if (set) {
        filter = bits;
        passIdle = false;
    } else if (add) {
        filter |= bits;
    } else {
        filter &= ~bits;
    }
    Tcl_ResetResult(interp);
    return TCL_OK;
}

int InputTentacle::listCommands(Tcl_Interp* interp) {
    Tcl_AppendResult(interp, "owner filter ignore ", (char*)nullptr);
    return Interactor::listCommands(interp);
}
