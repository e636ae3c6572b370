/*
 * Exchanges XML messages with a planner over UDP and applies them to the scene. Idle takes a
 * waiting datagram and passes its text to receive, which walks the root's children and hands them
 * to newCommand, an existing command, sendViewPosition, setGeoReference or setView. In the other
 * direction, posableChanged and sendViewPosition build texts that leave through send. The commands
 * map and the selection hold watches, so a command deleted elsewhere reads as null and its entry
 * is cleared later. Handling a message can end the plan itself, so Idle and receive check for that
 * before they go on.
 */
#include "missionplan/MissionPlan.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>
#include <cstdio>
#include <ostream>

#include "engine/base/ProgramWide.h"
#include "engine/pose/PosableStateBase.h"
#include "engine/pose/ProjectionSpec.h"
#include "engine/scene/ObjectTypeRegistry.h"
#include "engine/view/ViewManager.h"
#include "engine/view/Window3D.h"
#include "kelp/Socket.h"
#include "kelp/Xml.h"
#include "ledgerline/LogScope.h"
#include "ledgerline/Logger.h"
#include "missionplan/MPCommand.h"

namespace {

ObjectTypeInfo* missionPlanType = nullptr;

void solidSphere(double radius) {
    GLUquadric* quadric = gluNewQuadric();
    if (!quadric)
        return;
    gluSphere(quadric, radius, 10, 10);
    gluDeleteQuadric(quadric);
}

}  // namespace

Object* MissionPlan::create() { return new MissionPlan; }

void MissionPlan::registerType() {
    if (!missionPlanType)
        missionPlanType = ObjectTypeRegistry::registerType("MissionPlan", "", &MissionPlan::create,
                                                           ObjectTypeRegistry::standardMenu);
}

ObjectTypeInfo* MissionPlan::getTypeInfo() { return missionPlanType; }

MissionPlan::MissionPlan() : ObjectCollection(true, 513) {
    setEditable(true);
    setHasPointHandle(true);
    try {
        // Idle asks for a datagram while the program runs, so the socket must not wait for one;
        // with none there, the receive throws WouldBlockException instead. If the mode cannot be
        // set, the plan is still built.
        getSocket().SetNonBlocking();
    } catch (const kelp::Exception& error) {
        theLog() << "MissionPlan: the socket stays blocking: " << error.what() << complete;
    }
}

MissionPlan::~MissionPlan() {
    // Watchers of the plan learn of its death before its commands are released. An entry whose
    // command is already gone gives null and is skipped.
    declareDead();
    for (auto& entry : commands)
        if (MPCommand* command = entry.second.get())
            command->release();
}

std::string MissionPlan::coordinate(double value, bool width) {
    // With width, 1.5 becomes four spaces and 1.500000, twelve characters in all; without it, just
    // 1.500000. Both round to six decimals.
    char text[64];
    std::snprintf(text, sizeof text, width ? "%12.6f" : "%f", value);
    return text;
}

void MissionPlan::forgetDead() {
    // The loop header has no step because erase returns the iterator after the removed entry;
    // stepping from the erased one would use an invalid iterator.
    for (auto at = commands.begin(); at != commands.end();)
        at = at->second ? std::next(at) : commands.erase(at);
}

MPCommand* MissionPlan::findCommand(int id) {
    auto at = commands.find(id);
    if (at == commands.end())
        return nullptr;
    // An entry can outlive its command. Erasing it here frees the id again, and the caller gets
    // the same answer, null, for an unknown command and a deleted one.
    if (!at->second) {
        commands.erase(at);
        return nullptr;
    }
    return at->second.get();
}

std::size_t MissionPlan::commandCount() {
    forgetDead();
    return commands.size();
}

// --- sending ---

void MissionPlan::send(const std::string& text) {
    if (!socket || !*socket)
        return;
    try {
        socket->Send(text.data(), text.size());
    } catch (const kelp::Exception& error) {
        if (!sendErrorLogged)
            theLog() << "MissionPlan: sending failed: " << error.what() << complete;
        sendErrorLogged = true;
    }
}

void MissionPlan::sendViewPosition(int id) {
    // Zeros stand in when there is no window, view or position, so a message is built in any case.
    double at[3] = {0.0, 0.0, 0.0};
    ViewManager* view = mainWindow ? mainWindow->getViewManager() : nullptr;
    PosableStateBase* pose = view ? view->getPosableState() : nullptr;
    if (const double* position = pose ? pose->getPosition(CURRENT_POSITION) : nullptr)
        std::copy(position, position + 3, at);
    send("<mp><update id=\"" + std::to_string(id) + "\"><position x=\"" + coordinate(at[0], false) +
         "\" y=\"" + coordinate(at[1], false) + "\" z=\"" + coordinate(at[2], false) +
         "\"/></update></mp>");
}

void MissionPlan::setSelectedCommand(MPCommand* command) {
    MPCommand* previous = selectedCommand.get();
    if (previous && previous != command)
        previous->select(0, false);
    selectedCommand = command;
}

void MissionPlan::posableChanged(PosableStateBase* posable, std::uint32_t mask) {
    if (socket && *socket && posable && posable == getPosableState()) {
        double at[3] = {0.0, 0.0, 0.0};
        if (const double* position = posable->getPosition(CURRENT_POSITION))
            std::copy(position, position + 3, at);
        std::string text = "<mp><setgeoref><position x=\"" + coordinate(at[0], true) + "\" y=\"" +
                           coordinate(at[1], true) + "\" z=\"" + coordinate(at[2], false) + "\"/>";
        if (ProjectionSpec* projection = getProjection()) {
            double longitude = 0.0, latitude = 0.0;
            projection->activate(false);
            projection->invert(at[0], at[1], longitude, latitude);
            text += "<geographic longitude=\"" + coordinate(longitude, false) + "\" latitude=\"" +
                    coordinate(latitude, false) + "\"/>";
        }
        text += "</setgeoref></mp>";
        send(text);
    }
    ObjectCollection::posableChanged(posable, mask);
}

// --- receiving ---

void MissionPlan::Idle(double time) {
    LogScope scope(&theLog(), "MissionPlan::Idle", 2);
    // Holds the object until the function returns, even if a message leads to its release. After
    // that the isDying test keeps the base class from idling a dying plan.
    KeepAlive keep(this);
    if (socket && *socket) {
        std::string text(datagramBytes, '\0');
        kelp::Socket::Address sender("ANY", 0);
        // Set only after a successful call, so the zero bytes of an unused buffer are not parsed.
        // No datagram waiting is normal and stays silent.
        bool received = false;
        try {
            socket->RecvFrom(text, sender);
            received = true;
        } catch (const kelp::Socket::WouldBlockException&) {
        } catch (const kelp::Exception& error) {
            // A refused peer, for instance: said once, and the pass goes on.
            if (!receiveErrorLogged)
                theLog() << "MissionPlan: receiving failed: " << error.what() << complete;
            receiveErrorLogged = true;
        }
        if (received)
            receive(text);
        if (isDying())
            return;
    }
    ObjectCollection::Idle(time);
}

void MissionPlan::receive(const std::string& text) {
    theLog() << "packet received: " << text << complete;
    kelp::Xml xml;
    if (!xml.parseText(text) || xml.docName() != "mp")
        return;
    Watch<Object> alive(this);
    if (!xml.childNode())
        return;
    do {
        int id = 0;
        const std::string name = xml.nodeName();
        // The id decides the path: a child with one concerns a command, a child without one the
        // plan or the view. So a getpos that carries an id goes to the command of that id, or is
        // ignored when there is none.
        if (xml.getInt(id, "id")) {
            if (name == "newcmd") {
                newCommand(id, xml);
            } else if (MPCommand* command = findCommand(id)) {
                KeepAlive keepCommand(command);
                command->command(xml);
            }
        } else if (name == "getpos") {
            sendViewPosition(0);
        } else if (name == "setgeoref") {
            setGeoReference(xml);
        } else if (name == "setview") {
            setView(xml);
        }
        if (!alive)
            return;
    } while (xml.nextNode());
}

void MissionPlan::newCommand(int id, kelp::Xml& xml) {
    MPCommand* old = findCommand(id);
    // The limit holds for new ids only: with 10000 commands kept, a newcmd for one of their ids
    // still replaces it.
    if (!old && commands.size() >= maxCommands) {
        if (!commandLimitLogged)
            theLog() << "MissionPlan: more than " << std::to_string(maxCommands)
                     << " commands; the rest are dropped" << complete;
        commandLimitLogged = true;
        return;
    }
    // A command made again replaces the old one with its items, listed once.
    if (old) {
        // The selection is emptied directly, as setSelectedCommand would first call select on the
        // command that is about to go.
        if (selectedCommand.get() == old)
            selectedCommand.reset();
        removeObject(old);
        old->release();
    }
    // Building the command may move the cursor into the element's children. It is put back so that
    // nextNode in receive goes on with this element's sibling.
    kelp::Xml::Place where = xml.place();
    auto* command = new MPCommand(id, this, xml);
    xml.restore(where);
    commands[id] = command;
    addObject(command, true);
}

bool MissionPlan::readPosition(kelp::Xml& xml, double position[3]) {
    // Works on a copy, so a bad z does not leave x and y already changed. With 10, 20, 30 given
    // and only y="5" in the element, the result is 10, 5, 30.
    double value[3] = {position[0], position[1], position[2]};
    const char* names[3] = {"x", "y", "z"};
    for (int i = 0; i < 3; ++i)
        if (xml.getDouble(value[i], names[i]) && !std::isfinite(value[i]))
            return false;
    std::copy(value, value + 3, position);
    return true;
}

void MissionPlan::setGeoReference(kelp::Xml& xml) {
    int zone = 0;
    // A zone out of range is only logged; the position children below are still applied.
    if (xml.getInt(zone, "zone")) {
        if (zone < 1 || zone > 60)
            theLog() << "MissionPlan: setgeoref zone " << std::to_string(zone)
                     << " is not a UTM zone (1 to 60); the projection stays" << complete;
        else
            setUtmZone(zone);
    }
    Watch<Object> alive(this);
    const kelp::Xml::Place where = xml.place();
    if (xml.childNode()) {
        do {
            // In a do loop, continue jumps to the condition, so a skipped child still leads on to
            // the next.
            if (xml.nodeName() != "position")
                continue;
            double position[3];
            std::copy(getPosition(), getPosition() + 3, position);
            if (readPosition(xml, position))
                setPosition(position);
        } while (alive && xml.nextNode());
    }
    xml.restore(where);
}

void MissionPlan::setView(kelp::Xml& xml) {
    ViewManager* view = mainWindow ? mainWindow->getViewManager() : nullptr;
    PosableStateBase* pose = view ? view->getPosableState() : nullptr;
    const kelp::Xml::Place where = xml.place();
    if (pose && xml.childNode()) {
        do {
            if (xml.nodeName() != "position")
                continue;
            double position[3] = {0.0, 0.0, 0.0};
            if (const double* now = pose->getPosition(CURRENT_POSITION))
                std::copy(now, now + 3, position);
            if (readPosition(xml, position))
                pose->setPosition(position, CURRENT_POSITION);
        } while (xml.nextNode());
    }
    xml.restore(where);
}

// --- the rest of its life ---

void MissionPlan::htmlInfo(std::ostream& out, short level) {
    ObjectCollection::htmlInfo(out, level);
    out << "<h" << level << ">MissionPlan:</h" << level << ">";
    out << "Connection:";
    try {
        kelp::Socket::Address local("ANY", 0);
        kelp::Socket::Address remote("ANY", 0);
        kelp::UDPSocket& own = getSocket();
        // The local address is written before the remote one is asked for, so an error there still
        // leaves the local part on the page.
        own.GetLocalAddress(local);
        out << " local: " << local.GetName() << ":" << local.GetPort();
        own.GetRemoteAddress(remote);
        out << " remote: " << remote.GetName() << ":" << remote.GetPort();
    } catch (const kelp::Exception& error) {
        out << " (socket error) " << error.what();
    }
    out << "<BR>";
}

void MissionPlan::Draw(float detail, Window3D* window) {
    glDisable(GL_LIGHTING);
    glColor3f(0.9f, 0.9f, 0.9f);
    glPointSize(6.0f);
    glBegin(GL_POINTS);
    glVertex3f(0.0f, 0.0f, 0.0f);
    glEnd();
    solidSphere(0.065);
    glLineWidth(4.0f);
    glBegin(GL_LINES);
    glVertex3f(0.0f, 1.0f, 0.0f);
    glVertex3f(0.0f, -1.0f, 0.0f);
    glVertex3f(0.75f, 0.0f, 0.0f);
    glVertex3f(-0.75f, 0.0f, 0.0f);
    glVertex3f(0.0f, 1.0f, 0.0f);
    glVertex3f(-0.1f, 0.85f, 0.0f);
    glVertex3f(0.0f, 1.0f, 0.0f);
    glVertex3f(0.1f, 0.85f, 0.0f);
    glEnd();
    glEnable(GL_LIGHTING);
    glLineWidth(2.0f);
    // Each item is picked as itself, under its own name: drawn under the
    // plan's too, the plan (asked first at the same depth) would take
    // every click on it and no selection would reach the planner.
    if (isDrawingForPick())
        return;
    // The items start from an identity matrix, so the transform that placed the marker does not
    // carry over to them. The pop gives the caller its matrix back.
    glPushMatrix();
    glLoadIdentity();
    ObjectCollection::Draw(detail, window);
    glPopMatrix();
}

int MissionPlan::DrawHighRes(int eye, Window3D* window) {
    (void)eye;
    Draw(0.0f, window);
    return 1;
}

bool MissionPlan::picked(uint16_t kind, Event* event, const uint32_t* hit, int count) {
    return Object::picked(kind == 4 ? 1 : kind, event, hit, count);
}
