// The base of every thing that lives in the scene: an identity (its id,
// never reused, and its name, kept by its file state), a pick name, a
// real-time value, bounds in space and time, a texture and the flags
// through which the scene draws, picks and commands it.
#pragma once

#include <cstdint>
#include <string>

#include "engine/Persistence.h"
#include "engine/Pickable.h"
#include "engine/PosableStateUser.h"
#include "engine/RTSource.h"
#include "utilities/BBox.h"

class SmartValue;
class TextureMap;
class Window3D;

class Object : public PosableStateUser, public Pickable, public RTSource, public virtual Persistence {
public:
    // The keyword table every object type's own table begins with.
    enum BaseKeyword { PROJECT, LOCAL_ORIGIN, REVERSED_XY, DEGRADATION, ON, OFF };
    static const char* const baseKeywords[];
    // "getHeight" and "getValue" answer this for "nothing here".
    static constexpr double NO_VALUE = -10000000.0;

    // Most types take click and forced selection.
    explicit Object(uint16_t pickKinds = PICK_CLICK | PICK_FORCED_SELECTION);
    // A modified object leaves the edited count; the selected one leaves
    // the selection.
    ~Object() override;

    const char* className() const override { return "Object"; }

    // The object's own sub-commands; everything else goes to the base.
    int perform(int argc, const char** argv, Tcl_Interp* interp) override;
    // Tells the scene and scripts that the object moved.
    void posableChanged(PosableStateBase* posable, std::uint32_t mask) override;

    // Told the name under which a type registered as an alias of another
    // was created; the types that are aliased react.
    virtual void setAlias(std::string aliasName) {}

    // Takes the other object's id and deletes the other: a reloaded object
    // keeps the id of the one it replaces.
    void takeIdFrom(Object* other);

    // --- attributes (visible, wireframe, ...) through SmartValues ---
    // Indices 0 to 7 of the attribute table; 0 on success, 1 otherwise.
    int getAttribute(SmartValue& value, int index);
    int setAttribute(const SmartValue& value, int index);

    // --- bounds ---
    virtual void getBBox(BBox& box) const { box = bounds; }
    const BBox& getBounds() const { return bounds; }
    // Widens the bounds; true when they moved.
    bool extendBBox(const BBox& box) { return bounds.extend(box); }
    virtual void extendTimeRange(double time) { bounds.extendTime(time); }
    // 0.25 over the larger of the x and y extents; 0 while the bounds are
    // unset or a single point.
    virtual double getViewScale() const;

    // --- visibility ---
    // For this object's id or -1: hide or show, and tell the windows.
    virtual void hide(int id);
    virtual void show(int id);
    bool isVisible() const { return visible != 0; }

    // --- lookup ---
    virtual Object* findByName(const std::string& wanted);
    virtual Object* findById(int wanted);

    // --- textures ---
    virtual void setTextureById(int wanted, TextureMap* texture);
    // Stores the own texture and applies it (or the default one).
    virtual void setTexture(TextureMap* texture);
    virtual void disableTextures() { useTextures = 0; }
    virtual void enableTextures() { useTextures = 1; }
    virtual void applyTexture(TextureMap* texture) {}
    TextureMap* getOwnTexture() const { return texture; }
    // The own texture, else the program-wide default one.
    TextureMap* getTexture() const;
    void reapplyTexture() { setTexture(texture); }
    bool usesTextures() const { return useTextures != 0; }
    int getColorMode() const { return colorMode; }

    // --- what other object types answer ---
    virtual double getHeight(double x, double y) { return NO_VALUE; }
    virtual double getValue(double x, double y) { return NO_VALUE; }
    virtual void setSeriesIndex(int index) { seriesIndex = index; }
    int getSeriesIndex() const { return seriesIndex; }
    virtual void setHeightExaggeration(float factor) { heightExaggeration = factor; }
    static float getHeightExaggeration() { return heightExaggeration; }
    virtual void resetHighRes() { highResDone = 0; }
    virtual void setPriority(float value) { priority = value; }
    float getPriority() const { return priority; }
    virtual void markForDeletion() { markedForDeletion = 1; }
    bool isMarkedForDeletion() const { return markedForDeletion != 0; }
    int getDegradation() const { return degradation; }

    // --- editing and selection ---
    bool isEditable() const { return editable; }
    void setEditable(bool value) { editable = value; }
    bool isSelected() const { return selected; }
    bool respondsToClick() const { return respondToClick; }
    bool respondsToPress() const { return respondToPress; }
    bool respondsToPress2() const { return respondToPress2; }
    bool isModified() const { return modified; }
    // Moves the scene's edited count with the flag.
    void setModified(bool flag);

    // Without force a non-editable object is not selected (as if null).
    static void selectObject(Object* object, bool force);
    static Object* getSelectedObject() { return selectedObject; }
    static void setMenuObject(Object* object) { menuObject = object; }
    static Object* getMenuObject() { return menuObject; }
    // The scene registers its current-texture pointer once it has one.
    static void setDefaultTextureSlot(TextureMap** slot) { defaultTextureSlot = slot; }
    static void setSceneCounters(int* first, int* second);

    // --- the rest of the base state ---
    void setRenderWindow(Window3D* window);
    Window3D* getRenderWindow() const { return renderWindow; }
    void setAuxiliaryText(const char* text);
    const char* getAuxiliaryText() const { return auxiliaryText; }
    bool isReversedXY() const { return reversedXY; }
    bool isWireframe() const { return wireframe; }
    int getListedInGui() const { return listedInGui; }
    void excludeFromGuiList() { listedInGui = -1; }

protected:
    BBox bounds;
    int turnAlongPath = 0;
    int visible = 1;
    double lastIdleTime = 0.0;
    bool limitToHistoryTime = true;
    int outsideTimeWindow = 0;
    float preShowTime = 10.0f;
    float postShowTime = 10.0f;
    int followHistory = 1;
    int listedInGui = 0;
    bool localOriginFixed = false;
    bool modified = false;
    bool geographicInput = false;
    bool reversedXY = false;
    bool referable = false;
    int seriesIndex = -1;
    char* auxiliaryText = nullptr;
    bool fileGenerated = false;
    bool wireframe = false;
    int degradation = ON;
    int highResDone = 0;
    int16_t transparencyLevel = 0;
    bool drawingForPick = false;
    float priority = 0.0f;
    bool selected = false;
    bool editable = false;
    bool handleActive = false;
    bool pickBodyWhenSelected = false;
    bool hasPointHandle = true;
    bool respondToPress = false;
    bool respondToPress2 = false;
    bool respondToClick = true;
    TextureMap* texture = nullptr;
    int useTextures = 1;
    float pathHeading = 0.0f;
    Window3D* renderWindow = nullptr;
    bool spheroid = false;
    float spheroidRadii[3] = {0.0f, 0.0f, 0.0f};
    float spheroidColor[3] = {1.0f, 1.0f, 1.0f};
    bool hud = false;
    std::string pendingTextureName;
    int colorMode = 1;
    int textureIndex = 0;
    int markedForDeletion = 0;

private:
    static float heightExaggeration;
    static Object* selectedObject;
    static Object* menuObject;
    static TextureMap** defaultTextureSlot;
    static int* sceneCounters[2];
};
