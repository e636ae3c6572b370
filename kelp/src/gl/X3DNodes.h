// The built-in node types of kelp::X3D: grouping and transforms, shapes
// and their appearance, the geometry nodes (compiled to arrays once, when
// read), the data nodes geometry refers to, and the nodes that are read
// but not drawn.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "kelp/Image.h"
#include "kelp/Texture.h"
#include "kelp/X3D.h"
#include "kelp/X3DNode.h"
#include "kelp/Xml.h"

namespace kelp {
namespace x3d {

void registerBuiltinTypes(X3D& scene);

// --- reading field values ---
// Numbers separated by blanks or commas. False when the attribute is
// absent; the numbers before the first that does not read are kept.
bool readFloats(const Xml& xml, const char* attribute, std::vector<float>& values);
bool readInts(const Xml& xml, const char* attribute, std::vector<std::int32_t>& values);
bool parseFloats(const std::string& text, std::vector<float>& values);
bool parseInts(const std::string& text, std::vector<std::int32_t>& values);
// X3D's "true"/"false" (any case).
void readBool(const Xml& xml, const char* attribute, bool& value);
// N numbers into a vector; untouched unless all N read.
template <int N>
void readVector(const Xml& xml, const char* attribute, Vector<float, N>& value) {
    std::vector<float> numbers;
    if (readFloats(xml, attribute, numbers) && numbers.size() >= std::size_t(N))
        for (int i = 0; i < N; ++i)
            static_cast<float*>(value)[i] = numbers[std::size_t(i)];
}
void readFloat(const Xml& xml, const char* attribute, float& value);
// Groups of N numbers (a trailing partial group is dropped).
template <int N>
std::vector<Vector<float, N>> groupFloats(const std::vector<float>& numbers) {
    std::vector<Vector<float, N>> out(numbers.size() / N);
    for (std::size_t i = 0; i < out.size(); ++i)
        for (int k = 0; k < N; ++k)
            static_cast<float*>(out[i])[k] = numbers[i * N + std::size_t(k)];
    return out;
}

// Groups of N numbers from an attribute; none when it is absent.
template <int N>
std::vector<Vector<float, N>> readGroups(const Xml& xml, const char* attribute) {
    std::vector<float> numbers;
    readFloats(xml, attribute, numbers);
    return groupFloats<N>(numbers);
}

// --- compiled geometry ---
// What a geometry node draws: one primitive kind in flat arrays.
struct Mesh {
    enum Kind { Triangles, Lines, Points };
    Kind kind = Triangles;
    std::vector<float> positions;  // 3 per vertex
    std::vector<float> normals;    // 3 per vertex, or none
    std::vector<float> colors;     // 4 per vertex, or none
    std::vector<float> texCoords;  // 2 per vertex, or none
    float normalLength = 0.1f;     // of the lines drawn with showNormals

    std::size_t vertexCount() const { return positions.size() / 3; }
    void draw(bool showNormals) const;
    void finish();
};

// --- data nodes ---
class Coordinate : public X3DNode {
public:
    Coordinate() { setTypeName("Coordinate"); }
    void Load(Xml& xml, X3D* scene) override;
    const char* defaultContainerField() const override { return "coord"; }
    MFVec3f point;
};

class ColorNode : public X3DNode {
public:
    // With alpha: ColorRGBA; without: Color (alpha 1).
    explicit ColorNode(bool alpha) : alpha(alpha) { setTypeName(alpha ? "ColorRGBA" : "Color"); }
    void Load(Xml& xml, X3D* scene) override;
    const char* defaultContainerField() const override { return "color"; }
    MFColorRGBA color;

private:
    bool alpha;
};

class Normal : public X3DNode {
public:
    Normal() { setTypeName("Normal"); }
    void Load(Xml& xml, X3D* scene) override;
    const char* defaultContainerField() const override { return "normal"; }
    MFVec3f vector;
};

class TextureCoordinate : public X3DNode {
public:
    TextureCoordinate() { setTypeName("TextureCoordinate"); }
    void Load(Xml& xml, X3D* scene) override;
    const char* defaultContainerField() const override { return "texCoord"; }
    MFVec2f point;
};

// --- appearance ---
class Material : public X3DNode {
public:
    Material() { setTypeName("Material"); }
    void Load(Xml& xml, X3D* scene) override;
    const char* defaultContainerField() const override { return "material"; }
    void apply() const;
    SFColor diffuseColor = SFColor(0.8f);
    SFColor emissiveColor;
    SFColor specularColor;
    float ambientIntensity = 0.2f;
    float shininess = 0.2f;
    float transparency = 0.0f;
};

// An image texture or a pixel texture: the pixels read at load, the GL
// texture made at the first draw.
class TextureNode : public X3DNode {
public:
    const char* defaultContainerField() const override { return "texture"; }
    bool bind();
    void unbind();
    bool hasImage() const { return image && !image->empty(); }
    std::size_t width() const { return image ? image->width() : 0; }
    std::size_t height() const { return image ? image->height() : 0; }

protected:
    void readRepeat(const Xml& xml);
    Raster<Pixel>::Ptr image;

private:
    Texture texture;
    bool repeatS = true, repeatT = true;
    bool generated = false;
};

class ImageTexture : public TextureNode {
public:
    ImageTexture() { setTypeName("ImageTexture"); }
    void Load(Xml& xml, X3D* scene) override;
    std::string file;
};

class PixelTexture : public TextureNode {
public:
    PixelTexture() { setTypeName("PixelTexture"); }
    void Load(Xml& xml, X3D* scene) override;
    // The image from an SFImage text; false (nothing set) when the text
    // holds fewer pixels than its size claims or a bad size.
    static bool parseImage(const std::string& text, SFImage& image);
};

class TextureTransform : public X3DNode {
public:
    TextureTransform() { setTypeName("TextureTransform"); }
    void Load(Xml& xml, X3D* scene) override;
    const char* defaultContainerField() const override { return "textureTransform"; }
    // Multiplies the current texture matrix.
    void apply() const;
    SFVec2f center, translation;
    SFVec2f scale = SFVec2f(1.0f);
    float rotation = 0.0f;
};

class Appearance : public X3DNode {
public:
    Appearance() { setTypeName("Appearance"); }
    void Load(Xml& xml, X3D* scene) override;
    const char* defaultContainerField() const override { return "appearance"; }
    bool setNodeField(const std::string& field, const Ptr& node) override;
    std::shared_ptr<Material> material;
    std::shared_ptr<TextureNode> texture;
    std::shared_ptr<TextureTransform> textureTransform;
};

// --- geometry ---
class Geometry : public X3DNode {
public:
    const char* defaultContainerField() const override { return "geometry"; }
    bool setNodeField(const std::string& field, const Ptr& node) override;
    void Draw() override;
    const Mesh& getMesh() const { return mesh; }
    // Whether its colour comes from its own colours (not the material's).
    bool hasColors() const { return !mesh.colors.empty(); }
    bool isLit() const { return mesh.kind == Mesh::Triangles; }
    void setScene(X3D* owner) { scene = owner; }

protected:
    // The shared fields of face and triangle sets.
    void readCommon(const Xml& xml);
    // Node fields and the compiled mesh.
    std::shared_ptr<Coordinate> coord;
    std::shared_ptr<ColorNode> color;
    std::shared_ptr<Normal> normal;
    std::shared_ptr<TextureCoordinate> texCoord;
    Mesh mesh;
    X3D* scene = nullptr;
    bool ccw = true, colorPerVertex = true, normalPerVertex = true;
};

// Index-driven sets; each compiles its mesh at the end of Load.
class IndexedFaceSet : public Geometry {
public:
    IndexedFaceSet() { setTypeName("IndexedFaceSet"); }
    void Load(Xml& xml, X3D* scene) override;
};

class TriangleSetNode : public Geometry {
public:
    enum Form { Plain, Indexed, Strips, IndexedStrips, Fans, IndexedFans };
    TriangleSetNode(Form form, const char* name) : form(form) { setTypeName(name); }
    void Load(Xml& xml, X3D* scene) override;

private:
    Form form;
};

class LineSetNode : public Geometry {
public:
    // Indexed: IndexedLineSet (coordIndex); else LineSet (vertexCount).
    explicit LineSetNode(bool indexed) : indexed(indexed) {
        setTypeName(indexed ? "IndexedLineSet" : "LineSet");
    }
    void Load(Xml& xml, X3D* scene) override;

private:
    bool indexed;
};

class PointSet : public Geometry {
public:
    PointSet() { setTypeName("PointSet"); }
    void Load(Xml& xml, X3D* scene) override;
};

class Primitive : public Geometry {
public:
    enum Form { Box, Sphere, Cone, Cylinder };
    Primitive(Form form, const char* name) : form(form) { setTypeName(name); }
    void Load(Xml& xml, X3D* scene) override;

private:
    Form form;
};

// --- shapes and grouping ---
class Shape : public X3DChildNode, public X3DBoundedObject {
public:
    Shape() { setTypeName("Shape"); }
    void Load(Xml& xml, X3D* scene) override;
    bool setNodeField(const std::string& field, const Ptr& node) override;
    void Draw() override;
    std::shared_ptr<Appearance> appearance;
    std::shared_ptr<Geometry> geometry;

private:
    X3D* scene = nullptr;
};

class Group : public X3DGroupingNode {
public:
    Group() { setTypeName("Group"); }
};

class Transform : public X3DGroupingNode {
public:
    Transform() { setTypeName("Transform"); }
    void Load(Xml& xml, X3D* scene) override;
    void Draw() override;
    SFVec3f translation, center;
    SFVec3f scale = SFVec3f(1.0f);
    SFRotation rotation, scaleOrientation;
};

// Draws one of its children, whichChoice (from 0); -1, the default, or a
// number past them draws none. Children come as "children" or, as X3D 3.0
// wrote them, "choice". The choice counts child elements as the file wrote
// them: one that made no node keeps its place and draws nothing.
class Switch : public X3DGroupingNode {
public:
    Switch() { setTypeName("Switch"); }
    void Load(Xml& xml, X3D* scene) override;
    bool setNodeField(const std::string& field, const Ptr& node) override;
    void Draw() override;
    // The child drawn; null for none.
    X3DNode* getChosen() const;
    std::int32_t whichChoice = -1;

protected:
    void childNotMade(const std::string& field) override;

private:
    // The places, ascending, of the child elements that made no node.
    std::vector<std::size_t> gaps;
};

// Read (its DEF kept) and never drawn.
class InertNode : public X3DChildNode {
public:
    explicit InertNode(const std::string& name) { setTypeName(name); }
};

}  // namespace x3d
}  // namespace kelp
