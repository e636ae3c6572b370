// A vertical measuring post ("RulerPost", ".ruler"): a white line 1000
// units high over a point, crosses at its base, ticks every unit, five and
// ten units as far as the view resolves them, and a label with the point's
// coordinates. The ruler tool stands one at the point under the pointer.
#pragma once

#include <string>
#include <vector>

#include "engine/scene/Object.h"

class RulerPost : public Object {
public:
    // A post without a place or label (the registry's factory).
    RulerPost();
    // At the reference object's position plus the offset; named after its
    // label.
    RulerPost(Object* reference, double x, double y, double z);
    ~RulerPost() override;

    const char* className() const override { return "RulerPost"; }
    // Registers the type and hands the ruler tool its way to make posts.
    static void registerType();
    static Object* create();
    ObjectTypeInfo* getTypeInfo() override { return typeInfo; }

    // Posts are not read from files: the load fails, saying so.
    int readFrom(FILE* in) override;
    void Draw(float detail, Window3D* window) override;
    int DrawHighRes(int eye, Window3D* window) override;
    void info(int argc, const char** argv) override;

    const std::string& getLabel() const { return label; }
    double getBaseHeight() const { return offset[2]; }

    // " (%8.2f, %8.2f, %8.2f)" of a position.
    static std::string labelFor(const double position[3]);
    // The top of a post whose marks stand at height h.
    static double topFor(double h);
    // The tick half-length at a whole height.
    static double tickHalfLength(long long z);
    struct Tick {
        long long z;
        double halfLength;
    };
    // The ticks of the interactive drawing: tens, then units, as long as a
    // step is at least a pixel (pixel world units per pixel).
    static std::vector<Tick> visibleTicks(double h, double viewZ, double viewportHeight,
                                          double pixel);

private:
    void drawPostAndCrosses(double h, double t);
    // The refined picture's post: every tick and the label (the label
    // alone without the post).
    void drawRefined(Window3D* window, bool withPost);
    // Whether the post may cover the pixel of a pass drawn for one pixel
    // (true in any other pass).
    bool nearLineOfSight(Window3D* window);

    double offset[3] = {0.0, 0.0, 0.0};
    // Empty for a post without a place.
    std::string label;

    static inline ObjectTypeInfo* typeInfo = nullptr;
};
