#include "objects/Chart.h"

#include "engine/events/EventType.h"
#include "engine/events/InputMediator.h"
#include "engine/scene/ObjectTypeRegistry.h"
#include "engine/scene/ScenePaths.h"
#include "kelp/Image.h"
#include "kelp/Xml.h"
#include "utilities/Helpers.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cctype>

namespace {

ObjectTypeInfo* chartType = nullptr;

// One number of the world file, as scanf's %f and %lf read it: leading
// white space, then the longest number; false when none starts there.
bool scanNumber(FILE* in, double& value) {
    int c;
    do
        c = std::fgetc(in);
    while (c != EOF && std::isspace(c));
    std::string text;
    while (c != EOF && !std::isspace(c) && text.size() < 64) {
        text.push_back(char(c));
        c = std::fgetc(in);
    }
    if (text.empty())
        return false;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (end == text.c_str() || !std::isfinite(v))
        return false;
    value = v;
    return true;
}

}  // namespace

Object* Chart::create() { return new Chart; }

void Chart::registerType() {
    if (!chartType)
        chartType = ObjectTypeRegistry::registerType("Chart", "", &Chart::create,
                                                     ObjectTypeRegistry::standardMenu);
}

ObjectTypeInfo* Chart::getTypeInfo() { return chartType; }

Chart::Chart() : Object(true, 0x201) {}

Chart::~Chart() { raster.reset(); }

Chart::WorldFile Chart::readWorldFile(FILE* in) {
    WorldFile world;
    double* slots[6] = {&world.a, &world.d, &world.b, &world.e, &world.c, &world.f};
    while (world.read < 6 && scanNumber(in, *slots[world.read]))
        ++world.read;
    return world;
}

Object* Chart::LoadXML(kelp::Xml& xml, const std::string& baseDirectory, int sceneNcid) {
    Object::LoadXML(xml, baseDirectory, sceneNcid);
    std::string imagePath, worldPath;
    xml.getFilename(imagePath, "imagefile", baseDirectory);
    xml.getFilename(worldPath, "worldfile", baseDirectory);
    if (worldPath.empty()) {
        std::fputs("Chart::LoadXML - world file filename error\n", stderr);
        return nullptr;
    }
    const std::string worldName = scenePaths::joined(baseDirectory, worldPath);
    FILE* in = std::fopen(worldName.c_str(), "r");
    if (!in) {
        std::fputs("Chart::LoadXML - world file load error\n", stderr);
        return nullptr;
    }
    const WorldFile world = readWorldFile(in);
    if (world.read == 6)
        setPositionXYZ(world.c, world.f, 0.0);
    else
        std::fputs("Chart::LoadXML - world file value error\n", stderr);
    std::fclose(in);
    // A saved chart keeps the place it was moved to: the element's origin,
    // when it gives one, comes after the world file's.
    double at[3];
    if (xml.getDoubleTriple(at, "local_origin") && allFinite(at, 3))
        setPosition(at);

    // Without an image there is nothing to lay down: the element fails.
    const std::string imageName = scenePaths::joined(baseDirectory, imagePath);
    kelp::Image image;
    if (imagePath.empty() || !image.Load(imageName) || !image.GetRaster() ||
        image.GetWidth() == 0 || image.GetHeight() == 0) {
        std::fprintf(stderr, "Chart::LoadXML - image file load error: %s\n", imageName.c_str());
        return nullptr;
    }
    const std::size_t width = image.GetWidth(), height = image.GetHeight();
    if (width > kMaxSide || height > kMaxSide || width * height > kMaxPixels) {
        std::fprintf(stderr,
                     "Chart::LoadXML - image %s of %zu x %zu pixels refused: at most %zu a side "
                     "and %zu pixels\n",
                     imageName.c_str(), width, height, kMaxSide, kMaxPixels);
        return nullptr;
    }
    raster = std::make_shared<kelp::Raster<kelp::Pixel>>(*image.GetRaster());
    imageFile = imageName;
    worldFile = worldName;
    textureStale = true;
    columns = int(width);
    rows = int(height);

    // The box runs from where the chart stands: the world file's corner,
    // or the place a saved scene moved it to.
    double corner[3];
    copyPosition(corner);
    double west, east, south, north;
    if (world.a < 0) {
        east = corner[0];
        west = corner[0] + columns * world.a;
        pixelWidth = -world.a;
    } else {
        west = corner[0];
        east = corner[0] + columns * world.a;
        pixelWidth = world.a;
    }
    if (world.e < 0) {
        north = corner[1];
        south = corner[1] + rows * world.e;
        pixelHeight = -world.e;
    } else {
        south = corner[1];
        north = corner[1] + rows * world.e;
        pixelHeight = world.e;
    }
    stepX = world.a;
    stepY = world.e;
    BBox box;
    box.set(north, south, east, west, 0.0, 0.0, 0.0, 0.0);
    extendBBox(box);
    return this;
}

std::string Chart::notMadeAgainByScenes() {
    if (!imageFile.empty() && !worldFile.empty())
        return {};
    return "it has no image and world file yet, without which a chart's element is refused";
}

bool Chart::sceneElementState(SceneElementParts& parts, const std::string& basePath) {
    parts.attributes.emplace_back("imagefile", scenePaths::nameForScene(imageFile, basePath));
    parts.attributes.emplace_back("worldfile", scenePaths::nameForScene(worldFile, basePath));
    return true;
}

void Chart::Draw(float, Window3D*) {
    if (!raster)
        return;
    if (textureStale || !texture) {
        texture.Update(*raster);
        textureStale = false;
        stalePixels.clear();
    } else if (!stalePixels.empty()) {
        // Only the pixels a grid's arrival or move changed go up again.
        for (const DirtyTiles::Rect& rect : stalePixels.rects(columns, rows))
            texture.UpdateRect(*raster, std::size_t(rect.x), std::size_t(rect.y), std::size_t(rect.width),
                               std::size_t(rect.height));
        stalePixels.clear();
    }
    if (!texture)
        return;
    glPushAttrib(GL_COLOR_BUFFER_BIT);
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_GREATER, 0.0f);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_LIGHTING);
    texture.Bind(false, false);
    glColor3f(1.0f, 1.0f, 1.0f);
    // From the world file's corner (the object's position) column i runs
    // over i·A and image row j over j·E; the raster keeps the image's last
    // row at the bottom (texture t = 0).
    const float w = float(columns * stepX);
    const float h = float(rows * stepY);
    glBegin(GL_QUADS);
    glNormal3f(0.0f, 0.0f, 1.0f);
    glTexCoord2f(0.0f, 1.0f);
    glVertex3f(0.0f, 0.0f, 0.0f);
    glTexCoord2f(0.0f, 0.0f);
    glVertex3f(0.0f, h, 0.0f);
    glTexCoord2f(1.0f, 0.0f);
    glVertex3f(w, h, 0.0f);
    glTexCoord2f(1.0f, 1.0f);
    glVertex3f(w, 0.0f, 0.0f);
    glEnd();
    texture.Unbind();
    glPopAttrib();
}

TerrainCutouts::AlphaPlane Chart::alphaPlane() const {
    TerrainCutouts::AlphaPlane plane;
    if (!raster || raster->empty())
        return plane;
    plane.first = &raster->begin()->a;
    plane.columnStride = sizeof(kelp::Pixel);
    plane.rowStride = std::ptrdiff_t(sizeof(kelp::Pixel) * raster->width());
    plane.columns = columns;
    plane.rows = rows;
    return plane;
}

TerrainCutouts::Placement Chart::placement() {
    // Drawn from the current position (the world file's corner) over
    // columns·A and rows·E; raster row 0 is the image's last row, drawn at
    // the far end of E.
    double corner[3];
    copyPosition(corner);
    return {corner[0], corner[1] + rows * stepY, stepX, -stepY};
}

void Chart::rasterChanged(const TerrainCutouts::Changes& changed) {
    if (changed.empty())
        return;
    for (const TerrainCutouts::PixelBox& box : changed.boxes)
        stalePixels.add(box.c0, box.r0, box.c1 + 1, box.r1 + 1);
    if (InputMediator* internal = InputMediator::getInternal())
        internal->trigger(objectChangedEvent());
}

void Chart::objectAdded(Object* object) {
    if (!object || object == this || !raster)
        return;
    rasterChanged(cutouts.gridJoined(object, alphaPlane(), placement()));
}

void Chart::Idle(double time) {
    Object::Idle(time);
    if (raster)
        rasterChanged(cutouts.follow(alphaPlane(), placement()));
}
