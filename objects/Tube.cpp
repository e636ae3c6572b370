/*
 * Turns a polyline with optional colours and radii into a tube of quads and draws it with OpenGL.
 * readFrom takes the keyword header first, then the point records, projects the points, resamples
 * them if a spline was asked for and builds the mesh. The order matters, since each stage works on
 * the points the one before it left. setPoints and resample do not touch the mesh, so buildMesh
 * has to follow them before a draw, which counts by points but reads ring vertices. Draw gives a
 * stepped picture and restarts the refinement that DrawHighRes carries on through progress.
 */
#include "objects/Tube.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

#include "engine/base/ProgramWide.h"
#include "engine/scene/ObjectTypeRegistry.h"
#include "ledgerline/LogScope.h"
#include "ledgerline/Logger.h"
#include "objects/PlainWords.h"
#include "objects/ShortNormal.h"
#include "utilities/Spline3D.h"

namespace {

// A word's position in this table is the index parseKeyword receives, so the order must agree with
// the Keyword enum: N_RECORDS stands at position 6 and XYZ at 11. The first six words fall through
// to Object::parseKeyword.
const char* const tubeKeywords[] = {"PROJECT", "LOCAL_ORIGIN", "REVERSED_XY", "DEGRADATION", "ON",    "OFF",
                                    "N_RECORDS", "SPLINE",     "NO_SPLINE",   "DIA",         "COLOR", "XYZ",
                                    nullptr};

ObjectTypeInfo* tubeType = nullptr;

void cross(const double a[3], const double b[3], double out[3]) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

void normalise(double v[3]) {
    const double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // A vector this short is left as it is, which avoids dividing by zero or by a length that is
    // mostly rounding error.
    if (length < 0.00001)
        return;
    for (int k = 0; k < 3; ++k)
        v[k] /= length;
}

}  // namespace

Tube::Tube() : Object(true, 513) {
    setFileType("TUBE", 1, 0);
    setKeywords(tubeKeywords);
}

Tube::~Tube() = default;

Object* Tube::create() { return new Tube(); }

void Tube::registerType() {
    if (!tubeType)
        tubeType = ObjectTypeRegistry::registerType("Tube", "tube", &Tube::create, ObjectTypeRegistry::standardMenu);
}

ObjectTypeInfo* Tube::getTypeInfo() { return tubeType; }

int Tube::parseKeyword(int index, char** fields) {
    int next = 1;
    switch (index) {
    case N_RECORDS:
        declaredCount = getInt(next);
        haveCount = true;
        return 0;
    case SPLINE:
        spline = true;
        return 0;
    case NO_SPLINE:
        spline = false;
        return 0;
    case DIA:
        dia = static_cast<float>(getDouble(next));
        return 0;
    case COLOR:
        for (float& c : firstColour)
            c = static_cast<float>(getDouble(next));
        for (float& c : secondColour)
            c = static_cast<float>(getDouble(next));
        return 0;
    case XYZ:
        colourMode = getInt(next);
        return 0;
    default:
        return Object::parseKeyword(index, fields);
    }
}

int Tube::readFrom(FILE* in) {
    LogScope scope(&theLog(), "Tube::readFrom", 2);
    if (Object::readFrom(in) != 0)
        return 1;
    points.clear();
    colours.clear();
    radii.clear();
    // The declared count bounds the records; the records read are the tube.
    PlainWords words(in);
    // Without N_RECORDS no record is read. A record has three numbers in colour mode 0, a fourth
    // for the colour weight from mode 1 on, and a fifth for the size from mode 2 on.
    for (int i = 0; haveCount && i < declaredCount; ++i) {
        double p[3];
        if (!words.number(p[0]) || !words.number(p[1]) || !words.number(p[2]))
            break;
        if (reversedXY)
            std::swap(p[0], p[1]);
        std::array<float, 3> colour{};
        double weight = 0.0, size = 0.0;
        if (colourMode >= 1) {
            if (!words.number(weight))
                break;
            // Weight 1 gives the first colour and 0 the second: with red first and blue second, a
            // weight of 0.25 gives (0.25, 0, 0.75).
            for (int k = 0; k < 3; ++k)
                colour[size_t(k)] =
                    static_cast<float>(weight * firstColour[k] + (1.0 - weight) * secondColour[k]);
        }
        if (colourMode >= 2 && !words.number(size))
            break;
        // Nothing is stored until the whole record has been read, so a file that breaks off inside
        // one cannot leave points, colours and radii with different lengths.
        points.push_back({p[0], p[1], p[2]});
        if (colourMode >= 1)
            colours.push_back(colour);
        if (colourMode >= 2)
            radii.push_back(static_cast<float>(size * dia));
    }
    if (haveCount && pointCount() < declaredCount)
        reportRecordsRead(pointCount(), declaredCount, "points");
    if (!points.empty()) {
        projectPoints(pointCount(), reinterpret_cast<double(*)[3]>(points.data()), true);
        // The bounds are taken after the projection and before any resampling, so they cover the
        // points read rather than the spline samples.
        bounds.setToPoint(points[0].data());
        for (const auto& p : points)
            bounds.extendToPoint(p.data());
    }
    if (spline && pointCount() >= 2)
        resample();
    theLog() << "Calculating normals..." << complete;
    buildMesh();
    setModified(false);
    return 0;
}

void Tube::setPoints(std::vector<std::array<double, 3>> newPoints) {
    points = std::move(newPoints);
    // The old colours and radii belong to the old points by position. With them gone, drawSegment
    // falls back to the stripes and buildMesh to the plain dia.
    colours.clear();
    radii.clear();
}

// Needs at least two points, because the blending below reads a neighbour at lo + 1; readFrom
// checks this before the call. If the spline cannot be sampled, points, colours and radii all stay
// as they were.
void Tube::resample() {
    const int n = pointCount();
    const int samples = 9 * n;
    std::vector<std::array<double, 3>> smooth(static_cast<size_t>(samples));
    Spline3D curve(reinterpret_cast<const double*>(points.data()), n);
    if (!curve.sample(reinterpret_cast<double*>(smooth.data()), samples))
        return;
    // Colours and radii follow the samples, linearly between the points.
    std::vector<std::array<float, 3>> smoothColours;
    std::vector<float> smoothRadii;
    for (int i = 0; i < samples; ++i) {
        // t is the sample's place among the old points. With 4 points and 36 samples, sample 12
        // falls on t = 1, and sample 35 on about 2.92, which blends points 2 and 3. The limit n -
        // 2 keeps lo + 1 inside the arrays.
        const double t = double(i) * (n - 1) / samples;
        const int lo = std::min(static_cast<int>(t), n - 2);
        const double f = t - lo;
        if (!colours.empty()) {
            std::array<float, 3> c{};
            for (size_t k = 0; k < 3; ++k)
                c[k] = static_cast<float>((1.0 - f) * colours[size_t(lo)][k] + f * colours[size_t(lo) + 1][k]);
            smoothColours.push_back(c);
        }
        if (!radii.empty())
            smoothRadii.push_back(static_cast<float>((1.0 - f) * radii[size_t(lo)] + f * radii[size_t(lo) + 1]));
    }
    points = std::move(smooth);
    colours = std::move(smoothColours);
    radii = std::move(smoothRadii);
}

void Tube::buildMesh() {
    ringVertices.clear();
    ringNormals.clear();
    const int n = pointCount();
    if (n < 2)
        return;
    ringVertices.resize(size_t(n) * SIDES * 3);
    ringNormals.resize(size_t(n) * SIDES * 3);
    float sines[SIDES + 1], cosines[SIDES + 1];
    for (int k = 0; k < SIDES; ++k) {
        sines[k] = std::sin(float(k) * (6.2831853072f / SIDES));
        cosines[k] = std::cos(float(k) * (6.2831853072f / SIDES));
    }
    sines[SIDES] = sines[0];
    cosines[SIDES] = cosines[0];
    const auto& p0 = points[0];
    const auto& p1 = points[1];
    // a starts as the first direction with its components shifted round, as something to cross
    // with the tangent. For a tube along x it is (0, 1, 0), b becomes (0, 0, 1), and side 0 points
    // along z while side 5, a quarter turn on, points along y.
    double a[3] = {p1[2] - p0[2], p1[0] - p0[0], p1[1] - p0[1]};
    double b[3] = {0.0, 0.0, 0.0};
    auto ring = [&](int i) {
        const double r = colourMode == 2 && !radii.empty() ? double(dia) * radii[size_t(i)] : double(dia);
        for (int k = 0; k < SIDES; ++k) {
            double normal[3];
            for (int c = 0; c < 3; ++c)
                normal[c] = a[c] * sines[k] + b[c] * cosines[k];
            // Rings lie one after another, three numbers to a vertex: side 3 of point 2 starts at
            // (2 * 20 + 3) * 3 = 129. ringVertex and ringNormal use the same layout.
            const size_t at = (size_t(i) * SIDES + size_t(k)) * 3;
            for (int c = 0; c < 3; ++c) {
                ringNormals[at + size_t(c)] = normalShort(normal[c]);
                ringVertices[at + size_t(c)] = static_cast<float>(points[size_t(i)][size_t(c)] + normal[c] * r);
            }
        }
    };
    for (int i = 0; i + 1 < n; ++i) {
        const auto& after = points[size_t(i) + 1];
        // The tangent at an inner point runs from its predecessor to its successor, so a ring at a
        // bend leans halfway; the first point has only its successor.
        const auto& before = points[size_t(i == 0 ? 0 : i - 1)];
        const double t[3] = {after[0] - before[0], after[1] - before[1], after[2] - before[2]};
        // b is made from the a of the ring before, and a is then remade square to both. Carrying a
        // along keeps side k of one ring facing side k of the next, which the quads between them
        // rely on.
        cross(t, a, b);
        normalise(b);
        cross(b, t, a);
        normalise(a);
        ring(i);
    }
    // The last point has no successor and takes the axes left by the final pass of the loop.
    ring(n - 1);
}

size_t Tube::meshBytes() const {
    return ringVertices.capacity() * sizeof(float) + ringNormals.capacity() * sizeof(short) +
           points.capacity() * sizeof(points[0]) + colours.capacity() * sizeof(colours[0]) +
           radii.capacity() * sizeof(float);
}

int Tube::stepFor(float detail) const {
    if (drawingForPick)
        return 1;
    const int step = static_cast<int>(detail * 6.0f) + 1;
    return step < 1 ? 1 : step;
}

void Tube::drawSegment(int i, int step) {
    if (colourMode >= 1 && size_t(i) < colours.size())
        glColor3fv(colours[size_t(i)].data());
    else
        glColor3fv(i % 2 ? firstColour : secondColour);
    const bool normals = !drawingForPick;
    glBegin(GL_QUAD_STRIP);
    // The step thins the sides as well as the points: step 4 uses sides 0, 4, 8, 12 and 16. Side 0
    // is then repeated after the loop to close the tube, whether or not the step divides SIDES.
    for (int k = 0; k < SIDES; k += step) {
        if (normals)
            glNormal3sv(ringNormal(i, k));
        glVertex3fv(ringVertex(i, k));
        if (normals)
            glNormal3sv(ringNormal(i + step, k));
        glVertex3fv(ringVertex(i + step, k));
    }
    if (normals)
        glNormal3sv(ringNormal(i, 0));
    glVertex3fv(ringVertex(i, 0));
    if (normals)
        glNormal3sv(ringNormal(i + step, 0));
    glVertex3fv(ringVertex(i + step, 0));
    glEnd();
}

void Tube::Draw(float detail, Window3D* window) {
    const int n = ringVertices.empty() ? 0 : pointCount();
    const int step = stepFor(detail);
    glShadeModel(GL_FLAT);
    // The limit keeps ring i + step inside the mesh: 10 points at step 4 draw the segments 0 to 4
    // and 4 to 8.
    for (int i = 0; i < n - step; i += step)
        drawSegment(i, step);
    progress = 0;
    highResDone = 0;
}

int Tube::DrawHighRes(int eye, Window3D* window) {
    const int n = ringVertices.empty() ? 0 : pointCount();
    if (highResDone)
        return highResDone;
    glShadeModel(GL_FLAT);
    // Up to ten segments are drawn a call, and progress moves on only for the dominant eye or eye
    // 2. With 25 points the calls cover segments 0 to 9, 10 to 19 and 20 to 23; progress is then
    // 30 and the refinement is done.
    for (int i = progress; i < progress + 10 && i < n - 1; ++i)
        drawSegment(i, 1);
    if (eye == dominantEye || eye == 2)
        progress += 10;
    if (progress >= n)
        highResDone = 1;
    return highResDone;
}

void Tube::resetHighRes() {
    progress = 0;
    highResDone = 0;
}
