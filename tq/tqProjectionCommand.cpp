// tq projection: the map-projection family of the `tq` command.
#include "engine/scene/AddressLookup.h"
#include "tq/tqCommandInterface.h"

#include <cstdlib>
#include <cstring>
#include <iomanip>
#include <sstream>
#include <string>

#include <tcl.h>

#include "engine/events/CategoryNodes.h"
#include "engine/pose/ProjectionSpec.h"
#include "engine/scene/Scene3D.h"
#include "engine/base/ScriptMadeItems.h"
#include "utilities/DottedAddress.h"

namespace {

const char* const projectionUsageText =
    "Incorrect use of projection subcommand.  Usage options:\n"
    "tq projection init\n"
    "tq projection apply <name> <longitude> <latitude>\n"
    "tq projection invert <name> <easting> <northing>\n"
    "tq projection create <parent> <newname> <type> <center_long> <center_lat>\n"
    "tq projection delete <name>\n"
    "tq projection list [<name>]\n"
    "tq projection set <name>\n"
    "tq projection longToUTM <longitude>\n";

// NO_FORM stands for a word that matches none of the forms.
enum ProjectionForm { NO_FORM, INIT, LIST, CREATE, APPLY, INVERT, DELETE, LONG_TO_UTM, SET };

// The match is exact and case-sensitive, so "utm" or "List" comes back as NO_FORM.
ProjectionForm projectionForm(const char* word) {
    static const struct {
        const char* word;
        ProjectionForm form;
    } forms[] = {
        {"init", INIT},     {"list", LIST},     {"create", CREATE},         {"apply", APPLY},
        {"invert", INVERT}, {"delete", DELETE}, {"longToUTM", LONG_TO_UTM}, {"set", SET},
    };
    for (const auto& entry : forms)
        if (std::strcmp(word, entry.word) == 0)
            return entry.form;
    return NO_FORM;
}

// The words each form takes in all; -1: any count from four on.
int wordsOf(ProjectionForm form) {
    // The counts include `tq`, `projection` and the form word: `apply` with a name and two numbers
    // makes 6. LIST and SET fall to the default, so words beyond their name are accepted and
    // ignored.
    switch (form) {
    case CREATE:
        return 8;
    case APPLY:
    case INVERT:
        return 6;
    case DELETE:
    case LONG_TO_UTM:
        return 4;
    default:
        return -1;
    }
}

// The kinds that `create` makes, by their exact type word: all but the
// identity.
int kindOf(const char* type) {
    // The caller refuses any negative kind, so turning the identity into -1 gives it the same
    // refusal as an unknown type.
    const int kind = ProjectionSpec::kindOfWord(type);
    return kind == ProjectionSpec::IDENTITY ? -1 : kind;
}

int projectionUsage(Tcl_Interp* interp) {
    Tcl_AppendResult(interp, projectionUsageText, (char*)nullptr);
    return TCL_ERROR;
}

// Replaces the interpreter's result with message and returns TCL_ERROR, so a caller can refuse in
// a single return statement.
int fails(Tcl_Interp* interp, const std::string& message) {
    Tcl_SetObjResult(interp, Tcl_NewStringObj(message.data(), static_cast<int>(message.size())));
    return TCL_ERROR;
}

// Both numbers get twelve decimals and no exponent, which a script can read as a two-element list:
// 0.5 and 2 become "0.500000000000 2.000000000000".
int answerPair(Tcl_Interp* interp, double first, double second) {
    std::ostringstream text;
    text << std::fixed << std::setprecision(12) << first << ' ' << second;
    Tcl_SetObjResult(interp, Tcl_NewStringObj(text.str().c_str(), -1));
    return TCL_OK;
}

int answerAddress(Tcl_Interp* interp, ProjectionSpec* spec) {
    Tcl_SetObjResult(interp, Tcl_NewStringObj(spec->addressText(), -1));
    return TCL_OK;
}

}  // namespace

// tq projection <form> [<name> ...]: builds the projection catalogue, lists,
// creates and deletes projections, converts one point either way, names
// the UTM zone of a longitude and sets the scene's projection; answers the
// form's text (addresses, or a pair of numbers), or empty.
int tqCommandInterface::ProjectionCommand(Tcl_Interp* interp, int argc, const char* argv[]) {
    if (argc < 3)
        return projectionUsage(interp);
    const ProjectionForm form = projectionForm(argv[2]);
    // Only `init` and `list` are complete without a fourth word. Past this block argv[3] exists.
    if (argc == 3) {
        if (form == INIT) {
            ProjectionSpec::init();
            return TCL_OK;
        }
        if (form == LIST)
            return listAddressChildren(interp, CategoryNodes::projection(), true);
        return projectionUsage(interp);
    }
    // `init` takes no further words, so with any it is a usage error, like an unknown form.
    if (form == NO_FORM || form == INIT)
        return projectionUsage(interp);

    const char* name = argv[3];
    Addressable* item = nullptr;
    ProjectionSpec* spec = nullptr;
    // For longToUTM the fourth word is a number, not an address, so it skips the lookup. The other
    // forms run init first, so a script may name a projection without having called `tq projection
    // init`; init must therefore bear being repeated.
    if (form != LONG_TO_UTM) {
        ProjectionSpec::init();
        if (lookupAddress(interp, name, CategoryNodes::projection(), item) != TCL_OK)
            return TCL_ERROR;
        // For `create` the name is the parent and for `list` the node to list, so neither has to
        // be a projection. The remaining named forms leave this block with spec non-null, which
        // their cases below rely on.
        if (form != CREATE && form != LIST) {
            spec = dynamic_cast<ProjectionSpec*>(item);
            if (!spec)
                return fails(interp, std::string("Invalid projection: ") + name);
        }
    }
    // Must stay ahead of the switch, whose cases read up to argv[7] unchecked. As it follows the
    // lookup, a bad name is reported before a wrong word count.
    if (wordsOf(form) >= 0 && argc != wordsOf(form))
        return projectionUsage(interp);

    switch (form) {
    case LIST:
        return listAddressChildren(interp, item->getAddress(), true);
    case CREATE: {
        const char* newName = argv[4];
        const char* type = argv[5];
        const int kind = kindOf(type);
        if (kind < 0)
            return fails(interp, std::string("Invalid projection type ") + type +
                         ".  Must be UTM, Mercator, or Polar.\n");
        // A projection without a name, or with a dot in it, could never be
        // looked up again.
        if (!*newName)
            return fails(interp, "Invalid name.  Name cannot be empty.");
        if (std::strchr(newName, '.'))
            return fails(interp, std::string("Invalid name ") + newName + ".  Name cannot contain dots.");
        // All refusals come before this allocation, so a rejected type or name leaves no object
        // behind.
        auto* created = new ProjectionSpec(newName, false);
        created->setParameters(kind, std::atof(argv[6]), std::atof(argv[7]), 0.0, 0.0);
        item->getAddress()->addChild(created->getAddress());
        ScriptMadeItems::add(created);
        return answerAddress(interp, created);
    }
    case APPLY:
    case INVERT: {
        const double first = std::atof(argv[4]);
        const double second = std::atof(argv[5]);
        spec->activate(false);
        double out1 = 0.0, out2 = 0.0;
        const bool done = form == APPLY ? spec->apply(first, second, out1, out2)
                                        : spec->invert(first, second, out1, out2);
        // The message repeats the words as typed, not the parsed numbers, as in "<name> cannot
        // project 200 95.".
        if (!done)
            return fails(interp, std::string(name) + " cannot " + (form == APPLY ? "project " : "invert ") +
                         argv[4] + " " + argv[5] + ".");
        return answerPair(interp, out1, out2);
    }
    case DELETE: {
        // An empty refusal means the projection may go. It has to be asked for first, since spec
        // is gone after the delete.
        const std::string refusal = spec->deletionRefusal(name);
        if (!refusal.empty())
            return fails(interp, refusal);
        delete spec;  // its node goes with it
        return TCL_OK;
    }
    case LONG_TO_UTM: {
        // Two steps: the longitude gives a zone, and the zone gives the projection whose address
        // is answered.
        ProjectionSpec* zone = ProjectionSpec::utmZone(ProjectionSpec::longToUTM(std::atof(name)));
        return answerAddress(interp, zone);
    }
    case SET: {
        Scene3D* target = Scene3D::instance();
        if (!target) {
            Tcl_AppendResult(interp, "tq ", argv[1], ": no scene", (char*)nullptr);
            return TCL_ERROR;
        }
        // A nonzero return means the request was not met; the error then names the projection that
        // is active instead.
        if (target->setProjection(spec, false) != 0)
            return fails(interp, std::string(name) + " was requested, but " +
                         target->getProjectionName() + " is active.");
        return TCL_OK;
    }
    // INIT and NO_FORM were turned away above, so this is only a fallback for a form added without
    // a case.
    default:
        return projectionUsage(interp);
    }
}
