// In-memory RGBA image with readers and writers for the common image file
// formats, OpenGL pixel read-back and drawing, scaling, halving and colour
// keying. Rows are kept bottom row first, the order OpenGL reads and draws
// pixels in: pixel (x, y) starts at byte (y * width + x) * 4, y = 0 at the
// bottom of the picture.
//
// Diagnostics go to the standard error stream; operations answer 0 on
// success and -1 on failure unless noted otherwise.
#pragma once

#include <cstddef>
#include <cstdio>

// Pixel layouts of memory blocks handed to or taken from a raster.
enum Wq_RasterDataType {
    WQR_RGB = 0,   // 3 bytes: R, G, B
    WQR_RGBA = 1,  // 4 bytes: R, G, B, A
    WQR_BGR = 2,   // 3 bytes: B, G, R
    WQR_ABGR = 3   // 4 bytes: A, B, G, R
};

class Wq_Raster {
public:
    // File types: what detection answers and what callers request (0 asks
    // for detection).
    enum RasterFileType {
        UNKNOWN_RASTER = 0,
        PPM1 = 1,        // plain PBM
        PPM2 = 2,        // plain PGM
        PPM3 = 3,        // plain PPM
        PPM4 = 4,        // raw PBM
        PPM5 = 5,        // raw PGM
        PPM6 = 6,        // raw PPM
        JPEG = 7,
        GIF = 8,
        IRIS_RGB = 9,    // SGI image
        RAW_RGB = 10,
        TIFF_MM = 11,    // big-endian TIFF
        TIFF_II = 12,    // little-endian TIFF
        RGB_QZV = 13,    // raw grey form marked "RGBQZV"
        TDR_SCALAR = 14,
        EPS = 15
    };

    // Limits on images taken from files or callers, checked before anything
    // is allocated: no side longer than kMaxSide and at most kMaxPixels pixels
    // (1 GiB of RGBA).
    static constexpr int kMaxSide = 65536;
    static constexpr std::size_t kMaxPixels = std::size_t(1) << 28;

    Wq_Raster();
    // Loads the file; on failure the raster has no image.
    explicit Wq_Raster(const char* path, int requestedType = 0);
    // Converts a memory block; on failure the raster has no image.
    Wq_Raster(const unsigned char* block, int width, int height, int dataType);
    // A blank image (see BuildBlankImage).
    Wq_Raster(int width, int height, const float* colour, int dataType);
    Wq_Raster(const Wq_Raster& other);
    explicit Wq_Raster(const Wq_Raster* other);
    Wq_Raster& operator=(const Wq_Raster& other);
    virtual ~Wq_Raster();

    unsigned char* GetData() { return data; }
    const unsigned char* GetData() const { return data; }
    int GetWidth() const { return width; }
    int GetHeight() const { return height; }
    bool HasImage() const { return width != 0 && height != 0 && data != nullptr; }
    void FreeImage();
    // One byte of pixel (column, row); 0 outside the image.
    unsigned char GetByte(int row, int column, int channel) const;
    // Allocates width * height pixels for the current size (contents zero).
    // Out of memory: a message, no image and -1.
    int AllocImage();

    // Files.
    static int FindRasterType(const char* path);
    // Replaces the image by the file's only when the whole file was read;
    // a failure leaves the raster as it was.
    int LoadFromFile(const char* path, int requestedType = 0);
    // 0 on success, non-zero on failure.
    int GetSize(const char* path, int& w, int& h, int requestedType = 0);
    int SaveToFile(const char* path, int type);

    // Memory.
    int LoadFromMemory(const unsigned char* block, int w, int h, int dataType);
    int SaveToMemory(unsigned char* destination, int dataType) const;
    int BuildBlankImage(int w, int h, const float* colour, int dataType);
    // Copies a WQR_RGB or WQR_RGBA block into the image at (dx, dy),
    // truncated to the image; 0 on success, 1 on failure.
    int _WriteToImageBuffer(int dx, int dy, const unsigned char* source,
                            int sourceWidth, int sourceHeight, int sourceType);

    // OpenGL: both need a current context.
    int ReadFromScreen(int x, int y, int w, int h, int dx = -1, int dy = -1);
    int SaveToViewport(int x, int y) const;
    int Scale(int newWidth, int newHeight);

    // Fills destination (already sized) with 2x2 means of this image.
    int Halve(Wq_Raster& destination) const;
    int SetTransparent(unsigned char r, unsigned char g, unsigned char b, unsigned char a);
    void SwapPixelBytes();

    // Loaders compiled out of this build; they report that and answer -1.
    int _ReadGIF(const char* path);
    int _DecodeGIF(const unsigned char* bytes, std::size_t length);
    int _ReadTDRScalar(const char* path);

protected:
    int _ReadPPM1(const char* path);
    int _ReadPPM2(const char* path);
    int _ReadPPM3(const char* path);
    int _ReadPPM4(const char* path);
    int _ReadPPM5(const char* path);
    int _ReadPPM6(const char* path);
    int _ReadJPEG(const char* path);
    int _ReadIrisRGB(const char* path);
    int _ReadRawRGB(const char* path);
    int _ReadTIFF(const char* path);
    int _ReadRGBQZV(const char* path);

    int _sizeJPEG(const char* path, int& w, int& h);
    int _sizeTIFF(const char* path, int& w, int& h);

    int _WritePPM6(FILE* out) const;
    int _WriteJPEG(FILE* out) const;
    int _WriteTIFF(const char* path, int type) const;
    int _WriteEPS(FILE* out) const;

private:
    friend class Wq_RasterNetpbm;
    friend class Wq_RasterSgi;
    friend class Wq_RasterJpeg;
    friend class Wq_RasterTiff;

    // Releases the image, checks the size against the limits and allocates
    // an image, zeroed unless `cleared` is false (for readers that write
    // every pixel: untouched pages then cost nothing until rows arrive); on
    // failure prints a message naming `who`, leaves no image and answers -1.
    int _NewImage(int w, int h, const char* who, bool cleared = true);
    // The reader of a detected file type; LoadFromFile runs it on a fresh
    // raster.
    int _ReadByType(const char* path, int type);
    // Frees the image and takes over `pixels` (from allocatePixels) as a
    // w x h image.
    void _Adopt(unsigned char* pixels, int w, int h);
    // Whether a w x h image is within the limits; otherwise says "<who> -
    // Image size W x H is out of range." and answers false.
    static bool _SizeFits(const char* who, long long w, long long h);
    // Pixels between the image's RGBA and the packed forms of files and
    // memory blocks: RGB drops alpha; RGB and grey come in opaque.
    static void _PackRGB(const unsigned char* rgba, std::size_t pixels, unsigned char* rgb);
    static void _UnpackRGB(const unsigned char* rgb, std::size_t pixels, unsigned char* rgba);
    static void _UnpackGrey(const unsigned char* grey, std::size_t pixels, unsigned char* rgba);

    static int sniffType(FILE* file);
    // The detected type of the file at path, or -1 when it cannot be opened
    // or (said) is not of a requested type other than 0.
    static int detectType(const char* path, int requestedType);

    int width;
    int height;
    unsigned char* data;
};
