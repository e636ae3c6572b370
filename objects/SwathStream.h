// A recorded multibeam survey replayed swath by swath: a description file
// (".sws") names an ASCII stream of swaths (ship position, attitude and the
// soundings of one ping); each idle step reads one swath, moves the object
// (a small ship) to it, keeps it in the swath buffer and grids its soundings
// into the one quadtree every swath stream of the program shares.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/scene/Object.h"
#include "objects/SwathBuffer.h"
#include "utilities/LineFeed.h"

class Quadtree;

class SwathStream : public Object {
public:
    static constexpr std::size_t lineLimit = 499;
    static constexpr int bufferCapacity = 100;

    SwathStream();
    ~SwathStream() override;
    const char* className() const override { return "SwathStream"; }
    static Object* create();
    // Registers the type (once); called from the program's list of types.
    static void registerType();
    ObjectTypeInfo* getTypeInfo() override;

    // The description; 1 (naming the file) without its BEGIN line or for a
    // resolution or radius that cannot grid.
    int readFrom(FILE* in) override;
    void Draw(float detail, Window3D* window) override;
    int DrawHighRes(int eye, Window3D* window) override;
    void info(int argc, const char** argv) override;
    // The object's step, then one swath while the stream is open.
    void Idle(double time) override;

    // The shared quadtree (made by the first call) and this stream's
    // buffer, at the object's position.
    void init(float resolution, const std::string& handler);
    void setRadius(double value) { radius = value; }
    // Reads one swath; false at the end of the stream (then closed).
    bool readSwath();

    long getSoundingCount() const { return soundingCount; }
    long getSwathCount() const { return swathCount; }
    // Whether this is the oldest stream alive and not deleted, the one that
    // draws the shared cells.
    bool drawsSharedCells() const;
    const SwathBuffer* getBuffer() const { return buffer.get(); }
    double getRadius() const { return radius; }
    bool isStreaming() const { return stream.isOpen(); }
    double getRoll() const { return roll; }
    double getPitch() const { return pitch; }
    double getHeading() const { return heading; }

    // Program-wide: the shared cells and rule (null and empty before the
    // first initialisation).
    static Quadtree* sharedQuadtree();
    static const std::string& sharedHandler();
    // Forgets the shared cells and rule (tests start anew).
    static void resetShared();

    // The ship model in its own units, after the attitude's rotations.
    void drawShip() const;

private:
    // The next line, or the one put back.
    bool nextLine(std::string& line);
    void grid(double easting, double northing, double depth);

    long soundingCount = 0;
    long swathCount = 0;
    std::unique_ptr<SwathBuffer> buffer;
    double radius = 0.0;
    double roll = 0.0, pitch = 0.0, heading = 0.0;
    std::string fileType;
    LineFeed stream{lineLimit, true};
    std::string pending;
    bool hasPending = false;
    std::vector<float> swathPoints;
};
