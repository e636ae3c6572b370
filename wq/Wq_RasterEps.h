// Encapsulated PostScript output for Wq_Raster: the image as a hex-encoded
// colour image, with a grey fallback for printers without colour images.
#pragma once

#include <cstdio>

class Wq_Raster;

class Wq_RasterEps {
public:
    static int Write(const Wq_Raster& raster, FILE* out);
};
