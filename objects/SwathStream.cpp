/*
 * Reads a survey text stream one swath at a time, sorts its soundings into a tree of cells shared
 * between streams, and shows the ship, the cells and the recent swaths. readFrom parses the
 * description, lets init set up the shared cells and this stream's ring, and opens the data. Idle
 * then calls readSwath, which moves the object, passes soundings to grid and fills the ring. The
 * first stream sets the cell size and gridding rule for those that join it, and liveStreams
 * decides who draws the cells and when they are released.
 */
#include "objects/SwathStream.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "engine/base/ProgramWide.h"
#include "engine/events/EventType.h"
#include "engine/events/InputMediator.h"
#include "engine/pose/PoseRecord.h"
#include "engine/scene/ObjectPoseState.h"
#include "engine/scene/ObjectTypeRegistry.h"
#include "engine/scene/Scene3D.h"
#include "engine/scene/ScenePaths.h"
#include "engine/view/ViewManager.h"
#include "engine/view/Window3D.h"
#include "objects/Quadtree.h"
#include "objects/XYZPoint.h"
#include "objects/XYZPointAvg.h"
#include "objects/XYZPointWA.h"
#include "objects/ZelkTree.h"

namespace {

ObjectTypeInfo* swathStreamType = nullptr;

// Shared by every swath stream of the program.
std::unique_ptr<Quadtree> sharedCells;
std::string sharedRule;

// The streams alive, oldest first: the oldest not deleted draws the shared
// cells, and the cells go with the last.
std::vector<SwathStream*>& liveStreams() {
    // A function-local static is built at its first use, so the list exists for the first stream
    // whenever that one is made.
    static std::vector<SwathStream*> streams;
    return streams;
}

constexpr std::uint32_t kOwnPosition = PoseMask::CURRENT | PoseMask::POSITION;

bool swathKeyword(const std::string& line, const char* keyword) {
    const std::size_t n = std::strlen(keyword);
    // The keyword has to open the line and be followed by a space: "LAT 12" matches LAT, while
    // "LATITUDE 12" and a bare "LAT" do not.
    return line.compare(0, n, keyword) == 0 && line.size() > n && line[n] == ' ';
}

}  // namespace

Object* SwathStream::create() { return new SwathStream; }

void SwathStream::registerType() {
    if (!swathStreamType)
        swathStreamType = ObjectTypeRegistry::registerType("SwathStream", "sws", &SwathStream::create,
                                                           ObjectTypeRegistry::standardMenu);
}

ObjectTypeInfo* SwathStream::getTypeInfo() { return swathStreamType; }

// The tree stays owned here, and the pointer goes stale once resetShared runs.
Quadtree* SwathStream::sharedQuadtree() { return sharedCells.get(); }
const std::string& SwathStream::sharedHandler() { return sharedRule; }

void SwathStream::resetShared() {
    sharedCells.reset();
    sharedRule.clear();
}

SwathStream::SwathStream() : Object(false, 1) {
    setPosableState(new ObjectPoseState(this, "SwathStream_" + std::to_string(getId())));
    liveStreams().push_back(this);
    if (Scene3D* scene = Scene3D::instance())
        scene->queueSubwindow(this, mainWindow);
    std::cerr << "SwathStream::Constructor " << getId() << "\n";
}

SwathStream::~SwathStream() {
    std::vector<SwathStream*>& streams = liveStreams();
    // The stream leaves the list before the test below, so the last one to go finds it empty and
    // releases the cells.
    streams.erase(std::remove(streams.begin(), streams.end(), this), streams.end());
    if (streams.empty())
        resetShared();
}

bool SwathStream::drawsSharedCells() const {
    // Streams marked for deletion are passed over, so the next oldest takes over the drawing while
    // they are still in the list.
    for (const SwathStream* stream : liveStreams())
        if (!stream->isMarkedForDeletion())
            return stream == this;
    return false;
}

void SwathStream::init(float resolution, const std::string& handler) {
    std::cerr << "Initializing SwathStream " << getId() << "\n";
    // Cells of streams deleted since (a cleared scene loaded again) are not
    // this one's: with no other stream left, it starts them anew.
    bool othersLeft = false;
    for (const SwathStream* stream : liveStreams())
        othersLeft = othersLeft || (stream != this && !stream->isMarkedForDeletion());
    if (!othersLeft)
        resetShared();
    // A later stream's handler is ignored once a rule is set, and its resolution is ignored once
    // the cells exist, because points of different kinds or cell sizes would not fit one tree.
    if (sharedRule.empty())
        sharedRule = handler;
    std::cerr << "Res: " << resolution << " Type: " << sharedRule << "\n";
    if (!sharedCells)
        sharedCells = std::make_unique<Quadtree>(resolution);
    // The ring's origin is the object's position at this moment. It stays fixed while the ship
    // moves, so swaths already stored remain in place.
    double at[3] = {getPositionAxis(0), getPositionAxis(1), getPositionAxis(2)};
    buffer = std::make_unique<SwathBuffer>(at, bufferCapacity);
    std::cerr << "Done SwathStream initialization\n";
}

// --- the description ---

int SwathStream::readFrom(FILE* in) {
    const std::string fileName = getFileName().native();
    std::string line;
    bool begun = false;
    // Everything before the opening line is passed over.
    while (readBoundedLine(in, line, lineLimit))
        if (line.find("BEGIN SWATH_STREAM") != std::string::npos) {
            begun = true;
            break;
        }
    if (!begun) {
        std::cerr << fileName << ": no BEGIN SWATH_STREAM line\n";
        return 1;
    }
    // The %499s conversions below can write 499 characters and a terminator, so lineLimit must not
    // be less than 499.
    char word[lineLimit + 1];
    std::string name, handler;
    // These defaults stay when a keyword is absent or no number follows it. If a keyword comes
    // twice, the later value counts.
    double resolution = 1.0, newRadius = 0.0, unused = 0.0;
    while (readBoundedLine(in, line, lineLimit)) {
        const char* text = line.c_str();
        if (swathKeyword(line, "FNAME") && std::sscanf(text + 5, " %499s", word) == 1)
            name = word;
        if (swathKeyword(line, "FTYPE") && std::sscanf(text + 5, " %499s", word) == 1)
            fileType = word;
        if (swathKeyword(line, "RESOLUTION"))
            std::sscanf(text + 10, " %lf", &resolution);
        if (swathKeyword(line, "RADIUS"))
            std::sscanf(text + 6, " %lf", &newRadius);
        if (swathKeyword(line, "HANDLER") && std::sscanf(text + 7, " %499s", word) == 1)
            handler = word;
        // DEVICE, LAT and LON are accepted and not used.
        if (swathKeyword(line, "LAT") || swathKeyword(line, "LON"))
            std::sscanf(text + 3, " %lf", &unused);
    }
    // A cell size of 0 or less, or one not finite, would never step.
    if (!std::isfinite(resolution) || resolution <= 0.0 ||
        !std::isfinite(static_cast<float>(resolution)) || !std::isfinite(newRadius) ||
        newRadius < 0.0) {
        std::cerr << fileName << ": RESOLUTION " << resolution << " or RADIUS " << newRadius
                  << " refused (a resolution above 0, a radius of 0 or more)\n";
        return 1;
    }
    // A weighted window is bounded as the terrain tree bounds its own.
    if (handler == "swa" && !ZelkTree::windowFits(newRadius, resolution)) {
        std::cerr << fileName << ": RADIUS " << newRadius << " spans more than "
                  << ZelkTree::kMaxWindowCells << " cells of " << resolution << "\n";
        return 1;
    }
    // Without a data file name the load succeeds, but no cells or ring are set up.
    if (name.empty())
        return 0;
    if (handler == "swa")
        setRadius(newRadius);
    init(static_cast<float>(resolution), handler);
    if (fileType != "ascii")
        return 0;
    // A data file that does not open still counts as a successful load. Idle and readSwath check
    // isOpen, so the object just stays without soundings.
    if (!stream.open(scenePaths::joined(getFileName().parent_path().string(), name)))
        return 0;
    // The first position places the object; the first step reads it again.
    std::string first;
    // Lines ahead of the first position are skipped. Coordinates that are not finite end the
    // search too, and the object is then not moved.
    while (nextLine(first)) {
        double easting, northing;
        if (std::sscanf(first.c_str(), "Pos: (easting northing) %lf %lf", &easting, &northing) ==
            2) {
            if (std::isfinite(easting) && std::isfinite(northing))
                setPositionXYZ(easting, northing, 0.0);
            break;
        }
    }
    stream.rewind();
    // The rewound stream delivers its lines from the top, so no line put back earlier may come
    // before them.
    hasPending = false;
    return 0;
}

// --- the stream ---

bool SwathStream::nextLine(std::string& line) {
    // At the end the line is left empty: nothing to put back.
    line.clear();
    if (hasPending) {
        hasPending = false;
        // The line was cleared above, so the swap also leaves pending empty.
        line.swap(pending);
        return true;
    }
    const char* text = nullptr;
    std::size_t length = 0;
    if (stream.next(text, length) != LineFeed::Result::Line)
        return false;
    line.assign(text, length);
    return true;
}

void SwathStream::grid(double easting, double northing, double depth) {
    // Soundings are dropped when init has not made any cells.
    Quadtree* cells = sharedCells.get();
    if (!cells)
        return;
    const float x = static_cast<float>(easting), y = static_cast<float>(northing),
                z = static_cast<float>(depth);
    // The shared rule picks the point type, not this stream's own HANDLER. An unknown rule adds
    // nothing to the cells. The position goes in as doubles, while the point itself carries
    // floats.
    if (sharedRule == "s") {
        XYZPoint point;
        point.x = x, point.y = y, point.z = z;
        cells->insert(point, easting, northing);
    } else if (sharedRule == "sa") {
        XYZPointAvg point;
        point.x = x, point.y = y, point.z = z;
        cells->insert(point, easting, northing);
    } else if (sharedRule == "swa") {
        XYZPointWA point;
        point.x = x, point.y = y, point.z = z;
        point.radius = static_cast<float>(radius);
        // The window is a square around the sounding: easting 1000 with a radius of 25 covers 975
        // to 1025.
        cells->insertInBox(point, easting - radius, northing - radius, easting + radius,
                           northing + radius);
    }
}

// Takes one swath: a position line, an attitude line, a count line and then the soundings. Returns
// false once the stream is closed or has run out. True does not promise a stored swath, since a
// broken one returns true while the stream is open.
bool SwathStream::readSwath() {
    if (!stream.isOpen())
        return false;
    std::string line;
    double easting = 0, northing = 0;
    // Up to the next position line.
    for (;;) {
        if (!nextLine(line)) {
            stream.close();
            return false;
        }
        if (std::sscanf(line.c_str(), "Pos: (easting northing) %lf %lf", &easting, &northing) == 2)
            break;
    }
    double attitude[4] = {0, 0, 0, 0};
    int count = 0;
    // The && chain stops at the first line that is missing or does not match, so line still holds
    // the one that failed and can be put back below.
    bool whole = nextLine(line) &&
                 std::sscanf(line.c_str(), "Attitude: (roll pitch heading heave) %lf %lf %lf %lf",
                             &attitude[0], &attitude[1], &attitude[2], &attitude[3]) == 4;
    whole = whole && nextLine(line) && std::sscanf(line.c_str(), "Soundings: %d", &count) == 1;
    for (double v : attitude)
        whole = whole && std::isfinite(v);
    if (!whole || !std::isfinite(easting) || !std::isfinite(northing)) {
        // A broken swath: the line that broke it may start the next one.
        if (!line.empty()) {
            // If an attitude line is lost and the next position line comes in its place, that line
            // is kept and opens the next swath. Lines of other kinds are passed over by the search
            // at the top of the next call.
            pending = line;
            hasPending = true;
        }
        return stream.isOpen();
    }
    roll = attitude[0];
    pitch = attitude[1];
    heading = attitude[2];
    if (PosableStateBase* pose = getPosableState()) {
        // The heave serves as the ship's height.
        const double at[3] = {easting, northing, attitude[3]};
        pose->setPosition(at, kOwnPosition);
    }
    // The count is what the file claims: the points grow as lines arrive.
    swathPoints.clear();
    const float* origin = buffer ? buffer->getOrigin() : nullptr;
    for (int i = 0; i < count; ++i) {
        // When the data end early, the soundings read so far are still stored as a swath. The next
        // call finds no position line and closes the stream.
        if (!nextLine(line))
            break;
        double e, n, d;
        if (std::sscanf(line.c_str(), "%lf %lf %lf", &e, &n, &d) != 3) {
            // Fewer soundings than announced: this line probably belongs to the next swath, so it
            // goes back and the current one ends here.
            pending = line;
            hasPending = true;
            break;
        }
        // Counted before the finite check, so the total reported by info can be higher than the
        // number of points gridded.
        ++soundingCount;
        if (!std::isfinite(e) || !std::isfinite(n) || !std::isfinite(d))
            continue;
        grid(e, n, d);
        if (origin) {
            // Subtracting in double before the cast keeps small differences: 500012.5 less 500000
            // is stored as 12.5. The origin is the ring's own float copy, so its rounding cancels
            // out when drawing adds it back.
            swathPoints.push_back(static_cast<float>(e - origin[0]));
            swathPoints.push_back(static_cast<float>(n - origin[1]));
            swathPoints.push_back(static_cast<float>(d - origin[2]));
        }
    }
    // origin is set exactly when buffer is, so it can be read here. The position and heave are
    // made relative like the soundings.
    if (buffer)
        buffer->add(swathPoints.data(), static_cast<int>(swathPoints.size() / 3),
                    static_cast<float>(easting - origin[0]), static_cast<float>(northing - origin[1]),
                    static_cast<float>(roll), static_cast<float>(pitch),
                    static_cast<float>(heading), static_cast<float>(attitude[3] - origin[2]));
    ++swathCount;
    if (InputMediator* internal = InputMediator::getInternal())
        internal->trigger(objectChangedEvent());
    return true;
}

void SwathStream::Idle(double time) {
    // The base class's Idle may lead to this object's deletion. The watch notices that, and no
    // member may be touched afterwards.
    Watch<Object> alive(this);
    Object::Idle(time);
    if (!alive)
        return;
    // One swath is read per idle call, so the survey plays on step by step between other work.
    if (fileType == "ascii" && stream.isOpen())
        readSwath();
}

// --- drawing ---

void SwathStream::drawShip() const {
    glEnable(GL_LINE_SMOOTH);
    glColor3f(0.8f, 0.8f, 1.0f);
    glPushMatrix();
    // The hull is 60 units long and 10 wide, so it is drawn 18 by 3.
    glScalef(0.3f, 0.3f, 0.3f);
    // OpenGL applies the last rotation first: roll about the long axis, then pitch, then heading.
    // Turning about the negative z axis makes headings clockwise, so 90 swings the bow from +y to
    // +x.
    glRotated(heading, 0.0, 0.0, -1.0);
    glRotated(pitch, 1.0, 0.0, 0.0);
    glRotated(roll, 0.0, 1.0, 0.0);
    static const float hull[5][2] = {{5, -25}, {5, 25}, {0, 35}, {-5, 25}, {-5, -25}};
    // Bottom and top.
    glBegin(GL_POLYGON);
    glNormal3f(0, 0, -1);
    // The corners run counter-clockwise seen from above, so the bottom takes them in reverse to
    // face down.
    for (int i = 4; i >= 0; --i)
        glVertex3f(hull[i][0], hull[i][1], 0);
    glEnd();
    glBegin(GL_POLYGON);
    glNormal3f(0, 0, 1);
    for (const auto& corner : hull)
        glVertex3f(corner[0], corner[1], 5);
    glEnd();
    static const float sideNormals[5][3] = {
        {1, 0, 0}, {0.89443f, 0.44721f, 0}, {-0.89443f, 0.44721f, 0}, {-1, 0, 0}, {0, -1, 0}};
    glBegin(GL_QUADS);
    for (int i = 0; i < 5; ++i) {
        const float* a = hull[i];
        const float* b = hull[(i + 1) % 5];
        // Normal i belongs to the side from corner i to corner i + 1, so the two tables must keep
        // the same order.
        glNormal3fv(sideNormals[i]);
        glVertex3f(a[0], a[1], 0);
        glVertex3f(b[0], b[1], 0);
        glVertex3f(b[0], b[1], 5);
        glVertex3f(a[0], a[1], 5);
    }
    // The roof.
    glNormal3f(0, 0, 1);
    glVertex3f(-4, 0, 10);
    glVertex3f(4, 0, 10);
    glVertex3f(4, 25, 10);
    glVertex3f(-4, 25, 10);
    glEnd();
    glBegin(GL_LINES);
    static const float roofCorners[4][2] = {{-4, 0}, {4, 0}, {4, 25}, {-4, 25}};
    for (const auto& corner : roofCorners) {
        glVertex3f(corner[0], corner[1], 5);
        glVertex3f(corner[0], corner[1], 10);
    }
    glEnd();
    glPopMatrix();
    // Lighting is left on and line smoothing off, whatever they were before the call.
    glEnable(GL_LIGHTING);
    glDisable(GL_LINE_SMOOTH);
}

namespace {

// The window's eye-relative world frame: the identity places a point at
// its offset from the view's position.
void enterWorldFrame(Window3D* window) {
    // The matrix pushed here is left for the caller to pop. Without a view no translation is made.
    glPushMatrix();
    glLoadIdentity();
    ViewManager* view = window ? window->getViewManager() : nullptr;
    if (const double* at = view ? view->getPosition() : nullptr)
        glTranslated(-at[0], -at[1], -at[2]);
}

}  // namespace

void SwathStream::Draw(float detail, Window3D* window) {
    // The ship is drawn in the object's own frame, so it comes before the change to world
    // coordinates.
    drawShip();
    // The cells and the buffer lie in world coordinates.
    enterWorldFrame(window);
    // The cells are shared, so one stream draws them for all, while each stream draws its own ring
    // and ship.
    if (sharedCells && drawsSharedCells()) {
        glColor3f(1.0f, 1.0f, 1.0f);
        bindTexture(0);
        ViewManager* view = window ? window->getViewManager() : nullptr;
        const float exaggeration = view ? view->getHeightExaggeration() : 1.0f;
        // For one pixel, the full-detail cells along its line of sight.
        double nearPoint[3], farPoint[3];
        if (ViewManager::pixelRayInModel(nearPoint, farPoint))
            sharedCells->drawLeavesAlong(nearPoint, farPoint, exaggeration);
        else
            sharedCells->drawLevel(2, exaggeration);
        unbindTexture();
    }
    if (buffer)
        buffer->draw(detail);
    glPopMatrix();
}

int SwathStream::DrawHighRes(int eye, Window3D* window) {
    enterWorldFrame(window);
    // A stream that does not draw the cells has nothing to refine and reports that it is done at
    // once.
    bool done = true;
    if (sharedCells && drawsSharedCells()) {
        glColor3f(1.0f, 1.0f, 1.0f);
        bindTexture(0);
        // Draws one leaf per call, so this function is called again until the tree reports that it
        // has finished.
        done = sharedCells->drawNextLeaf(eye);
        unbindTexture();
    }
    // Over every row drawn: a row may cover them, and the rows start over
    // with every new swath, so waiting for the last would hide them for
    // as long as the survey runs.
    if (buffer)
        buffer->draw(0.0f);
    // Back to the object's frame, which drawShip expects.
    glPopMatrix();
    drawShip();
    return done ? 1 : 0;
}

void SwathStream::info(int argc, const char** argv) {
    if (Scene3D* scene = Scene3D::instance()) {
        char line[64];
        std::snprintf(line, sizeof line, "Sounding count: %li", soundingCount);
        scene->appendObjectInfo(line, true);
        std::snprintf(line, sizeof line, "Swath count: %li", swathCount);
        scene->appendObjectInfo(line, true);
        scene->appendObjectInfo("--- Generic Info:---\n", false);
    }
    Object::info(argc, argv);
}
