/*
 * Draws an arrow pointer straight into a window's front buffer and keeps the 16 by 24 pixels
 * beneath it so they can be put back. HandleInput takes the window and position from pointer
 * events; in one-eyed mode it then erases, updates the inside flag and draws, in that order, while
 * cursor mode passes the event to the CursorFollower. Drawing, erasing and saving share the drawn
 * position and the pixel store, and each wraps its GL calls in overlay, whose depth counter lets
 * draw call saveBackground inside its own pair.
 */
#include "engine/view/QNV_Cursor.h"

#include "engine/base/ProgramWide.h"
#include "engine/events/Event.h"
#include "engine/events/EventType.h"
#include "engine/pose/PosableStateBase.h"
#include "engine/view/CursorFollower.h"
#include "engine/view/ToglWindow.h"
#include "engine/view/Window3D.h"

// After the engine's headers: X11's macros would clash with them.
#include <GL/glew.h>
#include <togl.h>

QNV_Cursor* QNV_Cursor::programCursor = nullptr;

namespace {

constexpr int ARROW_W = 16;
constexpr int ARROW_H = 24;

// The arrow, top row first: a white body (fill) with a black border
// (outline), its tip in the top-left corner.
constexpr unsigned short fillRows[ARROW_H] = {
    0, 0, 0x4000, 0x6000, 0x7000, 0x7800, 0x7C00, 0x7E00, 0x7F00, 0x7F80, 0x7FC0, 0x7FE0,
    0x7FF0, 0x7FF8, 0x7FE0, 0x7F80, 0x79C0, 0x61C0, 0x00E0, 0x00E0, 0x0070, 0x0070, 0x0020, 0};
constexpr unsigned short outlineRows[ARROW_H] = {
    0xC000, 0xE000, 0xB000, 0x9800, 0x8C00, 0x8600, 0x8300, 0x8180, 0x80C0, 0x8060, 0x8030, 0x8018,
    0x800C, 0x8006, 0x8018, 0x8060, 0x8620, 0x9A20, 0xE110, 0x8110, 0x0088, 0x0088, 0x0058, 0x0060};

// Bottom row first, as glBitmap reads them.
struct ArrowBitmap {
    unsigned char bytes[ARROW_H * 2];
    explicit ArrowBitmap(const unsigned short (&rows)[ARROW_H]) {
        for (int i = 0; i < ARROW_H; ++i) {
            const unsigned short row = rows[ARROW_H - 1 - i];
            // The high byte goes first because glBitmap by default takes the top bit of the first
            // byte as the leftmost pixel. Fill row 3, 0x6000, lands in bytes 40 and 41 as 0x60 and
            // 0x00.
            bytes[i * 2] = static_cast<unsigned char>(row >> 8);
            bytes[i * 2 + 1] = static_cast<unsigned char>(row & 0xFF);
        }
    }
};

const ArrowBitmap& fillArrow() {
    static const ArrowBitmap bitmap(fillRows);
    return bitmap;
}

const ArrowBitmap& outlineArrow() {
    static const ArrowBitmap bitmap(outlineRows);
    return bitmap;
}

bool hasStereoBuffers() {
    GLboolean stereo = GL_FALSE;
    // Answers for the current context, so the cursor's window must be current; overlay sees to
    // that before it asks for the front buffer.
    glGetBooleanv(GL_STEREO, &stereo);
    return stereo == GL_TRUE;
}

}  // namespace

const unsigned char* QNV_Cursor::fillBitmap() { return fillArrow().bytes; }
const unsigned char* QNV_Cursor::outlineBitmap() { return outlineArrow().bytes; }

QNV_Cursor::QNV_Cursor(int* stereoFlag) : Interactor("oneEyedCursor", 1), stereoFlag(stereoFlag) {}

QNV_Cursor::~QNV_Cursor() {
    // Clears the program-wide pointer only if it is this cursor, so instance() neither dangles nor
    // loses another cursor set since.
    if (programCursor == this)
        programCursor = nullptr;
}

void QNV_Cursor::setDominantEye(int eye) { dominantEye = eye; }
int QNV_Cursor::getDominantEye() { return dominantEye; }

ToglWindow* QNV_Cursor::getWindow() const { return window.get(); }

int QNV_Cursor::HandleInput(int type, Event* event) {
    const bool oneEyed = oneEyedFlag && *oneEyedFlag == 1;
    if (!oneEyed && !cursorMode)
        return 0;
    if (type & EventCode::User) {
        const int selected = getObjectSelectedEventType();
        // The data-kind bits are masked off on both sides, so a selection matches whatever kind of
        // data it carries. Cursor mode is on here, so the toggle switches it off.
        if (cursorMode && (type & ~EventCode::DataKindMask) == (selected & ~EventCode::DataKindMask)) {
            toggleCursorMode();
            if (CursorFollower* follower = Window3D::getCursorFollower()) {
                follower->lockToObject(nullptr);
                Addressable* carried = event ? event->data.asAddressable() : nullptr;
                // An event without an object, or with one that is not posable, makes the lock
                // target null.
                follower->setLockTarget(dynamic_cast<PosableStateBase*>(carried));
            }
        }
        return 0;
    }
    if (!event || !(type & (EventCode::Motion | EventCode::Enter | EventCode::Leave)))
        return 0;
    x = static_cast<int>(event->x);
    y = static_cast<int>(event->y);
    auto* source = dynamic_cast<ToglWindow*>(event->source.get());
    // A source that is not a ToglWindow empties the watch, so draw and erase do nothing until a
    // pointer event comes from a real one.
    window = Watch<ToglWindow>(source);
    if (!source)
        return 0;
    if (oneEyed) {
        if (Togl* widget = source->getToglHandle()) {
            width = Togl_Width(widget);
            height = Togl_Height(widget);
        }
        // On Enter the window may have just changed, and saved pixels from the previous one must
        // not be painted into it.
        if (!(type & EventCode::Enter))
            erase(nullptr);
        // Gone with the pointer: renders and idle passes leave it away
        // until the pointer comes back.
        inside = !(type & EventCode::Leave);
        if (inside)
            draw(nullptr);
    }
    if (cursorMode)
        if (CursorFollower* follower = Window3D::getCursorFollower())
            follower->lockToObject(event);
    return 0;
}

int QNV_Cursor::savedRow() const {
    // Event rows count from the top, GL rows from the bottom. With height 600 and drawnY 100 the
    // block starts at 600 - 124 = 476; with drawnY 590 the arrow reaches past the edge and the
    // answer is 0.
    return drawnY + ARROW_H <= height ? height - (drawnY + ARROW_H) : 0;
}

unsigned int QNV_Cursor::frontBuffer() const {
    // A visual without stereo buffers has one front buffer for both eyes.
    if (!hasStereoBuffers())
        return GL_FRONT;
    return dominantEye != 0 ? GL_FRONT_RIGHT : GL_FRONT_LEFT;
}

void QNV_Cursor::draw(ToglWindow* only) {
    ToglWindow* target = window.get();
    if (!target || !target->getToglHandle() || (only && only != target) || !inside)
        return;
    // Keeps the place of this arrow apart from x and y, which the next event overwrites before
    // erase needs the old place.
    drawnX = x;
    drawnY = y;
    overlay(true);
    // Must come before the bitmaps, or the arrow itself would be saved as background.
    saveBackground(nullptr);
    glColor3f(1.0f, 1.0f, 1.0f);
    glRasterPos2i(drawnX, height - drawnY);
    // Rows are two bytes wide; the default alignment of 4 would make GL skip two bytes after each
    // row.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // The origin of 24 hangs the bitmap below the raster position: at height 600 and drawnY 100
    // that is 500, and the lowest row is 476, the same as savedRow.
    glBitmap(ARROW_W, ARROW_H, 0.0f, static_cast<GLfloat>(ARROW_H), 0.0f, 0.0f, fillBitmap());
    glColor3f(0.0f, 0.0f, 0.0f);
    // The raster position takes the colour current when it is set, so it has to be set again after
    // the change to black.
    glRasterPos2i(drawnX, height - drawnY);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glBitmap(ARROW_W, ARROW_H, 0.0f, static_cast<GLfloat>(ARROW_H), 0.0f, 0.0f, outlineBitmap());
    overlay(false);
}

void QNV_Cursor::erase(ToglWindow* only) {
    ToglWindow* target = window.get();
    if (!target || !target->getToglHandle() || (only && only != target))
        return;
    // Nothing was saved yet: there is nothing to put back.
    if (!saved)
        return;
    overlay(true);
    glRasterPos2i(drawnX, savedRow());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glDrawPixels(ARROW_W, ARROW_H, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    overlay(false);
    // Put back once: a later erase would paint these stale pixels over
    // whatever was drawn there since.
    saved = false;
}

void QNV_Cursor::saveBackground(ToglWindow* only) {
    ToglWindow* target = window.get();
    if (!target || !target->getToglHandle() || (only && only != target))
        return;
    overlay(true);
    const bool stereo = stereoFlag && *stereoFlag == 1;
    glReadBuffer(stereo ? frontBuffer() : GL_FRONT);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(drawnX, savedRow(), ARROW_W, ARROW_H, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    saved = true;
    overlay(false);
}

void QNV_Cursor::overlay(bool begin) {
    if (begin) {
        // Only the step from 0 to 1 sets up state; when draw calls saveBackground the depth goes
        // 1, 2, 1, 0 and the inner pair changes nothing.
        if (overlayDepth++ > 0)
            return;
        // Whichever context was current (often the time bar's), the arrow
        // belongs to its own window.
        if (ToglWindow* target = window.get())
            if (Togl* widget = target->getToglHandle())
                ToglWindow::makeToglCurrent(widget);
        GLint readBuffer = GL_FRONT;
        GLint drawBuffer = GL_BACK;
        glGetIntegerv(GL_READ_BUFFER, &readBuffer);
        glGetIntegerv(GL_DRAW_BUFFER, &drawBuffer);
        savedReadBuffer = static_cast<unsigned int>(readBuffer);
        savedDrawBuffer = static_cast<unsigned int>(drawBuffer);
        glDisable(GL_LIGHTING);
        glDisable(GL_DEPTH_TEST);
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glLoadIdentity();
        // One unit is one pixel with the origin at the bottom left, hence the height - drawnY in
        // draw.
        glOrtho(0.0, width, 0.0, height, -1.0, 1.0);
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glLoadIdentity();
        glDrawBuffer(frontBuffer());
        return;
    }
    // An end without a begin is ignored, so the depth cannot drop below zero.
    if (overlayDepth == 0 || --overlayDepth > 0)
        return;
    // Front-buffer drawing has no buffer swap to push it out, so it is flushed here.
    glFlush();
    // The modelview matrix is still the current mode, so its stack is popped before the
    // projection's.
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glEnable(GL_LIGHTING);
    glEnable(GL_DEPTH_TEST);
    glReadBuffer(savedReadBuffer);
    glDrawBuffer(savedDrawBuffer);
}
