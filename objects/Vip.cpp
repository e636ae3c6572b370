/*
 * Keeps a vehicle in the scene, moves it by the lines of a log file and draws it with a wake.
 * LoadXML opens the log, and while it is open Idle takes at most one line per call, which
 * applyLogLine checks, projects to metres and sets as the position. A position change reported to
 * posableChanged adds a sample to the wake. Draw shows the children if there are any, otherwise a
 * built-in shape picked by vehicle class and sub-class, which are positions in the keyword table
 * and are read, written and reported through it.
 */
#include "objects/Vip.h"

#include <GL/gl.h>
#include <GL/glut.h>
#include <tcl.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "engine/base/GlutOnDemand.h"
#include "engine/base/ProgramWide.h"
#include "engine/base/ScriptNumber.h"
#include "engine/events/EventType.h"
#include "engine/events/InputMediator.h"
#include "engine/pose/PoseRecord.h"
#include "engine/pose/ProjectionSpec.h"
#include "engine/scene/ObjectPoseState.h"
#include "engine/scene/ObjectSuccession.h"
#include "engine/scene/ObjectTypeRegistry.h"
#include "engine/scene/Scene3D.h"
#include "engine/scene/ScenePaths.h"
#include "engine/view/TimeControl.h"
#include "geodata/Glyph.h"
#include "kelp/Xml.h"

namespace {

ObjectTypeInfo* vipType = nullptr;

// The order matters: vehicleClass and vehicleSubClass are indexes into this table, and the
// constants they are compared with must match it. TORPEDO, for example, is entry 13. A new keyword
// needs its constant and kVipKeywordCount changed along with it; the count leaves out the closing
// null.
const char* const vipKeywords[] = {
    "PROJECT", "LOCAL_ORIGIN", "REVERSED_XY", "DEGRADATION", "ON", "OFF",
    "NAME", "SPEED", "VEHICLE", "INSTRUMENT", "PLATFORM", "OPEN_SPACE_FRAME",
    "CUSTOM_SPACE_FRAME", "TORPEDO", "SOLAR_AUV", "CRAWLER", "MOORING", "ABE", nullptr};
constexpr int kVipKeywordCount = 18;

constexpr std::uint32_t kPositionBits = 0x3f00;
// These are the bits of kPositionBits with 0x800000 added; this value selects the position to
// read, the other tests a change mask.
constexpr std::uint32_t kCurrentPosition = 0x803f00;

// The program-wide glyphs the built-in shapes draw.
constexpr int kConeGlyph = 0;
constexpr int kCylinderGlyph = 2;

// A glyph that is not available is skipped without an error.
void drawGlyph(int kind, float detail) {
    if (Glyph* glyph = Glyph::programGlyph(kind))
        glyph->Draw(detail, Glyph::SOLID);
}

// GLUT has to be initialised before its shapes may be used, so the start comes first here and
// before each cube below.
void solidSphere(double radius) {
    GlutOnDemand::ensureStarted();
    glutSolidSphere(radius, 10, 10);
}

// Without a global mediator there is nobody to tell, and the change goes unannounced.
void raiseObjectChanged() {
    if (InputMediator* global = InputMediator::getGlobal())
        global->trigger(objectChangedEvent());
}

}  // namespace

Object* Vip::create() { return new Vip; }

// Registers only on the first call, as later ones find vipType set.
void Vip::registerType() {
    if (!vipType)
        vipType = ObjectTypeRegistry::registerType("Vip", "vip", &Vip::create,
                                                   ObjectTypeRegistry::standardMenu);
}

ObjectTypeInfo* Vip::getTypeInfo() { return vipType; }

Vip::Vip() : ObjectCollection(false, 513) {
    setFileType("VIP", 1, 0);
    setKeywords(vipKeywords);
    // The position that info prints and the wake samples are read from this state.
    setPosableState(new ObjectPoseState(this, ""));
    setName("AUV");
}

Vip::~Vip() {
    // The log goes with the object; the time bar forgets a source that dies.
    log.close();
}

// --- keyword file ---

int Vip::readFrom(FILE* in) { return Object::readFrom(in) != 0 ? 1 : 0; }

// The field count includes the keyword itself, so a value in fields[1] needs a count of at least
// 2. A line without one is accepted and changes nothing.
int Vip::parseKeyword(int index, char** fields) {
    const int count = getNumFields();
    switch (index) {
    case NAME:
        if (count >= 2)
            setName(fields[1]);
        return 0;
    // SPEED is accepted so that files holding it still load, but its value is not kept.
    case SPEED:
        return 0;
    case VEHICLE:
    case INSTRUMENT:
    case PLATFORM:
        if (count >= 2) {
            // The keyword gives the class and the word after it the sub-class. A word that is not
            // in the table leaves the earlier sub-class in place.
            vehicleClass = index;
            for (int i = 0; i < kVipKeywordCount; ++i)
                if (std::strcmp(fields[1], vipKeywords[i]) == 0)
                    vehicleSubClass = i;
        }
        return 0;
    default:
        return Object::parseKeyword(index, fields);
    }
}

// Writes the class line in the form parseKeyword reads back, the class first and the sub-class
// after it.
int Vip::writeKeywords(FILE* out) {
    std::fprintf(out, "%s %s\n", vipKeywords[vehicleClass], vipKeywords[vehicleSubClass]);
    std::fprintf(out, "NAME \"%s\"\n", getName().c_str());
    Object::writeKeywords(out);
    return 0;
}

// --- scene element and log ---

Object* Vip::LoadXML(kelp::Xml& xml, const std::string& baseDirectory, int sceneNcid) {
    // The base reads the shared attributes first, then this vehicle's own are taken. The data type
    // has to be known before the log is opened, since it decides whether the vehicle becomes the
    // real-time source.
    Object::LoadXML(xml, baseDirectory, sceneNcid);
    xml.getString(dslName, "DSL");
    xml.getFloat(width, "width");
    xml.getFloat(height, "height");
    xml.getFloat(length, "length");
    std::string name;
    // Kept joined with the scene's folder: a save names it from its own.
    if (xml.getFilename(name, "datafile", baseDirectory))
        dataFile = scenePaths::joined(baseDirectory, name);
    std::string type;
    if (xml.getString(type, "datatype") && type == "Remus")
        dataType = 1;
    if (!dataFile.empty()) {
        const std::string& path = dataFile;
        // A FIFO, device or folder never holds the viewer: refused.
        if (!log.open(path)) {
            // A log that can't be opened is only reported. The element still loads, and dataFile
            // keeps its name so that a later save writes it again.
            std::cerr << "Vip: error opening datafile: " << path << "\n";
        } else if (dataType == 1) {
            // From here on the time control follows this vehicle, whose time is set by the log
            // lines.
            if (timeControl) {
                timeControl->setRTSource(this);
                timeControl->setRealTime();
            }
            setGeographicInput(true);
        }
    }
    // Back on the element whether or not it had children.
    if (xml.childNode())
        ObjectCollection::LoadXML(xml, baseDirectory, sceneNcid);
    xml.parentNode();
    return this;
}

bool Vip::sceneElementState(SceneElementParts& parts, const std::string& basePath) {
    // A vehicle read from its own file is made again by the file; the
    // loader reads only the shared attributes beside one.
    if (!getFileName().empty())
        return false;
    // The attribute names are those LoadXML reads, and a value still at its default is left out.
    if (!dslName.empty())
        parts.attributes.emplace_back("DSL", dslName);
    // The built-in shape's size where the element gave one (0 is none).
    const std::pair<const char*, float> sizes[] = {{"width", width}, {"height", height}, {"length", length}};
    for (const auto& size : sizes)
        if (size.second != 0.0f)
            parts.attributes.emplace_back(size.first, SceneElementParts::number(size.second));
    // The path was joined with the scene's folder on loading; here it is named for the folder now
    // being saved to.
    if (!dataFile.empty())
        parts.attributes.emplace_back("datafile", scenePaths::nameForScene(dataFile, basePath));
    if (dataType == 1)
        parts.attributes.emplace_back("datatype", "Remus");
    return true;
}

bool Vip::scanLogLine(const char* line, double& time, double& depth, double& latitude,
                      double& longitude) {
    int hours, minutes, day;
    float seconds;
    // The skipped field is not counted by sscanf, so a full line yields 7. Anything less rejects
    // the line before the unset variables are used.
    if (std::sscanf(line, "%lf, %*f, %i:%i:%f, %i, %lf, %lf,", &depth, &hours, &minutes, &seconds,
                    &day, &latitude, &longitude) != 7)
        return false;
    // Counting the day in keeps the time rising past midnight.
    time = double(seconds) + double(day) * 86400.0 + double(hours) * 3600.0 +
           double(minutes) * 60.0;
    return std::isfinite(time) && std::isfinite(depth);
}

// Returns false if the line was rejected, in which case the position and time stay as they were.
bool Vip::applyLogLine(const char* line) {
    double time, depth, latitude, longitude;
    if (!scanLogLine(line, time, depth, latitude, longitude))
        return false;
    // Must come before the projection is chosen, since that choice rests on this longitude and
    // stays for the lines that follow.
    if (!std::isfinite(latitude) || !std::isfinite(longitude) || std::fabs(latitude) > 90.0 ||
        std::fabs(longitude) > 180.0)
        return false;
    if (!getProjection())
        chooseProjection(longitude);
    // Fetched again because the call above may have set it; if there is still none, the line is
    // dropped.
    ProjectionSpec* own = getProjection();
    double x = 0.0, y = 0.0;
    if (!own || !own->apply(longitude, latitude, x, y) || !std::isfinite(x) || !std::isfinite(y))
        return false;
    // Setting the position notifies others, and one of them may delete this vehicle. After that no
    // member may be touched, so the method returns, and the line still counts as applied.
    Watch<Object> alive(this);
    // Depth grows downwards and z upwards, hence the minus sign.
    setPositionTime(x, y, -depth, time, -1.0f);
    if (!alive)
        return true;
    setTime(time);
    extendTimeRange(time);
    if (ObjectCollection* parent = getParent())
        parent->invalidateBBox();
    // Raised last, when position, time and time range agree, and no member is used after it.
    raiseObjectChanged();
    return true;
}

void Vip::Idle(double time) {
    Watch<Object> alive(this);
    if (log.isOpen() && dataType == 1) {
        const char* line = nullptr;
        std::size_t size = 0;
        // At the end the log is closed, so later calls skip this block. A result that is neither a
        // line nor the end leaves the log open for another try at the next Idle.
        const LineFeed::Result read = log.next(line, size);
        if (read == LineFeed::Result::End)
            log.close();
        else if (read == LineFeed::Result::Line)
            applyLogLine(line);
        // Applying the line may have deleted this vehicle, and everything below uses its members.
        if (!alive)
            return;
    }
    // The named object may be loaded later than this vehicle, so the search is repeated on each
    // Idle until it succeeds.
    if (!dslObject && !dslName.empty())
        if (Scene3D* scene = Scene3D::instance())
            if (Object* found = scene->findObjectByName(dslName)) {
                dslObject = found;
                if (timeControl) {
                    timeControl->setRTSource(this);
                    timeControl->setRealTime();
                }
                setTurnAlongPath(false);
            }
    Object::Idle(time);
}

void Vip::posableChanged(PosableStateBase* posable, std::uint32_t mask) {
    PosableStateBase* pose = getPosableState();
    // Only a change of position adds to the wake; a turn alone leaves it as it is. The base is
    // told of the change either way.
    if ((mask & kPositionBits) && pose)
        if (const double* at = pose->getPosition(kCurrentPosition))
            wake.addSample(at);
    ObjectCollection::posableChanged(posable, mask);
}

// --- commands and information ---

// truncateTail n: limits the wake drawn to n samples (a negative n to
// those it has now).
int Vip::perform(int argc, const char** argv, Tcl_Interp* interp) {
    if (argc >= 1 && std::strcmp(argv[0], "truncateTail") == 0) {
        if (argc < 2) {
            Tcl_AppendResult(interp, "usage: truncateTail <index>", nullptr);
            return TCL_ERROR;
        }
        int length = 0;
        // The whole int range is allowed, as a negative count has a meaning here.
        if (!leadingInt(interp, argv[0], argv[1], INT_MIN, INT_MAX, length))
            return TCL_ERROR;
        wake.setDrawLength(length);
        // Clears the interpreter's result so that a successful command returns an empty string.
        Tcl_ResetResult(interp);
        return TCL_OK;
    }
    return Object::perform(argc, argv, interp);
}

void Vip::describeSettings(SceneElementParts& parts, bool whole) {
    ObjectCollection::describeSettings(parts, whole);
    // The limit is written only if it is below or above the capacity, unless the whole state is
    // asked for.
    if (whole || wake.getDrawLimit() != wake.getCapacity())
        parts.attributes.emplace_back("tailLength", std::to_string(wake.getDrawLimit()));
}

void Vip::readSettings(kelp::Xml& xml) {
    ObjectCollection::readSettings(xml);
    int length = 0;
    // A negative number would mean the samples held at the moment of loading, so it is ignored,
    // and a missing attribute also leaves the limit alone.
    if (xml.getInt(length, "tailLength") && length >= 0)
        wake.setDrawLength(length);
}

// If the object found by name has been replaced, the link moves to its successor; otherwise it
// stays.
void Vip::followSuccessors(const ObjectSuccession& succession) {
    ObjectCollection::followSuccessors(succession);
    if (Object* next = succession.successorOf(dslObject.get()))
        dslObject = next;
}

int Vip::listCommands(Tcl_Interp* interp) {
    // The trailing space separates this name from those the base appends.
    Tcl_AppendResult(interp, "truncateTail ", nullptr);
    return Object::listCommands(interp);
}

// Prints y as north, x as east and z with its sign turned as depth, so a z of -12 shows as 12.0.
// Without a position all three come from zeros.
void Vip::info(int argc, const char** argv) {
    Object::info(argc, argv);
    Scene3D* scene = Scene3D::instance();
    if (!scene)
        return;
    // Longer text is cut to fit by snprintf. The file line is built as a string instead, so a long
    // path is shown whole.
    char line[512];
    const auto add = [scene](const char* text) { scene->appendObjectInfo(text, false); };
    std::snprintf(line, sizeof line, "Type:\t%s\n", typeName().c_str());
    add(line);
    std::snprintf(line, sizeof line, "Name:\t%s\n", getName().c_str());
    add(line);
    std::snprintf(line, sizeof line, "Class:     %s\n", vipKeywords[vehicleClass]);
    add(line);
    std::snprintf(line, sizeof line, "Sub-class: %s\n", vipKeywords[vehicleSubClass]);
    add(line);
    double at[3] = {0.0, 0.0, 0.0};
    if (PosableStateBase* pose = getPosableState())
        if (const double* p = pose->getPosition(kCurrentPosition))
            std::memcpy(at, p, sizeof at);
    std::snprintf(line, sizeof line, "Pos: [N] %11.1f m\n", at[1]);
    add(line);
    std::snprintf(line, sizeof line, "     [E] %11.1f m\n", at[0]);
    add(line);
    std::snprintf(line, sizeof line, "     [Depth] %7.1f m\n", -at[2]);
    add(line);
    const std::string file = getFileName().empty() ? "<none>" : getFileName().native();
    add(("File: " + file + "\n").c_str());
    add("--------------------\n");
}

// --- drawing ---

void Vip::drawWake(Window3D* window) {
    // The push and pop give the caller its matrix back, since the vehicle's own pose is dropped
    // for the wake.
    glPushMatrix();
    // The wake lies in the window's eye-relative world frame.
    glLoadIdentity();
    wake.draw(window);
    glPopMatrix();
}

void Vip::Draw(float detail, Window3D* window) {
    // Cleared on every drawing; DrawHighRes sets it again afterwards.
    highResDone = 0;
    if (!isEmpty()) {
        // Children replace the built-in shape altogether, and the wake is drawn whatever the class
        // is.
        ObjectCollection::Draw(detail, window);
        drawWake(window);
        return;
    }
    glShadeModel(GL_SMOOTH);
    drawShape(detail, window);
}

// Draws the shape for the class and sub-class, with +y as forward. Pairs without a branch, such as
// a VEHICLE that is a CRAWLER, draw nothing. Only branches that set withWake get a wake.
void Vip::drawShape(float detail, Window3D* window) {
    bool withWake = false;
    if (vehicleClass == VEHICLE && vehicleSubClass == ABE) {
        glColor3f(1, 1, 1);
        glPushMatrix();
        glTranslatef(0, 0, -1);
        glScalef(0.55f, 3.0f, 0.65f);
        // OpenGL applies the last call first: the cylinder is laid along y, then stretched to 3 in
        // that direction.
        glRotatef(90, 1, 0, 0);
        drawGlyph(kCylinderGlyph, detail);
        glPopMatrix();
        glColor3f(0.8f, 0, 0);
        for (float x : {-1.25f, 1.25f}) {
            glPushMatrix();
            glTranslatef(x, 0, 2);
            glScalef(1, 5, 1);
            solidSphere(0.75);
            glPopMatrix();
        }
    } else if (vehicleClass == VEHICLE && vehicleSubClass == TORPEDO) {
        withWake = true;
        glColor3f(0.7f, 1, 1);
        glPushMatrix();
        // A width from the element switches to its sizes. Without one the sphere of radius 1
        // becomes 8 long and 2 wide.
        if (width != 0.0f)
            glScalef(width, length, height);
        else
            glScalef(1, 4, 1);
        glPointSize(3);
        glBegin(GL_POINTS);
        glVertex3f(0, 0, 0);
        glEnd();
        solidSphere(1.0);
        // Two crossed triangles form the tail fins, one flat and one upright, with their wide ends
        // at the rear. They are stretched by the same scale as the body.
        glBegin(GL_TRIANGLES);
        glNormal3f(0, 0.1f, 1);
        glVertex3f(-1, -1, 0);
        glVertex3f(0, 0, 0);
        glVertex3f(1, -1, 0);
        glNormal3f(0.1f, 1, 0);
        glVertex3f(0, -1, -1);
        glVertex3f(0, 0, 0);
        glVertex3f(0, -1, 1);
        glEnd();
        glPopMatrix();
        glEnable(GL_LIGHTING);
        glDisable(GL_LINE_SMOOTH);
    } else if (vehicleClass == VEHICLE && vehicleSubClass == OPEN_SPACE_FRAME) {
        withWake = true;
        glPointSize(9);
        glColor3f(0.8f, 0.8f, 0.8f);
        glBegin(GL_POINTS);
        glVertex3f(0, 0, 0);
        glEnd();
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        // The grey frame, its lower front edge bevelled.
        glColor3f(0.5f, 0.5f, 0.5f);
        const float x = 1.125f, top = 0.49f, bottom = -1.22f;
        const float profile[5][2] = {{1.7f, top}, {1.7f, bottom}, {-1.5f, bottom},
                                     {-1.7f, -1.02f}, {-1.7f, top}};
        for (float side : {x, -x}) {
            glBegin(GL_POLYGON);
            glNormal3f(side > 0 ? 1.0f : -1.0f, 0, 0);
            for (int i = 0; i < 5; ++i) {
                const int k = side > 0 ? i : 4 - i;
                glVertex3f(side, profile[k][0], profile[k][1]);
            }
            glEnd();
        }
        glBegin(GL_QUADS);
        for (int i = 0; i < 5; ++i) {
            const float* a = profile[i];
            // The remainder closes the outline: the last quad joins corner 4 to corner 0.
            const float* b = profile[(i + 1) % 5];
            const float ny = b[1] - a[1], nz = a[0] - b[0];
            glNormal3f(0, ny, nz);
            glVertex3f(-x, a[0], a[1]);
            glVertex3f(-x, b[0], b[1]);
            glVertex3f(x, b[0], b[1]);
            glVertex3f(x, a[0], a[1]);
        }
        glEnd();
        // The blue band and the yellow top.
        const auto band = [x](float y0, float z0, float y1, float z1) {
            glBegin(GL_QUADS);
            glNormal3f(0, 1, 0);
            glVertex3f(-x, 1.7f, z0);
            glVertex3f(x, 1.7f, z0);
            glVertex3f(x, 1.7f, z1);
            glVertex3f(-x, 1.7f, z1);
            glNormal3f(1, 0, 0);
            glVertex3f(x, 1.7f, z0);
            glVertex3f(x, y0, z0);
            glVertex3f(x, y1, z1);
            glVertex3f(x, 1.7f, z1);
            glNormal3f(-1, 0, 0);
            glVertex3f(-x, y0, z0);
            glVertex3f(-x, 1.7f, z0);
            glVertex3f(-x, 1.7f, z1);
            glVertex3f(-x, y1, z1);
            glNormal3f(0, z0 - z1, y1 - y0);
            glVertex3f(x, y0, z0);
            glVertex3f(-x, y0, z0);
            glVertex3f(-x, y1, z1);
            glVertex3f(x, y1, z1);
            glEnd();
        };
        glColor3f(0, 0, 1);
        band(-1.7f, 0.49f, -1.7f, 0.84f);
        glColor3f(1, 1, 0);
        band(-1.7f, 0.84f, -1.2f, 1.19f);
        glBegin(GL_QUADS);
        glNormal3f(0, 0, 1);
        glVertex3f(-x, -1.2f, 1.19f);
        glVertex3f(x, -1.2f, 1.19f);
        glVertex3f(x, 1.7f, 1.19f);
        glVertex3f(-x, 1.7f, 1.19f);
        glEnd();
        glDisable(GL_CULL_FACE);
    } else if (vehicleClass == VEHICLE && vehicleSubClass == CUSTOM_SPACE_FRAME) {
        withWake = true;
        glPointSize(9);
        glColor3f(0.8f, 0.8f, 0.8f);
        glBegin(GL_POINTS);
        glVertex3f(0, 0, 0);
        glEnd();
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        // Half sizes, so that the box is centred on the vehicle's origin.
        const float w = width / 2, l = length / 2, h = height / 2;
        glBegin(GL_QUADS);
        // Corners run counterclockwise seen from outside, which back-face culling relies on, and
        // the faces stand in the same order as the normals below.
        const float faces[6][4][3] = {
            {{w, -l, -h}, {w, l, -h}, {w, l, h}, {w, -l, h}},
            {{-w, l, -h}, {-w, -l, -h}, {-w, -l, h}, {-w, l, h}},
            {{w, l, -h}, {-w, l, -h}, {-w, l, h}, {w, l, h}},
            {{-w, -l, -h}, {w, -l, -h}, {w, -l, h}, {-w, -l, h}},
            {{-w, -l, h}, {w, -l, h}, {w, l, h}, {-w, l, h}},
            {{-w, l, -h}, {w, l, -h}, {w, -l, -h}, {-w, -l, -h}}};
        const float normals[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0},
                                     {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
        for (int f = 0; f < 6; ++f) {
            glNormal3fv(normals[f]);
            for (const auto& corner : faces[f])
                glVertex3fv(corner);
        }
        glEnd();
        glDisable(GL_CULL_FACE);
        // Slightly above the top face at half the height, so the arrow towards the bow is not lost
        // in it. A height of 2 puts the top at 1 and the arrow at 1.02.
        const float z = height * 0.51f;
        glColor3f(1, 0.5f, 0.5f);
        glBegin(GL_LINES);
        glVertex3f(0, l, z);
        glVertex3f(0, -l, z);
        glVertex3f(0, l, z);
        glVertex3f(-w, length / 4, z);
        glVertex3f(0, l, z);
        glVertex3f(w, length / 4, z);
        glEnd();
    } else if (vehicleClass == PLATFORM && vehicleSubClass == OPEN_SPACE_FRAME) {
        // When picking, a solid cube stands in for the wire one, so that a click between the edges
        // hits too. The wake is left out and can't be picked.
        if (isDrawingForPick()) {
            GlutOnDemand::ensureStarted();
            glutSolidCube(1.0);
        } else {
            withWake = true;
            glDisable(GL_LIGHTING);
            glLineWidth(2);
            glColor3f(1, 1, 1);
            GlutOnDemand::ensureStarted();
            glutWireCube(1.0);
            glPointSize(5);
            glBegin(GL_POINTS);
            glVertex3f(0, 0.5f, 0.5f);
            glEnd();
            glBegin(GL_LINES);
            glVertex3f(0, -0.5f, 0.5f);
            glVertex3f(0, 0.5f, 0.5f);
            glVertex3f(0, 0.5f, 0.5f);
            glVertex3f(-0.5f, 0.2f, 0.5f);
            glVertex3f(0, 0.5f, 0.5f);
            glVertex3f(0.5f, 0.2f, 0.5f);
            glEnd();
            glLineWidth(1);
            glEnable(GL_LIGHTING);
        }
    } else if (vehicleClass == PLATFORM) {
        // A buoy on its mooring.
        glColor3f(0.7f, 1, 1);
        glPushMatrix();
        glTranslatef(0, 0, -10);
        drawGlyph(kCylinderGlyph, detail);
        glPushMatrix();
        glTranslatef(0, 0, 10);
        glPushMatrix();
        glScalef(0.1f, 0.1f, 7);
        drawGlyph(kCylinderGlyph, 0.0f);
        glPopMatrix();
        glPushMatrix();
        glRotatef(90, 0, 1, 0);
        glScalef(0.5f, 0.5f, 0.5f);
        drawGlyph(kConeGlyph, 0.0f);
        glPopMatrix();
        glPopMatrix();
        // The inner matrices are popped by now, so the 20 counts from the cylinder at -10 and puts
        // the sphere at 10.
        glTranslatef(0, 0, 20);
        solidSphere(1.0);
        glPopMatrix();
    }
    // Done after the shape's own matrices are popped; drawWake sets up its frame itself.
    if (withWake)
        drawWake(window);
}

int Vip::DrawHighRes(int eye, Window3D* window) {
    Draw(0.0f, window);
    // Has to follow Draw, which clears the flag. For an eye that is neither the dominant one nor 2
    // it stays 0.
    if (eye == dominantEye || eye == 2)
        highResDone = 1;
    return 1;
}
