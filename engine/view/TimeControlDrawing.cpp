// The time bar's picture and its pointer control: what the bar shows of
// the time model (TimeControl.cpp) and how the mouse and the wheel set it.

#include "engine/view/TimeControl.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>

#include "engine/base/ProgramWide.h"
#include "engine/events/Event.h"
#include "engine/view/Notes.h"
#include "engine/view/VideoRecorder.h"
#include "engine/view/Window3D.h"
#include "utilities/BBox.h"

namespace {
// Taken before X11's headers define their own Button1 and Button2.
constexpr int LEFT_BUTTON = EventCode::Button1;
constexpr int MIDDLE_BUTTON = EventCode::Button2;
}  // namespace

// After the engine's headers: X11's macros would clash with them.
#include <GL/glew.h>
#include <GL/glx.h>
#include <togl.h>

namespace {

// The bar draws on its own initiative too (every idle pass, pointer
// events), not only from its widget's display callback, in the context it
// shares with the main window. Whatever drawable and viewport were current
// before are current again after it: a reader of "the current window",
// such as Togl's takephoto, would otherwise read the bar's buffers.
class CurrentDrawableKeeper {
public:
    // Remembers the current display, context and both drawables, so that the destructor can put
    // them back. The viewport is read only with a context current, since a GL query needs one.
    CurrentDrawableKeeper()
        : display(glXGetCurrentDisplay()),
          context(glXGetCurrentContext()),
          draw(glXGetCurrentDrawable()),
          read(glXGetCurrentReadDrawable()) {
        if (context)
            glGetIntegerv(GL_VIEWPORT, viewport);
    }
    ~CurrentDrawableKeeper() {
        if (!context || !display)
            return;
        // The switch is made only when something changed. The viewport belongs to the context, so
        // it is set after the old context is current again.
        if (glXGetCurrentContext() != context || glXGetCurrentDrawable() != draw ||
            glXGetCurrentReadDrawable() != read)
            glXMakeContextCurrent(display, draw, read, context);
        glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    }
    CurrentDrawableKeeper(const CurrentDrawableKeeper&) = delete;
    CurrentDrawableKeeper& operator=(const CurrentDrawableKeeper&) = delete;

private:
    ::Display* display;
    GLXContext context;
    GLXDrawable draw;
    GLXDrawable read;
    GLint viewport[4] = {0, 0, 0, 0};
};

constexpr int HELVETICA_18 = 8;  // the GLUT bitmap font number
constexpr double SECONDS_PER_DAY = 86400.0;
// 365.25 days, which is also twelve of the 30.4375-day months that drawTicks uses.
constexpr double SECONDS_PER_YEAR = 31557600.0;
// Distance from one button's left edge to the next. pressLowerHalf has the multiples 28, 56, 84,
// 112 and 140 written out, so a change here must be made there too.
constexpr int BUTTON_PITCH = 28;
constexpr int THUMB_LEAST = 30;

// A position in pixels as an int; positions far outside any window (a
// huge rate makes them so) are held a long way outside it instead of
// overflowing.
int pixel(double x) {
    // The negated test also catches a NaN, which fails every comparison; it gives the far left
    // value instead of reaching the cast, where it would be undefined.
    if (!(x > -1e9))
        return -1000000000;
    if (x > 1e9)
        return 1000000000;
    return static_cast<int>(x);
}

void setColour(const float colour[3]) { glColor3f(colour[0], colour[1], colour[2]); }

constexpr float GREEN[3] = {0.0f, 0.9f, 0.0f};
constexpr float DARK[3] = {0.1f, 0.1f, 0.2f};
constexpr float WHITE[3] = {1.0f, 1.0f, 1.0f};

void fillRect(double x0, double y0, double x1, double y1) {
    glRectd(x0, y0, x1, y1);
}

void verticalLine(double x, double y0, double y1) {
    glBegin(GL_LINES);
    glVertex2d(x, y0);
    glVertex2d(x, y1);
    glEnd();
}

// ---------------------------------------------------------------------------
// Button images: 24 by 16 pixels drawn on a grid (row 0 at the top), then
// packed bottom row first for glBitmap.

constexpr int IMAGE_W = 24;
constexpr int IMAGE_H = 16;

// A button image while it is being drawn, one bool per pixel with row 0 at the top. Shapes are
// combined here and packed into bits only at the end.
struct Grid {
    bool on[IMAGE_H][IMAGE_W] = {};
    void set(int x, int y) {
        // Pixels outside the grid are dropped, so shapes may run over the edge.
        if (x >= 0 && x < IMAGE_W && y >= 0 && y < IMAGE_H)
            on[y][x] = true;
    }
    void box(int x0, int y0, int x1, int y1) {
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                set(x, y);
    }
    // Keeps only the pixels of a shape that touch its outside.
    Grid outline() const {
        // The result goes into a second grid, because clearing pixels in place would change the
        // neighbour tests of the pixels that follow. Pixels on the grid's own border count as
        // edge.
        Grid edge;
        for (int y = 0; y < IMAGE_H; ++y)
            for (int x = 0; x < IMAGE_W; ++x) {
                if (!on[y][x])
                    continue;
                const bool inner = y > 0 && y < IMAGE_H - 1 && x > 0 && x < IMAGE_W - 1 &&
                                   on[y - 1][x] && on[y + 1][x] && on[y][x - 1] && on[y][x + 1];
                edge.on[y][x] = !inner;
            }
        return edge;
    }
    void add(const Grid& other) {
        for (int y = 0; y < IMAGE_H; ++y)
            for (int x = 0; x < IMAGE_W; ++x)
                on[y][x] = on[y][x] || other.on[y][x];
    }
    // Writes 48 bytes, 3 for each row, with the rows turned over because glBitmap starts at the
    // bottom. Pixel x 10 in row 0 goes to byte 15 * 3 + 1 = 46 as bit 0x80 >> 2 = 0x20.
    void pack(unsigned char* bits) const {
        std::memset(bits, 0, IMAGE_H * 3);
        for (int y = 0; y < IMAGE_H; ++y)
            for (int x = 0; x < IMAGE_W; ++x)
                if (on[y][x])
                    bits[(IMAGE_H - 1 - y) * 3 + x / 8] |= static_cast<unsigned char>(0x80 >> (x % 8));
    }
};

// The frame two pixels wide with cut corners.
Grid frame() {
    Grid g;
    for (int y = 0; y < IMAGE_H; ++y)
        for (int x = 0; x < IMAGE_W; ++x) {
            const int dx = std::min(x, IMAGE_W - 1 - x);
            const int dy = std::min(y, IMAGE_H - 1 - y);
            // dx and dy are the distances to the nearest side. The sum cuts the corners: (0,0) and
            // (1,0) are left out, while (1,1) is kept.
            if ((dx < 2 || dy < 2) && dx + dy >= 2)
                g.on[y][x] = true;
        }
    return g;
}

// A triangle pointing left (or right) with its tip at the middle row.
Grid triangle(bool left) {
    Grid g;
    for (int y = 4; y <= 11; ++y) {
        const double fromMiddle = std::fabs(y - 7.5);
        // Rows further from the middle start further right, which makes the slope. Rows 7 and 8
        // are 0.5 away and start at x 8; rows 4 and 11 are 3.5 away, reach 8, and keep only x 15
        // and 16. The right-pointing form mirrors x as 23 - x.
        const int reach = static_cast<int>(fromMiddle * 2.4);
        for (int x = 7 + reach; x <= 16; ++x)
            g.set(left ? x : IMAGE_W - 1 - x, y);
    }
    return g;
}

// The characters 1:1 with strokes two pixels wide (filled) or one.
Grid normalSpeed(bool filled) {
    Grid g;
    const int w = filled ? 1 : 0;
    // One pass for each digit: the stem, the two pixels of its flag and the foot. The two boxes
    // after the loop are the colon.
    for (int ox : {6, 15}) {
        g.box(ox + 1, 4, ox + 1 + w, 11);
        g.set(ox, 5);
        g.set(ox - 1, 6);
        g.box(ox, 11, ox + 2 + w, 11 + w / 2);
    }
    g.box(11, 6, 11 + w, 6 + w);
    g.box(11, 9, 11 + w, 9 + w);
    return g;
}

// RT over a bar (filled) or over two short marks (outlined).
Grid realTimeGlyph(bool filled) {
    Grid g;
    // R
    g.box(5, 3, 5, 9);
    g.box(6, 3, 8, 3);
    g.box(9, 4, 9, 5);
    g.box(6, 6, 8, 6);
    g.set(7, 7);
    g.set(8, 8);
    g.set(9, 9);
    // T
    g.box(12, 3, 18, 3);
    g.box(15, 4, 15, 9);
    if (filled) {
        g.box(5, 11, 18, 12);
    } else {
        g.box(5, 11, 7, 12);
        g.box(16, 11, 18, 12);
    }
    return g;
}

}  // namespace

// Fills the table that buttonImage() reads: image k is filled at index k * 2 and outlined at k * 2
// + 1. The glyphs must therefore stand in the order of the ButtonImage enum.
void TimeControl::buildButtonImages(unsigned char images[10][48]) {
    const Grid border = frame();
    for (int filled = 1; filled >= 0; --filled) {
        Grid pause;
        pause.box(8, 4, 10, 11);
        pause.box(13, 4, 15, 11);
        Grid glyphs[5] = {pause, triangle(true), triangle(false), normalSpeed(filled != 0),
                          realTimeGlyph(filled != 0)};
        for (int k = 0; k < 5; ++k) {
            Grid image = border;
            // The text images differ by their strokes, the shapes by their fill.
            const bool shape = k < 3;
            image.add(shape && !filled ? glyphs[k].outline() : glyphs[k]);
            image.pack(images[k * 2 + (filled ? 0 : 1)]);
        }
    }
}

// ---------------------------------------------------------------------------
// Drawing

void TimeControl::Reshape(int newX, int newY, int newWidth, int newHeight) {
    // The base goes first, because the projection below is made from the members x, y, width and
    // height and not from the arguments.
    ToglWindow::Reshape(newX, newY, newWidth, newHeight);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(x, width, y, height, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void TimeControl::Display() {
    // Recomputes the time without advancing, so a redraw between two frames does not disturb the
    // measured frame time.
    updateTime(false);
    if (!togl)
        return;
    // While a window captures a frame with the bar composed in, the bar
    // draws into that window's off-screen buffer, in that window's
    // context (current now), over the band it was given, and is not
    // swapped.
    const bool capturing = VideoRecorder::anyCapturing();
    // Declared at function level so that it lives until after the buffer swap at the end; only
    // then are the former drawable and viewport restored. It stays empty during a capture, which
    // draws into what is already current.
    std::optional<CurrentDrawableKeeper> keeper;
    if (!capturing) {
        keeper.emplace();
        makeToglCurrent(togl);
    }
    // The bar may share its context with the main window, and draws into a
    // capturing window's: whatever state it changes is as it found it
    // afterwards.
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    // Client state is saved as well, because drawButtons changes the unpack alignment, which the
    // server attributes do not cover. The matrices are in neither set and get their own pushes
    // below.
    glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    if (!capturing) {
        glDrawBuffer(GL_BACK);
        glClearColor(0.1f, 0.1f, 0.2f, 0.0f);
    } else {
        glViewport(x, y, width, height);
        glDrawBuffer(GL_COLOR_ATTACHMENT0);
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    }
    // Its own state first: nothing the main window's objects left on.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(x, width, y, height, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    for (GLenum off : {GL_TEXTURE_1D, GL_TEXTURE_2D, GL_BLEND, GL_FOG, GL_LIGHTING, GL_ALPHA_TEST,
                       GL_DEPTH_TEST, GL_CULL_FACE, GL_LINE_STIPPLE, GL_LINE_SMOOTH, GL_SCISSOR_TEST,
                       GL_STENCIL_TEST, GL_COLOR_LOGIC_OP})
        glDisable(off);
    for (GLenum plane = GL_CLIP_PLANE0; plane < GL_CLIP_PLANE0 + 6; ++plane)
        glDisable(plane);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);

    // A clear obeys the scissor test and the colour and depth masks, so it has to come after these
    // were reset above.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glLineWidth(2.0f);

    const int mid = width / 2;
    // The time line moves 50 pixels per clock second whatever the rate. At rate 1 a pixel is 0.02
    // s, so a bar 1000 pixels wide has its left edge 500 * 0.02 = 10 s before the centre.
    secondsPerPixel = std::fabs(scale) / 50.0;
    const double leftTime = previousTime - mid * secondsPerPixel;

    const char* text = getTimeText();
    // At least 240 pixels are kept for the text, more when it is wider: a text of 300 pixels in a
    // bar of 1000 starts at 698. The slider ends 2 pixels before this point.
    const int textX = width - std::max(240, getBitmapStringWidth(text, HELVETICA_18) + 2);
    glColor3f(1.0f, 1.0f, 1.0f);
    drawString(static_cast<float>(textX), 2.0f, 0.0f, text, 0, HELVETICA_18, 0, 0);

    if (timeRange && timeRange->end > timeRange->start) {
        const double start = timeRange->start;
        const double end = timeRange->end;

        // The time line.
        glColor3f(0.8f, 0.8f, 0.8f);
        glBegin(GL_LINES);
        glVertex2d(0.0, height - 1.0);
        glVertex2d(width, height - 1.0);
        glEnd();
        // drawTicks takes the time at its left edge from edgeCalendar and its scale from
        // secondsPerPixel, so both must be set before each call. drawSlider sets them again for
        // the lower half.
        edgeCalendar.setEpochSeconds(leftTime, timeZone);
        setHalfColours(DARK, WHITE);
        drawTicks(height * 0.5, height, 0.0, width);

        glColor3f(0.3f, 0.3f, 0.9f);
        glLineWidth(3.0f);
        verticalLine(mid, height, height * 0.5);
        glLineWidth(2.0f);

        // Outside the range.
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glColor4f(0.9f, 0.3f, 0.3f, 0.4f);
        // Where the range starts on the time line. With the time at 100, the start at 98, 0.02 s
        // per pixel and the centre at 500, this is 400, and pixels 0 to 400 are tinted.
        const double x0 = mid - (previousTime - start) / secondsPerPixel;
        if (x0 > 0)
            fillRect(0.0, height * 0.5, std::min<double>(x0, width), height);
        const double x1 = mid - (previousTime - end) / secondsPerPixel;
        if (x1 < width)
            fillRect(std::max(x1, 0.0), height * 0.5, width, height);
        glDisable(GL_BLEND);

        drawButtons();
        // 2 + 28 * 4 + 2 = 116 with four buttons, or 144 when a real-time source adds the fifth.
        sliderLeft = 2 + BUTTON_PITCH * (getRTSource() ? 5 : 4) + 2;
        sliderRight = textX - 2;
        sliderWidth = sliderRight - sliderLeft;
        if (sliderWidth > 0) {
            drawSlider(leftTime, mid, start, end);
        } else {
            // Too narrow for a slider: nothing to grab or page.
            thumbLeft = 0;
            // A right edge below the left one makes the thumb empty, so no press can fall inside
            // it.
            thumbRight = -1;
            thumbCentre = 0;
        }
        // drawSlider leaves the slider's scale behind. The upper half's scale is put back because
        // dragging, gliding and paging in HandleInput and pressLowerHalf count in it.
        secondsPerPixel = std::fabs(scale) / 50.0;
    }

    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glPopClientAttrib();
    glPopAttrib();
    if (!capturing)
        Togl_SwapBuffers(togl);
}

void TimeControl::setHalfColours(const float background[3], const float label[3]) {
    std::copy(GREEN, GREEN + 3, tickColour);
    std::copy(background, background + 3, backgroundColour);
    std::copy(label, label + 3, labelColour);
}

void TimeControl::drawButtons() {
    glColor3f(0.0f, 0.9f, 0.0f);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glRasterPos2i(2, 2);
    const bool running = !stopped;
    auto image = [&](ButtonImage which, bool filled) {
        // Each bitmap moves the raster position on by the pitch, so the images land at 2, 30, 58,
        // 86 and 114. The order of the calls below must match the press zones in pressLowerHalf.
        glBitmap(IMAGE_W, IMAGE_H, 0.0f, 0.0f, BUTTON_PITCH, 0.0f, buttonImage(which, filled));
    };
    image(ReverseImage, scale < 0.0 && running);
    image(PauseImage, !running);
    image(ForwardImage, scale > 0.0 && running);
    // At rate 1 both this image and the forward one are filled.
    image(NormalImage, scale == 1.0 && running);
    if (getRTSource())
        image(RealTimeImage, isRealTime());
}

void TimeControl::drawSlider(double leftTime, int mid, double start, double end) {
    const double span = end - start;
    const double rightTime = previousTime + mid * secondsPerPixel;
    // The thumb covers the stretch of time that the upper half shows. For a range of 0 to 1000 s,
    // a slider 600 wide starting at 144 and a view from 490 to 510 s, it runs from 144 + 294 = 438
    // to 144 + 306 = 450.
    thumbLeft = sliderLeft + pixel((leftTime - start) / span * sliderWidth);
    thumbRight = sliderLeft + pixel((rightTime - start) / span * sliderWidth);
    thumbLeft = std::max(std::min(thumbLeft, 1000000000), -1000000000);
    thumbRight = std::max(std::min(thumbRight, 1000000000), -1000000000);
    // Taken before the thumb is widened and clamped, so the white line marks the time itself even
    // where the thumb had to be moved.
    thumbCentre = static_cast<int>((static_cast<long long>(thumbLeft) + thumbRight) / 2);

    const double half = height * 0.5;
    edgeCalendar.setEpochSeconds(start, timeZone);
    // The ticks of the lower half spread the whole range over the slider. Display sets the time
    // line's scale again afterwards.
    secondsPerPixel = span / sliderWidth;
    setHalfColours(WHITE, DARK);
    setColour(backgroundColour);
    fillRect(sliderLeft, 0.0, sliderRight, half);
    // A label near the slider's end is cut there: its box would cover
    // the time text beside it. The scissor counts pixels of the viewport
    // (a capturing window's band is not at its origin), the drawing the
    // bar's own units.
    GLint viewport[4] = {0, 0, width, height};
    glGetIntegerv(GL_VIEWPORT, viewport);
    // Viewport pixels per unit of the bar, across and up. Both are 1 when the viewport has the
    // bar's own size.
    const double across = width > x ? static_cast<double>(viewport[2]) / (width - x) : 1.0;
    const double up = height > y ? static_cast<double>(viewport[3]) / (height - y) : 1.0;
    glEnable(GL_SCISSOR_TEST);
    glScissor(viewport[0] + static_cast<GLint>(std::lround((sliderLeft - x) * across)),
              viewport[1] + static_cast<GLint>(std::lround(-y * up)),
              static_cast<GLsizei>(std::lround(sliderWidth * across)),
              static_cast<GLsizei>(std::ceil(half * up)));
    drawTicks(0.0, half, sliderLeft, sliderRight);
    glDisable(GL_SCISSOR_TEST);

    // The notes of the scene.
    glLineWidth(4.0f);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(1.0f, 0.5f, 0.5f, 0.5f);
    if (Notes* notes = mainWindow ? mainWindow->getNotes() : nullptr) {
        notes->resetNoteIterator();
        // A time of 0 from the iterator ends the walk.
        for (double t = notes->nextNoteTime(); t != 0.0; t = notes->nextNoteTime())
            verticalLine(sliderLeft + pixel((t - start) / span * (sliderRight - sliderLeft)),
                         height * 0.2, half);
    }
    glDisable(GL_BLEND);
    glLineWidth(2.0f);

    // The thumb: at least 30 pixels wide, never beyond the slider.
    const long long thumbWidth = static_cast<long long>(thumbRight) - thumbLeft;
    if (thumbWidth < THUMB_LEAST) {
        // The missing width is shared between both sides, with an odd pixel going to the right. A
        // thumb from 438 to 450 is 12 wide, grows by 18 and becomes 429 to 459.
        const int grow = static_cast<int>(THUMB_LEAST - thumbWidth);
        thumbLeft -= grow / 2;
        thumbRight += grow - grow / 2;
    }
    thumbLeft = std::min(std::max(thumbLeft, sliderLeft), sliderRight);
    thumbRight = std::min(std::max(thumbRight, sliderLeft), sliderRight);
    glEnable(GL_BLEND);
    glColor4f(0.0f, 0.9f, 0.0f, 0.5f);
    fillRect(thumbLeft, 0.0, thumbRight, half);
    glColor4f(1.0f, 1.0f, 1.0f, 0.5f);
    verticalLine(thumbCentre, 0.0, half);
    glDisable(GL_BLEND);
}

// Draws a base line and then one series of ticks per unit, from milliseconds to billions of years.
// For each unit it works out how many seconds after the left edge the first tick lies and what
// number it carries; drawTickSeries drops the units that do not suit the scale. The finest unit
// comes first, so the label boxes of coarser units cover the finer ticks.
void TimeControl::drawTicks(double yBottom, double yTop, double xLeft, double xRight) {
    setColour(tickColour);
    glBegin(GL_LINES);
    glVertex2d(xLeft, yBottom);
    glVertex2d(xRight, yBottom);
    glEnd();
    const CalendarTime& c = edgeCalendar;
    if (!std::isfinite(c.seconds) || !(secondsPerPixel > 0.0) || !std::isfinite(secondsPerPixel))
        return;  // a time without a calendar date has no ticks

    const double s = c.seconds;
    // Seconds since midnight at the left edge; tYear below is the same since the start of the
    // year.
    const double t0 = c.hour * 3600.0 + c.minute * 60.0 + s;
    const double tYear = c.dayOfYear * SECONDS_PER_DAY + t0;
    auto fraction = [](double v) { return v - std::floor(v); };
    auto at = [&](double firstTick) { return xLeft + firstTick / secondsPerPixel; };
    auto series = [&](double unit, double firstTick, long long value, int modulo,
                      const char* format, int every) {
        drawTickSeries(unit, at(firstTick), value, modulo, format, every, yBottom, yTop, xLeft,
                       xRight);
    };

    // With 12.3456 s at the left edge, s * 1000 is 12345.6: the first tick is 0.0004 s to the
    // right and carries 12346 % 1000 = 346.
    series(0.001, 0.001 - fraction(s * 1000.0) / 1000.0,
           static_cast<long long>(std::ceil(s * 1000.0)) % 1000, 1000, "%ims", 50);
    series(0.1, 0.1 - fraction(s * 10.0) / 10.0,
           static_cast<long long>(std::ceil(s * 10.0)) % 10, 10, "%ids", 5);
    series(1.0, 1.0 - fraction(s), static_cast<long long>(std::ceil(s)), 60, "%is", 15);
    // From here on the first tick is what is left of the current unit, with the next number. At
    // 14:59:48 it lies 12 s to the right and carries 60, which drawTickSeries turns into 0.
    series(60.0, 60.0 - s, c.minute + 1, 60, "%im", 15);
    series(3600.0, 3600.0 - (c.minute * 60.0 + s), c.hour + 1, 24, "%ih", 6);
    series(SECONDS_PER_DAY, SECONDS_PER_DAY - t0, c.weekday + 1, 7, "d", 0);
    // The first tick uses the real length of the month: at midnight on day 10 of a 30-day month it
    // is 21 days away. Those after it follow at the mean length of 30.4375 days, so they are
    // approximate.
    series(SECONDS_PER_DAY * 30.4375,
           daysInMonth(c.month, c.year) * SECONDS_PER_DAY - ((c.day - 1) * SECONDS_PER_DAY + t0),
           c.month + 1, 12, "m", 0);
    // Modulo 0 means that the numbers do not wrap.
    series(SECONDS_PER_YEAR, SECONDS_PER_YEAR - tYear, static_cast<long long>(c.year) + 1, 0,
           "y%i", 25);
    const long long year = c.year;
    struct Ages {
        long long years;
        const char* format;
    };
    for (const Ages& age : {Ages{1000, "y%ik"}, Ages{1000000, "y%im"}, Ages{1000000000, "y%ig"}}) {
        const double k = static_cast<double>(age.years);
        // In the year 2024 the next thousand is 1000 - 24 = 976 years away, less the part of this
        // year already gone. Its number is 2.024 rounded up, shown as y3k.
        const double first = year >= 1
            ? k * SECONDS_PER_YEAR - (static_cast<double>(year % age.years) * SECONDS_PER_YEAR + tYear)
            : (static_cast<double>(-year % age.years) * SECONDS_PER_YEAR + SECONDS_PER_YEAR) - tYear;
        series(k * SECONDS_PER_YEAR, first,
               static_cast<long long>(std::ceil(static_cast<double>(year) / k)), 0, age.format,
               10);
    }
}

void TimeControl::drawTickSeries(double unit, double firstX, long long firstValue, int modulo,
                                 const char* format, int labelEvery, double yBottom, double yTop,
                                 double xLeft, double xRight) {
    // The table starts at Thursday, the weekday of 1 January 1970, so index 0 must mean Thursday
    // in the weekday numbers passed in.
    static const char* const weekdays[] = {"Thu", "Fri", "Sat", "Sun", "Mon", "Tue", "Wed"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const double pixelsPerTick = unit / secondsPerPixel;
    // Keeps the units whose ticks are at least 3 and under 100000 pixels apart. At 0.02 s per
    // pixel milliseconds (0.05) and hours (180000) drop out, while tenths (5), seconds (50) and
    // minutes (3000) stay.
    if (!(pixelsPerTick >= 3.0 && pixelsPerTick < 100000.0) || !std::isfinite(firstX))
        return;
    // Wider spacing gives taller ticks: 0.32 of the height at 5 pixels, 0.752 at 50, and towards
    // 0.8 beyond that.
    const double fraction = std::min(1.0, (1.0 - 3.0 / pixelsPerTick) * 0.8);
    const double h = yTop - yBottom;
    // The one-letter formats d and m are not printf formats but keys that select the weekday and
    // month names below.
    const bool wordy = std::strlen(format) > 1;
    double x = firstX;
    long long value = firstValue;
    // Ticks far left of the edge are skipped in one step (same ticks).
    if (x < xLeft - pixelsPerTick) {
        // Stops one tick short of the edge, so that rounding cannot jump over a visible tick; the
        // loop passes over what is still left of it.
        const double skipped = std::floor((xLeft - x) / pixelsPerTick) - 1.0;
        x += skipped * pixelsPerTick;
        value += static_cast<long long>(skipped);
    }
    char label[64];
    for (; x < xRight; x += pixelsPerTick, ++value) {
        if (x <= xLeft)
            continue;
        if (modulo > 0 && value >= modulo)
            value = 0;
        setColour(tickColour);
        verticalLine(x, yBottom, yBottom + h * fraction);
        const float labelX = static_cast<float>(x + 3.0);
        const float labelY = static_cast<float>(yBottom + 0.1 * h);
        // Close ticks get only every labelEvery-th label, and only if those labels are more than
        // 50 pixels apart. Seconds at 50 pixels are labelled at 0, 15, 30 and 45; tenths at 5
        // pixels would have labels 25 apart and get none.
        if (pixelsPerTick <= 50.0) {
            // Days and months are never labelled here (they label every 0).
            if (labelEvery > 0 && labelEvery * pixelsPerTick > 50.0 && wordy &&
                value % labelEvery == 0) {
                std::snprintf(label, sizeof label, format, static_cast<int>(value));
                setColour(labelColour);
                drawString(labelX, labelY, 0.0f, label, 0, HELVETICA_18, 0, 0);
            }
            continue;
        }
        if (std::strcmp(format, "d") == 0)
            std::snprintf(label, sizeof label, "%s", weekdays[((value % 7) + 7) % 7]);
        else if (std::strcmp(format, "m") == 0)
            std::snprintf(label, sizeof label, "%s", months[((value % 12) + 12) % 12]);
        else
            std::snprintf(label, sizeof label, format, static_cast<int>(value));
        // The box hides the finer ticks already drawn under the label. It starts one pixel to the
        // right of the tick, which stays visible.
        setColour(backgroundColour);
        fillRect(x + 1.0, yBottom + 0.1 * h, x + getBitmapStringWidth(label, HELVETICA_18) + 6.0,
                 yBottom + 0.9 * h);
        setColour(labelColour);
        drawString(labelX, labelY, 0.0f, label, 0, HELVETICA_18, 0, 0);
    }
}

// ---------------------------------------------------------------------------
// Pointer control

int TimeControl::HandleInput(int type, Event* event) {
    // Whatever the pointer does, the time stays a number.
    const TimeState saved = saveTimeState();
    KeepAlive keep(this);

    if (type == EventCode::Idle) {
        if (glideTarget != 0.0) {
            // A glide lasts a quarter of a clock second in a straight line. From 100 to 104, 0.1 s
            // after the press gives f = 0.4 and the time 101.6.
            const double f = (clock - glideStartClock) / 0.25;
            if (f <= 1.0) {
                setTime(glideStartTime + f * (glideTarget - glideStartTime), false);
            } else {
                setTime(glideTarget, false);
                glideTarget = 0.0;
            }
        }
        if (shuttleDirection != 0.0) {
            // Scales the change by the time since the last pass, so the speed hardly depends on
            // the frame rate. Passes of 0.02 s multiply the rate by 1.02 each, about 2.7 times in
            // a second.
            const double factor = (clock - shuttleLastClock) + 1.0;
            multiplyScale(shuttleDirection > 0.0 ? factor : 1.0 / factor);
            shuttleLastClock = clock;
        }
        // The hold stores the clock of the press, with 0 for no hold. After half a second each
        // idle pass turns one more page until the button is released.
        if (pageBackHold != 0.0 && clock - pageBackHold > 0.5)
            setTime(currentTime - width * secondsPerPixel, false);
        if (pageForwardHold != 0.0 && clock - pageForwardHold > 0.5)
            setTime(currentTime + width * secondsPerPixel, false);
        // Checked once after all the steps above and before drawing, so that the picture is made
        // from finite numbers.
        keepFinite(saved);
        Display();
        return ToglWindow::HandleInput(type, event);
    }
    if (!event || (type & EventCode::User))
        return ToglWindow::HandleInput(type, event);

    const int px = pixel(static_cast<double>(event->x));
    const int py = pixel(static_cast<double>(event->y));
    const bool down = (type & EventCode::Down) != 0;
    const bool up = (type & EventCode::Up) != 0;

    // The wheel arrives as a press without a button bit, with its number, 4 or 5, in the event's
    // data.
    if (down && !(type & EventCode::ButtonMask)) {
        const int button = event->data.asInt();
        if (button == 4 || button == 5) {
            const int state = event->modifier.asInt();
            double factor;
            // Each pair of factors is reciprocal, so one notch forth and one back give the old
            // rate. Modifier bit 4 selects the large step and bit 1 the small one; bit 4 wins when
            // both are set.
            if (state & 4)
                factor = button == 5 ? 1.6666666666666667 : 0.6;
            else if (state & 1)
                factor = button == 5 ? 1.0526315789473684 : 0.95;
            else
                factor = button == 5 ? 1.25 : 0.8;
            multiplyScale(factor);
            keepFinite(saved);
            return 1;
        }
    }
    if (down && (type & LEFT_BUTTON)) {
        // Event rows count from the top, unlike the drawing's, so small values are the upper half.
        // A drag there holds the time while dragX is set, and the rate is kept because the drag
        // may zoom it.
        if (py < 21) {
            dragX = px;
            pressY = py;
            dragStartTime = currentTime;
            savedScale = scale;
        } else {
            pressLowerHalf(px);
        }
        keepFinite(saved);
        return 1;
    }
    if (down && (type & MIDDLE_BUTTON) && py < 20) {
        // The time under the pointer: at pixel 600 of a bar 1000 wide and 0.02 s per pixel, the
        // target is 2 s ahead. The same press also arms the shuttle, which starts once the pointer
        // moves up or down.
        glideTarget = (px - width / 2) * secondsPerPixel + currentTime;
        glideStartClock = clock;
        glideStartTime = currentTime;
        shuttleY = py;
        shuttleLastClock = clock;
    }
    if (up && (type & MIDDLE_BUTTON)) {
        // Releasing the button ends a glide where it is, even short of its target.
        glideTarget = 0.0;
        shuttleY = 0;
        shuttleDirection = 0.0;
    }
    if (up && (type & LEFT_BUTTON)) {
        if (dragX != -1) {
            // The drag is ended first, so it no longer holds the time when the rate from before
            // any zoom is set again.
            dragX = -1;
            setTimeAndScale(currentTime, savedScale);
        }
        thumbDragX = -1;
        pageBackHold = 0.0;
        pageForwardHold = 0.0;
    }
    if (type & EventCode::Motion) {
        if (dragX != -1) {
            const int d = std::abs(py - pressY);
            // Within 100 rows of the press there is no zoom; beyond that it grows by 1 for every 3
            // rows, starting smoothly from 1. At 160 rows the rate is 60 / 3 + 1 = 21 times the
            // saved one.
            const double zoom = d <= 100 ? 1.0 : (d - 100) / 3.0 + 1.0;
            // Moves by the step since the last event, not since the press, because the zoom
            // changes the seconds per pixel on the way. Pulling the line to the right goes back in
            // time.
            dragStartTime -= (static_cast<double>(px) - dragX) * secondsPerPixel;
            dragX = px;
            setTimeAndScale(dragStartTime, zoom * savedScale);
        }
        // Here the press position and its time stay fixed, and the whole distance counts. With a
        // range of 1000 s and a slider of 600 pixels, 60 pixels are 100 s.
        if (thumbDragX != -1 && sliderWidth > 0 && timeRange)
            setTime((timeRange->end - timeRange->start) * (static_cast<double>(px) - thumbDragX) /
                            sliderWidth +
                        dragStartTime,
                    false);
        if (shuttleY != 0)
            shuttleDirection = py > shuttleY + 10 ? 1.0 : (py < shuttleY - 10 ? -1.0 : 0.0);
    }
    keepFinite(saved);
    return ToglWindow::HandleInput(type, event);
}

void TimeControl::pressLowerHalf(int px) {
    if (px < 28) {
        // Turns the time only when it runs forward, so pressing the button again keeps the
        // direction and just ends a pause.
        if (scale > 0.0)
            reverse();
        stopped = 0;
    } else if (px < 56) {
        stopped = stopped ? 0 : 1;
    } else if (px < 84) {
        if (scale < 0.0)
            reverse();
        stopped = 0;
    } else if (px < 112) {
        scale = 1.0;
        // The time is computed from the anchor with the present rate, so a new rate needs a new
        // anchor. Without it, 10 s after the anchor, going from rate 5 to 1 would jump back from
        // 50 s past the anchor time to 10.
        anchorAt(currentTime);
        stopped = 0;
    } else if (px < 140 && getRTSource()) {
        // Without a source this zone is no button: the slider then starts at 116, and the press
        // goes on to the tests below.
        setRealTime();
    }
    // The slider is there only when the bar was wide enough for it.
    if (sliderWidth <= 0)
        return;
    // The thumb is tested before the slider it lies on; only presses beside it turn pages.
    if (px >= thumbLeft && px <= thumbRight) {
        thumbDragX = px;
        dragStartTime = currentTime;
    } else if (px >= sliderLeft && px <= sliderRight) {
        if (px < thumbLeft) {
            pageBackHold = clock;
            // A page is the stretch the upper half shows, 20 s for 1000 pixels at rate 1. The
            // first page turns at once, and the stored clock lets the idle pass repeat it.
            setTime(currentTime - width * secondsPerPixel, false);
        } else {
            pageForwardHold = clock;
            setTime(currentTime + width * secondsPerPixel, false);
        }
    }
}
