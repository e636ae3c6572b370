/*
 * Reads a field's attribute as text and then parses numbers from it. The answer tells whether the
 * attribute was present, not whether its text parsed, so callers preset the value they want kept.
 */
#include "objects/X3DFieldValue.h"

#include <sstream>

#include "kelp/VectorExtraction.h"
#include "kelp/Xml.h"

namespace {

template <class T>
bool readVectorField(const kelp::Xml& xml, const std::string& attribute, kelp::Vector<T, 3>& value) {
    std::string text;
    if (!xml.getString(text, attribute))
        return false;
    std::istringstream in(text);
    try {
        kelp::extractVector(in, value);
    } catch (const kelp::ExtractionException&) {
        // The components read stay set, the rest as they were.
    }
    return true;
}

}  // namespace

bool readFieldValue(const kelp::Xml& xml, const std::string& attribute, kelp::Vector<float, 3>& value) {
    return readVectorField(xml, attribute, value);
}

bool readFieldValue(const kelp::Xml& xml, const std::string& attribute, kelp::Vector<double, 3>& value) {
    return readVectorField(xml, attribute, value);
}

bool readFieldValue(const kelp::Xml& xml, const std::string& attribute, float& value) {
    std::string text;
    if (!xml.getString(text, attribute))
        return false;
    std::istringstream in(text);
    // A failed extraction writes 0 into its target, so a separate variable is used: "abc" leaves
    // the caller's value alone and still answers true.
    float read = 0.0f;
    if (in >> read)
        value = read;
    return true;
}
