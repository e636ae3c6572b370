#include "engine/pose/BilinearInterpolation.h"

BilinearInterpolation::BilinearInterpolation() : ConversionMethod("BILINEAR") {}

BilinearInterpolation* BilinearInterpolation::defaultMethod() {
    static BilinearInterpolation* method = new BilinearInterpolation();
    return method;
}
