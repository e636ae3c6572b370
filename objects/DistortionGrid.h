// A live surface that a sender streams row by row over UDP: rasters of
// (x, y) pairs drawn through the core library's distortion grid, stood up
// in the object's x-z plane and textured with the object's texture (its
// own or the scene's). `connect address port` points it at its sender.
// Created by type name only.
#pragma once

#include "kelp/DistortionGrid.h"
#include "textures/RasterStreamObject.h"

class DistortionGrid : public RasterStreamObject<GridRaster> {
public:
    DistortionGrid() = default;

    const char* className() const override { return "DistortionGrid"; }
    static Object* create();
    // Registers the type (once); called from the program's list of types.
    static void registerType();
    ObjectTypeInfo* getTypeInfo() override;

    // The grid that holds at the scene time, its plane turned up about x;
    // nothing before a grid holds.
    void Draw(float detail, Window3D* window) override;

private:
    kelp::DistortionGrid drawable;
};
