// Reading and writing image data for KSImage, behind cairo (PNG) and
// libtiff (TIFF): the private side of KSImage.cpp.
#pragma once

#include <cairo.h>

#include <cstddef>
#include <string>

namespace gw {

constexpr int largestImageSide = 16384;

// A new ARGB32 surface of the PNG or TIFF picture in bytes (told apart by
// their signature), or null when the data is neither or does not read.
// A picture claiming more than largestImageSide a side raises
// KSInvalidArgumentException before anything is allocated for it.
cairo_surface_t* decodeImage(const unsigned char* bytes, size_t length);
// The surface's pixels as PNG, or as TIFF (8-bit RGBA, associated alpha,
// one strip per 64 rows); empty when writing fails.
std::string encodePNG(cairo_surface_t* surface);
std::string encodeTIFF(cairo_surface_t* surface);

}  // namespace gw
