/*
 * Turns lines of text into gridded soundings in two stages. Load has to succeed first: it searches
 * for the origin line, places the object there and clears finished. From then on Idle calls
 * readBlock, which passes lines through soundingOf and inserts them relative to that origin, until
 * finish sets the flag again. Both draw methods read the same quadtree, so they show whatever has
 * been gridded so far.
 */
#include "objects/Reson.h"

#include <GL/gl.h>

#include <cmath>
#include <cstdio>
#include <iostream>

#include "engine/scene/ObjectTypeRegistry.h"
#include "engine/view/ViewManager.h"
#include "objects/XYZPoint.h"

namespace {
ObjectTypeInfo* resonType = nullptr;
}  // namespace

Object* Reson::create() { return new Reson; }

void Reson::registerType() {
    if (!resonType)
        resonType = ObjectTypeRegistry::registerType("Reson", "pts", &Reson::create,
                                                     ObjectTypeRegistry::standardMenu);
}

ObjectTypeInfo* Reson::getTypeInfo() { return resonType; }

Reson::Reson() = default;

Reson::~Reson() = default;

int Reson::Load() {
    const std::string name = getFileName().native();
    if (!input.open(name)) {
        std::printf("\nCannot open %s\n", name.c_str());
        std::fflush(stdout);
        return 1;
    }
    for (;;) {
        const char* line = nullptr;
        std::size_t length = 0;
        // Without an origin line the file ends the search, and the load.
        if (input.next(line, length) != LineFeed::Result::Line) {
            std::printf("\n%s: no SOL line (the origin) before the end of the file\n",
                        name.c_str());
            std::fflush(stdout);
            input.close();
            return 1;
        }
        double easting, northing;
        // Both numbers must parse and be finite; otherwise the line is passed over and the search
        // goes on.
        if (std::sscanf(line, "SOL E: %lf N: %lf", &easting, &northing) == 2 &&
            std::isfinite(easting) && std::isfinite(northing)) {
            origin[0] = easting;
            origin[1] = northing;
            origin[2] = 0.0;
            break;
        }
    }
    setPosition(origin);
    // Lets readBlock start: the flag is 1 from construction, so idle steps before a successful
    // load read nothing.
    finished = 0;
    postLoad();
    return 0;
}

bool Reson::soundingOf(const char* line, float out[3], bool& skip) const {
    double easting, northing, depth;
    if (std::sscanf(line, "%lf %lf %lf", &easting, &northing, &depth) != 3)
        return false;
    // Subtracted in double before narrowing: a float northing of millions
    // of metres is a quarter metre coarse.
    const double relative[3] = {easting - origin[0], northing - origin[1], depth - origin[2]};
    skip = !std::isfinite(relative[0]) || !std::isfinite(relative[1]) ||
           !std::isfinite(relative[2]);
    for (int i = 0; i < 3; ++i)
        out[i] = static_cast<float>(relative[i]);
    // Tested again after narrowing, since a finite double such as 1e39 lies beyond the float range
    // of about 3.4e38.
    skip = skip || !std::isfinite(out[0]) || !std::isfinite(out[1]) || !std::isfinite(out[2]);
    return true;
}

void Reson::finish() {
    finished = 1;
    input.close();
    posableChanged(nullptr, 0);
}

// The line that ends a block is consumed and not looked at again. False means the input has ended,
// even if this call still gridded soundings before reaching the end.
bool Reson::readBlock() {
    if (finished)
        return false;
    const char* line = nullptr;
    std::size_t length = 0;
    float value[3];
    bool skip = false;
    // Up to the block's first sounding line.
    for (;;) {
        if (input.next(line, length) != LineFeed::Result::Line) {
            finish();
            return false;
        }
        if (soundingOf(line, value, skip))
            break;
    }
    for (;;) {
        // A line with non-finite values is left out of the grid but does not end the block.
        if (!skip) {
            XYZPoint point;
            point.x = value[0];
            point.y = value[1];
            point.z = value[2];
            // Only soundings the tree accepts are counted.
            if (quadtree.insert(point, value[0], value[1]))
                ++soundings;
        }
        if (input.next(line, length) != LineFeed::Result::Line) {
            finish();
            return false;
        }
        // The first line that is no sounding ends the block.
        if (!soundingOf(line, value, skip))
            break;
    }
    posableChanged(nullptr, 0);
    return true;
}

void Reson::Idle(double time) {
    Watch<Object> alive(this);
    Object::Idle(time);
    // The base step may delete this object; the watch is then empty and no member may be touched.
    if (!alive)
        return;
    readBlock();
}

void Reson::Draw(float, Window3D*) {
    glColor3f(1.0f, 1.0f, 1.0f);
    bindTexture(0);
    // For one pixel, only the cells along its line of sight.
    double nearPoint[3], farPoint[3];
    if (ViewManager::pixelRayInModel(nearPoint, farPoint))
        quadtree.drawLeavesAlong(nearPoint, farPoint, 1.0f);
    else
        quadtree.drawLevel(1, 1.0f);
    unbindTexture();
}

int Reson::DrawHighRes(int eye, Window3D*) {
    glColor3f(1.0f, 1.0f, 1.0f);
    bindTexture(0);
    const bool done = quadtree.drawNextLeaf(eye);
    unbindTexture();
    return done ? 1 : 0;
}
