// A screen standing in the scene that shows one texture: a photograph, a
// chart image, a colour table, a grid or a movie. It may be curved (flat
// panels on an arc), carry a second texture for the right eye, lie flat on
// the map where a world file places its image, be deformed over time by a
// netCDF series of distortion grids, grow with the viewing distance so it
// stays readable (emphasis), and fade a placed image where terrain holds
// data beneath it (fusion). Screens start, stop and pause movie textures.
//
// Made from SCREEN keyword files (.screen), from scene elements of type
// TextureScreen and by the X3D image nodes, which call the operations
// below. The screen owns the textures it loads.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/NetcdfFile.h"
#include "engine/base/NetcdfVariable.h"
#include "engine/scene/Object.h"
#include "objects/TerrainCutouts.h"

class TextureMap;

class TextureScreen : public Object {
public:
    enum Keyword {
        SCREEN_WIDTH = OFF + 1,
        SCREEN_HEIGHT,
        YAW,
        PITCH,
        ROLL,
        LOAD,
        PANELS,
        PANEL_ANGLE,
        BORDER,
    };
    static const char* const keywords[];
    static const char* const menu;

    // Limits on what files may claim, checked before allocating.
    static constexpr int kMaxPanels = 4096;
    static constexpr std::size_t kMaxGridSide = 4096;
    static constexpr std::size_t kMaxGridPoints = std::size_t(1) << 22;
    static constexpr std::size_t kMaxGridTimes = std::size_t(1) << 24;
    // Longest texture line of a screen file.
    static constexpr std::size_t kMaxLine = 4096;

    TextureScreen();
    // Deletes both textures and the grid data.
    ~TextureScreen() override;

    const char* className() const override { return "TextureScreen"; }
    static Object* create();
    // Registers the type (once); called from the program's list of types.
    static void registerType();
    ObjectTypeInfo* getTypeInfo() override;

    int perform(int argc, const char** argv, Tcl_Interp* interp) override;
    // The shared settings, then the kind's own (as its element names
    // them).
    void describeSettings(SceneElementParts& parts, bool whole) override;
    void readSettings(kelp::Xml& xml) override;
    int listCommands(Tcl_Interp* interp) override;

    // The SCREEN keyword form; 0 on success, 1 on failure.
    int readFrom(FILE* in) override;
    int writeKeywords(FILE* out) override;
    Object* LoadXML(kelp::Xml& xml, const std::string& baseDirectory, int sceneNcid = -1) override;
    // A screen loaded from a file is written as that file; one made from a
    // scene element writes its whole element, texture included.
    int WriteXML(FILE* out, const std::string& basePath) override;
    int writeXMLElement(FILE* out, const std::string& directory);

    void Draw(float detail, Window3D* window) override;
    void Idle(double time) override;
    bool picked(uint16_t kind, Event* event, const uint32_t* hit, int count) override;
    // A grid under a screen laid flat by its world file shows through it
    // where it holds data, where both lie now (the idle step follows moves).
    void objectAdded(Object* other) override;
    // A screen laid flat by its world file is told of every grid as it
    // joins the scene, and of those already there.
    bool followsAddedObjects() const override { return georeferenced; }

    // --- playback of the screen's textures ---
    void play();
    // Rewinds the textures.
    void stop();
    // Stops the textures where they are.
    void pause();
    void setLoop(bool loop);

    // --- what X3D image nodes and features call ---
    void setBorderColor(const float rgb[3]);
    void setColorFormat(int nybbles, bool transparency);
    // Loads the texture into the first slot and sizes the screen from it;
    // false when no texture kind takes the path or it does not load.
    bool setTexture(const std::string& path);
    void buildTextures();
    // With a parent, the place is relative to the screen's current one.
    void placeAt(const double xyz[3]);
    void setWidth(float value) { width = value; }
    void setHeight(float value) { height = value; }
    float getWidth() const { return width; }
    float getHeight() const { return height; }
    void setYaw(float value) { orientation.o2 = value; }
    void setPitch(float value) { orientation.o1 = value; }
    void setRoll(float value) { orientation.o3 = value; }
    void setScaleFactor(double scale);
    // The orientation to the pose, then the geometry anew.
    void applyOrientation();
    void setQuality(int value) { quality = value; }

    // --- state, for callers and tests ---
    TextureMap* getFirstTexture() const { return firstTexture.get(); }
    TextureMap* getSecondTexture() const { return secondTexture.get(); }
    int getPanels() const { return panels; }
    float getPanelAngle() const { return panelAngle; }
    int getVertexCount() const { return int(vertices.size()); }
    const double* getVertex(int i) const { return vertices[std::size_t(i)].data(); }
    const float* getTexCoord(int i) const { return texCoords[std::size_t(i)].data(); }
    bool hasBorder() const { return border; }
    bool isSeeThrough() const { return seeThrough; }
    bool isGeoreferenced() const { return georeferenced; }
    bool isTwoFaced() const { return twoFaced; }
    bool loadsNow() const { return loadNow; }
    const double* getBorderColor() const { return borderColor; }
    float getBorderWidth() const { return borderWidth; }
    float getFusionTransparency() const { return fusionTransparency; }
    const Orientation& getOrientationRecord() const { return orientation; }
    // The texture quality level the colour format asks for.
    int colorFormatMode() const;
    bool gridsAreActive() const { return gridsActive; }
    int getGridStep() const { return gridStep; }
    int getGridColumns() const { return gridColumns; }
    int getGridRows() const { return gridRows; }
    const std::vector<float>& getGridPoints() const { return gridPoints; }
    // The step of the grid series that holds at t; sets the object's
    // out-of-range flag when t is at or outside the series' ends.
    int findGridStep(double t);
    // The emphasis factor the last Draw applied (1 without emphasis).
    float getLastEmphasis() const { return lastEmphasis; }
    static float getEmphasisFactor() { return emphasisFactor; }
    // The magnification of something at that distance from the eye, at
    // the scale and world size of a pixel, seen angle degrees off its
    // facing, for its priority, times the factor beyond the near distance;
    // 1 for priority 0, a scale of 0, or at most the near distance.
    static float emphasisZoom(double distance, double scale, double pixelSize, double angle,
                              float priority, float factor);
    // |bearing - heading| brought into [0, 180].
    static double angleOff(double bearing, double heading);
    const std::string& getTextureFile() const { return textureFile; }

    void buildGeometry();

private:
    // Makes the texture the extension names into the slot (not loaded);
    // false when no kind takes it.
    bool loadTexture(const std::string& path, std::unique_ptr<TextureMap>& slot);
    // Sizes the screen from the texture when width or height is 0; pixel
    // sizes NaN when there are none.
    void sizeFromTexture(TextureMap* texture, double pixelSizeX, double pixelSizeY);
    bool loadGeoreferenced(const std::string& path, double origin[3], double& pixelSizeX,
                           double& pixelSizeY);
    void loadGrids();
    void closeGrids();
    bool readGrid(int step, std::string* why = nullptr);
    // The textures playback commands act on.
    std::vector<TextureMap*> playbackTargets();
    void postScreenEvent(const char* word);
    void postChanged(bool sceneToo);
    void drawGrid(bool textured);
    void drawGridBorder();
    // The factor by which the screen grows with distance (1: none).
    float emphasis(Window3D* window);
    // The first texture's texels and where the flat screen lays them now.
    TerrainCutouts::AlphaPlane cutoutPlane();
    TerrainCutouts::Placement cutoutPlacement();
    // Cut-outs that changed texels: uploaded at the next bind, drawn anew.
    void cutoutsChanged(const TerrainCutouts::Changes& changes);
    // A fading screen with a grid under it draws in the transparent pass,
    // after the grid, however the grid came there; with none left it goes
    // back to the level it had.
    void fadeOverGrids();
    // The alpha texels over data take, from fusionTransparency.
    std::uint8_t cutAlpha() const;
    // fusionTransparency was set: the cuts and the level follow it.
    void fusionChanged();

    std::vector<std::array<double, 3>> vertices;
    std::vector<std::array<float, 2>> texCoords;
    int panels = 1;
    float panelAngle = 0.0f;
    std::unique_ptr<TextureMap> firstTexture;
    std::unique_ptr<TextureMap> secondTexture;
    std::string textureFile;
    int colorNybbles = -1;
    bool allowTransparency = false;
    bool colorFormatSet = false;
    std::string gridFile;
    NetcdfFile gridNcFile;
    NetcdfVariable gridsVariable;
    int gridColumns = 0, gridRows = 0;
    std::vector<float> gridPoints;
    std::vector<double> gridTimes;
    int gridStep = 0;
    bool gridsActive = false;
    bool loadNow = false;
    float width = 1.0f, height = 1.0f;
    Orientation orientation;
    bool seeThrough = false;
    double borderColor[3] = {1.0, 0.0, 0.0};
    float borderWidth = 2.0f;
    float fusionTransparency = 0.0f;
    bool georeferenced = false;
    bool border = true;
    bool twoFaced = false;
    int quality = 0;
    // Whether each texture was playing at the last idle step: one that
    // stops by itself (a movie's end) stops the screen, once.
    bool firstPlaying = false;
    bool secondPlaying = false;
    float lastEmphasis = 1.0f;
    TerrainCutouts cutouts;
    // Whether fadeOverGrids raised the transparency level, and from what.
    bool fadingRaised = false;
    int16_t levelBeforeFading = 0;

    static float emphasisFactor;
};
