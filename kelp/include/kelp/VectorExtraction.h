// Reading a three-component vector from a text stream, as X3D field values
// write them: three numbers separated by blanks.
#pragma once

#include "kelp/Exception.h"
#include "kelp/Vector.h"

#include <istream>
#include <string>

namespace kelp {

// A vector that could not be read whole: the component where the text ran
// out (0 when none was read).
class ExtractionException : public Exception {
public:
    ExtractionException(int component, std::string message)
        : Exception(std::move(message)), index(component) {}
    int component() const { return index; }

private:
    int index;
};

// Reads components 0, 1 and 2 in turn. Components read before a failure
// keep their new values, the others their old ones; a failure throws
// ExtractionException.
template <class T>
void extractVector(std::istream& in, Vector<T, 3>& vector)
{
    for (int i = 0; i < 3; ++i) {
        T value{};
        if (!(in >> value)) {
            if (i > 0)
                throw ExtractionException(i, "Incomplete vector extraction");
            throw ExtractionException(0, "Extraction exception.");
        }
        static_cast<T*>(vector)[i] = value;
    }
}

template <class T>
std::istream& operator>>(std::istream& in, Vector<T, 3>& vector)
{
    extractVector(in, vector);
    return in;
}

}  // namespace kelp
