// How a scene object describes itself: the information panel's text, the
// HTML page, the position readout, the pop-up menus and its entry in the
// GUI's object list. Texts from scripts and files reach Tcl only as words
// of a command, and an HTML page only escaped.

#include <tcl.h>

#include <iomanip>
#include <sstream>
#include <string>
#include <vector>
#include <initializer_list>

#include "engine/events/Event.h"
#include "engine/scene/Object.h"
#include "engine/scene/ObjectCollection.h"
#include "engine/scene/ObjectTypeRegistry.h"
#include "engine/pose/PosableStateBase.h"
#include "engine/base/ProgramWide.h"
#include "engine/scene/Scene3D.h"
#include "engine/base/TclWordList.h"
#include "engine/view/ToglWindow.h"
#include "engine/view/Window3D.h"
#include "relationships/ObjectHistory.h"
#include "textures/TextureMap.h"
#include "utilities/DottedAddress.h"
#include "utilities/HtmlText.h"
#include "utilities/SmartValue.h"

namespace {

// Runs one GUI procedure with the words as its arguments. A failure goes
// to the script's background error handling, never to the caller.
void callGui(std::initializer_list<std::string> words) {
    Tcl_Interp* tcl = ToglWindow::getGuiInterp();
    if (!tcl || words.size() == 0)
        return;
    evalWordListInBackground(tcl, words, "\n    (object's call of the GUI)");
}

std::string fileText(const std::filesystem::path& file) {
    return file.empty() ? std::string("<none>") : file.generic_string();
}

std::string positionText(const double position[3]) {
    std::ostringstream text;
    text << position[0] << ", " << position[1] << ", " << position[2];
    return text.str();
}

}  // namespace

std::string Object::typeName() {
    if (ObjectTypeInfo* type = getTypeInfo())
        return type->name;
    return className();
}

void Object::info(int argc, const char** argv) {
    (void)argc;
    (void)argv;
    if (getGuiMode() == 2)
        return;
    double position[3];
    copyPosition(position);
    const std::string pieces[] = {
        "Type:\t" + typeName() + "\n",
        "Name:\t" + getName() + "\n",
        "File:\t" + fileText(getFileName()) + "\n",
        "Base Position:\t" + positionText(position) + "\n",
        "Texture:" + (texture ? texture->getName() : std::string("<default>")) + "\n",
        "--------------------\n",
    };
    for (const std::string& piece : pieces)
        callGui({"appendObjectInfo", piece});
}

std::string Object::tellWord() { return std::to_string(getId()); }

void Object::htmlInfo(std::ostream& out, short level) {
    const std::string id = std::to_string(getId());
    const std::string command = "/command/tq/tellObject/" + id + "/";
    PosableStateBase* posable = getPosableState();
    DottedAddress* node = posable ? posable->getAddress() : nullptr;
    const std::string full = node ? htmlEscaped(node->getFullName()) : std::string();
    // The address names the pose unless an earlier object of the same name
    // answers to it: then the links name this object by its id.
    const std::string poseLink =
        node && DottedAddress::root()->find(node->getFullName()) != node ? "/object/" + id
                                                                         : "/address/" + full;

    out << "<h" << level << ">Object:</h" << level << ">";
    if (node)
        out << "<a href=\"" << poseLink << "\">" << full << "</a><br>";
    out << "<a href=\"/object/" << id << "\">Object: " << id << "</a><br>";
    if (visible)
        out << "Currently shown: <a href=\"" << command << "hide\">hide</a><br>";
    else
        out << "Currently hidden: <a href=\"" << command << "show\">show</a><br>";
    if (posable) {
        if (node)
            out << "Pose:  <a href=\"" << poseLink << "\">" << full << "</a><br>";
        else
            out << "Pose:  No address!<br>";
        out << "<form action=\"" << command
            << "minimumPixelsPerMeter/i\">Minimum Pixels per Meter: <input type=\"text\" "
               "name=\"i\" value=\""
            << posable->getMinimumPixelsPerMeter()
            << "\"/>(Set to 0 to dissable)<input type=\"submit\" value=\"Set\"/></form>";
    } else {
        out << "Pose:  NULL<br>";
    }
    if (history)
        history->htmlInfo(out, level);

    double position[3];
    copyPosition(position);
    out << "<table><tr>"
        << "<th>Type</th>"
        << "<th>Name</th>"
        << "<th>File</th>"
        << "<th>Base Position</th>"
        << "<th>Texture</th></tr>"
        << "<tr>";
    out << "<td>" << htmlEscaped(typeName()) << "</td>";
    out << "<td>" << htmlEscaped(getName()) << "</td>";
    out << "<td>" << htmlEscaped(fileText(getFileName())) << "</td>";
    out << "<td>" << positionText(position) << "</td>";
    out << "<td>" << htmlEscaped(texture ? texture->getName() : std::string("<default>"))
        << "</td></tr></table>";

    const int count = getAttributeCount();
    if (count > 0) {
        out << "<h" << level << ">Attributes</h" << level << ">" << "<table>";
        // One holder for every attribute: one that cannot be read shows the
        // text of the one before.
        SmartValue value;
        for (int row = 0; row <= count / 5; ++row) {
            out << "<tr>";
            for (int i = 5 * row; i < 5 * row + 5 && i < count; ++i)
                out << "<th>" << htmlEscaped(getAttributeName(i)) << "</th>";
            out << "</tr><tr>";
            for (int i = 5 * row; i < 5 * row + 5 && i < count; ++i) {
                getAttribute(value, i);
                const char* text = value.getString();
                out << "<td>" << htmlEscaped(text ? text : "") << "</td>";
            }
            out << "</tr>";
        }
        out << "</table>";
    }
}

std::string Object::cursorReadout() {
    double position[3];
    copyPosition(position);
    std::ostringstream text;
    text << std::fixed << std::setprecision(1) << "E" << position[0] << ", N" << position[1]
         << "   Depth: " << position[2];
    const double surface = sceneSurfaceHeight(position[0], position[1]);
    if (surface != NO_VALUE)
        text << "   Altitude: " << (position[2] - surface);
    return text.str();
}

void Object::postMenu(int id) {
    if (id != getId())
        return;
    Tcl_Interp* tcl = ToglWindow::getGuiInterp();
    if (!tcl)
        return;
    Watch<Object> alive(this);
    // The object list's tree widget, as the GUI keeps it.
    const char* frame = Tcl_GetVar(tcl, "objframe", TCL_GLOBAL_ONLY);
    if (!frame) {
        Tcl_SetObjResult(tcl, Tcl_NewStringObj("can't read \"objframe\": no such variable", -1));
        Tcl_BackgroundException(tcl, TCL_ERROR);
        Tcl_ResetResult(tcl);
    } else {
        callGui({"postObjectMenu", std::string(frame) + ".objects.listframe.objTree", typeName(),
                 getName(), "0", "0", "", tellWord()});
    }
    if (alive)
        selectObject(this, true);
}

void Object::postObjectMenu(Event* event) {
    if (!event)
        return;
    auto* window = dynamic_cast<ToglWindow*>(event->source.get());
    // The menu may delete the object; nothing of it is used afterwards.
    Watch<Object> alive(this);
    // The entries tell the object by its id: another may have its name.
    callGui({"postObjectMenu", window ? window->getIdent() : "", typeName(), getName(),
             std::to_string(event->x), std::to_string(event->y), "", tellWord()});
    if (alive)
        selectObject(this, true);
}

void Object::dropGuiRow() {
    if (listedInGui != 1)
        return;
    listedInGui = 0;
    // The rows below its own go with it: what it holds is listed anew
    // when it is.
    if (auto* collection = dynamic_cast<ObjectCollection*>(this)) {
        std::vector<Object*> below;
        collection->appendLiveDescendants(below);
        for (Object* object : below)
            if (object->listedInGui == 1)
                object->listedInGui = 0;
    }
    Tcl_Interp* tcl = ToglWindow::getGuiInterp();
    Tcl_CmdInfo info;
    if (getGuiMode() != 1 && tcl && Tcl_GetCommandInfo(tcl, "removeobj", &info))
        callGui({"removeobj", std::to_string(getId())});
}

void Object::addToGuiList(int parentId) {
    if (listedInGui != 0)
        return;
    if (getGuiMode() == 1) {
        listedInGui = 1;
        return;
    }
    // Before the interpreter exists a later call lists the object.
    if (!ToglWindow::getGuiInterp())
        return;
    listedInGui = 1;
    callGui({"addobj", "end", parentId == 0 ? std::string("root") : std::to_string(parentId),
             std::to_string(getId()), getName(), typeName()});
}
