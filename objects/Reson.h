// A multibeam sounding file (".pts") shown as gridded terrain that grows
// while the program runs: loading reads only the file's origin (its SOL
// line), and each idle step reads the next block of soundings into a
// quadtree of half-metre cells, drawn in white under the object's texture.
#pragma once

#include "engine/scene/Object.h"
#include "objects/Quadtree.h"
#include "utilities/LineFeed.h"

class Reson : public Object {
public:
    // Longest line read; longer ones are skipped whole.
    static constexpr std::size_t lineLimit = 999;
    static constexpr double cellSize = 0.5;

    Reson();
    ~Reson() override;
    const char* className() const override { return "Reson"; }
    static Object* create();
    // Registers the type (once); called from the program's list of types.
    static void registerType();
    ObjectTypeInfo* getTypeInfo() override;

    // Opens the file and reads up to its origin line; 1 when it cannot be
    // opened or has no origin line.
    int Load() override;
    // The file is not in the keyword form.
    int readFrom(FILE*) override { return 0; }
    void Draw(float detail, Window3D* window) override;
    int DrawHighRes(int eye, Window3D* window) override;
    // The object's step, then one block of soundings.
    void Idle(double time) override;

    // Reads the next block; false once the file is finished.
    bool readBlock();
    bool isFinished() const { return finished != 0; }
    const double* getOrigin() const { return origin; }
    Quadtree& getQuadtree() { return quadtree; }
    long getSoundingCount() const { return soundings; }

private:
    // One line as a sounding relative to the origin; false when it is not
    // one. skip: a sounding line whose values are not finite.
    bool soundingOf(const char* line, float out[3], bool& skip) const;
    void finish();

    Quadtree quadtree{cellSize};
    LineFeed input{lineLimit, true};
    int finished = 1;
    double origin[3] = {0.0, 0.0, 0.0};
    long soundings = 0;
};
