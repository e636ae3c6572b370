// The screen cursor ("oneEyedCursor"): in one-eyed stereo (`oneEyedFlag`
// 1) it draws its own arrow into the front buffer of the dominant eye and
// puts back the pixels under it when the pointer moves; in cursor mode it
// hands pointer motion to the 3-D cursor object. It only watches events:
// every answer is 0. The main window makes the one instance.
#pragma once

#include "engine/events/Interactor.h"
#include "utilities/Mortal.h"

class ToglWindow;

class QNV_Cursor : public Interactor {
public:
    // stereoFlag: the address of `stereoflag` (1: the windows draw stereo).
    explicit QNV_Cursor(int* stereoFlag);
    ~QNV_Cursor() override;

    const char* className() const override { return "QNV_Cursor"; }

    // The address of `oneEyedFlag`, before the cursor receives events.
    void setOneEyedFlag(int* flag) { oneEyedFlag = flag; }
    int HandleInput(int type, Event* event) override;

    // Each does nothing for a window other than the cursor's (null: the
    // cursor's window, whichever it is) and without a window that lives.
    // The arrow's tip is at the last pointer position.
    void draw(ToglWindow* window);
    // Puts back what the last draw covered (nothing before a draw).
    void erase(ToglWindow* window);
    void saveBackground(ToglWindow* window);
    // Nested: the outermost begin makes the window's context current and
    // sets a pixel projection and the dominant eye's front buffer; the
    // matching end puts back matrices, buffers, lighting and depth test.
    void overlay(bool begin);

    void toggleCursorMode() { cursorMode = !cursorMode; }
    bool isCursorMode() const { return cursorMode; }

    // The program-wide `dominantEye`: 0 left, otherwise right.
    static void setDominantEye(int eye);
    static int getDominantEye();

    // The program-wide cursor, null until the main window made it.
    static QNV_Cursor* instance() { return programCursor; }
    static void setInstance(QNV_Cursor* cursor) { programCursor = cursor; }

    // What the tests read.
    int getDrawnX() const { return drawnX; }
    int getDrawnY() const { return drawnY; }
    ToglWindow* getWindow() const;
    bool hasSavedPixels() const { return saved; }

    // The arrow's bitmaps, bottom row first (two bytes a row).
    static const unsigned char* fillBitmap();
    static const unsigned char* outlineBitmap();

private:
    // The row (from the bottom) where the 24 rows under the arrow start:
    // the bottom rows when the arrow reaches below the window.
    int savedRow() const;
    // The front buffer of the dominant eye, or the only front buffer.
    unsigned int frontBuffer() const;

    bool cursorMode = false;
    int x = 0, y = 0;
    int drawnX = 0, drawnY = 0;
    // The pointer is over the cursor's window (it left: no arrow).
    bool inside = false;
    int width = 0, height = 0;
    int* stereoFlag;
    Watch<ToglWindow> window;
    unsigned char pixels[16 * 24 * 4] = {};
    bool saved = false;
    int* oneEyedFlag = nullptr;
    unsigned int savedReadBuffer = 0;
    unsigned int savedDrawBuffer = 0;
    int overlayDepth = 0;

    static QNV_Cursor* programCursor;
};
