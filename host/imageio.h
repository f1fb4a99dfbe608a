// Image files of the host: PNG and JPEG read into raster images of the
// matching type, and raster images written as PNG of their own type.
//
// Types: PNG gray 1-bit -> 6 (1-bit); gray 2, 4 and 8-bit -> 5 (gray8);
// gray 16-bit -> 14 (gray16); palette -> 8 (paletted); RGB 8-bit -> 1 (RGB);
// RGB 16-bit -> 12 (RGB16). A PNG with transparency (an alpha channel or a
// tRNS chunk) is flattened onto white into the type without alpha. JPEG
// grayscale -> 5, colour -> 1; CMYK JPEG is not supported.
// Resolution: PNG pHYs in pixels per metre and JPEG JFIF density in dots per
// inch or per centimetre become the raster image's dots per kilometre; a
// file without one gets 72 dots per inch. Writing stores the resolution as
// pHYs (pixels per metre, rounded).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

struct _RIMAGE;

namespace evkhost {

class ImageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct RasterDeleter {
    void operator()(_RIMAGE* image) const;
};
using RasterPtr = std::unique_ptr<_RIMAGE, RasterDeleter>;

// 72 dots per inch in dots per kilometre.
constexpr int32_t kDefaultDotsPerKm = 2834646;

// Reads a PNG or JPEG file (told apart by their first bytes). Throws
// ImageError, naming the file, for an unreadable, damaged or unsupported file.
RasterPtr ReadImageFile(const std::filesystem::path& path);
// Writes the image as PNG of its type (1, 5, 6, 8, 12 or 14); a type-5 image
// with a palette (a duotone) as a paletted PNG that shows its levels through
// that palette. Throws ImageError.
void WritePngFile(_RIMAGE* image, const std::filesystem::path& path);

// Writes a file through a temporary file in its folder, renamed over the
// target only when write (given the temporary's path) has written it whole;
// write returns an empty text, or why it failed. A failed write leaves the
// target as it was and no temporary. Throws ImageError naming the file.
void WriteFileAtomically(const std::filesystem::path& path,
                         const std::function<std::string(const std::filesystem::path& tmp)>& write);

// A new raster image of type 1 (RGB), 5 (gray8) or 6 (1-bit) from 0xAARRGGBB
// pixels given by `pixel` (alpha is ignored; gray is the luminance; 1-bit is
// white where the luminance is 128 or more). Throws ImageError.
RasterPtr MakeImageFromPixels(int type, int width, int height, int32_t dotsPerKm,
                              const std::function<uint32_t(int x, int y)>& pixel);

// The raster type's name ("RGB", "gray8", "1-bit", ...).
const char* ImageTypeName(uint32_t type);

} // namespace evkhost
