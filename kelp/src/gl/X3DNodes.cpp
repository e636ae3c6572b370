/*
 * Turns X3D XML elements into nodes and draws them with fixed-function OpenGL. A node's Load reads
 * its attributes through the number and bool readers first, and child nodes are then stored
 * through setNodeField. Geometry nodes expand their indexed data at load time into a Mesh of flat,
 * unindexed vertex arrays, so drawing only hands arrays to GL. Shape::Draw sets up material and
 * texture, draws the geometry and restores the GL state. registerBuiltinTypes ties element names
 * to the factories that make the nodes, so a scene needs it before these elements can be made.
 */
#include "X3DNodes.h"

#include <GL/gl.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace kelp {
namespace x3d {

namespace {

constexpr float kPi = 3.14159265358979f;

// Commas count as white space, so "1,2 3" and "1, 2, 3" give the same three numbers.
bool separator(char c) { return c == ' ' || c == ',' || c == '\t' || c == '\n' || c == '\r'; }

// Appends to values without clearing it. Reading ends quietly at the first word that is not a
// number of type T; the numbers before it are kept and the result is still true, so a caller has
// to look at the count to notice short input.
template <class T>
bool parseNumbers(const std::string& text, std::vector<T>& values) {
    const char* p = text.data();
    const char* end = p + text.size();
    while (true) {
        while (p < end && separator(*p))
            ++p;
        if (p >= end)
            return true;
        // from_chars takes no leading '+'.
        if (*p == '+' && p + 1 < end)
            ++p;
        T value{};
        const auto read = std::from_chars(p, end, value);
        // The whole word has to be a number: "12abc" ends the reading and its 12 is dropped, and
        // so does "1.5" when T is an integer. A value too large for T ends it as well, through
        // read.ec.
        if (read.ec != std::errc() || (read.ptr < end && !separator(*read.ptr)))
            return true;
        if constexpr (std::is_floating_point_v<T>) {
            // from_chars accepts "inf" and "nan". Neither may get through, because one such
            // coordinate would spoil the bounding box, and a clamp does nothing to a NaN.
            if (!std::isfinite(value))
                return true;
        }
        values.push_back(value);
        p = read.ptr;
    }
}

// Gives null for a null node as well as for a node of another type; otherwise the result shares
// ownership with the node passed in. The setNodeField methods rely on this to refuse a child of
// the wrong type.
template <class N>
std::shared_ptr<N> as(const X3DNode::Ptr& node) {
    return std::dynamic_pointer_cast<N>(static_cast<const std::shared_ptr<X3DNode>&>(node));
}

// Serves node types that can be made without constructor arguments. Types that need a form, a name
// or a flag get their own lambdas in registerBuiltinTypes.
template <class N>
X3D::Factory factory() {
    return [](Xml& xml, X3D* scene) { return X3DNode::Ptr(new N, xml, scene); };
}

}  // namespace

bool parseFloats(const std::string& text, std::vector<float>& values) {
    return parseNumbers(text, values);
}
bool parseInts(const std::string& text, std::vector<std::int32_t>& values) {
    return parseNumbers(text, values);
}

// False means that the attribute could not be fetched, not that its text was malformed: text
// without a single number still gives true and adds nothing to values.
bool readFloats(const Xml& xml, const char* attribute, std::vector<float>& values) {
    std::string text;
    if (!xml.getString(text, attribute))
        return false;
    return parseFloats(text, values);
}

bool readInts(const Xml& xml, const char* attribute, std::vector<std::int32_t>& values) {
    std::string text;
    if (!xml.getString(text, attribute))
        return false;
    return parseInts(text, values);
}

// Case and surrounding blanks do not matter, so " TRUE" counts as true. When the attribute is
// missing or holds another word, value stays as it was, so the caller has to set the default
// beforehand.
void readBool(const Xml& xml, const char* attribute, bool& value) {
    std::string text;
    if (!xml.getString(text, attribute))
        return;
    std::string word;
    // The cast to unsigned char is needed because std::tolower is undefined for negative values,
    // which a plain char can hold for non-ASCII bytes.
    for (char c : text)
        if (!separator(c))
            word += char(std::tolower(static_cast<unsigned char>(c)));
    if (word == "true")
        value = true;
    else if (word == "false")
        value = false;
}

// Takes the first number and ignores the rest. With no attribute or no readable number, value
// keeps the default it came in with.
void readFloat(const Xml& xml, const char* attribute, float& value) {
    std::vector<float> numbers;
    if (readFloats(xml, attribute, numbers) && !numbers.empty())
        value = numbers[0];
}

// --- the mesh ---

void Mesh::finish() {
    // Lines for showNormals: a twentieth of the extent.
    if (positions.empty())
        return;
    // The box starts at the first vertex and not at zero, otherwise a mesh far from the origin
    // would have the origin counted into its extent.
    float low[3] = {positions[0], positions[1], positions[2]};
    float high[3] = {low[0], low[1], low[2]};
    for (std::size_t i = 0; i < positions.size(); i += 3)
        for (int k = 0; k < 3; ++k) {
            low[k] = std::min(low[k], positions[i + std::size_t(k)]);
            high[k] = std::max(high[k], positions[i + std::size_t(k)]);
        }
    const float size = std::sqrt((high[0] - low[0]) * (high[0] - low[0]) +
                                 (high[1] - low[1]) * (high[1] - low[1]) +
                                 (high[2] - low[2]) * (high[2] - low[2]));
    // The extent is the diagonal of the bounding box: a 2 x 2 x 2 box has a diagonal of about 3.46
    // and gets lines of about 0.17. A mesh whose points all coincide has no extent and falls back
    // to 0.1, so its lines still show.
    normalLength = size > 0.0f ? size / 20.0f : 0.1f;
}

// Draws from client-side arrays, so GL reads straight out of the vectors during glDrawArrays and
// they must not change until it returns. Pushing the client state first keeps the enabled arrays
// and their pointers from leaking into later drawing.
void Mesh::draw(bool showNormals) const {
    const std::size_t count = vertexCount();
    if (count == 0)
        return;
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, positions.data());
    // An optional array is switched on only when it has exactly one entry per vertex. With a
    // shorter one glDrawArrays would read past its end; an absent one is simply empty and fails
    // the same test.
    if (normals.size() == positions.size()) {
        glEnableClientState(GL_NORMAL_ARRAY);
        glNormalPointer(GL_FLOAT, 0, normals.data());
    }
    if (colors.size() == count * 4) {
        glEnableClientState(GL_COLOR_ARRAY);
        glColorPointer(4, GL_FLOAT, 0, colors.data());
    }
    if (texCoords.size() == count * 2) {
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(2, GL_FLOAT, 0, texCoords.data());
    }
    // The vertices are already laid out for the mode: three in a row make a triangle, two a line
    // segment, one a point.
    const GLenum mode = kind == Triangles ? GL_TRIANGLES : kind == Lines ? GL_LINES : GL_POINTS;
    glDrawArrays(mode, 0, GLsizei(count));
    glPopClientAttrib();
    if (showNormals && normals.size() == positions.size()) {
        // The normals are drawn as plain yellow lines, so lighting and texturing go off for them.
        // The push keeps that and the colour change from reaching whatever is drawn next.
        glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT);
        glDisable(GL_LIGHTING);
        glDisable(GL_TEXTURE_2D);
        glColor3f(1.0f, 1.0f, 0.0f);
        glBegin(GL_LINES);
        for (std::size_t i = 0; i < positions.size(); i += 3) {
            glVertex3fv(&positions[i]);
            // normalLength comes from finish(), so a mesh has to be finished after its last vertex
            // was added for the lines to suit its size.
            glVertex3f(positions[i] + normals[i] * normalLength,
                       positions[i + 1] + normals[i + 1] * normalLength,
                       positions[i + 2] + normals[i + 2] * normalLength);
        }
        glEnd();
        glPopAttrib();
    }
}

// --- data nodes ---

void Coordinate::Load(Xml& xml, X3D* scene) {
    X3DNode::Load(xml, scene);
    point = readGroups<3>(xml, "point");
}

// Every colour ends up as RGBA whichever element it came from, so the geometry nodes deal with one
// array type and Mesh can use four floats per vertex throughout.
void ColorNode::Load(Xml& xml, X3D* scene) {
    X3DNode::Load(xml, scene);
    std::vector<float> numbers;
    readFloats(xml, "color", numbers);
    if (alpha) {
        color = groupFloats<4>(numbers);
    } else {
        for (const SFColor& c : groupFloats<3>(numbers)) {
            // Starting from 1.0 leaves the fourth component opaque; the loop overwrites only red,
            // green and blue.
            SFColorRGBA rgba(1.0f);
            for (int k = 0; k < 3; ++k)
                static_cast<float*>(rgba)[k] = static_cast<const float*>(c)[k];
            color.push_back(rgba);
        }
    }
}

void Normal::Load(Xml& xml, X3D* scene) {
    X3DNode::Load(xml, scene);
    vector = readGroups<3>(xml, "vector");
}

void TextureCoordinate::Load(Xml& xml, X3D* scene) {
    X3DNode::Load(xml, scene);
    point = readGroups<2>(xml, "point");
}

// --- appearance ---

void Material::Load(Xml& xml, X3D* scene) {
    X3DNode::Load(xml, scene);
    readVector(xml, "diffuseColor", diffuseColor);
    readVector(xml, "emissiveColor", emissiveColor);
    readVector(xml, "specularColor", specularColor);
    readFloat(xml, "ambientIntensity", ambientIntensity);
    readFloat(xml, "shininess", shininess);
    readFloat(xml, "transparency", transparency);
    // Both limits matter to apply(): alpha is 1 - transparency, and GL rejects a shininess
    // exponent outside 0 to 128. Since parseNumbers lets no NaN through, the clamps do bring the
    // values into range.
    transparency = std::clamp(transparency, 0.0f, 1.0f);
    shininess = std::clamp(shininess, 0.0f, 1.0f);
}

// Changes GL state and restores nothing; Shape::Draw calls it between glPushAttrib and
// glPopAttrib.
void Material::apply() const {
    const float alpha = 1.0f - transparency;
    const float* d = diffuseColor;
    const float diffuse[4] = {d[0], d[1], d[2], alpha};
    // Ambient light has no colour of its own in X3D; it is the diffuse colour scaled by
    // ambientIntensity. A diffuse of 0.8 with an intensity of 0.2 gives 0.16.
    const float ambient[4] = {d[0] * ambientIntensity, d[1] * ambientIntensity,
                              d[2] * ambientIntensity, alpha};
    const float* s = specularColor;
    const float specular[4] = {s[0], s[1], s[2], alpha};
    const float* e = emissiveColor;
    const float emission[4] = {e[0], e[1], e[2], alpha};
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, ambient);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, specular);
    glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, emission);
    // X3D gives shininess as 0 to 1 and GL wants an exponent from 0 to 128, so 0.2 becomes 25.6.
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, shininess * 128.0f);
    glColor4fv(diffuse);
    // An opaque material leaves blending as it finds it, so only transparent shapes turn it on
    // here.
    if (transparency > 0.0f) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
}

void TextureNode::readRepeat(const Xml& xml) {
    readBool(xml, "repeatS", repeatS);
    readBool(xml, "repeatT", repeatT);
}

// True means that the texture is bound and the caller owes an unbind(). False means that nothing
// was bound and the shape has to be drawn untextured.
bool TextureNode::bind() {
    if (!hasImage())
        return false;
    // The GL texture is made at the first draw and not in Load, because it needs a current GL
    // context. The flag is set before the attempt, so an image that fails to become a texture is
    // not tried again on every frame.
    if (!generated) {
        generated = true;
        texture.Generate(*image);
    }
    if (!texture)
        return false;
    texture.Bind(false, repeatS && repeatT);
    return true;
}

void TextureNode::unbind() { texture.Unbind(); }

// Tries the urls in order and keeps the first image that loads with a non-empty raster. Each url
// passed over is reported when there is a scene, and if none works the node just stays without an
// image.
void ImageTexture::Load(Xml& xml, X3D* scene) {
    X3DNode::Load(xml, scene);
    readRepeat(xml);
    MFString urls;
    LoadArray(xml, "url", urls);
    for (const std::string& url : urls) {
        std::string path;
        // Without a scene no url can be resolved, so every one is skipped. Past this branch scene
        // is known to be non-null, which the unguarded message after a failed load depends on.
        if (!scene || !scene->resolveUrl(url, path)) {
            if (scene)
                scene->message("X3D: url " + url + " is not a local file, not fetched");
            continue;
        }
        Image loaded;
        if (loaded.Load(path) && loaded.GetRaster() && !loaded.GetRaster()->empty()) {
            image = loaded.GetRaster();
            file = path;
            return;
        }
        scene->message("X3D: image " + path + " not loaded: " + loaded.GetError());
    }
}

bool PixelTexture::parseImage(const std::string& text, SFImage& out) {
    // Whole numbers, decimal or 0x hexadecimal; reading stops at the first
    // word that is neither.
    std::vector<std::uint32_t> numbers;
    const char* p = text.data();
    const char* end = p + text.size();
    while (true) {
        while (p < end && separator(*p))
            ++p;
        if (p >= end)
            break;
        int base = 10;
        // from_chars does not take the 0x prefix even in base 16, so it is stepped over here. At
        // least one character must follow it; a bare "0x" is read as decimal, stops at the x and
        // ends the list.
        if (end - p > 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
            base = 16;
            p += 2;
        }
        std::uint32_t value = 0;
        const auto read = std::from_chars(p, end, value, base);
        if (read.ec != std::errc() || (read.ptr < end && !separator(*read.ptr)))
            break;
        numbers.push_back(value);
        p = read.ptr;
    }
    // The first three numbers are width, height and components. "2 1 3 0xFF0000 0x00FF00" gives
    // five numbers: w * h is 2, two pixel values remain, and the image is accepted. Surplus pixel
    // values are ignored.
    if (numbers.size() < 3)
        return false;
    // Width and height are below 2^32 each, so their product fits in 64 bits. In 32 bits a huge
    // size could wrap to a small number and pass the test below.
    const std::uint64_t w = numbers[0], h = numbers[1], c = numbers[2];
    // The text must hold every pixel it claims: no allocation by a claim.
    if (c < 1 || c > 4 || w * h > numbers.size() - 3)
        return false;
    out.width = unsigned(w);
    out.height = unsigned(h);
    out.components = static_cast<unsigned char>(c);
    out.pixels.assign(numbers.begin() + 3, numbers.begin() + 3 + std::ptrdiff_t(w * h));
    return true;
}

void PixelTexture::Load(Xml& xml, X3D* scene) {
    X3DNode::Load(xml, scene);
    readRepeat(xml);
    std::string text;
    SFImage parsed;
    // parseImage accepts a size of zero, so that is ruled out here, along with sizes the raster
    // cannot take. The order of the tests matters: parsed is only filled once parseImage has
    // succeeded.
    if (!xml.getString(text, "image") || !parseImage(text, parsed) || parsed.width == 0 ||
        parsed.height == 0 || !Raster<Pixel>::fits(parsed.width, parsed.height)) {
        if (!text.empty() && scene)
            scene->message("X3D: PixelTexture image left out: its size and pixels disagree");
        return;
    }
    auto raster = std::make_shared<Raster<Pixel>>(parsed.width, parsed.height);
    for (unsigned y = 0; y < parsed.height; ++y)
        for (unsigned x = 0; x < parsed.width; ++x) {
            // The row offset is computed in std::size_t, so it cannot wrap in 32 bits on a large
            // image.
            const unsigned v = parsed.pixels[std::size_t(y) * parsed.width + x];
            Pixel& p = raster->at(x, y);
            // Each pixel is one number with its components packed from the highest byte down:
            // grey, grey and alpha, RGB, or RGBA. With two components 0x80FF is grey 128 and alpha
            // 255; with three 0xFF8000 is red 255, green 128, blue 0. The default case is four, as
            // parseImage admits only 1 to 4.
            switch (parsed.components) {
            case 1:
                p = Pixel(std::uint8_t(v), std::uint8_t(v), std::uint8_t(v));
                break;
            case 2:
                p = Pixel(std::uint8_t(v >> 8), std::uint8_t(v >> 8), std::uint8_t(v >> 8),
                          std::uint8_t(v));
                break;
            case 3:
                p = Pixel(std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v));
                break;
            default:
                p = Pixel(std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8),
                          std::uint8_t(v));
                break;
            }
        }
    image = raster;
}

void TextureTransform::Load(Xml& xml, X3D* scene) {
    X3DNode::Load(xml, scene);
    readVector(xml, "center", center);
    readVector(xml, "translation", translation);
    readVector(xml, "scale", scale);
    readFloat(xml, "rotation", rotation);
}

void TextureTransform::apply() const {
    // Tc' = -C x S x R x C x T x Tc: the last step given to GL comes first.
    glMatrixMode(GL_TEXTURE);
    glTranslatef(-center[0], -center[1], 0.0f);
    glScalef(scale[0], scale[1], 1.0f);
    // The angle is in radians in X3D and in degrees in GL: 1.5708 becomes 90.
    glRotatef(rotation * 180.0f / kPi, 0.0f, 0.0f, 1.0f);
    glTranslatef(center[0], center[1], 0.0f);
    glTranslatef(translation[0], translation[1], 0.0f);
    // Back to the modelview matrix, because Transform::Draw pushes and multiplies whichever matrix
    // is current.
    glMatrixMode(GL_MODELVIEW);
}

void Appearance::Load(Xml& xml, X3D* scene) {
    X3DNode::Load(xml, scene);
    readNodeFields(xml, scene);
}

// False covers both an unknown field and a node of the wrong type; in the second case the field is
// left null.
bool Appearance::setNodeField(const std::string& field, const Ptr& node) {
    if (field == "material") {
        material = as<Material>(node);
        return material != nullptr;
    }
    if (field == "texture") {
        texture = as<TextureNode>(node);
        return texture != nullptr;
    }
    if (field == "textureTransform") {
        textureTransform = as<TextureTransform>(node);
        return textureTransform != nullptr;
    }
    return false;
}

// --- geometry ---

bool Geometry::setNodeField(const std::string& field, const Ptr& node) {
    if (field == "coord")
        return (coord = as<Coordinate>(node)) != nullptr;
    if (field == "color")
        return (color = as<ColorNode>(node)) != nullptr;
    if (field == "normal")
        return (normal = as<Normal>(node)) != nullptr;
    if (field == "texCoord")
        return (texCoord = as<TextureCoordinate>(node)) != nullptr;
    return false;
}

// Flags missing from the file keep their present values. This has to run before a MeshBuilder is
// made, since the builder copies ccw in its constructor.
void Geometry::readCommon(const Xml& xml) {
    readBool(xml, "ccw", ccw);
    readBool(xml, "colorPerVertex", colorPerVertex);
    readBool(xml, "normalPerVertex", normalPerVertex);
}

// The setting is asked for at each draw, so turning the normals on or off needs no rebuilding of
// the mesh. A geometry without a scene draws no normals.
void Geometry::Draw() { mesh.draw(scene && scene->getShowNormals()); }

namespace {

// One corner of a polygon: indices into the geometry's arrays (-1: none).
struct Corner {
    std::int32_t coord = -1, color = -1, normal = -1, tex = -1;
};

// Turns polygons into a triangle mesh, checking every index against its
// array: a polygon naming something missing is left out whole.
class MeshBuilder {
public:
    MeshBuilder(Mesh& mesh, const MFVec3f& points, const MFColorRGBA* colors,
                const MFVec3f* normals, const MFVec2f* texCoords, bool ccw)
        : mesh(mesh), points(points), colors(colors), normals(normals), texCoords(texCoords),
          ccw(ccw) {
        // Default texture coordinates: the box's longest side is s, the
        // next t.
        if (!texCoords && !points.empty()) {
            float low[3], high[3];
            for (int k = 0; k < 3; ++k)
                low[k] = high[k] = points[0][k];
            for (const SFVec3f& p : points)
                for (int k = 0; k < 3; ++k) {
                    low[k] = std::min(low[k], p[k]);
                    high[k] = std::max(high[k], p[k]);
                }
            // The sort is stable, so axes of equal extent keep the order x, y, z. For a box of 2 x
            // 4 x 1 the result is y, x, z: s runs along y, t along x.
            int order[3] = {0, 1, 2};
            std::stable_sort(order, order + 3,
                             [&](int a, int b) { return high[a] - low[a] > high[b] - low[b]; });
            sAxis = order[0];
            tAxis = order[1];
            origin[0] = low[sAxis];
            origin[1] = low[tAxis];
            // Both coordinates use the scale of the longest side, which keeps the texture's
            // proportions. In a box of 2 x 4 x 1 s reaches 1 and t only 0.5. When all points
            // coincide the scale is 0 and both coordinates stay 0, with no division by zero.
            const float size = high[sAxis] - low[sAxis];
            scale = size > 0.0f ? 1.0f / size : 0.0f;
        }
    }

    // An index counts only when its array was given: without colours a colour index of -1 does no
    // harm, with colours it rejects the polygon. Negative values are tested before the cast, which
    // would turn them into huge ones.
    bool valid(const Corner& c) const {
        if (c.coord < 0 || std::size_t(c.coord) >= points.size())
            return false;
        if (colors && (c.color < 0 || std::size_t(c.color) >= colors->size()))
            return false;
        if (normals && (c.normal < 0 || std::size_t(c.normal) >= normals->size()))
            return false;
        if (texCoords && (c.tex < 0 || std::size_t(c.tex) >= texCoords->size()))
            return false;
        return true;
    }

    // A convex polygon as a fan; false (nothing added) when an index is
    // bad or it has fewer than three corners.
    bool polygon(const std::vector<Corner>& corners) {
        if (corners.size() < 3) {
            ++skipped;
            return false;
        }
        // All corners are checked before the first vertex is added. A check made during the loop
        // below could leave half a polygon in the mesh.
        for (const Corner& c : corners)
            if (!valid(c)) {
                ++skipped;
                return false;
            }
        // Newell's normal, for polygons without normals of their own.
        float n[3] = {0, 0, 0};
        if (!normals) {
            for (std::size_t i = 0; i < corners.size(); ++i) {
                // The sum runs over each edge, with the modulo closing the last corner to the
                // first. For the unit square (0,0), (1,0), (1,1), (0,1) in the xy plane n comes to
                // (0, 0, 2): counter-clockwise corners give a normal towards the viewer, with a
                // length of twice the area.
                const float* a = points[std::size_t(corners[i].coord)];
                const float* b = points[std::size_t(corners[(i + 1) % corners.size()].coord)];
                n[0] += (a[1] - b[1]) * (a[2] + b[2]);
                n[1] += (a[2] - b[2]) * (a[0] + b[0]);
                n[2] += (a[0] - b[0]) * (a[1] + b[1]);
            }
            const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            // Clockwise polygons get the opposite normal, matching the swapped winding below. A
            // polygon without area has a length of 0 and gets a zero normal, so no division by
            // zero occurs. Normals given by the file are used as they are.
            for (float& v : n)
                v = length > 0.0f ? (ccw ? v : -v) / length : 0.0f;
        }
        // Every triangle shares corner 0, so n corners make n - 2 triangles: five corners give
        // (0,1,2), (0,2,3) and (0,3,4). With ccw false the last two vertices swap places, so the
        // mesh is counter-clockwise in either case.
        for (std::size_t i = 1; i + 1 < corners.size(); ++i) {
            vertex(corners[0], n);
            if (ccw) {
                vertex(corners[i], n);
                vertex(corners[i + 1], n);
            } else {
                vertex(corners[i + 1], n);
                vertex(corners[i], n);
            }
        }
        return true;
    }

    // Checks nothing itself and relies on polygon() having validated the corner. Each call adds
    // one entry to every array in use, which keeps them the same length; Mesh::draw leaves out an
    // array whose length does not fit.
    void vertex(const Corner& c, const float* faceNormal) {
        const float* p = points[std::size_t(c.coord)];
        mesh.positions.insert(mesh.positions.end(), p, p + 3);
        if (normals) {
            const float* v = (*normals)[std::size_t(c.normal)];
            mesh.normals.insert(mesh.normals.end(), v, v + 3);
        } else if (faceNormal) {
            mesh.normals.insert(mesh.normals.end(), faceNormal, faceNormal + 3);
        }
        if (colors) {
            const float* v = (*colors)[std::size_t(c.color)];
            mesh.colors.insert(mesh.colors.end(), v, v + 4);
        }
        if (texCoords) {
            const float* v = (*texCoords)[std::size_t(c.tex)];
            mesh.texCoords.insert(mesh.texCoords.end(), v, v + 2);
        } else {
            mesh.texCoords.push_back((p[sAxis] - origin[0]) * scale);
            mesh.texCoords.push_back((p[tAxis] - origin[1]) * scale);
        }
    }

    // Counts the polygons left out, whether for a bad index or for too few corners. The Load
    // methods read it afterwards to report the loss once per node and not once per face.
    int skipped = 0;

private:
    // The mesh and the arrays are held by reference or pointer, not copied, so they must outlive
    // the builder and stay unchanged while it is in use.
    Mesh& mesh;
    const MFVec3f& points;
    const MFColorRGBA* colors;
    const MFVec3f* normals;
    const MFVec2f* texCoords;
    bool ccw;
    int sAxis = 0, tAxis = 1;
    float origin[2] = {0, 0};
    float scale = 1.0f;
};

// Splits an index list at -1 into runs.
std::vector<std::vector<std::int32_t>> runs(const MFInt32& indices) {
    std::vector<std::vector<std::int32_t>> out(1);
    for (std::int32_t i : indices) {
        if (i == -1) {
            if (!out.back().empty())
                out.emplace_back();
        } else {
            out.back().push_back(i);
        }
    }
    if (out.back().empty())
        out.pop_back();
    return out;
}

const MFVec3f kNoPoints;

}  // namespace

void IndexedFaceSet::Load(Xml& xml, X3D* scene) {
    X3DNode::Load(xml, scene);
    setScene(scene);
    readCommon(xml);
    MFInt32 coordIndex, colorIndex, normalIndex, texCoordIndex;
    readInts(xml, "coordIndex", coordIndex);
    readInts(xml, "colorIndex", colorIndex);
    readInts(xml, "normalIndex", normalIndex);
    readInts(xml, "texCoordIndex", texCoordIndex);
    readNodeFields(xml, scene);
    // Tested only now because coord is filled from the child nodes. Without coordinates there is
    // nothing to index and the mesh stays empty.
    if (!coord)
        return;
    const MFColorRGBA* colors = color ? &color->color : nullptr;
    const MFVec3f* normals = normal ? &normal->vector : nullptr;
    const MFVec2f* texs = texCoord ? &texCoord->point : nullptr;
    MeshBuilder builder(mesh, coord->point, colors, normals, texs, ccw);
    // Per-face values are indexed by face (colorIndex/normalIndex, else
    // the face's number); per-vertex ones by the index list given for them,
    // else by coordIndex, position for position.
    std::int32_t face = 0;
    std::vector<Corner> corners;
    // A list that is given but too short yields -1, not the fallback, so valid() rejects the face
    // if the matching array exists. The position counts the -1 separators too: in 0 1 2 -1 2 1 3
    // -1 the second face takes its colours from positions 4 to 6 of colorIndex.
    auto perVertex = [&](const MFInt32& list, std::size_t at, std::int32_t fallback) {
        return list.empty() ? fallback : (at < list.size() ? list[at] : -1);
    };
    auto perFace = [&](const MFInt32& list) {
        return list.empty() ? face : (std::size_t(face) < list.size() ? list[std::size_t(face)] : -1);
    };
    // Runs one step past the end, so that a last face without a closing -1 is finished as well.
    for (std::size_t i = 0; i <= coordIndex.size(); ++i) {
        const bool end = i == coordIndex.size() || coordIndex[i] == -1;
        if (end) {
            if (!corners.empty()) {
                builder.polygon(corners);
                // Counts rejected faces too, otherwise one bad face would shift the colours and
                // normals of all the faces after it. A -1 with no corners before it makes no face
                // and is not counted.
                ++face;
            }
            corners.clear();
            continue;
        }
        Corner c;
        c.coord = coordIndex[i];
        c.color = colorPerVertex ? perVertex(colorIndex, i, c.coord) : perFace(colorIndex);
        c.normal = normalPerVertex ? perVertex(normalIndex, i, c.coord) : perFace(normalIndex);
        c.tex = perVertex(texCoordIndex, i, c.coord);
        corners.push_back(c);
    }
    if (builder.skipped && scene)
        scene->message("X3D: IndexedFaceSet " + getName() + ": " +
                       std::to_string(builder.skipped) + " faces with bad indices left out");
    mesh.finish();
}

void TriangleSetNode::Load(Xml& xml, X3D* scene) {
    X3DNode::Load(xml, scene);
    setScene(scene);
    readCommon(xml);
    MFInt32 index, counts;
    readInts(xml, "index", index);
    if (form == Strips)
        readInts(xml, "stripCount", counts);
    else if (form == Fans)
        readInts(xml, "fanCount", counts);
    readNodeFields(xml, scene);
    if (!coord)
        return;
    // The vertex lists of the strips or fans (or of the whole set).
    std::vector<std::vector<std::int32_t>> lists;
    // Capped so that every vertex number fits in the 32-bit indices used for corners.
    const std::int32_t total = std::int32_t(std::min<std::size_t>(coord->point.size(), INT32_MAX));
    switch (form) {
    // The vertices are used in the order they stand in coord, as if the index were 0, 1, 2 and so
    // on.
    case Plain:
        lists.emplace_back();
        for (std::int32_t i = 0; i < total; ++i)
            lists.back().push_back(i);
        break;
    case Indexed:
        // The index is one flat list without separators; a -1 in it is not a break but a bad
        // index, and drops the triangle it falls in.
        lists.push_back(index);
        break;
    case IndexedStrips:
    case IndexedFans:
        lists = runs(index);
        break;
    case Strips:
    case Fans: {
        // Strips and fans take their vertices from coord one after the other: counts of 4 and 3
        // use vertices 0 to 3 and 4 to 6. The sum is kept in 64 bits so that next + count cannot
        // overflow.
        std::int64_t next = 0;
        for (std::int32_t count : counts) {
            // A count that is too small or runs past the points ends the whole list. Where the
            // later strips begin depends on it, so they cannot be placed either.
            if (count < 3 || next + count > total)
                break;
            lists.emplace_back();
            for (std::int32_t k = 0; k < count; ++k)
                lists.back().push_back(std::int32_t(next + k));
            next += count;
        }
        break;
    }
    }
    const MFColorRGBA* colors = color ? &color->color : nullptr;
    const MFVec3f* normals = normal ? &normal->vector : nullptr;
    const MFVec2f* texs = texCoord ? &texCoord->point : nullptr;
    MeshBuilder builder(mesh, coord->point, colors, normals, texs, ccw);
    std::int32_t triangle = 0;
    // One index serves position, texture coordinate and, per vertex, colour and normal; these
    // nodes have no separate index lists. Per-face values are taken by triangle number, counted
    // across all strips and fans.
    auto corner = [&](std::int32_t vertex) {
        Corner c;
        c.coord = c.tex = vertex;
        c.color = colorPerVertex ? vertex : triangle;
        c.normal = normalPerVertex ? vertex : triangle;
        return c;
    };
    auto emit = [&](std::int32_t a, std::int32_t b, std::int32_t c) {
        builder.polygon({corner(a), corner(b), corner(c)});
        // Counted whether or not the builder took the triangle, so that per-triangle colours and
        // normals stay in step after a bad one.
        ++triangle;
    };
    for (const auto& list : lists) {
        const std::size_t n = list.size();
        if (form == Plain || form == Indexed) {
            // Written as i + 2 < n because n - 2 would wrap round for a list of fewer than two
            // entries. One or two vertices left over at the end are ignored.
            for (std::size_t i = 0; i + 2 < n; i += 3)
                emit(list[i], list[i + 1], list[i + 2]);
        } else if (form == Strips || form == IndexedStrips) {
            for (std::size_t i = 0; i + 2 < n; ++i) {
                // Every second triangle of a strip runs the other way round, so its first two
                // vertices are swapped. The strip 0 1 2 3 gives (0,1,2) and (2,1,3), both with the
                // same winding; unswapped, computed normals would alternate sides.
                if (i % 2 == 0)
                    emit(list[i], list[i + 1], list[i + 2]);
                else
                    emit(list[i + 1], list[i], list[i + 2]);
            }
        } else {
            // All triangles share the first vertex: the fan 0 1 2 3 gives (0,1,2) and (0,2,3).
            for (std::size_t i = 1; i + 1 < n; ++i)
                emit(list[0], list[i], list[i + 1]);
        }
    }
    if (builder.skipped && scene)
        scene->message("X3D: " + getTypeName() + " " + getName() + ": " +
                       std::to_string(builder.skipped) + " triangles with bad indices left out");
    mesh.finish();
}

void LineSetNode::Load(Xml& xml, X3D* scene) {
    X3DNode::Load(xml, scene);
    setScene(scene);
    readCommon(xml);
    MFInt32 coordIndex, colorIndex, vertexCount;
    readInts(xml, "coordIndex", coordIndex);
    readInts(xml, "colorIndex", colorIndex);
    readInts(xml, "vertexCount", vertexCount);
    readNodeFields(xml, scene);
    // Set before the early return, so that the mesh is of the right kind even when it stays empty.
    mesh.kind = Mesh::Lines;
    if (!coord)
        return;
    const MFVec3f& points = coord->point;
    const MFColorRGBA* colors = color ? &color->color : nullptr;
    // Polylines as lists of (coordinate, colour) pairs.
    std::vector<std::vector<std::pair<std::int32_t, std::int32_t>>> lines;
    if (indexed) {
        std::int32_t polyline = 0;
        lines.emplace_back();
        for (std::size_t i = 0; i < coordIndex.size(); ++i) {
            // Each -1 moves on to the next polyline number, even after an empty run, and per-line
            // colours are looked up by that number.
            if (coordIndex[i] == -1) {
                lines.emplace_back();
                ++polyline;
                continue;
            }
            std::int32_t c = coordIndex[i];
            // Per vertex, colorIndex is read at the same position as coordIndex; per line, by
            // polyline number. An empty colorIndex falls back to the coordinate index or the
            // polyline number, and one that is too short gives -1, which drops the line if there
            // are colours.
            if (colorPerVertex)
                c = colorIndex.empty() ? coordIndex[i] : (i < colorIndex.size() ? colorIndex[i] : -1);
            else
                c = colorIndex.empty() ? polyline
                                       : (std::size_t(polyline) < colorIndex.size()
                                              ? colorIndex[std::size_t(polyline)]
                                              : -1);
            lines.back().push_back({coordIndex[i], c});
        }
    } else {
        std::int64_t next = 0;
        std::int32_t polyline = 0;
        for (std::int32_t count : vertexCount) {
            // A line needs two vertices. The first count that is too small or asks for more points
            // than are left ends the reading, since the start of each later line follows from the
            // counts before it.
            if (count < 2 || next + count > std::int64_t(points.size()))
                break;
            lines.emplace_back();
            for (std::int32_t k = 0; k < count; ++k) {
                const std::int32_t v = std::int32_t(next + k);
                lines.back().push_back({v, colorPerVertex ? v : polyline});
            }
            next += count;
            ++polyline;
        }
    }
    int skipped = 0;
    for (const auto& line : lines) {
        // One bad index, or fewer than two points, drops the whole polyline. Nothing has been
        // added to the mesh at this stage, so no part of it remains.
        bool good = line.size() >= 2;
        for (const auto& [p, c] : line)
            if (p < 0 || std::size_t(p) >= points.size() ||
                (colors && (c < 0 || std::size_t(c) >= colors->size())))
                good = false;
        if (!good) {
            // Empty lists are not faults: a closing -1 always leaves one behind, and it must not
            // show up in the message.
            skipped += line.empty() ? 0 : 1;
            continue;
        }
        // GL_LINES wants separate pairs, so the inner points are written twice: the polyline 4 5 6
        // becomes 4 5 and 5 6.
        for (std::size_t i = 0; i + 1 < line.size(); ++i)
            for (std::size_t k = i; k <= i + 1; ++k) {
                const float* p = points[std::size_t(line[k].first)];
                mesh.positions.insert(mesh.positions.end(), p, p + 3);
                if (colors) {
                    const float* c = (*colors)[std::size_t(line[k].second)];
                    mesh.colors.insert(mesh.colors.end(), c, c + 4);
                }
            }
    }
    if (skipped && scene)
        scene->message("X3D: " + getTypeName() + " " + getName() + ": " + std::to_string(skipped) +
                       " lines with bad indices left out");
    mesh.finish();
}

void PointSet::Load(Xml& xml, X3D* scene) {
    X3DNode::Load(xml, scene);
    setScene(scene);
    readNodeFields(xml, scene);
    mesh.kind = Mesh::Points;
    if (!coord)
        return;
    // Colours are used only if there is one for every point. With fewer, all the points are drawn
    // without them, and indexing by i below stays within the array.
    const MFColorRGBA* colors = color && color->color.size() >= coord->point.size() ? &color->color
                                                                                    : nullptr;
    for (std::size_t i = 0; i < coord->point.size(); ++i) {
        const float* p = coord->point[i];
        mesh.positions.insert(mesh.positions.end(), p, p + 3);
        if (colors) {
            const float* c = (*colors)[i];
            mesh.colors.insert(mesh.colors.end(), c, c + 4);
        }
    }
    mesh.finish();
}

namespace {

// Adds a quad (corners counter-clockwise seen from outside) to a mesh.
void addQuad(Mesh& mesh, const float corners[4][3], const float normal[3]) {
    static const float tex[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    static const int order[6] = {0, 1, 2, 0, 2, 3};
    for (int i : order) {
        mesh.positions.insert(mesh.positions.end(), corners[i], corners[i] + 3);
        mesh.normals.insert(mesh.normals.end(), normal, normal + 3);
        mesh.texCoords.insert(mesh.texCoords.end(), tex[i], tex[i] + 2);
    }
}

void addVertex(Mesh& mesh, float x, float y, float z, float nx, float ny, float nz, float s,
               float t) {
    mesh.positions.insert(mesh.positions.end(), {x, y, z});
    mesh.normals.insert(mesh.normals.end(), {nx, ny, nz});
    mesh.texCoords.insert(mesh.texCoords.end(), {s, t});
}

// Steps round the axis and from pole to pole. A sphere comes to 32 x 16 quads of six vertices,
// 3072 in all.
constexpr int kSlices = 32;
constexpr int kStacks = 16;

void buildBox(Mesh& mesh, const SFVec3f& size) {
    const float x = size[0] / 2, y = size[1] / 2, z = size[2] / 2;
    const float faces[6][4][3] = {
        {{-x, -y, z}, {x, -y, z}, {x, y, z}, {-x, y, z}},      // front (+z)
        {{x, -y, -z}, {-x, -y, -z}, {-x, y, -z}, {x, y, -z}},  // back
        {{x, -y, z}, {x, -y, -z}, {x, y, -z}, {x, y, z}},      // right (+x)
        {{-x, -y, -z}, {-x, -y, z}, {-x, y, z}, {-x, y, -z}},  // left
        {{-x, y, z}, {x, y, z}, {x, y, -z}, {-x, y, -z}},      // top (+y)
        {{-x, -y, -z}, {x, -y, -z}, {x, -y, z}, {-x, -y, z}},  // bottom
    };
    // In the same order as faces above; the loop pairs them by number.
    const float normals[6][3] = {{0, 0, 1}, {0, 0, -1}, {1, 0, 0},
                                 {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}};
    for (int f = 0; f < 6; ++f)
        addQuad(mesh, faces[f], normals[f]);
}

void buildSphere(Mesh& mesh, float radius) {
    // The unit normal is computed first and the position is that normal times the radius, so the
    // normals are still of unit length for a radius of 0. Slice 0 lies at the back (-z), and slice
    // 8 of 32, a quarter turn, at -x.
    auto point = [&](int stack, int slice) {
        const float phi = kPi * float(stack) / kStacks;  // from the top
        const float theta = 2 * kPi * float(slice) / kSlices;
        const float nx = -std::sin(phi) * std::sin(theta);
        const float ny = std::cos(phi);
        const float nz = -std::sin(phi) * std::cos(theta);
        addVertex(mesh, nx * radius, ny * radius, nz * radius, nx, ny, nz,
                  float(slice) / kSlices, 1.0f - float(stack) / kStacks);
    };
    // Two triangles per patch, counter-clockwise from outside. At the poles one of them has no
    // area. Slice 32 falls on the same place as slice 0 but has s = 1 and not 0, so the texture
    // does not run backwards across the last patch.
    for (int stack = 0; stack < kStacks; ++stack)
        for (int slice = 0; slice < kSlices; ++slice) {
            point(stack, slice);
            point(stack + 1, slice);
            point(stack + 1, slice + 1);
            point(stack, slice);
            point(stack + 1, slice + 1);
            point(stack, slice + 1);
        }
}

// A side between two radii (a cylinder's, or a cone's with top 0) and the
// caps asked for.
void buildRound(Mesh& mesh, float bottomRadius, float topRadius, float height, bool side,
                bool bottom, bool top) {
    const float h = height / 2;
    // The side normal leans up by slope for each unit outwards, and length makes it a unit vector.
    // The default cone, radius 1 and height 2, has a slope of 0.5 and a length of about 1.118, so
    // its normals are about 0.894 outwards and 0.447 up. A cylinder has slope 0 and level normals.
    const float slope = height > 0 ? (bottomRadius - topRadius) / height : 0.0f;
    const float length = std::sqrt(1 + slope * slope);
    for (int slice = 0; slice < kSlices; ++slice) {
        const float a0 = 2 * kPi * float(slice) / kSlices;
        const float a1 = 2 * kPi * float(slice + 1) / kSlices;
        // X3D's round shapes start at the back (-z) and go round +x.
        const float x0 = -std::sin(a0), z0 = -std::cos(a0);
        const float x1 = -std::sin(a1), z1 = -std::cos(a1);
        const float s0 = float(slice) / kSlices, s1 = float(slice + 1) / kSlices;
        if (side) {
            const float ny = slope / length;
            const float n0x = x0 / length, n0z = z0 / length;
            const float n1x = x1 / length, n1z = z1 / length;
            addVertex(mesh, x0 * bottomRadius, -h, z0 * bottomRadius, n0x, ny, n0z, s0, 0);
            addVertex(mesh, x1 * bottomRadius, -h, z1 * bottomRadius, n1x, ny, n1z, s1, 0);
            addVertex(mesh, x1 * topRadius, h, z1 * topRadius, n1x, ny, n1z, s1, 1);
            // With a top radius of 0 this second triangle has no area, as both its upper corners
            // fall on the tip.
            addVertex(mesh, x0 * bottomRadius, -h, z0 * bottomRadius, n0x, ny, n0z, s0, 0);
            addVertex(mesh, x1 * topRadius, h, z1 * topRadius, n1x, ny, n1z, s1, 1);
            addVertex(mesh, x0 * topRadius, h, z0 * topRadius, n0x, ny, n0z, s0, 1);
        }
        // A cap of radius 0 is left out. The bottom names the rim points in reverse order compared
        // with the top, so that each is counter-clockwise seen from its own outer side.
        if (bottom && bottomRadius > 0) {
            addVertex(mesh, 0, -h, 0, 0, -1, 0, 0.5f, 0.5f);
            addVertex(mesh, x1 * bottomRadius, -h, z1 * bottomRadius, 0, -1, 0, 0.5f + x1 / 2,
                      0.5f - z1 / 2);
            addVertex(mesh, x0 * bottomRadius, -h, z0 * bottomRadius, 0, -1, 0, 0.5f + x0 / 2,
                      0.5f - z0 / 2);
        }
        if (top && topRadius > 0) {
            addVertex(mesh, 0, h, 0, 0, 1, 0, 0.5f, 0.5f);
            addVertex(mesh, x0 * topRadius, h, z0 * topRadius, 0, 1, 0, 0.5f + x0 / 2,
                      0.5f + z0 / 2);
            addVertex(mesh, x1 * topRadius, h, z1 * topRadius, 0, 1, 0, 0.5f + x1 / 2,
                      0.5f + z1 / 2);
        }
    }
}

}  // namespace

void Primitive::Load(Xml& xml, X3D* scene) {
    X3DNode::Load(xml, scene);
    setScene(scene);
    switch (form) {
    case Box: {
        // The values set here and in the other cases are what a shape gets when the file leaves
        // the attribute out. Negative sizes become 0, since they would turn the shape inside out.
        SFVec3f size(2.0f);
        readVector(xml, "size", size);
        for (int k = 0; k < 3; ++k)
            size[k] = std::max(0.0f, size[k]);
        buildBox(mesh, size);
        break;
    }
    case Sphere: {
        float radius = 1.0f;
        readFloat(xml, "radius", radius);
        buildSphere(mesh, std::max(0.0f, radius));
        break;
    }
    case Cone: {
        float bottomRadius = 1.0f, height = 2.0f;
        bool side = true, bottom = true;
        readFloat(xml, "bottomRadius", bottomRadius);
        readFloat(xml, "height", height);
        readBool(xml, "side", side);
        readBool(xml, "bottom", bottom);
        buildRound(mesh, std::max(0.0f, bottomRadius), 0.0f, std::max(0.0f, height), side, bottom,
                   false);
        break;
    }
    case Cylinder: {
        float radius = 1.0f, height = 2.0f;
        bool side = true, bottom = true, top = true;
        readFloat(xml, "radius", radius);
        readFloat(xml, "height", height);
        readBool(xml, "side", side);
        readBool(xml, "bottom", bottom);
        readBool(xml, "top", top);
        radius = std::max(0.0f, radius);
        buildRound(mesh, radius, radius, std::max(0.0f, height), side, bottom, top);
        break;
    }
    }
    mesh.finish();
}

// --- shapes and grouping ---

void Shape::Load(Xml& xml, X3D* owner) {
    X3DNode::Load(xml, owner);
    X3DBoundedObject::Load(xml, owner);
    scene = owner;
    readNodeFields(xml, owner);
}

bool Shape::setNodeField(const std::string& field, const Ptr& node) {
    if (field == "appearance")
        return (appearance = as<Appearance>(node)) != nullptr;
    if (field == "geometry")
        return (geometry = as<Geometry>(node)) != nullptr;
    return false;
}

// Returns before the push when there is no geometry, so that pushes and pops stay paired.
void Shape::Draw() {
    if (!geometry)
        return;
    // Covers what is changed below: the current colour, the enable flags, the material and
    // colour-material settings, the blend function and the texture binding. Without it a
    // transparent or textured shape would affect the next one.
    glPushAttrib(GL_CURRENT_BIT | GL_ENABLE_BIT | GL_LIGHTING_BIT | GL_COLOR_BUFFER_BIT |
                 GL_TEXTURE_BIT);
    const Material* material = appearance ? appearance->material.get() : nullptr;
    // X3D: without a material, or for lines and points, no lighting;
    // colours of the geometry replace the material's diffuse colour.
    if (material) {
        material->apply();
        // With lighting off GL ignores the material and uses the current colour, so the emissive
        // colour takes the place of the diffuse one that apply() had set.
        if (!geometry->isLit()) {
            glDisable(GL_LIGHTING);
            const float* e = material->emissiveColor;
            glColor4f(e[0], e[1], e[2], 1.0f - material->transparency);
        }
    } else {
        glDisable(GL_LIGHTING);
        glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    }
    if (geometry->hasColors()) {
        // The mode is chosen before GL_COLOR_MATERIAL is enabled, because enabling it at once
        // copies the current colour into the material properties selected.
        glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
        glEnable(GL_COLOR_MATERIAL);
    }
    bool textured = false;
    // bind() runs first and the transform only if it succeeded; textured then also decides whether
    // unbind() is owed after drawing.
    if (appearance && appearance->texture && geometry->isLit()) {
        textured = appearance->texture->bind();
        if (textured && appearance->textureTransform)
            appearance->textureTransform->apply();
    }
    // Texturing may still be on from elsewhere, and would otherwise colour this shape.
    if (!textured)
        glDisable(GL_TEXTURE_2D);
    geometry->Draw();
    if (textured)
        appearance->texture->unbind();
    glPopAttrib();
}

void Transform::Load(Xml& xml, X3D* scene) {
    readVector(xml, "translation", translation);
    readVector(xml, "center", center);
    readVector(xml, "scale", scale);
    readVector(xml, "rotation", rotation);
    readVector(xml, "scaleOrientation", scaleOrientation);
    X3DGroupingNode::Load(xml, scene);
}

// GL applies the last matrix given to a point first, so the calls stand in reverse order of their
// effect. With a center of (1,0,0) and a scale of 2, the point (1,0,0) moves to the origin, is
// scaled there and moves back, so the center stays put.
void Transform::Draw() {
    // P' = T x C x R x SR x S x -SR x -C x P
    glPushMatrix();
    glTranslatef(translation[0], translation[1], translation[2]);
    glTranslatef(center[0], center[1], center[2]);
    if (rotation[3] != 0.0f)
        glRotatef(rotation[3] * 180.0f / kPi, rotation[0], rotation[1], rotation[2]);
    // Scaling happens along axes turned by scaleOrientation. The opposite turn after the scale,
    // which acts on the points before it, keeps the object itself from ending up rotated by this
    // angle. Both are skipped together when the angle is 0.
    if (scaleOrientation[3] != 0.0f)
        glRotatef(scaleOrientation[3] * 180.0f / kPi, scaleOrientation[0], scaleOrientation[1],
                  scaleOrientation[2]);
    glScalef(scale[0], scale[1], scale[2]);
    if (scaleOrientation[3] != 0.0f)
        glRotatef(-scaleOrientation[3] * 180.0f / kPi, scaleOrientation[0], scaleOrientation[1],
                  scaleOrientation[2]);
    glTranslatef(-center[0], -center[1], -center[2]);
    X3DGroupingNode::Draw();
    glPopMatrix();
}

void Switch::Load(Xml& xml, X3D* scene) {
    std::vector<std::int32_t> choice;
    // A missing or unreadable attribute leaves whichChoice at its default. Only the first number
    // counts.
    if (readInts(xml, "whichChoice", choice) && !choice.empty())
        whichChoice = choice.front();
    X3DGroupingNode::Load(xml, scene);
}

// The older field name "choice" is treated as "children", so both spellings fill the same list.
bool Switch::setNodeField(const std::string& field, const Ptr& node) {
    return X3DGroupingNode::setNodeField(field == "choice" ? "children" : field, node);
}

// Records the place in the file of a child that could not be made. The children made so far plus
// the gaps so far give that place, so it must be called in file order while the children are being
// read; gaps is then in rising order without sorting.
void Switch::childNotMade(const std::string& field) {
    if (field.empty() || field == "children" || field == "choice")
        gaps.push_back(getChildren().size() + gaps.size());
}

// whichChoice counts children as the file lists them, while the list holds only those that were
// made. For a file with A, an unmade child and B, gaps is {1} and the list is A, B: choice 2
// becomes index 1, which is B, and choice 1 gives null. Negative or too large a choice gives null
// as well.
X3DNode* Switch::getChosen() const {
    if (whichChoice < 0)
        return nullptr;
    const auto place = static_cast<std::size_t>(whichChoice);
    // The children after a gap sit one place further on in the file.
    std::size_t index = place;
    for (const std::size_t gap : gaps) {
        if (gap == place)
            return nullptr;
        // The gaps are in rising order, so none of the later ones can lie before the chosen place.
        if (gap > place)
            break;
        // Cannot go below 0: the gaps before place are all different, so there are at most place
        // of them.
        --index;
    }
    const MFNode& children = getChildren();
    return index < children.size() ? children[index] : nullptr;
}

void Switch::Draw() {
    X3DNode* chosen = getChosen();
    // When preDraw() refuses, neither Draw() nor postDraw() is called.
    if (chosen && chosen->preDraw()) {
        chosen->Draw();
        chosen->postDraw();
    }
}

void registerBuiltinTypes(X3D& scene) {
    scene.registerNodeType("Group", factory<Group>());
    scene.registerNodeType("Switch", factory<Switch>());
    scene.registerNodeType("Transform", factory<Transform>());
    scene.registerNodeType("Shape", factory<Shape>());
    scene.registerNodeType("Appearance", factory<Appearance>());
    scene.registerNodeType("Material", factory<Material>());
    scene.registerNodeType("ImageTexture", factory<ImageTexture>());
    scene.registerNodeType("PixelTexture", factory<PixelTexture>());
    scene.registerNodeType("TextureTransform", factory<TextureTransform>());
    scene.registerNodeType("IndexedFaceSet", factory<IndexedFaceSet>());
    scene.registerNodeType("PointSet", factory<PointSet>());
    scene.registerNodeType("Coordinate", factory<Coordinate>());
    scene.registerNodeType("Normal", factory<Normal>());
    scene.registerNodeType("TextureCoordinate", factory<TextureCoordinate>());
    // Color and ColorRGBA share one class; the flag decides whether numbers are read in threes or
    // fours.
    scene.registerNodeType("Color", [](Xml& xml, X3D* s) {
        return X3DNode::Ptr(new ColorNode(false), xml, s);
    });
    scene.registerNodeType("ColorRGBA", [](Xml& xml, X3D* s) {
        return X3DNode::Ptr(new ColorNode(true), xml, s);
    });
    for (bool indexed : {false, true})
        scene.registerNodeType(indexed ? "IndexedLineSet" : "LineSet", [indexed](Xml& xml, X3D* s) {
            return X3DNode::Ptr(new LineSetNode(indexed), xml, s);
        });
    static const std::pair<TriangleSetNode::Form, const char*> triangleSets[] = {
        {TriangleSetNode::Plain, "TriangleSet"},
        {TriangleSetNode::Indexed, "IndexedTriangleSet"},
        {TriangleSetNode::Strips, "TriangleStripSet"},
        {TriangleSetNode::IndexedStrips, "IndexedTriangleStripSet"},
        {TriangleSetNode::Fans, "TriangleFanSet"},
        {TriangleSetNode::IndexedFans, "IndexedTriangleFanSet"},
    };
    for (const auto& [form, name] : triangleSets)
        scene.registerNodeType(name, [form = form, name = name](Xml& xml, X3D* s) {
            return X3DNode::Ptr(new TriangleSetNode(form, name), xml, s);
        });
    static const std::pair<Primitive::Form, const char*> primitives[] = {
        {Primitive::Box, "Box"},
        {Primitive::Sphere, "Sphere"},
        {Primitive::Cone, "Cone"},
        {Primitive::Cylinder, "Cylinder"},
    };
    for (const auto& [form, name] : primitives)
        scene.registerNodeType(name, [form = form, name = name](Xml& xml, X3D* s) {
            return X3DNode::Ptr(new Primitive(form, name), xml, s);
        });
    // Read, kept by their DEF names, never drawn.
    static const char* const inert[] = {
        "ROUTE", "Viewpoint", "OrthoViewpoint", "NavigationInfo", "DirectionalLight",
        "PointLight", "SpotLight", "Background", "WorldInfo", "TimeSensor", "TouchSensor",
        "PlaneSensor", "CylinderSensor", "SphereSensor", "ProximitySensor", "VisibilitySensor",
        "KeySensor", "StringSensor", "PositionInterpolator", "OrientationInterpolator",
        "ScalarInterpolator", "ColorInterpolator", "CoordinateInterpolator",
        "NormalInterpolator", "PositionInterpolator2D", "CoordinateInterpolator2D",
    };
    for (const char* name : inert)
        scene.registerNodeType(name, [name](Xml& xml, X3D* s) {
            return X3DNode::Ptr(new InertNode(name), xml, s);
        });
}

}  // namespace x3d
}  // namespace kelp
