/*
 * Makes a repeating tile by drawing lattices of lines, dots and gabor patches, with random gaps
 * and jitter, over a background colour. Load fills the settings from a description file and Save
 * writes them back. The first bind after a Clear runs build, which finds a size OpenGL accepts,
 * has synthesize draw the tile and read it back, and uploads the texels with mipmaps. Elements are
 * placed in world units from 0 to the image extent, while gabor patches, the filter and the
 * preview work in texels. Building needs a current OpenGL context, and a successful bind or
 * bindGenerated must be followed by unbind.
 */
#include "textures/LatTexture.h"

#include "kelp/FramebufferObject.h"
#include "textures/DescriptionFields.h"
#include "utilities/MersenneTwister.h"

#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iostream>
#include <memory>
#include <new>

namespace {

TextureMap* makeLatTexture() { return new LatTexture; }
// The constant exists for its initialiser, which hands the maker to TextureMap under the kind
// `lat` while the program's static objects are set up.
const bool latRegistered = TextureMap::registerKind("lat", makeLatTexture);

const char* const latKeywords[] = {
    "IMAGE",    "LATTICE", "WIDTH",   "HEIGHT",   "HSIZE",  "VSIZE", "COLOR", "FILTER",
    "NOFILTER", "GAUSS",   "BOX",     "ROWS",     "COLS",   "PROBABILITY", "HJITTER",
    "VJITTER",  "RJITTER", "CONSTANT", "NORMAL",  "UNIFORM", "STYLE", "LINE", "DOT",
    "GABOR",    nullptr};

// Load switches on an index into latKeywords as if it were one of these values, so both lists must
// keep the same order: `GABOR` is entry 23 and K_GABOR is 23. A new keyword goes into both at the
// same place.
enum LatKeyword {
    K_IMAGE, K_LATTICE, K_WIDTH, K_HEIGHT, K_HSIZE, K_VSIZE, K_COLOR, K_FILTER, K_NOFILTER,
    K_GAUSS, K_BOX, K_ROWS, K_COLS, K_PROBABILITY, K_HJITTER, K_VJITTER, K_RJITTER, K_CONSTANT,
    K_NORMAL, K_UNIFORM, K_STYLE, K_LINE, K_DOT, K_GABOR
};

// The block of the description that the words being read belong to. A block does not end by
// itself: it holds until another word that opens one, so after `filter` the image's own width or
// height is accepted only once `image` comes again.
enum Context { C_IMAGE, C_LATTICE, C_FILTER, C_HJITTER, C_VJITTER, C_RJITTER, C_STYLE };

constexpr double kPi = 3.1415926536;

// Negative sides are refused before the conversion to an unsigned type, where -1 would become a
// huge number. The side limits are tested before the product, so the multiplication is reached
// only with bounded factors. A size of zero passes, and synthesize then makes no texels.
bool latSizeAllowed(long width, long height) {
    if (width < 0 || height < 0)
        return false;
    const std::size_t w = std::size_t(width), h = std::size_t(height);
    return w <= LatTexture::kMaxSide && h <= LatTexture::kMaxSide &&
           w * h <= LatTexture::kMaxTexels;
}

// Bytes are written as fractions of 1 with two decimals, which is coarser than a byte: 127 and 128
// both come out as 0.50.
void writeLatColour(FILE* out, const unsigned char* c) {
    std::fprintf(out, "color %5.2f %5.2f %5.2f %5.2f\n", c[0] / 255.0, c[1] / 255.0, c[2] / 255.0,
                 c[3] / 255.0);
}

// Writes as many numbers as Load takes for the kind: two for normal and uniform, one for constant.
// A kind other than the first two is written as constant.
void writeJitter(FILE* out, const char* name, const LatticeJitter& j) {
    std::fputs(name, out);
    if (j.kind == LatticeJitter::NORMAL)
        std::fprintf(out, "normal %f %f\n", j.a, j.b);
    else if (j.kind == LatticeJitter::UNIFORM)
        std::fprintf(out, "uniform %f %f\n", j.a, j.b);
    else
        std::fprintf(out, "constant %f\n", j.a);
}

void printJitter(const char* name, const LatticeJitter& j) {
    std::cout << name;
    if (j.kind == LatticeJitter::NORMAL)
        std::cout << "normal: mean " << j.a << " std. dev. " << j.b;
    else if (j.kind == LatticeJitter::UNIFORM)
        std::cout << "uniform: offset " << j.a << " range " << j.b;
    else
        std::cout << "constant: offset " << j.a;
    std::cout << "\n";
}

// The unit disc every dot draws, compiled once per context that lacks it.
GLuint discList = 0;

void drawUnitDisc() {
    // The number alone does not prove that the list exists, since another context may be current
    // now; glIsList asks the current one. The disc has radius 1 around the origin and 36 corners,
    // 10 degrees apart, so the caller sets place and size through the matrix.
    if (discList == 0 || !glIsList(discList)) {
        discList = glGenLists(1);
        glNewList(discList, GL_COMPILE);
        glBegin(GL_POLYGON);
        for (int i = 0; i < 36; ++i) {
            const double a = i * 2.0 * kPi / 36.0;
            glVertex2d(std::cos(a), std::sin(a));
        }
        glEnd();
        glEndList();
    }
    glCallList(discList);
}

// Where a copy goes so that an element over one edge shows at the other.
float wrapShift(float low, float high, float extent) {
    // In a tile 100 wide, an element from -3 to 5 gets a shift of 100, so its copy covers 97 to
    // 105 and the missing part shows at the far edge. One that merely touches an edge needs no
    // copy. The low edge is tested first, so an element over both edges gets only the upward
    // shift.
    if (low < 0.0f)
        return extent;
    if (high > extent)
        return -extent;
    return 0.0f;
}

}  // namespace

LatTexture::LatTexture() {
    kind = LAT_TEXTURE;
    setFileType("LATTICE", 1, 0);
    setKeywords(latKeywords);
    setDefaults();
}

LatTexture::~LatTexture() { Clear(); }

// Frees the texels and the lattices and marks the texture as not built, so that the next bind
// builds it again. The texture name is kept for build to reuse. Colour, extents and filter stay as
// they were; only the sizes drop to zero.
void LatTexture::Clear() {
    delete[] pixels;
    pixels = nullptr;
    imageWidth = imageHeight = textureWidth = textureHeight = 0;
    for (int i = 0; i < latticeCount; ++i) {
        delete lattices[i];
        lattices[i] = nullptr;
    }
    latticeCount = 0;
    built = 0;
}

// Clear has to come first, because it frees the lattices and zeroes the sizes that are set here.
// The result is a transparent black tile of 512 by 512 texels over 100 by 100 units with one
// default lattice, or with none when memory runs out.
void LatTexture::setDefaults() {
    Clear();
    std::memset(backgroundColor, 0, sizeof backgroundColor);
    imageWidth = imageHeight = 512;
    imageExtentX = imageExtentY = 100.0f;
    textureExtentX = textureExtentY = 100.0f;
    filterType = NO_FILTER;
    filterWidth = 0;
    lattices[0] = new (std::nothrow) Lattice;
    if (!lattices[0])
        std::cerr << "Out of memory allocating space for lattice texture!" << std::endl;
    else
        latticeCount = 1;
}

void LatTexture::Init() { initFromFile("default.lat", "lattice texture"); }

// Reads the file word by word, with `context` deciding what a word may set and the newest lattice
// receiving the lattice fields. Answers 0 on success and the failure's result otherwise. Nothing
// is drawn here: the tile is made at the next bind.
int LatTexture::Load() {
    if (startLoad() != 0)
        return 1;
    // The sizes are zero and the lattices gone from here on, but background, extents and filter
    // survive, so a file that leaves those out keeps the values from before.
    Clear();
    // A keyword out of its place fails the load (and closes the file)
    // rather than ending the program.
    auto fail = [this](const std::string& message) { return failDescription(message); };
    Context context = C_IMAGE;
    using descriptionFields::takeDouble;
    using descriptionFields::takeInt;
    while (char** fields = readLine(false, true)) {
        const int count = getNumFields();
        int i = 0;
        while (i < count) {
            const char* word = fields[i++];
            int keyword = keywordIndex(word, true);
            // A bare number where a keyword is expected acts like `image`: it returns the context
            // to the image and sets nothing.
            if (keyword == NUMBER_INDEX)
                keyword = K_IMAGE;
            // Looked up anew for each word, since a `lattice` word changes which one is the
            // newest. Null until the file has named its first.
            Lattice* last = latticeCount > 0 ? lattices[latticeCount - 1] : nullptr;
            const bool inJitter = context == C_HJITTER || context == C_VJITTER ||
                                  context == C_RJITTER;
            switch (keyword) {
            case K_IMAGE:
                context = C_IMAGE;
                break;
            case K_LATTICE:
                // Tested before the allocation, as the pointers sit in an array of kMaxLattices.
                // The count grows only once the pointer is known to be good, so every entry below
                // latticeCount can be used and deleted.
                if (latticeCount >= kMaxLattices)
                    return fail("maximum of " + std::to_string(kMaxLattices) +
                                " lattices can be specified!");
                lattices[latticeCount] = new (std::nothrow) Lattice;
                if (!lattices[latticeCount])
                    return fail("Out of memory allocating space for lattice texture!");
                ++latticeCount;
                context = C_LATTICE;
                break;
            case K_WIDTH:
            case K_HEIGHT:
                if (context != C_IMAGE)
                    return fail("width and height only specified for an image!");
                (keyword == K_WIDTH ? imageWidth : imageHeight) = takeInt(fields, count, i);
                break;
            case K_HSIZE:
            case K_VSIZE:
                // The extent is read as a floating number but cut to a whole one: 99.7 becomes 99
                // and 0.5 becomes 0. The clamp to 2e9 either way keeps the conversion to int in
                // range.
                if (context != C_IMAGE)
                    return fail("hsize and vsize only specified for an image!");
                (keyword == K_HSIZE ? imageExtentX : imageExtentY) =
                    float(int(std::trunc(std::fmax(-2e9, std::fmin(2e9, takeDouble(fields, count, i))))));
                break;
            case K_COLOR:
                // Outside the image block a colour goes to the newest lattice, even from within
                // its jitter or style. After `filter` with no lattice read yet there is nothing to
                // take it, and the load fails.
                if (context == C_IMAGE)
                    descriptionFields::takeColour(fields, count, i, backgroundColor);
                else if (last)
                    descriptionFields::takeColour(fields, count, i, last->color);
                else
                    return fail("color only specified for an image or a lattice!");
                break;
            case K_FILTER:
                if (context != C_IMAGE)
                    return fail("filter only specified for an image!");
                context = C_FILTER;
                break;
            case K_NOFILTER:
            case K_GAUSS:
            case K_BOX:
                if (context != C_FILTER)
                    return fail("nofilter gauss or box only specified for filter!");
                // `nofilter` takes no number and leaves the width as it was; the width is checked
                // after the whole file is read, and only if a filter is on.
                filterType = keyword == K_NOFILTER ? NO_FILTER
                             : keyword == K_GAUSS  ? GAUSS_FILTER
                                                   : BOX_FILTER;
                if (keyword != K_NOFILTER)
                    filterWidth = takeInt(fields, count, i);
                break;
            case K_ROWS:
            case K_COLS:
            case K_PROBABILITY:
                // The test refuses only the image block, so these words may also follow a jitter
                // or style of the same lattice without repeating `lattice`.
                if (context == C_IMAGE || !last)
                    return fail("rows, cols and probabilty only specified for lattice!");
                if (keyword == K_PROBABILITY)
                    last->probability = float(takeDouble(fields, count, i));
                else
                    (keyword == K_ROWS ? last->rows : last->cols) = takeInt(fields, count, i);
                break;
            case K_HJITTER:
            case K_VJITTER:
            case K_RJITTER:
            case K_STYLE:
                if (context == C_IMAGE || !last)
                    return fail("jitter and style only specified for a lattice!");
                context = keyword == K_HJITTER   ? C_HJITTER
                          : keyword == K_VJITTER ? C_VJITTER
                          : keyword == K_RJITTER ? C_RJITTER
                                                 : C_STYLE;
                break;
            case K_CONSTANT:
            case K_NORMAL:
            case K_UNIFORM: {
                if (!inJitter || !last)
                    return fail("constant, normal or uniform only specified for jitter!");
                // The context left by the last `hjitter`, `vjitter` or `rjitter` picks which of
                // the lattice's three jitters receives the kind and its numbers.
                LatticeJitter& jitter = context == C_HJITTER   ? last->horizontalJitter
                                        : context == C_VJITTER ? last->verticalJitter
                                                               : last->rotationJitter;
                jitter.kind = keyword == K_CONSTANT ? LatticeJitter::CONSTANT
                              : keyword == K_NORMAL ? LatticeJitter::NORMAL
                                                    : LatticeJitter::UNIFORM;
                // The first number is the constant offset, the mean or the centre; the second is
                // the deviation or the half range. After `constant` the old second number stays,
                // and jitterSample does not read it for that kind.
                jitter.a = float(takeDouble(fields, count, i));
                if (keyword != K_CONSTANT)
                    jitter.b = float(takeDouble(fields, count, i));
                break;
            }
            case K_LINE:
            case K_DOT:
            case K_GABOR:
                if (context != C_STYLE || !last)
                    return fail("line, dot or gabor only specified for style!");
                // A dot has a single number, kept in the third slot, where a line has its
                // thickness; the other two slots are left alone. Line and gabor fill all three
                // slots in file order.
                if (keyword == K_DOT) {
                    last->style = Lattice::DOT;
                    last->styleParams[2] = float(takeDouble(fields, count, i));
                } else {
                    last->style = keyword == K_LINE ? Lattice::LINE : Lattice::GABOR;
                    for (float& p : last->styleParams)
                        p = float(takeDouble(fields, count, i));
                }
                break;
            default:
                return fail(std::string("Invalid field ") + word +
                            " in texture description file!");
            }
        }
    }
    if (readFailed())
        return failDescription(getLastError(), false);
    const std::string file = nativeOf(getFileName());
    // Checked only now because width and height may come in any order within the image block, and
    // the limit on their product needs both.
    if (!latSizeAllowed(imageWidth, imageHeight))
        return failDescription("Lattice tile of " + std::to_string(imageWidth) + " x " +
                    std::to_string(imageHeight) + " texels in " + file + " refused: at most " +
                    std::to_string(kMaxSide) + " a side and " + std::to_string(kMaxTexels) +
                    " texels", false);
    // The bound is the larger side, so a tile of 512 by 256 takes a filter up to 512 wide. That
    // may exceed the smaller side, which is why filterTile wraps positions with a remainder and
    // not with a single step.
    if (filterType != NO_FILTER &&
        (filterWidth < 0 || filterWidth > (imageWidth > imageHeight ? imageWidth : imageHeight)))
        return failDescription("Filter width " + std::to_string(filterWidth) + " in " + file +
                    " refused: it must lie between 0 and the tile's size", false);
    textureExtentX = imageExtentX;
    textureExtentY = imageExtentY;
    endLoad();
    return 0;
}

// Writes the image block, then each lattice in stored order, so that reading it back keeps which
// one lies on top. Answers 1 when the file cannot be started or finished.
int LatTexture::Save(const std::filesystem::path& path) {
    if (startSave(path) != 0)
        return 1;
    FILE* out = getOutput();
    std::fputs("BEGIN LATTICE 1.0\n\n", out);
    std::fputs("image\n", out);
    std::fprintf(out, "width %d\n", imageWidth);
    std::fprintf(out, "height %d\n", imageHeight);
    std::fprintf(out, "hsize %f\n", imageExtentX);
    std::fprintf(out, "vsize %f\n", imageExtentY);
    writeLatColour(out, backgroundColor);
    // The filter comes last in the image block: once Load has read `filter`, it refuses width,
    // height, hsize and vsize until the next `image`.
    std::fputs("filter ", out);
    if (filterType == GAUSS_FILTER)
        std::fprintf(out, "gauss %d\n", filterWidth);
    else if (filterType == BOX_FILTER)
        std::fprintf(out, "box %d\n", filterWidth);
    else
        std::fputs("nofilter\n", out);
    for (int i = 0; i < latticeCount; ++i) {
        const Lattice& l = *lattices[i];
        std::fputs("\nlattice\n", out);
        std::fprintf(out, "rows %d\n", l.rows);
        std::fprintf(out, "cols %d\n", l.cols);
        writeLatColour(out, l.color);
        std::fprintf(out, "probability %5.2f\n", l.probability);
        writeJitter(out, "hjitter ", l.horizontalJitter);
        writeJitter(out, "vjitter ", l.verticalJitter);
        writeJitter(out, "rjitter ", l.rotationJitter);
        std::fputs("style ", out);
        if (l.style == Lattice::LINE)
            std::fprintf(out, "line %f %f %f\n", l.styleParams[0], l.styleParams[1],
                         l.styleParams[2]);
        else if (l.style == Lattice::GABOR)
            std::fprintf(out, "gabor %f %f %f\n", l.styleParams[0], l.styleParams[1],
                         l.styleParams[2]);
        else
            std::fprintf(out, "dot %f\n", l.styleParams[2]);
    }
    return endSave() != 0 ? 1 : 0;
}

// Settles the size, draws the tile and uploads it. Marks the texture as built even when no texels
// could be made, so that a failure is not repeated at each bind; Clear allows another try.
void LatTexture::build() {
    textureWidth = imageWidth;
    textureHeight = imageHeight;
    // A proxy texture asks whether a size would be accepted without storing anything; a width or
    // height of 0 in the answer means no. Both sides are then halved, keeping the proportions:
    // 4096 by 1024 becomes 2048 by 512. The search also ends once the larger side is 1 or less.
    for (;;) {
        GLint gotWidth = 0, gotHeight = 0;
        glTexImage2D(GL_PROXY_TEXTURE_2D, 0, GL_RGBA, textureWidth, textureHeight, 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, nullptr);
        glGetTexLevelParameteriv(GL_PROXY_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &gotWidth);
        glGetTexLevelParameteriv(GL_PROXY_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &gotHeight);
        if (gotWidth != 0 && gotHeight != 0)
            break;
        textureWidth /= 2;
        textureHeight /= 2;
        if ((textureWidth > textureHeight ? textureWidth : textureHeight) <= 1)
            break;
    }
    synthesize(textureWidth, textureHeight);
    if (textureName == 0)
        glGenTextures(1, &textureName);
    if (pixels) {
        glBindTexture(GL_TEXTURE_2D, textureName);
        // The tile is made to continue across its edges, with elements wrapped round when drawn
        // and filter positions wrapped too, and repeating is what makes use of that.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGBA, textureWidth, textureHeight, GL_RGBA,
                          GL_UNSIGNED_BYTE, pixels);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    }
    built = 1;
}

double LatTexture::jitterSample(const LatticeJitter& jitter) {
    switch (jitter.kind) {
    case LatticeJitter::CONSTANT:
        return jitter.a;
    case LatticeJitter::NORMAL:
        return gaussianRandom(jitter.a, jitter.b, 111);
    case LatticeJitter::UNIFORM:
        return jitter.a + jitter.b * (2.0 * genrandReal() - 1.0);
    default:
        return 0.0;
    }
}

// Draws the tile at w by h texels, reads it into `pixels` and filters it there. On a zero or
// refused size, or when memory runs out, `pixels` stays null, which beginBind, unbind and
// drawPreview test for.
void LatTexture::synthesize(int w, int h) {
    delete[] pixels;
    pixels = nullptr;
    // The image size becomes the size really drawn, which build may have halved. The drawing, the
    // filter and the preview all index or scale the texels by these two members, so they must
    // match the buffer.
    imageWidth = w;
    imageHeight = h;
    if (w <= 0 || h <= 0 || !latSizeAllowed(w, h)) {
        if (!latSizeAllowed(w, h))
            std::cerr << "Out of memory allocating space for lattice texture!" << std::endl;
        return;
    }
    pixels = new (std::nothrow) unsigned char[std::size_t(w) * std::size_t(h) * 4];
    if (!pixels) {
        std::cerr << "Out of memory allocating space for lattice texture!" << std::endl;
        return;
    }
    // Off screen where the context offers frame buffers, so that the tile
    // may be larger than the window and the window's picture stays; the
    // window's back buffer otherwise.
    // The attributes go first: the draw buffer they restore is the
    // window's, once the frame buffer is let go.
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    std::unique_ptr<kelp::FramebufferObject> offscreen;
    GLenum drawTo = GL_BACK;
    if (kelp::FramebufferObject::isSupported() && w <= kelp::FramebufferObject::maxSize() &&
        h <= kelp::FramebufferObject::maxSize()) {
        offscreen = std::make_unique<kelp::FramebufferObject>();
        offscreen->bind();
        if (offscreen->createBuffer(GL_RGBA, w, h, "tile") && offscreen->isGood()) {
            drawTo = offscreen->attachmentOf("tile");
        } else {
            // Drawing falls back to the window's back buffer, which needs the frame buffer unbound
            // first; drawTo still holds GL_BACK.
            offscreen->unBind();
            offscreen.reset();
        }
    }
    glDrawBuffer(drawTo);
    glViewport(0, 0, w, h);
    // Attribute saving covers the matrix mode but not the matrices, so both are pushed here and
    // popped by hand at the end.
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // One unit here is one world unit, so the picture keeps its layout whatever size in texels
    // build settled on.
    gluOrtho2D(0, imageExtentX, 0, imageExtentY);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHT0);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_1D);
    glDisable(GL_TEXTURE_2D);
    glShadeModel(GL_FLAT);
    // Fragments with an alpha at or below the threshold are dropped, so the faint rim of a gabor
    // patch leaves the background untouched. The rest blends over what was drawn before. The clear
    // below is subject to neither.
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_GREATER, getTransparentBlendThreshold());
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glClearColor(backgroundColor[0] / 255.0f, backgroundColor[1] / 255.0f,
                 backgroundColor[2] / 255.0f, backgroundColor[3] / 255.0f);
    glClear(GL_COLOR_BUFFER_BIT);

    drawLatticeElements();

    glFinish();
    // Reading must use the same buffer as drawing, which is either the attachment or the back
    // buffer. The filter works on the copy in memory, so it has to follow the read and precede the
    // upload in build.
    glReadBuffer(drawTo);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    filterTile();

    // Wipes the buffer that was drawn to, so that the tile is not left behind in the window's back
    // buffer when that one was used.
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    if (offscreen)
        offscreen->unBind();
    glPopAttrib();
}

// Walks the cells of each lattice, decides by chance whether a cell is filled, and hands the
// jittered centre to `place`; answers how many were placed. The walk itself draws nothing, so the
// caller chooses what becomes of an element.
long LatTexture::placeElements(int w, int h, const ElementPlacer& place) {
    long placed = 0;
    // The last lattice first, so that the file's first lies on top.
    for (int l = latticeCount - 1; l >= 0; --l) {
        const Lattice& lattice = *lattices[l];
        // Written as a negated comparison so that a probability that is not a number skips the
        // lattice too. The row and column tests protect the divisions below.
        if (!(lattice.probability > 0.0f) || lattice.rows <= 0 || lattice.cols <= 0)
            continue;
        // Cells finer than the tile's texels add nothing a texel could
        // show: at most a cell a texel each way.
        const int rows = std::min(lattice.rows, std::max(h, 1));
        const int cols = std::min(lattice.cols, std::max(w, 1));
        // Four columns over an extent of 100 give cells 25 wide, with centres at 12.5, 37.5, 62.5
        // and 87.5. Reducing the number of cells widens them, so the lattice still fills the tile.
        const float cw = imageExtentX / float(cols);
        const float ch = imageExtentY / float(rows);
        for (int r = 0; r < rows; ++r) {
            const float y = float(r) * ch + ch / 2.0f;
            for (int c = 0; c < cols; ++c) {
                // At a probability of exactly 1 no random number is taken. The order of the draws,
                // chance first, then horizontal, vertical and rotation, decides which number goes
                // where, so changing it changes the pattern a given random sequence yields.
                if (lattice.probability != 1.0f && !(genrandReal() <= lattice.probability))
                    continue;
                const float x = float(c) * cw + cw / 2.0f;
                const float dx = float(jitterSample(lattice.horizontalJitter));
                const float dy = float(jitterSample(lattice.verticalJitter));
                float rotation = 0.0f;
                if (lattice.style != Lattice::DOT)
                    rotation = float(jitterSample(lattice.rotationJitter));
                place(lattice, x + dx, y + dy, rotation);
                ++placed;
            }
        }
    }
    return placed;
}

void LatTexture::drawLatticeElements() {
    const Lattice* coloured = nullptr;
    // The elements of a lattice arrive one after another, so the colour is set only when the
    // lattice changes. The callbacks must therefore leave the current colour alone.
    placeElements(imageWidth, imageHeight, [&](const Lattice& lattice, float x, float y, float rotation) {
        if (&lattice != coloured) {
            glColor4ub(lattice.color[0], lattice.color[1], lattice.color[2], lattice.color[3]);
            coloured = &lattice;
        }
        if (lattice.style == Lattice::LINE)
            drawLine(lattice, x, y, rotation);
        else if (lattice.style == Lattice::DOT)
            drawDot(lattice, x, y);
        else if (lattice.style == Lattice::GABOR)
            drawGabor(lattice, x, y, rotation);
    });
}

// Draws a segment centred on x, y. The style angle and the jitter add up in degrees: at 90 with
// length 20, dx is about 0 and dy is 10, so the line runs 10 units up and 10 down.
void LatTexture::drawLine(const Lattice& lattice, float x, float y, float rotation) {
    const double phi = (double(rotation) + lattice.styleParams[0]) * kPi / 180.0;
    const float dx = float(std::cos(phi) * lattice.styleParams[1] / 2.0);
    const float dy = float(std::sin(phi) * lattice.styleParams[1] / 2.0);
    const float thickness = lattice.styleParams[2];
    // OpenGL takes line widths in pixels, so the thickness is scaled by the horizontal texel
    // density: 2 units at 512 texels per 100 units give 10.74, cut to 10. The negated test turns a
    // width that is not a number into 1, and the upper cap keeps the conversion to int in range.
    const double texelsPerUnit = double(imageWidth) / double(imageExtentX);
    double widthPixels = double(thickness) * texelsPerUnit + 0.5;
    if (!(widthPixels >= 1.0))
        widthPixels = 1.0;
    if (widthPixels > 1e6)
        widthPixels = 1e6;
    glLineWidth(GLfloat(int(widthPixels)));
    auto segment = [&] {
        glBegin(GL_LINES);
        glVertex2f(x - dx, y - dy);
        glVertex2f(x + dx, y + dy);
        glEnd();
    };
    segment();
    // Half the thickness is added to the reach, since a thick line can cross an edge that its
    // centre line does not.
    const float sx = wrapShift(x - (thickness / 2 + dx), x + dx + thickness / 2, imageExtentX);
    const float sy = wrapShift(y - (thickness / 2 + dy), y + dy + thickness / 2, imageExtentY);
    auto copyAt = [&](float tx, float ty) {
        glPushMatrix();
        glTranslatef(tx, ty, 0.0f);
        segment();
        glPopMatrix();
    };
    if (sx != 0.0f)
        copyAt(sx, 0.0f);
    if (sy != 0.0f)
        copyAt(0.0f, sy);
    // An element over a corner shows in all four corners of the tile: itself, one copy along each
    // axis, and this diagonal one.
    if (sx != 0.0f && sy != 0.0f)
        copyAt(sx, sy);
}

void LatTexture::drawDot(const Lattice& lattice, float x, float y) {
    // The parameter is the full width of the dot, so 6 gives a radius of 3, by which the unit disc
    // is scaled. Zero, negative or undefined widths draw nothing.
    const float r = lattice.styleParams[2] / 2.0f;
    if (!(r > 0.0f))
        return;
    auto disc = [&](float tx, float ty) {
        glPushMatrix();
        glTranslatef(x + tx, y + ty, 0.0f);
        glScalef(r, r, 1.0f);
        drawUnitDisc();
        glPopMatrix();
    };
    disc(0.0f, 0.0f);
    const float sx = wrapShift(x - r, x + r, imageExtentX);
    const float sy = wrapShift(y - r, y + r, imageExtentY);
    if (sx != 0.0f)
        disc(sx, 0.0f);
    if (sy != 0.0f)
        disc(0.0f, sy);
    if (sx != 0.0f && sy != 0.0f)
        disc(sx, sy);
}

// Draws a wave under a bell-shaped envelope as a block of texels, wrapped over the left and bottom
// edges. The wavelength is measured in texels and not in world units, so the patch does not grow
// with the image extent.
void LatTexture::drawGabor(const Lattice& lattice, float x, float y, float rotation) {
    constexpr int kSide = GaborPatch::kSide;
    const double theta = double(rotation) + lattice.styleParams[0];
    const double lambda = lattice.styleParams[1];
    const double rho = lattice.styleParams[2];
    // A lattice without rotation jitter draws the same patch in every cell:
    // it is made once.
    GaborPatch& cached = lastGaborPatch;
    // The colour belongs to the comparison because it is multiplied into the stored texels. Any
    // input added to the computation below must be added here as well, or an outdated patch would
    // be drawn.
    if (!(cached.made && cached.theta == theta && cached.lambda == lambda && cached.rho == rho &&
          std::memcmp(cached.colour, lattice.color, 4) == 0)) {
        cached.made = true;
        cached.theta = theta;
        cached.lambda = lambda;
        cached.rho = rho;
        std::memcpy(cached.colour, lattice.color, 4);
        // With an angle of 0 the wave runs along the rows' axis and gives horizontal stripes; at
        // 90 degrees the stripes stand upright.
        const float c = float(-std::cos(theta * kPi / 180.0));
        const float s = float(std::sin(theta * kPi / 180.0));
        // Together with the scaling of u and v, the envelope comes to exp(-(d / (lambda * rho))^2)
        // at d texels from the centre. With lambda 8 and rho 0.5 it has fallen to about 0.37 at 4
        // texels.
        const float k = float(1.0 / (2.0 * rho * kPi));
        const float e = -k * k;
        for (int j = 0; j < kSide; ++j) {
            for (int i = 0; i < kSide; ++i) {
                const float u = float((i - 16.5) * 2.0 * kPi / lambda);
                const float v = float((j - 16.5) * 2.0 * kPi / lambda);
                const float envelope = std::exp((u * u + v * v) * e);
                // Below a 255th no colour byte reaches 1: the wave is not
                // needed.
                float g = envelope < 0.99f / 255.0f ? 0.0f : envelope * std::cos(s * u + c * v);
                // The negative half of the wave is cut to zero, leaving gaps between the stripes;
                // a value that is not a number ends up there too.
                if (!(g > 0.0f))
                    g = 0.0f;
                if (g > 1.0f)
                    g = 1.0f;
                unsigned char* texel = cached.texels + (std::size_t(j) * kSide + std::size_t(i)) * 4;
                // Alpha is scaled along with the colour, so a patch fades out: at g 0.5 an alpha
                // of 200 becomes 100.
                for (int b = 0; b < 4; ++b)
                    texel[b] = (unsigned char)(int)(lattice.color[b] * g);
            }
        }
    }
    const unsigned char* patch = cached.texels;
    // Raster positions are given in texels here, so the projection is swapped for one of a unit
    // per texel and put back at the end.
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    gluOrtho2D(0, imageWidth, 0, imageHeight);
    glMatrixMode(GL_MODELVIEW);
    const double fx = double(x) / imageExtentX * imageWidth;
    const double fy = double(y) / imageExtentY * imageHeight;
    // Far outside the tile nothing of the patch shows.
    if (std::fabs(fx) < 1e7 && std::fabs(fy) < 1e7) {
        // A raster position outside the view is invalid, and glDrawPixels then draws nothing at
        // all. A patch over the left or bottom edge therefore starts at 0 and skips its hidden
        // columns or rows: with left at -6, it starts at column 6, and the first six columns go to
        // imageWidth - 6.
        int left = int(fx) - 16, bottom = int(fy) - 16;
        int skipX = 0, skipY = 0;
        if (left < 0) {
            skipX = -left;
            left = 0;
        }
        if (bottom < 0) {
            skipY = -bottom;
            bottom = 0;
        }
        // The parts are cut from one larger image, so OpenGL must be told its full row length to
        // step from row to row.
        glPixelStorei(GL_UNPACK_ROW_LENGTH, kSide);
        auto drawPart = [&](int atX, int atY, int fromX, int fromY, int w, int h) {
            if (w <= 0 || h <= 0)
                return;
            glRasterPos2i(atX, atY);
            glPixelStorei(GL_UNPACK_SKIP_PIXELS, fromX);
            glPixelStorei(GL_UNPACK_SKIP_ROWS, fromY);
            glDrawPixels(w, h, GL_RGBA, GL_UNSIGNED_BYTE, patch);
        };
        if (skipX < kSide && skipY < kSide) {
            drawPart(left, bottom, skipX, skipY, kSide - skipX, kSide - skipY);
            // What the left and bottom edges cut off wraps round; the right
            // and top edges clip.
            if (skipX > 0)
                drawPart(imageWidth - skipX, bottom, 0, skipY, skipX, kSide - skipY);
            if (skipY > 0)
                drawPart(left, imageHeight - skipY, skipX, 0, kSide - skipX, skipY);
            if (skipX >= 1 && skipY >= 1)
                drawPart(imageWidth - skipX, imageHeight - skipY, 0, 0, skipX, skipY);
        }
        // Pixel-store settings are client state, which the glPopAttrib in synthesize does not
        // restore. Left in place, they would skew later uploads, the mipmaps in build among them.
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
        glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    }
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
}

// Blurs the texels in place, all four components alike, alpha included. If memory for the kernel
// or the intermediate sums runs out, the tile stays sharp and the filter is turned off for later
// builds as well.
void LatTexture::filterTile() {
    if (filterType == NO_FILTER || !pixels)
        return;
    const int n = filterWidth < 0 ? 0 : filterWidth;
    const std::size_t w = std::size_t(imageWidth), h = std::size_t(imageHeight);
    std::unique_ptr<double[]> kernel(new (std::nothrow) double[n > 0 ? n : 1]);
    std::unique_ptr<double[]> work(new (std::nothrow) double[w * h * 4]);
    if (!kernel || !work) {
        std::cerr << "Out of memory allocating space for texture filter!" << std::endl;
        filterType = NO_FILTER;
        return;
    }
    if (filterType == GAUSS_FILTER) {
        // The deviation is a quarter of the width, so the kernel ends near two of them from its
        // middle. For a width of 4 the raw weights are 0.105, 0.779, 0.779 and 0.105; divided by
        // their sum they become about 0.06, 0.44, 0.44 and 0.06. A sum of 1 keeps an even area at
        // its colour.
        const double m = n / 2.0, sigma = n / 4.0;
        double sum = 0.0;
        for (int i = 0; i < n; ++i) {
            const double d = (i + 0.5 - m) / sigma;
            kernel[i] = std::exp(-d * d);
            sum += kernel[i];
        }
        for (int i = 0; i < n; ++i)
            kernel[i] /= sum;
    } else {
        for (int i = 0; i < n; ++i)
            kernel[i] = 1.0 / n;
    }
    // An odd width is centred: 5 reaches from -2 to 2. An even one leans by a texel: 4 reaches
    // from -2 to 1.
    const long half = n / 2;
    auto wrap = [](long v, std::size_t size) {
        const long m = long(size);
        // The remainder of a negative number is negative or zero in C++, so the size is added: -3
        // in a row of 512 becomes 509.
        long r = v % m;
        return std::size_t(r < 0 ? r + m : r);
    };
    // Two one-dimensional passes: the cost grows with the width, not its
    // square. Positions wrap, so the tile still tiles.
    for (std::size_t y = 0; y < h; ++y)
        for (std::size_t x = 0; x < w; ++x)
            for (int comp = 0; comp < 4; ++comp) {
                // The horizontal pass reads only the original texels and writes to `work`;
                // overwriting `pixels` now would feed blurred values to the neighbours. The sums
                // stay doubles, so rounding happens only once, after the vertical pass.
                double sum = 0.0;
                for (int j = 0; j < n; ++j)
                    sum += kernel[j] *
                           pixels[(y * w + wrap(long(x) + j - half, w)) * 4 + std::size_t(comp)];
                work[(y * w + x) * 4 + std::size_t(comp)] = sum;
            }
    for (std::size_t y = 0; y < h; ++y)
        for (std::size_t x = 0; x < w; ++x)
            for (int comp = 0; comp < 4; ++comp) {
                double sum = 0.0;
                for (int j = 0; j < n; ++j)
                    sum += kernel[j] *
                           work[(wrap(long(y) + j - half, h) * w + x) * 4 + std::size_t(comp)];
                // Adding a half before the cut rounds to the nearest byte value, and the clamps
                // keep the result between 0 and 255.
                double rounded = sum + 0.5;
                if (!(rounded > 0.0))
                    rounded = 0.0;
                if (rounded > 255.0)
                    rounded = 255.0;
                pixels[(y * w + x) * 4 + std::size_t(comp)] = (unsigned char)(int)rounded;
            }
}

// Shared start of both ways to bind: builds on first use and answers false when there are no
// texels, in which case the caller must change no state, because unbind will restore none.
bool LatTexture::beginBind() {
    if (!built)
        build();
    if (!pixels)
        return false;
    // Blending is tied to the background's alpha alone; unbind makes the same test, so the colour
    // must not change between the two.
    if (backgroundColor[3] < 255)
        applyBlending();
    return true;
}

void LatTexture::bind() {
    if (!beginBind())
        return;
    // Coordinate generation is switched off so that the surface's own texture coordinates apply;
    // bindGenerated leaves that setup to beginTiledWorldCoordinates.
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, textureName);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GLint(envMode));
    glMatrixMode(GL_TEXTURE);
    glPushMatrix();
    glMatrixMode(GL_MODELVIEW);
}

void LatTexture::bindGenerated(const double* origin) {
    if (!beginBind())
        return;
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, textureName);
    beginTiledWorldCoordinates(origin);
}

void LatTexture::unbind() {
    if (!pixels)
        return;
    if (backgroundColor[3] < 255)
        resetBlending();
    // Closes both kinds of binding, so what bind sets up by hand has to stay in step with what
    // beginTiledWorldCoordinates sets up.
    endWorldCoordinates();
}

void LatTexture::drawPreview(int) {
    if (!pixels)
        return;
    // Shows the filtered texels from the lower left corner, one pixel each. The projection and its
    // matrix are replaced without being saved, so the caller must set its own again.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluOrtho2D(0, imageWidth, 0, imageHeight);
    glMatrixMode(GL_MODELVIEW);
    glRasterPos2i(0, 0);
    glDrawPixels(imageWidth, imageHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
}

void LatTexture::print() {
    std::cout << "Lattice Texture\n";
    // Sizes are printed with the vertical one first, matching the rows before columns of the
    // lattices below. After a build the image dimensions are those of the tile as drawn.
    std::cout << "image dimensions: [" << imageHeight << ", " << imageWidth << "] ";
    std::cout << "texture dimensions: [" << textureHeight << ", " << textureWidth << "] ";
    std::cout << "size: [" << imageExtentY << ", " << imageExtentX << "] ";
    std::cout << "background color: [" << int(backgroundColor[0]) << ", "
              << int(backgroundColor[1]) << ", " << int(backgroundColor[2]) << ", "
              << int(backgroundColor[3]) << "]\n";
    std::cout << "filter type  - ";
    if (filterType == GAUSS_FILTER)
        std::cout << "gaussian: width " << filterWidth;
    else if (filterType == BOX_FILTER)
        std::cout << "box: width " << filterWidth;
    else
        std::cout << "none";
    std::cout << "\n";
    for (int i = 0; i < latticeCount; ++i) {
        const Lattice& l = *lattices[i];
        std::cout << "lattice " << i << "\n";
        std::cout << "dimensions: [" << l.rows << ", " << l.cols << "] " << "color: ["
                  << int(l.color[0]) << ", " << int(l.color[1]) << ", " << int(l.color[2]) << ", "
                  << int(l.color[3]) << "]" << "\n";
        std::cout << "probability: " << l.probability << "\n";
        printJitter("horiz jitter - ", l.horizontalJitter);
        printJitter("vert jitter - ", l.verticalJitter);
        printJitter("rotational jitter - ", l.rotationJitter);
        std::cout << "drawing style - ";
        if (l.style == Lattice::LINE)
            std::cout << "line: angle " << l.styleParams[0] << " length " << l.styleParams[1]
                      << " thickness " << l.styleParams[2];
        else if (l.style == Lattice::GABOR)
            std::cout << "gabor: angle " << l.styleParams[0] << " size " << l.styleParams[1]
                      << " ratio " << l.styleParams[2];
        else
            std::cout << "dot: radius " << l.styleParams[2];
        std::cout << "\n";
    }
    std::cout.flush();
}
