// A projection as a saved scene names it, and as a master names it to its
// slaves: one element,
//   <Projection name="POLAR.NORTH" type="Polar" parameters="0 90 0 0"/>
// with the projection's address (relative to PROJECTION, or absolute with
// a leading dot), its kind and its four parameters. Another viewer finds
// the projection by its name; one that has none of that name (one a script
// created, a southern zone a feed made) makes it again below PROJECTION
// from its kind and parameters, so that the places it gave come back where
// they were.
#pragma once

#include <string>

namespace kelp {
class Xml;
}
class ProjectionSpec;

class ProjectionDescription {
public:
    // The description of a projection; empty when it has no address to be
    // found by.
    static ProjectionDescription of(ProjectionSpec& spec);
    bool empty() const { return name.empty(); }
    const std::string& getName() const { return name; }
    int getKind() const { return kind; }

    // The element's text, on one line without a newline; empty for an
    // empty description.
    std::string element() const;
    // Reads the element at the cursor, or the text of one; false, with
    // why, when it is no description (a name, type or parameter missing,
    // not a number, out of range).
    bool read(const kelp::Xml& xml, std::string& problem);
    bool parse(const std::string& text, std::string& problem);

    // This viewer's projection that it describes: the one of its name when
    // that one converts alike, else one made from its kind and parameters
    // below its parent (PROJECTION or a node below it), which a script may
    // delete again as one it created. Null, with why, when the name is
    // another projection's here, or the parent is missing or outside
    // PROJECTION, or the projection library refuses the parameters.
    ProjectionSpec* findOrMake(std::string& problem) const;
    // Whether it describes this projection: one of its kind and
    // parameters, which converts alike, whatever name each has.
    bool describes(ProjectionSpec& spec) const;
    // Why places given in it cannot join a viewer whose places are in
    // `current` (null: none yet): that is another projection (another kind
    // or parameters), or, with none yet, its name is another projection's
    // here. Empty when they can.
    std::string clashWith(ProjectionSpec* current) const;

private:
    std::string name;
    int kind = -1;
    double parameters[4] = {0.0, 0.0, 0.0, 0.0};
};
