// The path's sub-commands and the GUI's path-planning table: a Tk table
// bound to the GUI's array of cells (never a variable the path's name
// would pick: a name from a scene file must not reach the program's own
// state), one row per waypoint in the order of insertion, every cell
// rewritten in route order.

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/base/TclWordList.h"
#include "engine/pose/ProjectionSpec.h"
#include "engine/scene/Scene3D.h"
#include "engine/view/TimeControl.h"
#include "engine/view/ToglWindow.h"
#include "engine/view/Window3D.h"
#include "lines/Line.h"
#include "missionplan/NavigationPath.h"
#include "utilities/DottedAddress.h"

namespace {

const char* const tableWidget = ".pathPlanning.table";

std::string printed(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string cellName(int row, int column) {
    char text[32];
    std::snprintf(text, sizeof text, "%d,%d", row, column);
    return text;
}

// A whole word as a finite number.
bool finiteNumber(const char* word, double& value) {
    double read = 0.0;
    if (!word || Tcl_GetDouble(nullptr, word, &read) != TCL_OK || !std::isfinite(read))
        return false;
    value = read;
    return true;
}

// The route the table shows: the one that last connected to it. Only it
// writes the table's rows and cells; another route of the same name (key
// P twice) or one loaded later leaves them alone until it connects.
Watch<NavigationPath>& shownRoute() {
    static Watch<NavigationPath> route;
    return route;
}

void setVolatile(Tcl_Interp* interp, const std::string& text) {
    Tcl_SetObjResult(interp, Tcl_NewStringObj(text.data(), static_cast<int>(text.size())));
}

}  // namespace

std::string NavigationPath::formatDuration(float seconds) {
    // Whole seconds in double: a duration past what an int holds (a route
    // edited by dragging its points far apart) still prints as itself.
    if (!(seconds >= 0.0f) || !std::isfinite(seconds))
        return "  ---:--:--";
    const double whole = std::floor(static_cast<double>(seconds));
    const double h = std::floor(whole / 3600.0);
    const double m = std::floor((whole - 3600.0 * h) / 60.0);
    const double s = whole - 3600.0 * h - 60.0 * m;
    char text[64];
    std::snprintf(text, sizeof text, "  %03.0f:%02.0f:%02.0f", h, m, s);
    return text;
}

std::string NavigationPath::waypointText(const WaypointNode* waypoint) {
    if (!waypoint)
        return std::string();
    return waypoint->label.empty() ? std::to_string(waypoint->tableRow) : waypoint->label;
}

// --- sub-commands ---

// The table's commands and the rates, start time and corridor; each
// answers its value, the rest goes to the object's commands.
int NavigationPath::perform(int argc, const char** argv, Tcl_Interp* interp) {
    if (argc < 1 || !argv || !argv[0])
        return Object::perform(argc, argv, interp);
    const char* word = argv[0];
    if (std::strcmp(word, "connectToTable") == 0) {
        connectToTable(interp);
        Tcl_ResetResult(interp);
        return TCL_OK;
    }
    if (std::strcmp(word, "updateFromTable") == 0) {
        updateFromTable(interp, argc > 1 ? argv[1] : nullptr, argc > 2 ? argv[2] : nullptr);
        Tcl_ResetResult(interp);
        return TCL_OK;
    }
    if (std::strcmp(word, "refresh") == 0) {
        updateAllLegs();
        refreshTable(interp);
        Tcl_ResetResult(interp);
        return TCL_OK;
    }
    if (std::strcmp(word, "dayRate") == 0 || std::strcmp(word, "fuelRate") == 0 ||
        std::strcmp(word, "startTime") == 0 || std::strcmp(word, "corridor") == 0)
        return numberCommand(word, argc - 1, argv + 1, interp);
    return Object::perform(argc, argv, interp);
}

int NavigationPath::numberCommand(const char* name, int argc, const char** argv,
                                  Tcl_Interp* interp) {
    const bool corridor = std::strcmp(name, "corridor") == 0;
    const bool start = std::strcmp(name, "startTime") == 0;
    const double low = corridor ? 0.0 : start ? -maxTime : -maxRate;
    const double high = corridor ? maxCoordinate : start ? maxTime : maxRate;
    double value = 0.0;
    if (argc > 1 || (argc == 1 && (!finiteNumber(argv[0], value) || !within(value, low, high)))) {
        const char* what = corridor ? "width" : start ? "time" : "rate";
        Tcl_ResetResult(interp);
        Tcl_AppendResult(interp, "usage: ", name, " [", what, "]: ",
                         corridor ? widthRange : start ? timeRange : rateRange, nullptr);
        return TCL_ERROR;
    }
    if (start && empty()) {
        Tcl_ResetResult(interp);
        Tcl_AppendResult(interp, "startTime: the path has no waypoints", nullptr);
        return TCL_ERROR;
    }
    if (argc == 1) {
        if (corridor) {
            corridorWidth = static_cast<float>(value);
            updateCorridor();
            updateLeg(getTail());
        } else if (start) {
            setStartTime(value);
        } else {
            (std::strcmp(name, "dayRate") == 0 ? dayCostRate : fuelCostRate) =
                static_cast<float>(value);
            updateAllLegs();
        }
    }
    if (corridor)
        setVolatile(interp, printed("%.2f", corridorWidth));
    else if (start)
        setVolatile(interp, printed("%f", startTime()));
    else
        setVolatile(interp,
                    printed("%6.4f", std::strcmp(name, "dayRate") == 0 ? dayCostRate : fuelCostRate));
    return TCL_OK;
}

bool NavigationPath::setStartTime(double time) {
    std::vector<double> times(size());
    for (std::size_t i = 0; i < size(); ++i)
        times[i] = time + (i == 0 ? 0.0 : waypointOf(entryAt(i))->elapsed);
    if (!retime(0, times.data(), times.size()))
        return false;
    updateAllLegs();
    return true;
}

int NavigationPath::listCommands(Tcl_Interp* interp) {
    Tcl_AppendResult(interp,
                     "connectToTable updateFromTable refresh dayRate fuelRate startTime corridor ",
                     nullptr);
    return Object::listCommands(interp);
}

// --- the table ---

bool NavigationPath::connectToTable(Tcl_Interp* interp) {
    if (!interp)
        return false;
    DottedAddress* node = getAddress();
    const std::string fullName = node ? node->getFullName() : std::string();
    const std::string name = node ? node->getName() : std::string();
    if (!tableInterp) {
        tableInterp = interp;
        Tcl_Preserve(tableInterp);
    }
    shownRoute() = this;
    // The GUI tells the route by its id: its name may be another route's
    // too. The table starts empty, so no row of an earlier route stays.
    if (evalWordList(interp, {"newNavPath", fullName, name, std::to_string(getId())}) != TCL_OK) {
        std::fputs("Unable to create NavPath window properly\n", stderr);
        return false;
    }
    // A row for each waypoint and the total row, then their cells.
    bool made = true;
    for (int row = 1; row <= waypointCount() + 1 && made; ++row)
        made = addTableRow(interp, row);
    refreshTable(interp);
    Window3D::showBridgePane(false);
    return made;
}

void NavigationPath::closeTable() {
    if (shownRoute().get() != this)
        return;
    shownRoute().reset();
    Tcl_Interp* interp = tableInterp;
    Tcl_CmdInfo gui;
    // Without the GUI (a bare interpreter) there is no table to empty.
    if (!interp || Tcl_InterpDeleted(interp) || !Tcl_GetCommandInfo(interp, "closeNavPath", &gui))
        return;
    if (evalWordList(interp, {"closeNavPath", std::to_string(getId())}) != TCL_OK)
        Tcl_BackgroundException(interp, TCL_ERROR);
    Tcl_ResetResult(interp);
}

void NavigationPath::markForDeletion() {
    closeTable();
    ObjectCollection::markForDeletion();
}

bool NavigationPath::refreshTable(Tcl_Interp* interp) {
    if (!interp)
        interp = tableInterp;
    if (!interp || Tcl_InterpDeleted(interp) || shownRoute().get() != this)
        return true;
    // The GUI's namespace, made when the GUI is not loaded.
    if (!Tcl_FindNamespace(interp, "::pathPlan", nullptr, 0))
        Tcl_CreateNamespace(interp, "::pathPlan", nullptr, nullptr);
    auto set = [&](int row, int column, const std::string& value) {
        Tcl_SetVar2(interp, tableCells, cellName(row, column).c_str(), value.c_str(), TCL_GLOBAL_ONLY);
    };
    Scene3D* scene = Scene3D::instance();
    ProjectionSpec* projection = scene ? scene->getCurrentProjection() : nullptr;
    const int n = waypointCount();
    const double start = empty() ? 0.0 : startTime();
    for (int k = 1; k <= n; ++k) {
        const WaypointNode* w = waypoint(k);
        // Rows deleted above this one leave their numbers behind.
        set(k, 0, std::to_string(k));
        set(k, 1, w->label);
        set(k, 2, printed("%.2f", w->speed * knotsPerMetrePerSecond));
        set(k, 3, printed("%.2f", w->legLength / metresPerMile));
        set(k, 4, formatDuration(w->legDuration));
        double course = 90.0 - w->heading;
        if (course < 0.0)
            course += 360.0;
        set(k, 5, printed("%.2f", course));
        char when[128] = "";
        TimeControl::formatTime(when, sizeof when, start + w->elapsed);
        set(k, 6, when);
        double latitude = w->y();
        double longitude = w->x();
        if (projection) {
            projection->activate(false);
            projection->invert(w->x(), w->y(), longitude, latitude);
        }
        set(k, 7, ProjectionSpec::formatDegMinSec(latitude, 1));
        set(k, 8, ProjectionSpec::formatDegMinSec(longitude, 0));
        set(k, 9, printed(" $%8.2f", w->legCost));
    }
    for (int column = 0; column <= 8; ++column)
        set(n + 1, column, "");
    if (n > 0) {
        set(n, 3, "");
        set(n, 5, "");
    }
    set(n + 1, 1, "TOTAL");
    set(n + 1, 2, "");
    set(n + 1, 3, printed("%.2f", totalLength / metresPerMile));
    set(n + 1, 4, formatDuration(totalDuration));
    for (int column = 5; column <= 8; ++column)
        set(n + 1, column, "");
    set(n + 1, 9, printed(" $%8.2f", totalCost));
    return true;
}

bool NavigationPath::updateFromTable(Tcl_Interp* interp, const char* arrayName,
                                     const char* cellName) {
    if (!interp || !arrayName || !cellName)
        return false;
    char* end = nullptr;
    const long row = std::strtol(cellName, &end, 10);
    const char* comma = std::strchr(cellName, ',');
    if (end == cellName || !comma || row < 1 || row > waypointCount())
        return false;
    const int column = std::atoi(comma + 1);
    WaypointNode* w = waypoint(static_cast<int>(row));
    const char* text = Tcl_GetVar2(interp, arrayName, cellName, TCL_GLOBAL_ONLY);
    if (!w || !text)
        return false;
    double value = 0.0;
    const bool number = finiteNumber(text, value);
    switch (column) {
    case 1:
        if (*text)
            w->label = text;
        break;
    case 2:
        // A speed out of range would make the times after it infinite, or
        // all one: the old one stays.
        if (number && isSpeed(value / knotsPerMetrePerSecond))
            w->speed = static_cast<float>(value / knotsPerMetrePerSecond);
        break;
    case 3:
        if (number && within(value * metresPerMile, 0.0, 2.0 * maxCoordinate))
            w->legLength = static_cast<float>(value * metresPerMile);
        break;
    case 5:
        if (number) {
            if (value >= 270.0)
                value -= 360.0;
            w->heading = static_cast<float>(90.0 - value);
        }
        break;
    case 7:
    case 8: {
        if (!number)
            break;
        double x = w->x(), y = w->y();
        Scene3D* scene = Scene3D::instance();
        if (ProjectionSpec* projection = scene ? scene->getCurrentProjection() : nullptr) {
            // A latitude past a pole or a longitude past the date line
            // names no place: the waypoint stays where it is.
            if (!within(value, column == 7 ? -90.0 : -180.0, column == 7 ? 90.0 : 180.0))
                break;
            double longitude = 0.0, latitude = 0.0;
            if (!projection->invert(x, y, longitude, latitude))
                break;
            (column == 7 ? latitude : longitude) = value;
            double px = 0.0, py = 0.0;
            if (!projection->apply(longitude, latitude, px, py) || !isCoordinate(px) ||
                !isCoordinate(py))
                break;
            x = px;
            y = py;
        } else if (isCoordinate(value)) {
            (column == 7 ? y : x) = value;
        }
        if (Line* line = getPathLine())
            line->movePoint(w->point, x, y, w->z());
        break;
    }
    default:
        break;
    }
    return true;
}

bool NavigationPath::insertTableRow(Tcl_Interp* interp, WaypointNode* waypoint) {
    const int r = waypoint ? waypoint->tableRow : nextTableRow;
    ++nextTableRow;
    return shownRoute().get() != this || addTableRow(interp, r);
}

bool NavigationPath::addTableRow(Tcl_Interp* interp, int r) {
    const std::string row = std::to_string(r);
    if (evalWordList(interp, {tableWidget, "insert", "rows", row, "1"}) != TCL_OK) {
        std::fputs("Unable to insert row\n", stderr);
        return false;
    }
    if (evalWordList(interp, {tableWidget, "tag", "row", r % 2 ? "oddRow" : "evenRow", row}) !=
        TCL_OK) {
        std::fputs("Unable to tag new row\n", stderr);
        return false;
    }
    // Numbered at once: a waypoint's row is otherwise filled at the next
    // idle pass.
    return evalWordList(interp, {tableWidget, "set", row + ",0", row}) == TCL_OK;
}

bool NavigationPath::deleteTableRow(Tcl_Interp* interp, int row) {
    --nextTableRow;
    if (shownRoute().get() != this)
        return true;
    return evalWordList(interp, {tableWidget, "delete", "rows", std::to_string(row), "1"}) == TCL_OK;
}
