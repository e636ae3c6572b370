#include "engine/pose/ConversionMethod.h"

#include "engine/events/CategoryNodes.h"
#include "utilities/DottedAddress.h"

ConversionMethod::ConversionMethod(const std::string& name) : Addressable(name) {
    registerMethod();
}

ConversionMethod::~ConversionMethod() = default;

void ConversionMethod::registerMethod() {
    DottedAddress* node = getAddress();
    DottedAddress* conversion = CategoryNodes::conversion();
    if (node && conversion && !node->getParent())
        conversion->addChild(node);
}
