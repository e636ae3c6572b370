// Pictures of the 3-D window: movies frame by frame through the window's
// recorder (with the time bar or another window composed in), and screen
// shots of any size. Both draw through Display while the recorder's
// capturing flag is set, so the frame goes off screen at full detail.
#include <GL/glew.h>

#include <tcl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "engine/scene/AddressLookup.h"
#include "engine/view/TimeControl.h"
#include "engine/view/Window3D.h"
#include "kelp/FramebufferObject.h"
#include "kelp/Image.h"
#include "kelp/Raster.h"
#include "ledgerline/LogScope.h"
#include "ledgerline/Logger.h"
#include "utilities/Mortal.h"

namespace {

constexpr unsigned int DEPTH_COMPONENT24 = 0x81A7;

// The window composed into every added frame, program-wide: the time bar
// (below the picture) or a 3-D window (above it). A deleted companion is
// forgotten.
Watch<ToglWindow> companion;
bool companionIs3D = false;

// Written one level below the logger's current message level, as every
// off-screen buffer problem is; answers false for the caller to return.
bool logProblem(std::string& error, const std::string& text) {
    theLog() << decLevel << text.c_str() << incLevel << complete;
    error = text;
    return false;
}

int fail(Tcl_Interp* interp, const std::string& text) {
    Tcl_AppendResult(interp, text.c_str(), nullptr);
    return TCL_ERROR;
}

// Holds the time bar for a picture being drawn and gives the hold back
// (the holds of the movies being recorded stay).
class RecordingModeHold {
public:
    RecordingModeHold() : bar(timeControl) {
        if (TimeControl* held = bar.get())
            held->holdForRecording(true);
    }
    ~RecordingModeHold() {
        if (TimeControl* held = bar.get())
            held->holdForRecording(false);
    }
    RecordingModeHold(const RecordingModeHold&) = delete;
    RecordingModeHold& operator=(const RecordingModeHold&) = delete;

private:
    Watch<TimeControl> bar;
};

}  // namespace

ToglWindow* Window3D::getRecordingCompanion() { return companion.get(); }

namespace {

const char* const recorderUsage =
    "usage: <window> videoRecorder start ?with time|<window>?, stop, addFrame ?<weight>?, "
    "recordFrame, set <key> <value> or get";

}  // namespace

int Window3D::videoRecorderCommand(int argc, const char** argv) {
    Tcl_Interp* interp = getInterp();
    if (argc < 1)
        return fail(interp, recorderUsage);
    const char* word = argv[0];
    if (std::strcmp(word, "start") == 0)
        return startRecording(argc, argv);
    if (std::strcmp(word, "stop") == 0)
        return stopRecording();
    if (std::strcmp(word, "addFrame") == 0) {
        // Without a weight the rendering counts whole.
        double weight = 1.0;
        if (argc > 1 && (Tcl_GetDouble(interp, argv[1], &weight) != TCL_OK))
            return TCL_ERROR;
        if (!std::isfinite(weight))
            return fail(interp, "videoRecorder addFrame: the weight must be a finite number");
        return addFrame(static_cast<float>(weight));
    }
    if (std::strcmp(word, "recordFrame") == 0)
        return recordFrame();
    if (std::strcmp(word, "set") == 0) {
        std::string why;
        if (!recorder.setOption(argc, argv, why))
            return fail(interp, why);
        // A movie being recorded keeps its settings: the answer says so.
        Tcl_SetObjResult(interp, Tcl_NewStringObj(recorder.getNotice().c_str(), -1));
        return TCL_OK;
    }
    if (std::strcmp(word, "get") == 0) {
        Tcl_SetObjResult(interp, Tcl_NewStringObj(recorder.getOption(argc, argv).c_str(), -1));
        return TCL_OK;
    }
    return fail(interp, std::string("unknown videoRecorder word \"") + word + "\"; " +
                            recorderUsage);
}

int Window3D::startRecording(int argc, const char** argv) {
    Tcl_Interp* interp = getInterp();
    if (!makeCurrent())
        return fail(interp, "videoRecorder start: the window has no GL context");
    // The companion is settled first: a name that fails starts nothing.
    ToglWindow* with = nullptr;
    bool with3D = false;
    if (argc >= 3 && std::strcmp(argv[1], "with") == 0) {
        if (std::strcmp(argv[2], "time") == 0) {
            with = timeControl;
            if (!with)
                return fail(interp, "videoRecorder start: there is no time bar");
        } else {
            Addressable* item = nullptr;
            Window3D* window = nullptr;
            if (lookupWindow(interp, argv[2], item, window, true) != TCL_OK) {
                // Whatever the lookup found wrong, the name names no window.
                Tcl_ResetResult(interp);
                return fail(interp, std::string("Invalid window: ") + argv[2]);
            }
            with = window;
            with3D = true;
        }
    }
    if (!recorder.init())
        return fail(interp, recorder.getError());
    holdTheTime();
    companion = with;
    companionIs3D = with3D;
    Tcl_SetObjResult(interp, Tcl_NewStringObj(recorder.getNotice().c_str(), -1));
    return TCL_OK;
}

int Window3D::stopRecording() {
    Tcl_Interp* interp = getInterp();
    if (!makeCurrent())
        return fail(interp, "videoRecorder stop: the window has no GL context");
    const bool finished = recorder.stop();
    giveTheTimeBack();
    if (!finished)
        return fail(interp, recorder.getError());
    return TCL_OK;
}

void Window3D::holdTheTime() {
    // Several windows record at once: the time stays held until the last
    // stops. A window holds it once however often it starts.
    if (timeHeld.alive() || !timeControl)
        return;
    timeHeld = timeControl;
    timeControl->holdForRecording(true);
}

void Window3D::giveTheTimeBack() {
    if (TimeControl* bar = timeHeld.get())
        bar->holdForRecording(false);
    timeHeld.reset();
}

void Window3D::toglClosing() {
    giveTheTimeBack();
    if (!recorder.isActive())
        return;
    const bool finished = recorder.stop();
    if (!finished)
        std::fprintf(stderr, "The movie %s could not be finished: %s\n",
                     recorder.getMovieFilename().c_str(), recorder.getError().c_str());
}

int Window3D::addFrame(float weight) {
    Tcl_Interp* interp = getInterp();
    if (!makeCurrent())
        return fail(interp, "videoRecorder addFrame: the window has no GL context");
    // Preview records nothing.
    if (!recorder.isActive())
        return TCL_OK;
    KeepAlive keep(this);
    const int w = recorder.getBufferWidth();
    const int h = recorder.getBufferHeight();
    ToglWindow* other = companion.get();
    KeepAlive keepOther(other);
    const int band = other ? std::clamp(other->getHeight(), 0, h) : 0;
    // A 3-D window above draws in its own context, with its own textures
    // and lists, into a buffer of its own there: its picture is read back
    // and laid into the top band (black when it cannot be drawn).
    Window3D* above = companionIs3D ? asWindow3D(other) : nullptr;
    std::vector<unsigned char> abovePicture;
    if (above && band > 0) {
        std::string why;
        abovePicture.assign(static_cast<size_t>(w) * band * 4, 0);
        if (!above->drawPicture(w, band, abovePicture.data(), why))
            std::fill(abovePicture.begin(), abovePicture.end(), 0);
        makeCurrent();
    }
    recorder.bind();
    recorder.setCapturing(true);
    if (other && !companionIs3D) {
        // The time bar draws in whatever context captures: into this
        // window's off-screen buffer, the bottom band.
        other->Reshape(0, 0, w, band);
        other->Display();
        recorder.readBufferRows(weight, 0, band, false);
        makeCurrent();
    }
    if (!abovePicture.empty())
        recorder.putRows(abovePicture.data(), h - band, band);
    const int below = other && !companionIs3D ? band : 0;
    Reshape(0, below, w, h - band);
    Display();
    recorder.readBufferRows(weight, below, below + h - band, true);
    recorder.unbind();
    recorder.setCapturing(false);
    // Each back at its widget's own size.
    if (other && !companionIs3D && !other->isDying())
        other->Reshape(0, 0, 0, 0);
    Reshape(0, 0, 0, 0);
    return TCL_OK;
}

int Window3D::recordFrame() {
    // The frame's scaling reads GL's pixel-store state: this context's.
    makeCurrent();
    if (!recorder.WriteFrame())
        return fail(getInterp(), recorder.getError());
    return TCL_OK;
}

bool Window3D::drawPicture(int pictureWidth, int pictureHeight, unsigned char* rgba,
                           std::string& error) {
    // Without a context the buffer below reports the failure.
    makeCurrent();
    if (!kelp::FramebufferObject::isSupported())
        return logProblem(error, "Frame buffer object doesn't seem to be supported!");
    const int largest = kelp::FramebufferObject::maxSize();
    if (pictureWidth < 1 || pictureHeight < 1 || pictureWidth > largest ||
        pictureHeight > largest)
        return logProblem(error, std::to_string(pictureWidth) + " x " +
                                     std::to_string(pictureHeight) +
                                     " is not a size from 1 to " + std::to_string(largest));
    auto buffer = std::make_unique<kelp::FramebufferObject>();
    buffer->bind();
    if (!buffer->createBuffer(GL_RGBA, pictureWidth, pictureHeight, "default")) {
        buffer->unBind();
        return logProblem(error, "Problem allocating RGBA component of off screen buffer.");
    }
    if (!buffer->createDepthBuffer(DEPTH_COMPONENT24, pictureWidth, pictureHeight)) {
        buffer->unBind();
        return logProblem(error, "Problem allocating depth component of off screen buffer.");
    }
    if (!buffer->isGood()) {
        buffer->unBind();
        return logProblem(error, "Problem allocating off screen buffer.");
    }
    KeepAlive keep(this);
    RecordingModeHold hold;
    const bool wasCapturing = recorder.isRecording();
    recorder.setCapturing(true);
    Reshape(0, 0, pictureWidth, pictureHeight);
    Display();
    makeCurrent();
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glReadPixels(0, 0, pictureWidth, pictureHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    buffer->unBind();
    recorder.setCapturing(wasCapturing);
    Reshape(0, 0, 0, 0);
    return true;
}

bool Window3D::screenShot(int shotWidth, int shotHeight, const std::string& path,
                          std::string& error) {
    LogScope scope(&theLog(), "Window3D::screenShot");
    makeCurrent();
    if (!kelp::FramebufferObject::isSupported())
        return logProblem(error, "Frame buffer object doesn't seem to be supported!");
    const int largest = kelp::FramebufferObject::maxSize();
    if (shotWidth < 1 || shotHeight < 1 || shotWidth > largest || shotHeight > largest ||
        !kelp::Raster<kelp::Pixel>::fits(static_cast<size_t>(shotWidth),
                                          static_cast<size_t>(shotHeight)))
        return logProblem(error, "screenShot: " + std::to_string(shotWidth) + " x " +
                                     std::to_string(shotHeight) +
                                     " is not a size from 1 to " + std::to_string(largest));
    auto raster = std::make_shared<kelp::Raster<kelp::Pixel>>(static_cast<size_t>(shotWidth),
                                                                static_cast<size_t>(shotHeight));
    if (!drawPicture(shotWidth, shotHeight, reinterpret_cast<unsigned char*>(raster->begin()),
                     error))
        return false;
    // The window shows no transparency: neither does its picture.
    for (kelp::Pixel& pixel : *raster)
        pixel.a = 255;
    kelp::Image image(raster);
    if (!image.Save(path)) {
        // The writer may name only its temporary file: the answer names the one asked for.
        std::string why = image.GetError();
        if (why.find(path) == std::string::npos)
            why = "cannot write " + path + ": " + why;
        return logProblem(error, "screenShot: " + why);
    }
    return true;
}
