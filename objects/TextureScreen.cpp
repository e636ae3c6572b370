// Textured screens: construction, sub-commands, the SCREEN keyword form,
// scene elements, the distortion-grid series and the textures' playback.
// Drawing is in TextureScreenDraw.cpp.

#include "objects/TextureScreen.h"

#include <tcl.h>

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <limits>

#include "engine/base/NetcdfLibrary.h"
#include "engine/base/ProgramWide.h"
#include "engine/base/ScriptNumber.h"
#include "engine/events/EventType.h"
#include "engine/events/InputMediator.h"
#include "engine/pose/PosableStateBase.h"
#include "engine/scene/ObjectPoseState.h"
#include "engine/scene/ObjectTypeRegistry.h"
#include "engine/scene/ScenePaths.h"
#include "interactors/DoubleClickInteractor.h"
#include "kelp/Xml.h"
#include "kelp/XmlEscape.h"
#include "textures/TextureMap.h"

namespace {

ObjectTypeInfo* screenType = nullptr;

constexpr std::uint32_t kCurrentScale = 0x80003f;
constexpr std::uint32_t kCurrentOrientation = 0xbf0000;
// Stands for a pixel size that is not known; it is tested with isnan, since NaN compares unequal
// even to itself.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

void setResult(Tcl_Interp* interp, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Formats into a fixed buffer, so a result over 255 characters is cut. Three numbers of the
// largest float size take at most 3 × 47 + 2 = 143 characters with %f and fit.
void setResult(Tcl_Interp* interp, const char* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    Tcl_SetObjResult(interp, Tcl_NewStringObj(text, -1));
}

// On a word that is no integer, Tcl_GetInt leaves its message as the interpreter's result, so a
// caller only has to return TCL_ERROR.
bool readInteger(Tcl_Interp* interp, const char* word, int& value) {
    return Tcl_GetInt(interp, word, &value) == TCL_OK;
}

// The extension with its dot, its first four characters lower-cased.
std::string lowerExtension(const std::string& path) {
    std::string extension = scenePaths::extensionOf(path);
    // The dot is one of the four characters: .JGW becomes .jgw, while .TIFF becomes .tifF with its
    // last letter as it was.
    for (std::size_t i = 0; i < extension.size() && i < 4; ++i)
        extension[i] = char(std::tolower(static_cast<unsigned char>(extension[i])));
    return extension;
}

// One whole line of the file, without its line break; false at the end of
// the file. `tooLong` is set when the line is over the cap (the rest of it
// is consumed). `raw` counts the characters read, line break included.
bool readWholeLine(FILE* in, std::string& line, std::size_t& raw, bool& tooLong) {
    line.clear();
    raw = 0;
    tooLong = false;
    int c;
    while ((c = std::fgetc(in)) != EOF) {
        ++raw;
        if (c == '\n')
            return true;
        // A line of exactly kMaxLine characters is still accepted; the next character sets the
        // flag. Reading goes on to the line break, so the following call starts on a new line.
        if (line.size() >= TextureScreen::kMaxLine)
            tooLong = true;
        else
            line.push_back(char(c));
    }
    // A last line without a line break still counts as a line; only a call that met the end of the
    // file at once answers false.
    return raw > 0;
}

// The carriage return is among the blanks, so a name from a file with CR LF line ends comes out
// without it. Blanks inside the name stay.
std::string trimmed(const std::string& text) {
    const char* blanks = " \t\r\n\f\v";
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

}  // namespace

// One value for all screens: the emphasisFactor sub-command of one screen changes it for the
// others too.
float TextureScreen::emphasisFactor = 1.0f;

// readFrom switches on the index that keywordIndex answers for a word, so the order here must
// agree with the order of the enumerators it compares with. The null pointer ends the list.
const char* const TextureScreen::keywords[] = {
    "PROJECT", "LOCAL_ORIGIN", "REVERSED_XY", "DEGRADATION", "ON", "OFF", "SCREEN_WIDTH",
    "SCREEN_HEIGHT", "YAW", "PITCH", "ROLL", "LOAD", "PANELS", "PANEL_ANGLE", "BORDER", nullptr};

// Pairs of a label and the sub-command it runs. The words play, stop and pause are answered by
// this class's perform; the others go on to the base object.
const char* const TextureScreen::menu =
    "{{Attributes} {attribute panel show} {} {} {Hide} hide {show} show {Wireframe} {wireframe 1} "
    "{Solid} {wireframe 0} {Allow Edit} {edit 1} {DisallowEdit} {edit 0} {Goto} goto {hud on} "
    "{hud 1} {hud off} {hud 0} {Play} play {Stop} stop {Pause} pause }";

Object* TextureScreen::create() { return new TextureScreen; }

void TextureScreen::registerType() {
    if (!screenType)
        screenType =
            ObjectTypeRegistry::registerType("TextureScreen", "screen", &TextureScreen::create, menu);
}

ObjectTypeInfo* TextureScreen::getTypeInfo() { return screenType; }

TextureScreen::TextureScreen() : Object(false, 0x201) {
    setPosableState(new ObjectPoseState(this, ""));
    setFileType("SCREEN", 1, 0);
    setKeywords(keywords);
    orientation.kind = ORIENTATION_PITCH_HEADING;
    buildGeometry();
}

// The grid file and its variable are let go in the order closeGrids keeps, not in the order the
// members happen to be destroyed.
TextureScreen::~TextureScreen() { closeGrids(); }

// --- geometry ---

void TextureScreen::buildGeometry() {
    // Each panel edge has a top vertex and a bottom one, stored in turn, so n panels take 2n + 2
    // vertices. At least one panel is required: count - 2 is a divisor below.
    const int count = 2 * panels + 2;
    vertices.assign(std::size_t(count), {0.0, 0.0, 0.0});
    texCoords.assign(std::size_t(count), {0.0f, 0.0f});
    const double angle = double(panelAngle) * M_PI / 180.0;
    // An angle whose arc closes on itself (a multiple of 360) has no radius.
    const double half = std::sin(angle / 2.0);
    const bool flat = panelAngle == 0.0f || std::fabs(half) < 1e-9;
    // The panels are chords of one circle. For width 2, two panels and an angle of 90, each chord
    // is 1 long and the radius is 1 / (2 × sin 45°) = 0.7071.
    const double radius = flat ? 0.0 : (double(width) / panels) / (2.0 * half);
    // The index i steps over top vertices, so i / (count - 2) runs from 0 to 1 across the screen
    // and gives both the flat position and the texture's s.
    for (int i = 0; i + 1 < count; i += 2) {
        double x, y;
        if (flat) {
            x = double(i) / (count - 2) * width - width / 2.0;
            y = 0.0;
        } else {
            // The middle of the arc has angle 0. With two panels of 90 degrees, i = 0, 2, 4 gives
            // -90, 0 and 90 degrees, so the edges lie at x = -0.7071, 0 and 0.7071, with y = 0,
            // 0.7071 and 0.
            const double theta = (i - panels) * angle / 2.0;
            x = radius * std::sin(theta);
            y = radius * std::cos(theta);
        }
        const float s = float(i) / float(count - 2);
        vertices[std::size_t(i)] = {x, y, height / 2.0};
        vertices[std::size_t(i) + 1] = {x, y, -height / 2.0};
        texCoords[std::size_t(i)] = {s, 1.0f};
        texCoords[std::size_t(i) + 1] = {s, 0.0f};
    }
}

// --- textures ---

int TextureScreen::colorFormatMode() const {
    switch (colorNybbles) {
    case 0:
        return 3;
    case 1:
        return allowTransparency ? 1 : 2;
    case 2:
        return allowTransparency ? 0 : 2;
    default:
        return 0;
    }
}

// Makes the texture aside and puts it in the slot only when its kind is known and its name was
// accepted; on failure the slot keeps the texture it had. The pixels are not asked for here:
// callers that want them at once call Load afterwards.
bool TextureScreen::loadTexture(const std::string& path, std::unique_ptr<TextureMap>& slot) {
    // The kind is chosen by the extension alone, whatever the case of its
    // first letters.
    std::unique_ptr<TextureMap> made(TextureMap::createFromFile(lowerExtension(path)));
    if (!made)
        return false;
    if (made->setFileName(path) != 0) {
        std::cerr << "Problem assigning name to texture...\n";
        return false;
    }
    // The format goes in before the texture reaches the slot, so a Load that follows already works
    // with it.
    made->setQuality(colorFormatMode());
    slot = std::move(made);
    return true;
}

// Fills in a screen side that is 0, which means not given; two sides already given are left alone,
// pixel sizes or not. For an image of 800 by 400, height 3 gives width 800 / 400 × 3 = 6, and no
// side at all gives 1 by 0.5. Callers rebuild the geometry themselves.
void TextureScreen::sizeFromTexture(TextureMap* texture, double pixelSizeX, double pixelSizeY) {
    if (!texture || (width != 0.0f && height != 0.0f))
        return;
    // With neither side given the width becomes 1, and the last branch below then derives the
    // height from the image's proportions.
    if (width == 0.0f && height == 0.0f)
        width = 1.0f;
    texture->querySize();
    const double w = texture->getImageWidth(), h = texture->getImageHeight();
    // A size the texture cannot tell leaves a unit screen.
    if (!(w > 0) || !(h > 0)) {
        if (width == 0.0f)
            width = 1.0f;
        if (height == 0.0f)
            height = 1.0f;
        return;
    }
    // Known pixel sizes set both sides, even one that was given: 800 by 400 pixels of 30 and -30
    // make a screen of 24000 by 12000. The sign tells a direction, not a size, so it is dropped
    // here.
    if (!std::isnan(pixelSizeX) && !std::isnan(pixelSizeY)) {
        width = float(std::fabs(w * pixelSizeX));
        height = float(std::fabs(h * pixelSizeY));
    } else if (width == 0.0f) {
        width = float(w / h * height);
    } else {
        height = float(h / w * width);
    }
}

// Tries the path as a world file first and as a plain texture otherwise. The pixel sizes stay NaN
// in the plain case, and that is how LoadXML tells a screen lying on the map from an upright one.
// The origin is overwritten only when a world file gave usable numbers.
bool TextureScreen::loadGeoreferenced(const std::string& path, double origin[3],
                                      double& pixelSizeX, double& pixelSizeY) {
    pixelSizeX = pixelSizeY = kNaN;
    const std::string extension = lowerExtension(path);
    if (extension == ".jgw" || extension == ".tfw") {
        if (FILE* in = std::fopen(path.c_str(), "r")) {
            float sizeX = 0, rotation1 = 0, rotation2 = 0, sizeY = 0;
            double x = 0, y = 0;
            // A world file holds six numbers, with the two rotation terms between the pixel sizes.
            // They are read to reach the numbers after them and take no part in the placement.
            const int got =
                std::fscanf(in, "%f %f %f %f %lf %lf", &sizeX, &rotation1, &rotation2, &sizeY, &x, &y);
            std::fclose(in);
            // Pixel sizes that cannot size a screen count as none.
            if (got == 6 && std::isfinite(sizeX) && std::isfinite(sizeY) && sizeX != 0 &&
                sizeY != 0 && std::isfinite(x) && std::isfinite(y)) {
                origin[0] = x;
                origin[1] = y;
                georeferenced = true;
                panels = 1;
                if (!loadTexture(path, firstTexture))
                    return false;
                pixelSizeX = sizeX;
                pixelSizeY = sizeY;
                sizeFromTexture(firstTexture.get(), pixelSizeX, pixelSizeY);
                return true;
            }
        }
    }
    // Reached for other extensions, and also when the world file could not be opened or its
    // numbers were refused; the texture is then tried without a place on the map.
    if (!loadTexture(path, firstTexture))
        return false;
    sizeFromTexture(firstTexture.get(), kNaN, kNaN);
    return true;
}

// Answers true only when the pixels were loaded too. When Load fails, the new texture is already
// in the slot and stays there.
bool TextureScreen::setTexture(const std::string& path) {
    if (!loadTexture(path, firstTexture))
        return false;
    sizeFromTexture(firstTexture.get(), kNaN, kNaN);
    return firstTexture->Load() == 0;
}

void TextureScreen::setColorFormat(int nybbles, bool transparency) {
    colorNybbles = nybbles;
    allowTransparency = transparency;
    // Remembers that a format was chosen, which makes writeXMLElement write it; a screen left at
    // its defaults writes no format.
    colorFormatSet = true;
    for (TextureMap* texture : {firstTexture.get(), secondTexture.get()})
        if (texture)
            texture->setQuality(colorFormatMode());
}

void TextureScreen::buildTextures() {
    for (TextureMap* texture : {firstTexture.get(), secondTexture.get()})
        if (texture)
            texture->build();
}

void TextureScreen::setBorderColor(const float rgb[3]) {
    for (int i = 0; i < 3; ++i)
        borderColor[i] = rgb[i];
}

void TextureScreen::placeAt(const double xyz[3]) {
    PosableStateBase* pose = getPosableState();
    if (!pose)
        return;
    double at[3] = {xyz[0], xyz[1], xyz[2]};
    // Under a parent the given place is an offset from the current position, so calls add up: from
    // (5, 0, 0), placing at (1, 2, 0) gives (6, 2, 0). Without a parent it is the position itself.
    if (getParent()) {
        if (const double* current = pose->getPosition(CURRENT_POSITION))
            for (int i = 0; i < 3; ++i)
                at[i] += current[i];
    }
    pose->setPositionXYZ(at[0], at[1], at[2], CURRENT_POSITION);
}

void TextureScreen::setScaleFactor(double scale) {
    if (PosableStateBase* pose = getPosableState())
        pose->setScale(scale, kCurrentScale);
}

// Hands the orientation member to the pose and rebuilds the vertices. In readFrom it comes last,
// once sizes, panels and angles are known.
void TextureScreen::applyOrientation() {
    if (PosableStateBase* pose = getPosableState())
        pose->setOrientation(orientation, kCurrentOrientation);
    buildGeometry();
}

// --- playback ---

std::vector<TextureMap*> TextureScreen::playbackTargets() {
    // The second texture is driven only along with a loaded first one. When the first is missing
    // or not loaded, the object's own texture, if there is one, takes the commands instead.
    std::vector<TextureMap*> targets;
    if (firstTexture && firstTexture->isLoaded()) {
        targets.push_back(firstTexture.get());
        if (secondTexture && secondTexture->isLoaded())
            targets.push_back(secondTexture.get());
    } else if (TextureMap* own = getTexture()) {
        targets.push_back(own);
    }
    return targets;
}

// The event carries the bare pointer of the word, so the text must outlive the event's handling;
// the callers here pass string literals.
void TextureScreen::postScreenEvent(const char* word) {
    if (InputMediator* user = InputMediator::getUser())
        user->trigger(getTextureScreenEventType(), EventValue(getPosableState()),
                      EventValue(static_cast<const void*>(word)));
}

void TextureScreen::postChanged(bool sceneToo) {
    if (InputMediator* internal = InputMediator::getInternal()) {
        internal->trigger(objectChangedEvent());
        if (sceneToo)
            internal->trigger(sceneChangedEvent());
    }
}

// The flags are taken after the textures started, for Idle to notice later that one stopped by
// itself. The event comes last because a script it runs may delete the screen: nothing here may
// touch a member after it.
void TextureScreen::play() {
    for (TextureMap* texture : playbackTargets())
        texture->play();
    firstPlaying = firstTexture && firstTexture->isAnimated();
    secondPlaying = secondTexture && secondTexture->isAnimated();
    postScreenEvent("play");
}

// The words cross here: the screen's stop rewinds the textures, and its pause calls their stop.
// Clearing the flags keeps Idle from taking a stop that was asked for as the end of a movie and
// stopping a second time.
void TextureScreen::stop() {
    for (TextureMap* texture : playbackTargets())
        texture->rewind();
    firstPlaying = secondPlaying = false;
    postScreenEvent("stop");
}

void TextureScreen::pause() {
    for (TextureMap* texture : playbackTargets())
        texture->stop();
    firstPlaying = secondPlaying = false;
    postScreenEvent("pause");
}

// Reaches only textures that are playback targets now; one loaded later is not told of the
// setting.
void TextureScreen::setLoop(bool loop) {
    for (TextureMap* texture : playbackTargets())
        texture->setLoop(loop);
}

// --- sub-commands ---

// The screen's sub-commands (play, stop, pause, loop, showborder,
// fusionTransparency, refresh, screenWidth, screenHeight, seeThrough,
// borderColor, borderWidth, emphasisFactor, ignoreHeightExaggeration);
// each answers the value it sets or reads, or nothing. Anything else goes
// to the base object.
int TextureScreen::perform(int argc, const char** argv, Tcl_Interp* interp) {
    if (argc < 1)
        return Object::perform(argc, argv, interp);
    const char* word = argv[0];
    const int args = argc - 1;
    auto is = [word](const char* name) { return std::strcmp(word, name) == 0; };
    int integer = 0;
    if (is("play")) {
        play();
        return TCL_OK;
    }
    if (is("stop")) {
        stop();
        return TCL_OK;
    }
    if (is("pause")) {
        pause();
        return TCL_OK;
    }
    if (is("loop")) {
        // Without an argument the word turns looping on.
        integer = 1;
        if (args >= 1 && !readInteger(interp, argv[1], integer))
            return TCL_ERROR;
        setLoop(integer != 0);
        // Reading the argument may leave something in the result; the command answers nothing.
        Tcl_ResetResult(interp);
        return TCL_OK;
    }
    if (is("showborder")) {
        if (args >= 1) {
            if (!readInteger(interp, argv[1], integer))
                return TCL_ERROR;
            border = integer != 0;
        }
        setResult(interp, "%i", border ? 1 : 0);
        return TCL_OK;
    }
    if (is("fusionTransparency")) {
        if (args >= 1) {
            if (!scriptFloat(interp, word, argv[1], -FLT_MAX, FLT_MAX, fusionTransparency))
                return TCL_ERROR;
            // The new fraction changes the alpha of pixels already cut over grids, so storing the
            // number alone would not show.
            fusionChanged();
        }
        setResult(interp, "%f", fusionTransparency);
        return TCL_OK;
    }
    if (is("refresh")) {
        for (TextureMap* texture : {firstTexture.get(), secondTexture.get()})
            if (texture)
                texture->Reload();
        return TCL_OK;
    }
    if (is("screenWidth") || is("screenHeight")) {
        // One branch serves both words through a reference to the side they name. The vertices are
        // built from the sides, so they are made again before the change is announced.
        float& side = is("screenWidth") ? width : height;
        if (args >= 1) {
            if (!scriptFloat(interp, word, argv[1], -FLT_MAX, FLT_MAX, side))
                return TCL_ERROR;
            buildGeometry();
            postChanged(false);
        }
        setResult(interp, "%f", side);
        return TCL_OK;
    }
    if (is("seeThrough")) {
        if (args >= 1) {
            if (!readInteger(interp, argv[1], integer))
                return TCL_ERROR;
            seeThrough = integer != 0;
        }
        setResult(interp, "%i", seeThrough ? 1 : 0);
        return TCL_OK;
    }
    if (is("borderColor")) {
        // Fewer than three numbers change nothing, and the current colour is answered.
        if (args >= 3) {
            // Read aside first, so that a bad third number does not leave the colour half changed.
            float rgb[3];
            for (int i = 0; i < 3; ++i)
                if (!scriptFloat(interp, word, argv[i + 1], -FLT_MAX, FLT_MAX, rgb[i]))
                    return TCL_ERROR;
            std::copy(rgb, rgb + 3, borderColor);
            postChanged(false);
        }
        setResult(interp, "%f %f %f", borderColor[0], borderColor[1], borderColor[2]);
        return TCL_OK;
    }
    if (is("borderWidth")) {
        if (args >= 1) {
            if (!readInteger(interp, argv[1], integer))
                return TCL_ERROR;
            // Taken as a whole number but kept and answered as a float: 3 is answered as 3.000000.
            borderWidth = float(integer);
            postChanged(false);
        }
        setResult(interp, "%f", borderWidth);
        return TCL_OK;
    }
    if (is("emphasisFactor")) {
        if (args >= 1) {
            if (!scriptFloat(interp, word, argv[1], -FLT_MAX, FLT_MAX, emphasisFactor))
                return TCL_ERROR;
            postChanged(false);
        }
        setResult(interp, "%f", emphasisFactor);
        return TCL_OK;
    }
    if (is("ignoreHeightExaggeration")) {
        // The word takes no argument and only switches the setting on; a pose of another type is
        // left alone.
        if (auto* pose = dynamic_cast<ObjectPoseState*>(getPosableState()))
            pose->setIgnoreHeightExaggeration(true);
        postChanged(false);
        return TCL_OK;
    }
    return Object::perform(argc, argv, interp);
}

// With whole set, the settings below are written whatever their value; otherwise one is left out
// when it equals the value it is compared with here. That value must therefore be the one a fresh
// screen has, or a setting would be lost between writing and reading back. The names must match
// those in readSettings.
void TextureScreen::describeSettings(SceneElementParts& parts, bool whole) {
    Object::describeSettings(parts, whole);
    // A level raised only while a grid lies under a fading screen is no
    // level of its own: the one it had is written.
    if (fadingRaised) {
        auto level = std::find_if(parts.attributes.begin(), parts.attributes.end(),
                                  [](const auto& attribute) { return attribute.first == "transparency"; });
        // The base may have written no level at all. Where it did, the raised 1 is replaced: a
        // level of 0 from before removes the attribute, unless whole asks for it, and then 0 is
        // written.
        if (level != parts.attributes.end()) {
            if (whole || levelBeforeFading > 0)
                level->second = std::to_string(levelBeforeFading);
            else
                parts.attributes.erase(level);
        }
    }
    auto add = [&](const char* name, std::string value) { parts.attributes.emplace_back(name, std::move(value)); };
    // A screen made by its element keeps its size and border there.
    if (!getFileName().empty()) {
        if (whole || width != 1.0f)
            add("screenWidth", SceneElementParts::number(width));
        if (whole || height != 1.0f)
            add("screenHeight", SceneElementParts::number(height));
        if (whole || !border)
            add("showborder", border ? "true" : "false");
    }
    if (whole || seeThrough)
        add("seeThrough", seeThrough ? "true" : "false");
    if (whole || fusionTransparency != 0.0f)
        add("fusionTransparency", SceneElementParts::number(fusionTransparency));
    if (whole || borderColor[0] != 1.0 || borderColor[1] != 0.0 || borderColor[2] != 0.0)
        add("borderColor", SceneElementParts::triple(borderColor));
    if (whole || borderWidth != 2.0f)
        add("borderWidth", SceneElementParts::number(borderWidth));
}

// Numbers that are not finite are passed over and the setting keeps its value, so nothing of the
// kind reaches the geometry.
void TextureScreen::readSettings(kelp::Xml& xml) {
    Object::readSettings(xml);
    bool reshaped = false;
    float value = 0.0f;
    // A side equal to the one held does not count as a change, and the vertices then stay as they
    // are instead of being built again.
    for (auto [name, side] : {std::pair{"screenWidth", &width}, std::pair{"screenHeight", &height}})
        if (xml.getFloat(value, name) && std::isfinite(value) && value != *side) {
            *side = value;
            reshaped = true;
        }
    xml.getBool(border, "showborder");
    xml.getBool(seeThrough, "seeThrough");
    if (xml.getFloat(value, "fusionTransparency") && std::isfinite(value))
        fusionTransparency = value;
    // All three parts must be finite before any is copied, so the colour is taken whole or not at
    // all.
    double rgb[3];
    if (xml.getDoubleTriple(rgb, "borderColor") && std::isfinite(rgb[0]) && std::isfinite(rgb[1]) &&
        std::isfinite(rgb[2]))
        std::copy(rgb, rgb + 3, borderColor);
    if (xml.getFloat(value, "borderWidth") && std::isfinite(value))
        borderWidth = value;
    if (reshaped)
        buildGeometry();
}

int TextureScreen::listCommands(Tcl_Interp* interp) {
    Tcl_AppendResult(interp,
                     "play stop pause loop showborder fusionTransparency refresh screenWidth "
                     "screenHeight seeThrough borderColor borderWidth emphasisFactor ",
                     nullptr);
    return Object::listCommands(interp);
}

// --- the SCREEN keyword form ---

int TextureScreen::readFrom(FILE* in) {
    panels = 1;
    double origin[3] = {0.0, 0.0, 0.0};
    // Zero means that the file gave no size; sizeFromTexture fills such a side from the image once
    // the texture is known.
    width = height = 0.0f;
    for (;;) {
        // Not upper-cased: only the exact word ON turns the border on, and
        // another word draws the keyword warning.
        char** words = readLine(false, false);
        // No words can mean the plain end of the file or a failed read, and only the second is an
        // error.
        if (!words) {
            if (readFailed())
                return 1;
            break;
        }
        const int index = keywordIndex(words[0], true);
        // A line that starts with a number is passed over, while an unknown word refuses the file.
        if (index == NUMBER_INDEX)
            continue;
        if (index < 0)
            return 1;
        const int count = getNumFields();
        int next = 1;
        // The origin ends the keywords whatever follows it: the next lines are texture names,
        // which must not go through the keyword reader.
        if (index == LOCAL_ORIGIN) {
            getDoubleXYZ(origin, next, false);
            break;
        }
        switch (index) {
        case SCREEN_WIDTH:
            width = float(getDoubleAt(1));
            break;
        case SCREEN_HEIGHT:
            height = float(getDoubleAt(1));
            break;
        case YAW:
            orientation.o2 = getDoubleAt(1);
            break;
        case PITCH:
            orientation.o1 = getDoubleAt(1);
            break;
        case ROLL:
            orientation.o3 = getDoubleAt(1);
            break;
        case LOAD:
            loadNow = true;
            break;
        case PANELS: {
            const int wanted = getIntAt(1);
            // Refused before anything is built, since the panel count sets how many vertices are
            // allocated and divides the width.
            if (wanted < 1 || wanted > kMaxPanels) {
                std::cerr << "PANELS " << wanted << " is not from 1 to " << kMaxPanels << " in "
                          << leafOf(getFileName()) << "!\n";
                return 1;
            }
            panels = wanted;
            break;
        }
        case PANEL_ANGLE:
            panelAngle = float(getDoubleAt(1));
            break;
        case BORDER: {
            // A bare BORDER has no state and turns the border off, as any word other than ON does.
            const char* state = count > 1 ? words[1] : nullptr;
            border = state && std::strcmp(state, "ON") == 0;
            if (state)
                keywordIndex(state, true);
            break;
        }
        default:
            // PROJECT, REVERSED_XY, DEGRADATION, ON, OFF: read and not used.
            break;
        }
        // Tested after each keyword's line, so the reading stops at the line that brought the bad
        // number.
        if (!std::isfinite(width) || !std::isfinite(height) || !std::isfinite(panelAngle) ||
            !std::isfinite(orientation.o1) || !std::isfinite(orientation.o2) ||
            !std::isfinite(orientation.o3)) {
            std::cerr << "A number that is not finite in " << leafOf(getFileName()) << "!\n";
            return 1;
        }
    }
    for (double value : origin)
        if (!std::isfinite(value))
            return 1;
    setPosition(origin);

    // The textures' lines name files beside the screen's file.
    const std::string folder = directoryOf(getFileName());
    std::string line;
    std::size_t raw = 0;
    bool tooLong = false;
    // The texture line may be missing; the screen then has no texture and the read still succeeds.
    // An overlong line is refused rather than opened under a name that was cut.
    if (readWholeLine(in, line, raw, tooLong)) {
        if (tooLong) {
            std::cerr << "Texture line too long in " << leafOf(getFileName()) << "!\n";
            return 1;
        }
        if (!loadTexture(scenePaths::joined(folder, trimmed(line)), firstTexture))
            return 1;
        sizeFromTexture(firstTexture.get(), kNaN, kNaN);
        if (loadNow)
            firstTexture->Load();
        // The raw count includes the line break, so a second line that holds only CR LF (2
        // characters) counts as none. A real name must make the line longer than 3 characters in
        // all.
        if (readWholeLine(in, line, raw, tooLong) && raw > 3) {
            if (tooLong) {
                std::cerr << "Texture line too long in " << leafOf(getFileName()) << "!\n";
                return 1;
            }
            if (!loadTexture(scenePaths::joined(folder, trimmed(line)), secondTexture))
                return 1;
            if (loadNow)
                secondTexture->Load();
        }
    }
    // The sizes may have come from the texture just above, so building the vertices any earlier
    // would use sides still at 0.
    applyOrientation();
    return 0;
}

int TextureScreen::writeKeywords(FILE* out) {
    PosableStateBase* pose = getPosableState();
    // The pose's scale is multiplied into the sizes: width 2 at scale 3 is written as SCREEN_WIDTH
    // 6.000000.
    const double scale = pose ? pose->getScale(kCurrentScale) : 1.0;
    // The pose may have been turned since the file was read, so its current orientation replaces
    // the member before the angles are written.
    if (pose)
        if (const Orientation* current = pose->getOrientation(kCurrentOrientation))
            orientation = *current;
    std::fprintf(out, "SCREEN_WIDTH %f\n", scale * width);
    std::fprintf(out, "SCREEN_HEIGHT %f\n", scale * height);
    std::fprintf(out, "YAW %f\n", orientation.o2);
    std::fprintf(out, "PITCH %f\n", orientation.o1);
    std::fprintf(out, "ROLL %f\n", orientation.o3);
    if (loadNow)
        std::fputs("LOAD\n", out);
    if (panels > 1)
        std::fprintf(out, "PANELS %i\n", panels);
    if (panelAngle != 0.0f)
        std::fprintf(out, "PANEL_ANGLE %f\n", panelAngle);
    // The border's state reads back as it was.
    if (!border)
        std::fputs("BORDER OFF\n", out);
    // The base's keywords come before the texture names, because readFrom takes the lines after
    // LOCAL_ORIGIN for textures, the first one first.
    Object::writeKeywords(out);
    // Named as the reader finds them: from the folder of the file written,
    // which a texture in another folder (or a save elsewhere) is not in.
    const std::string folder = directoryOf(getFileName());
    for (TextureMap* texture : {firstTexture.get(), secondTexture.get()})
        if (texture)
            std::fprintf(out, "%s\n",
                         scenePaths::relativeName(texture->getFileName(), folder.empty() ? "." : folder).c_str());
    return 0;
}

// --- scene elements ---

Object* TextureScreen::LoadXML(kelp::Xml& xml, const std::string& baseDirectory, int sceneNcid) {
    double origin[3] = {0.0, 0.0, 0.0};
    width = height = 0.0f;
    orientation = Orientation::identity(ORIENTATION_PITCH_HEADING);
    panels = 1;
    Object::LoadXML(xml, baseDirectory, sceneNcid);

    std::string text;
    bool flag = false;
    int integer = 0;
    float number = 0;
    double value = 0;
    std::string texture;
    const bool hasTexture = xml.getFilename(texture, "texturefile", baseDirectory) && !texture.empty();
    if (xml.getFilename(text, "distortion_grid_file", baseDirectory))
        gridFile = scenePaths::joined(baseDirectory, text);
    const bool hasOrigin = xml.getDoubleTriple(origin, "local_origin");
    if (xml.getFloat(number, "screen_width"))
        width = number;
    if (xml.getFloat(number, "screen_height"))
        height = number;
    if (xml.getDouble(value, "yaw"))
        orientation.o2 = value;
    if (xml.getDouble(value, "pitch"))
        orientation.o1 = value;
    if (xml.getDouble(value, "roll"))
        orientation.o3 = value;
    if (xml.getBool(flag, "load"))
        loadNow = flag;
    if (xml.getBool(flag, "twoFaced"))
        twoFaced = flag;
    if (xml.getBool(flag, "border"))
        border = flag;
    // A count out of range is passed over and one panel stays, where the keyword form refuses the
    // whole file.
    if (xml.getInt(integer, "panels") && integer >= 1 && integer <= kMaxPanels)
        panels = integer;
    if (xml.getFloat(number, "panel_angle") && std::isfinite(number))
        panelAngle = number;
    xml.getBool(flag, "pbuffer");
    if (xml.getInt(integer, "colorNybbles")) {
        colorNybbles = integer;
        colorFormatSet = true;
    }
    if (xml.getBool(flag, "allowTransparency")) {
        allowTransparency = flag;
        colorFormatSet = true;
    }
    // Both sides go back to not given, even if only one was bad, so that the texture or the unit
    // size decides.
    if (!std::isfinite(width) || !std::isfinite(height))
        width = height = 0.0f;

    if (!hasTexture) {
        // The unit screen of its construction, unless the element sizes it.
        if (width == 0.0f)
            width = 1.0f;
        if (height == 0.0f)
            height = 1.0f;
        if (PosableStateBase* pose = getPosableState())
            pose->setOrientation(orientation, kCurrentOrientation);
        buildGeometry();
        return this;
    }
    // Kept even if the texture cannot be loaded, so that writing the scene names it again.
    textureFile = scenePaths::joined(baseDirectory, texture);
    double pixelSizeX = kNaN, pixelSizeY = kNaN;
    if (loadGeoreferenced(textureFile, origin, pixelSizeX, pixelSizeY)) {
        if (loadNow)
            firstTexture->Load();
        // A usable world file has already overwritten the origin, so its place wins over
        // local_origin.
        if (hasOrigin || georeferenced)
            setPosition(origin);
        if (PosableStateBase* pose = getPosableState())
            pose->setOrientation(orientation, kCurrentOrientation);
        if (!std::isnan(pixelSizeX) && !std::isnan(pixelSizeY)) {
            // Flat on the map, hanging from the image's corner at the origin.
            panels = 1;
            vertices.assign(4, {0.0, 0.0, 0.0});
            texCoords.assign(4, {0.0f, 0.0f});
            // The signs of the pixel sizes tell which way the image runs from the origin. With 30
            // and -30 and a screen of 24000 by 12000, x goes from 0 to 24000 and y from -12000 to
            // 0. The lengths come from width and height, which the element may have given itself.
            const double x0 = pixelSizeX > 0 ? 0.0 : -width, x1 = pixelSizeX > 0 ? width : 0.0;
            const double top = pixelSizeY > 0 ? height : 0.0;
            const double bottom = pixelSizeY > 0 ? 0.0 : -height;
            vertices[0] = {x0, top, 0.0};
            vertices[1] = {x0, bottom, 0.0};
            vertices[2] = {x1, top, 0.0};
            vertices[3] = {x1, bottom, 0.0};
            // Texture t is 1 along the north edge and 0 along the south; cutoutPlacement counts on
            // this when it takes texel row 0 as the southern one.
            texCoords[0] = {0.0f, 1.0f};
            texCoords[1] = {0.0f, 0.0f};
            texCoords[2] = {1.0f, 1.0f};
            texCoords[3] = {1.0f, 0.0f};
            // The vertices are relative to the position, while the bounds are in the scene's
            // coordinates, so the position is added. The time range already in the bounds is
            // passed through unchanged.
            const double* at = getPosition();
            const double px = at ? at[0] : origin[0], py = at ? at[1] : origin[1];
            bounds.set(top + py, bottom + py, x1 + px, x0 + px, 0.0, 0.0, bounds.start, bounds.end);
        } else {
            buildGeometry();
        }
    } else {
        // The screen stays, without its texture, at its construction size.
        width = height = 1.0f;
        if (hasOrigin)
            setPosition(origin);
        buildGeometry();
    }
    loadGrids();
    return this;
}

// A screen read from a file of its own is written by the base object; one made by its element is
// written out in full with its settings.
int TextureScreen::WriteXML(FILE* out, const std::string& basePath) {
    if (!getFileName().empty())
        return Object::WriteXML(out, basePath);
    return writeXMLElement(out, basePath);
}

int TextureScreen::writeXMLElement(FILE* out, const std::string& directory) {
    PosableStateBase* pose = getPosableState();
    const double scale = pose ? pose->getScale(kCurrentScale) : 1.0;
    // Works on a copy, so writing a scene leaves the orientation member alone, unlike
    // writeKeywords.
    Orientation current = orientation;
    if (pose)
        if (const Orientation* held = pose->getOrientation(kCurrentOrientation))
            current = *held;
    std::fputs("<Object type=\"TextureScreen\" ", out);
    WriteXMLAttributes(out);
    if (!textureFile.empty())
        std::fprintf(out, "texturefile=\"%s\" ",
                     kelp::xmlEscape(scenePaths::nameForScene(textureFile, directory)).c_str());
    writeLocalOrigin(out);
    // As in the keyword form, the sizes carry the scale. Read back for a georeferenced image,
    // these sizes stand, and the world file gives only the origin and the directions.
    std::fprintf(out, "screen_width=\"%f\" screen_height=\"%f\" ", scale * width, scale * height);
    std::fprintf(out, "yaw=\"%f\" pitch=\"%f\" roll=\"%f\" ", current.o2, current.o1, current.o3);
    std::fprintf(out, "load=\"%i\" ", loadNow ? 1 : 0);
    // What else the element sets, so that it reads back as it was.
    if (!border)
        std::fputs("border=\"false\" ", out);
    if (twoFaced)
        std::fputs("twoFaced=\"true\" ", out);
    if (panels > 1)
        std::fprintf(out, "panels=\"%i\" ", panels);
    if (panelAngle != 0.0f)
        std::fprintf(out, "panel_angle=\"%f\" ", panelAngle);
    if (colorFormatSet)
        std::fprintf(out, "colorNybbles=\"%i\" allowTransparency=\"%s\" ", colorNybbles,
                     allowTransparency ? "true" : "false");
    if (!gridFile.empty())
        std::fprintf(out, "distortion_grid_file=\"%s\" ",
                     kelp::xmlEscape(scenePaths::nameForScene(gridFile, directory)).c_str());
    const int last = std::fputs("/>\n", out);
    // The last fputs succeeding does not prove that the earlier writes did; the stream's error
    // flag covers them all.
    return ferror(out) ? -1 : last;
}

// --- the distortion-grid series ---

void TextureScreen::closeGrids() {
    // The variable is let go before the file it was opened from is closed. Calling this with
    // nothing open is allowed: loadGrids starts with it and ends each failure with it.
    gridsActive = false;
    gridsVariable = NetcdfVariable();
    gridNcFile.close();
    gridPoints.clear();
    gridTimes.clear();
}

// Replaces gridPoints with the points of one time step, or leaves it untouched and answers false.
// The vector must already have its full size, rows × columns × 2, because the buffer read into is
// sized from it. A caller that does not want the reason passes no string.
bool TextureScreen::readGrid(int step, std::string* why) {
    if (!gridsVariable.isOpen() || !gridNcFile.isOpen() || step < 0 || gridPoints.empty())
        return false;
    // One step is read along the first dimension and the whole of the others: 3 rows and 4 columns
    // give 1 × 3 × 4 × 2 = 24 floats.
    const std::size_t start[4] = {std::size_t(step), 0, 0, 0};
    const std::size_t count[4] = {1, std::size_t(gridRows), std::size_t(gridColumns), 2};
    // Read aside: a grid with a point of no data has no shape to take,
    // and the screen keeps the one it has.
    std::vector<float> read(gridPoints.size());
    std::string problem;
    if (!gridsVariable.read(start, count, read.data(), problem)) {
        if (why)
            *why = problem;
        return false;
    }
    for (std::size_t i = 0; i < read.size(); ++i)
        if (std::isnan(read[i])) {
            if (why)
                *why = gridsVariable.quoted() + " holds no data at a point of step " + std::to_string(step);
            return false;
        }
    gridPoints.swap(read);
    return true;
}

// Opens the series and checks it step by step: dimensions, the first grid, then the time axis. The
// grids count as active only after the last check; any failure before it closes all again, so a
// half-read series is never shown.
void TextureScreen::loadGrids() {
    closeGrids();
    if (gridFile.empty() || scenePaths::extensionOf(gridFile) != ".nc")
        return;
    gridNcFile = NetcdfFile(Persistence::nativeOf(gridFile));
    if (!gridNcFile.isOpen()) {
        const std::string& failure = gridNcFile.failure();
        std::cerr << "Error opening netcdf file" << (failure.empty() ? "" : ": " + failure) << "\n";
        closeGrids();
        return;
    }
    const NetcdfLibrary& nc = gridNcFile.library();
    const int id = gridNcFile.id();
    auto dimension = [&](const char* name, std::size_t& length) {
        int dimid = -1;
        return nc.inq_dimid(id, name, &dimid) == NC_NOERR &&
               nc.inq_dimlen(id, dimid, &length) == NC_NOERR;
    };
    std::size_t rows = 0, columns = 0;
    if (!dimension("row", rows) || !dimension("column", columns)) {
        std::cerr << "Error finding row or column dimension in netcdf file.\n";
        closeGrids();
        return;
    }
    // A grid needs two points each way; sizes are checked before anything
    // is allocated.
    if (rows < 2 || columns < 2 || rows > kMaxGridSide || columns > kMaxGridSide ||
        rows * columns > kMaxGridPoints) {
        std::cerr << "Distortion grid of " << rows << " x " << columns
                  << " points refused: at least 2 x 2, at most " << kMaxGridSide << " a side.\n";
        closeGrids();
        return;
    }
    gridRows = int(rows);
    gridColumns = int(columns);
    // The grids are points of (time, row, column, 2), in any numeric type,
    // decoded.
    std::string problem;
    const bool opened = gridsVariable.open(gridNcFile, "grids", NetcdfVariable::Kind::Values, problem);
    const std::vector<std::size_t> sizes = opened ? gridsVariable.lengths() : std::vector<std::size_t>();
    // The variable's own lengths must agree with the row and column dimensions; readGrid asks for
    // that many values and relies on it.
    const bool shaped =
        opened && sizes.size() == 4 && sizes[0] >= 1 && sizes[1] == rows && sizes[2] == columns && sizes[3] == 2;
    // Matches the grid read just below, so Idle does not read step 0 again.
    gridStep = 0;
    if (shaped)
        gridPoints.assign(rows * columns * 2, 0.0f);
    if (!shaped || !readGrid(0, &problem)) {
        std::cerr << "Error loading first grid in netcdf file.";
        // A variable that is there but cannot be decoded or read is named.
        if (!problem.empty() && problem.rfind("no variable", 0) != 0)
            std::cerr << " The " << problem << ".";
        std::cerr << "\n";
        closeGrids();
        return;
    }
    std::size_t steps = 0;
    if (!dimension("time", steps)) {
        std::cerr << "Error finding time dimension in netcdf file.\n";
        closeGrids();
        return;
    }
    // Scene seconds, whatever units and calendar the axis counts in.
    NetcdfVariable axis;
    problem.clear();
    // No more times than stored grids are accepted, so each step that findGridStep can answer has
    // a grid to read.
    const bool timeShaped = steps >= 1 && steps <= kMaxGridTimes && steps <= sizes[0] &&
                            axis.open(gridNcFile, "time", NetcdfVariable::Kind::Time, problem) &&
                            axis.lengths().size() == 1 && axis.lengths()[0] >= steps;
    if (timeShaped) {
        gridTimes.resize(steps);
        const std::size_t start[1] = {0};
        const std::size_t count[1] = {steps};
        if (!axis.read(start, count, gridTimes.data(), problem))
            gridTimes.clear();
    }
    // The times must be finite and rise strictly, because findGridStep compares neighbours and
    // divides by the whole span. An axis that could not be read leaves the list empty and fails
    // here too.
    bool increasing = !gridTimes.empty();
    for (std::size_t i = 0; increasing && i < gridTimes.size(); ++i)
        increasing = std::isfinite(gridTimes[i]) && (i == 0 || gridTimes[i] > gridTimes[i - 1]);
    if (!increasing) {
        std::cerr << "Error loading grid timesteps in netcdf file."
                  << (problem.empty() || problem.rfind("no variable", 0) == 0 ? "" : " The " + problem + ".") << "\n";
        closeGrids();
        return;
    }
    gridsActive = true;
}

// Answers the last step whose time is not after t. It guesses from an even spacing and then walks
// to the right one: for times 0, 10, 20, 100 and t = 15 the guess is 15 / 100 × 3 = 0.45, so step
// 0, and the walk moves on to step 1, since 10 is not after 15 and 20 is.
int TextureScreen::findGridStep(double t) {
    const int count = int(gridTimes.size());
    if (count == 0)
        return 0;
    // Written as a negation so that a NaN time lands here as well, on step 0.
    if (!(t > gridTimes.front())) {
        outsideTimeWindow = 1;
        return 0;
    }
    // A single time is caught here or just above, so the division below never meets a span of 0.
    if (t >= gridTimes.back()) {
        outsideTimeWindow = 1;
        return count - 1;
    }
    outsideTimeWindow = 0;
    const double guess = (t - gridTimes.front()) / (gridTimes.back() - gridTimes.front()) * (count - 1);
    int k = std::isfinite(guess) ? int(std::clamp(guess, 0.0, double(count - 1))) : 0;
    while (k < count - 2 && gridTimes[std::size_t(k) + 1] <= t)
        ++k;
    while (k > 0 && t < gridTimes[std::size_t(k)])
        --k;
    return k;
}

// --- the idle step, picks and new objects ---

void TextureScreen::Idle(double time) {
    Object::Idle(time);
    if (gridsActive) {
        // Found each pass, so that the out-of-range flag follows the time;
        // a grid is read only when the step changes.
        const int step = findGridStep(time);
        // The step is recorded only when its grid was read; after a failure the earlier grid stays
        // and the read is tried again at the next pass.
        if (step != gridStep && readGrid(step))
            gridStep = step;
    }
    // A texture whose update has no change stays as it is; one that stopped
    // by itself (a movie at its end) stops the screen once.
    bool ended = false;
    bool replaced = false;
    if (TextureMap* texture = firstTexture.get()) {
        // The flag follows a texture that is running, so the first pass that finds it no longer
        // animated while the flag is still set is the moment it ended.
        if (texture->isAnimated()) {
            firstPlaying = true;
            if (texture->update(time)) {
                replaced = true;
                postChanged(true);
            }
        } else if (firstPlaying) {
            firstPlaying = false;
            ended = true;
        }
    }
    if (TextureMap* texture = secondTexture.get()) {
        if (texture->isAnimated()) {
            secondPlaying = true;
            if (texture->update(time))
                postChanged(false);
        } else if (secondPlaying) {
            secondPlaying = false;
            ended = true;
        }
    }
    if (ended) {
        // Its event may run a script that deletes the screen.
        Watch<Object> alive(this);
        // Either texture's end stops the whole screen: both are rewound and both flags cleared, so
        // the same end is not reported again.
        stop();
        if (!alive)
            return;
    }
    // A grid or the screen that moved, or a grid gone; a series' next
    // image takes the cut-outs again.
    if (georeferenced && firstTexture) {
        // A new image came with its own alpha, so the cuts must be made in it from the beginning;
        // otherwise only what moved or went is looked at.
        const TerrainCutouts::AlphaPlane plane = cutoutPlane();
        cutoutsChanged(replaced ? cutouts.imageReplaced(plane, cutoutPlacement())
                                : cutouts.follow(plane, cutoutPlacement()));
        fadeOverGrids();
    }
}

bool TextureScreen::picked(uint16_t kind, Event* event, const uint32_t* hit, int count) {
    // The first click loads the texture and shows it solid; later clicks switch seeThrough on and
    // off. The base object still gets the pick at the end, whatever was done here.
    if (kind == PICK_CLICK && getGuiMode() != 2) {
        if (DoubleClickInteractor* clicks = DoubleClickInteractor::get())
            clicks->reset();
        if (firstTexture) {
            if (!firstTexture->isLoaded()) {
                firstTexture->Load();
                seeThrough = false;
            } else {
                seeThrough = !seeThrough;
            }
            if (secondTexture && !secondTexture->isLoaded())
                secondTexture->Load();
            postChanged(false);
        }
    }
    return Object::picked(kind, event, hit, count);
}

// Describes the alpha bytes of the texture's four-byte texels. For an image 100 pixels wide a row
// takes 400 bytes, so the alpha of pixel (2, 1) lies at 3 + 2 × 4 + 400 = 411. Without texels or a
// size the plane keeps its null pointer and no pixels.
TerrainCutouts::AlphaPlane TextureScreen::cutoutPlane() {
    TerrainCutouts::AlphaPlane plane;
    TextureMap* texture = firstTexture.get();
    unsigned char* texels = texture ? texture->editableTexels() : nullptr;
    if (!texels || texture->getImageWidth() <= 0 || texture->getImageHeight() <= 0)
        return plane;
    plane.first = texels + 3;
    plane.columnStride = 4;
    plane.rowStride = std::ptrdiff_t(4) * texture->getImageWidth();
    plane.columns = texture->getImageWidth();
    plane.rows = texture->getImageHeight();
    return plane;
}

TerrainCutouts::Placement TextureScreen::cutoutPlacement() {
    // The flat quad's corners about the current position; texel row 0 lies
    // along its south edge (texture t = 0), column 0 along its west.
    TerrainCutouts::Placement placement;
    const TextureMap* texture = firstTexture.get();
    if (vertices.empty() || !texture || texture->getImageWidth() <= 0 || texture->getImageHeight() <= 0)
        return placement;
    // Taken as the least and greatest corner, so it does not matter which way the quad was laid
    // from its origin; the steps come out positive or zero.
    double west = vertices[0][0], east = west, south = vertices[0][1], north = south;
    for (const std::array<double, 3>& v : vertices) {
        west = std::min(west, v[0]);
        east = std::max(east, v[0]);
        south = std::min(south, v[1]);
        north = std::max(north, v[1]);
    }
    double at[3];
    copyPosition(at);
    placement.x0 = at[0] + west;
    placement.y0 = at[1] + south;
    // A quad 24000 wide under an image of 800 pixels gives a step of 30. Dividing the quad's real
    // size also holds when the element gave other sizes than the world file's.
    placement.stepX = (east - west) / texture->getImageWidth();
    placement.stepY = (north - south) / texture->getImageHeight();
    return placement;
}

void TextureScreen::cutoutsChanged(const TerrainCutouts::Changes& changes) {
    // Most idle steps would change nothing; leaving here keeps them from announcing a change.
    if (changes.empty() || !firstTexture)
        return;
    // Pixel (column, row) of the cut-outs is texel (column, row).
    for (const TerrainCutouts::PixelBox& box : changes.boxes)
        firstTexture->texelsEdited(box.c0, box.r0, box.c1 - box.c0 + 1, box.r1 - box.r0 + 1);
    postChanged(false);
}

// Raises the transparency level from 0 to 1 while a followed grid lies under a screen with a
// fusion fraction above 0, and puts it back afterwards. fadingRaised records that the level in
// force came from here, which describeSettings needs to write the right one.
void TextureScreen::fadeOverGrids() {
    const TextureMap* texture = firstTexture.get();
    const bool over = fusionTransparency > 0.0f && texture &&
                      cutouts.anyReaches(cutoutPlacement(), texture->getImageWidth(), texture->getImageHeight());
    if (over == fadingRaised)
        return;
    if (over) {
        // A level the screen has of its own is kept.
        if (transparencyLevel >= 1)
            return;
        // The old level is saved before it is overwritten; it is what the other branch and
        // describeSettings give back.
        levelBeforeFading = transparencyLevel;
        transparencyLevel = 1;
        fadingRaised = true;
    } else {
        // Unless a script set another level meanwhile.
        if (transparencyLevel == 1)
            transparencyLevel = levelBeforeFading;
        fadingRaised = false;
    }
    postChanged(false);
}

std::uint8_t TextureScreen::cutAlpha() const {
    // Texels over data take alpha × 256 (at most 255).
    const double scaled = std::floor(double(fusionTransparency) * 256.0);
    return static_cast<std::uint8_t>(std::isnan(scaled) ? 0.0 : std::clamp(scaled, 0.0, 255.0));
}

void TextureScreen::fusionChanged() {
    // The alpha must be set before the recut, which applies whatever value is held at that time.
    cutouts.setCutAlpha(cutAlpha());
    // Grids already under the screen take the new fraction at once, not at
    // the next one that joins.
    if (georeferenced && firstTexture)
        cutoutsChanged(cutouts.recut(cutoutPlane(), cutoutPlacement()));
    fadeOverGrids();
}

// Only a screen placed by a world file is cut, and never for itself. Objects that are no terrain
// grid may be passed on as well: gridJoined changes nothing for them.
void TextureScreen::objectAdded(Object* other) {
    if (!georeferenced || !firstTexture || !other || other == this)
        return;
    // Set again before each join, because the fraction can change without fusionChanged, as when
    // readSettings takes it from the scene.
    cutouts.setCutAlpha(cutAlpha());
    cutoutsChanged(cutouts.gridJoined(other, cutoutPlane(), cutoutPlacement()));
    fadeOverGrids();
}
