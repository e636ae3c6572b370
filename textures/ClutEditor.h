// The colour-table editor and the colour key: a Togl window that shows one
// colour table and edits it with the mouse and keyboard (the editor), or
// labels its colours with depths in metres or feet (the key). Both answer
// the widget sub-commands with which the GUI's texture dialog manages the
// scene's textures and the table's entries.
//
// The GUI builds the dialogs on first show: each window waits for the
// widget of its own Tk path (".cluted.gl", ".key.innards.togl") and binds
// to it when it comes.
#pragma once

#include "engine/view/ToglWindow.h"
#include "textures/Clut.h"
#include "utilities/Mortal.h"

struct Togl;
class Scene3D;

class ClutEditor : public ToglWindow {
public:
    // Shows the table (a new default table, owned, when null). The key
    // flag makes the colour key. Evaluates "cluteditor .cluted" or
    // "colorkey .key", then waits for its widget.
    ClutEditor(const std::string& name, Tcl_Interp* interp, Clut* table, bool isKey);
    ~ClutEditor() override;

    const char* className() const override { return "ClutEditor"; }

    void setScene(Scene3D* newScene) { scene = newScene; }
    void setMainTogl(Togl* widget) { mainTogl = widget; }

    int HandleInput(int type, Event* event) override;
    void Init(int argc, char** argv) override;
    void Reshape(int x, int y, int width, int height) override;
    void Display() override;
    int Command(int argc, const char** argv) override;

    // The Tk path of the window's widget.
    const char* widgetPath() const { return isKey ? ".key.innards.togl" : ".cluted.gl"; }
    // The table shown: the one taken, else the scene's default table.
    Clut* getTable();
    // The entry being edited, looked up again when the table lost it.
    ClutEntry* getCurrent();
    float getKeyMin() const { return keyMin; }
    float getKeyMax() const { return keyMax; }
    float getKeyStep() const { return keyStep; }
    float getMidtics() const { return midtics; }
    int getUnits() const { return units; }
    float getHue() const { return hue; }
    float getSaturation() const { return saturation; }
    float getValue() const { return value; }
    float getZoomMin() const { return zoomMin; }
    float getZoomMax() const { return zoomMax; }
    const unsigned char* getStoredColour() const { return storedColour; }

    // The label of a key tick with the key's units, for a table range.
    static std::string tickLabel(double tick, float range, int units);
    // Standard hexcone conversions, components 0..255, hue in degrees (-1
    // undefined).
    static void rgbToHsv(const unsigned char* rgb, float& h, float& s, float& v);
    static void hsvToRgb(float h, float s, float v, unsigned char* rgb);

private:
    // Takes the table: current entry, key range and step from it.
    void takeTable(Clut* newTable);
    void setCurrent(ClutEntry* entry);
    void refreshExtents();
    // Copies the table's extents, makes the main context current, builds.
    void rebuild();
    // After a colour edit: HSV (unless fromHsv), build, both windows redraw.
    void colourUpdate(bool fromHsv);
    void makeMainCurrent();
    void makeOwnCurrent();
    void redraw();
    // A GUI call whose failure is of no concern (labels of a dialog that
    // may not exist); the interpreter's result is kept.
    void quietCall(const std::vector<std::string>& words);
    float fullBarValue(float row) const;
    void drawEditor();
    void drawKey();
    void pressAt(float px, float py);
    void dragTo(float px, float py);
    int keyDisplay(int argc, const char** argv);
    int clutElement(int argc, const char** argv);

    float zoomMin = 0, zoomMax = 0;
    float tableMin = 0, tableMax = 0, tableRange = 0;
    ClutEntry* current = nullptr;
    Watch<Clut> table;
    Clut* ownTable = nullptr;
    float keyMin = 0, keyMax = 0;
    float keyStep = 10.0f;
    float adjustMax = 0;
    float midtics = 4.0f;
    int stepPhase = 0;
    float background = 0.0f;
    float foreground = 1.0f;
    bool align = true;
    int units = 0;
    float buffer = 60.0f;
    float currentHeight = 0;
    float heightBelow = -1;
    Togl* mainTogl = nullptr;
    Watch<Scene3D> scene;
    int zoomAnchor = 0, zoomEnd = 0;
    int draggingZoom = 0, draggingRed = 0, draggingGreen = 0, draggingBlue = 0,
        draggingHueSat = 0, draggingValue = 0;
    unsigned char storedColour[3] = {0, 0, 0};
    float hue = -1, saturation = 0, value = 0;
    bool isKey;
    Tcl_Interp* interp;
};
