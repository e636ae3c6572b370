// Reading one field value of an X3D prototype instance: the attribute of
// the field element under the cursor, as one float or as three floats or
// doubles.
#pragma once

#include <string>

#include "kelp/Vector.h"

namespace kelp {
class Xml;
}

// False, the value untouched, when the attribute is absent. A value with
// fewer numbers than asked for sets the leading components and still
// answers true.
bool readFieldValue(const kelp::Xml& xml, const std::string& attribute, kelp::Vector<float, 3>& value);
bool readFieldValue(const kelp::Xml& xml, const std::string& attribute, kelp::Vector<double, 3>& value);
bool readFieldValue(const kelp::Xml& xml, const std::string& attribute, float& value);
