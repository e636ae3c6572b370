#include "engine/pose/ProjectionDescription.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/base/ScriptMadeItems.h"
#include "engine/events/CategoryNodes.h"
#include "engine/pose/ProjectionSpec.h"
#include "kelp/Xml.h"
#include "kelp/XmlEscape.h"
#include "utilities/DottedAddress.h"

namespace {

const char* const elementName = "Projection";
const char* const projectionPrefix = ".PROJECTION.";

// What each parameter is, and the range it must lie in: a longitude, a
// latitude, and offsets in metres well beyond the Earth's size.
const struct {
    const char* what;
    double limit;
} parameterRanges[4] = {
    {"centre longitude", 360.0},
    {"centre latitude", 90.0},
    {"false easting", 1.0e8},
    {"false northing", 1.0e8},
};

// The shortest text that reads back as the same double.
std::string number(double value) {
    char text[32];
    for (int digits = 15; digits <= 17; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, value);
        if (std::strtod(text, nullptr) == value)
            break;
    }
    return text;
}

// The kind and parameters, for messages.
std::string shown(int kind, const double* p) {
    return std::string(ProjectionSpec::wordOfKind(kind)) + " " + number(p[0]) + " " + number(p[1]) +
           " " + number(p[2]) + " " + number(p[3]);
}

std::string shown(const ProjectionSpec& spec) {
    double p[4] = {0, 0, 0, 0};
    spec.getParameters(p[0], p[1], p[2], p[3]);
    return shown(spec.getType(), p);
}

// The node of an address relative to PROJECTION, or absolute with a
// leading dot.
DottedAddress* nodeOf(const std::string& address) {
    if (address.empty())
        return CategoryNodes::projection();
    if (address[0] == '.')
        return DottedAddress::root()->find(address);
    return CategoryNodes::projection()->find(address);
}

// Whether node is PROJECTION or below it.
bool belowProjection(DottedAddress* node) {
    for (; node; node = node->getParent())
        if (node == CategoryNodes::projection())
            return true;
    return false;
}

}  // namespace

ProjectionDescription ProjectionDescription::of(ProjectionSpec& spec) {
    ProjectionDescription description;
    const char* address = spec.addressText();
    if (!address || !*address)
        return description;
    description.name = address;
    // Below PROJECTION the name is the relative address, as scripts give it.
    if (description.name.compare(0, std::strlen(projectionPrefix), projectionPrefix) == 0)
        description.name.erase(0, std::strlen(projectionPrefix));
    description.kind = spec.getType();
    double* p = description.parameters;
    spec.getParameters(p[0], p[1], p[2], p[3]);
    return description;
}

std::string ProjectionDescription::element() const {
    if (empty())
        return {};
    const double* p = parameters;
    return std::string("<") + elementName + " name=\"" + kelp::xmlEscape(name) + "\" type=\"" +
           ProjectionSpec::wordOfKind(kind) + "\" parameters=\"" + number(p[0]) + " " + number(p[1]) +
           " " + number(p[2]) + " " + number(p[3]) + "\"/>";
}

bool ProjectionDescription::read(const kelp::Xml& xml, std::string& problem) {
    std::string readName, type, values;
    if (xml.nodeName() != elementName) {
        problem = std::string("not a ") + elementName + " element";
        return false;
    }
    if (!xml.getString(readName, "name") || !xml.getString(type, "type") ||
        !xml.getString(values, "parameters")) {
        problem = "a Projection element needs a name, a type and parameters";
        return false;
    }
    // A name the address tree would read as a pattern, or with an empty
    // part, names no one projection.
    const size_t from = !readName.empty() && readName[0] == '.' ? 1 : 0;
    if (readName.size() <= from || readName.find('#') != std::string::npos ||
        readName.find("..", from) != std::string::npos || readName.back() == '.') {
        problem = "the Projection name \"" + readName + "\" is not the address of a projection";
        return false;
    }
    const int readKind = ProjectionSpec::kindOfWord(type);
    if (readKind < 0) {
        problem = "the Projection type \"" + type + "\" is not Identity, UTM, Mercator or Polar";
        return false;
    }
    double read[4];
    const char* text = values.c_str();
    for (int i = 0; i < 4; ++i) {
        char* end = nullptr;
        errno = 0;
        read[i] = std::strtod(text, &end);
        const bool isNumber = end != text && errno != ERANGE && std::isfinite(read[i]);
        if (!isNumber || std::fabs(read[i]) > parameterRanges[i].limit) {
            problem = std::string("the Projection parameters' ") + parameterRanges[i].what +
                      (isNumber ? " is out of range" : " is not a finite number") + " (\"" + values +
                      "\": centre longitude, centre latitude, false easting, false northing)";
            return false;
        }
        text = end;
    }
    while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r')
        ++text;
    if (*text) {
        problem = "the Projection parameters \"" + values + "\" are more than four numbers";
        return false;
    }
    // Written out in full, a name below PROJECTION is the one written
    // relative to it.
    if (readName.compare(0, std::strlen(projectionPrefix), projectionPrefix) == 0)
        readName.erase(0, std::strlen(projectionPrefix));
    name = readName;
    kind = readKind;
    std::copy(read, read + 4, parameters);
    return true;
}

bool ProjectionDescription::parse(const std::string& text, std::string& problem) {
    kelp::Xml xml;
    if (!xml.parseText(text)) {
        problem = "not a Projection element: " + xml.lastError();
        return false;
    }
    return read(xml, problem);
}

bool ProjectionDescription::describes(ProjectionSpec& spec) const {
    const double* p = parameters;
    // Places convert by the kind and parameters alone: the same under
    // another name (a script's UTM.mine27 beside the catalogue's zone).
    return !empty() && spec.sameAs(kind, p[0], p[1], p[2], p[3]);
}

std::string ProjectionDescription::clashWith(ProjectionSpec* current) const {
    if (empty())
        return {};
    const double* p = parameters;
    const std::string wanted = name + " (" + shown(kind, p) + ")";
    if (current) {
        if (describes(*current))
            return {};
        const std::string currentName = of(*current).name;
        return wanted + ", and this viewer's are in " +
               (currentName.empty() ? std::string("a projection of no name") : currentName) + " (" +
               shown(*current) + ")";
    }
    ProjectionSpec::init();
    DottedAddress* node = nodeOf(name);
    auto* found = node ? dynamic_cast<ProjectionSpec*>(node->getItem()) : nullptr;
    if (!found || found->sameAs(kind, p[0], p[1], p[2], p[3]))
        return {};
    return wanted + ", and " + name + " in this viewer is another projection (" + shown(*found) + ")";
}

ProjectionSpec* ProjectionDescription::findOrMake(std::string& problem) const {
    if (empty()) {
        problem = "no projection described";
        return nullptr;
    }
    // The catalogue first: what is made here must not stand in for one of
    // its entries, nor be made twice by it.
    ProjectionSpec::init();
    const double* p = parameters;
    if (DottedAddress* node = nodeOf(name)) {
        auto* found = dynamic_cast<ProjectionSpec*>(node->getItem());
        if (found && found->sameAs(kind, p[0], p[1], p[2], p[3]))
            return found;
        problem = name + " (" + shown(kind, p) + ") was asked for, but " + name + " here is " +
                  (found ? shown(*found) : std::string("no projection"));
        return nullptr;
    }
    // A zone of the catalogue (or a southern one a feed made) comes back as
    // the catalogue's own.
    if (kind == ProjectionSpec::UTM) {
        const int zone = ProjectionSpec::longToUTM(p[0]);
        const bool south = p[1] < 0;
        if (name == "UTM.ZONE" + std::to_string(zone) + (south ? "S" : ""))
            if (ProjectionSpec* spec = ProjectionSpec::utmZone(zone, south);
                spec && spec->sameAs(kind, p[0], p[1], p[2], p[3]))
                return spec;
    }
    const size_t dot = name.rfind('.');
    const std::string parentName = dot == std::string::npos ? std::string() : name.substr(0, dot);
    const std::string leaf = dot == std::string::npos ? name : name.substr(dot + 1);
    DottedAddress* parent = nodeOf(parentName);
    if (!parent || !belowProjection(parent)) {
        problem = name + " (" + shown(kind, p) + ") cannot be made here: " +
                  (parent ? parentName + " is not below PROJECTION" : parentName + " does not exist");
        return nullptr;
    }
    if (kind == ProjectionSpec::IDENTITY) {
        problem = name + " (" + shown(kind, p) + ") cannot be made here: only the catalogue's IDENTITY is one";
        return nullptr;
    }
    auto* made = new ProjectionSpec(leaf, false);
    made->setParameters(kind, p[0], p[1], p[2], p[3]);
    if (!made->activate(true)) {
        problem = name + " (" + shown(kind, p) + ") cannot be made: the projection library refuses it";
        delete made;
        return nullptr;
    }
    parent->addChild(made->getAddress());
    // As one `tq projection create` made: a script may delete it again.
    ScriptMadeItems::add(made);
    return made;
}
