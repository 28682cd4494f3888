// PNG through cairo's stream reader and writer, TIFF through libtiff's
// client interface over memory. Sizes are checked from the headers before
// a decoder allocates the picture, so data that claims a huge picture is
// refused with an exception instead of an allocation failure.
#include "platform/glasswork/KSImageCodecs.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "keelson/objects/KSRaise.h"

namespace gw {

namespace {

// A byte range being read, or a growing buffer being written.
struct Stream {
  const unsigned char* bytes = nullptr;
  size_t length = 0, at = 0;
  std::string* out = nullptr;
};

// Deflate, the best compression either format has, packs at most 1032
// bytes into one, and a pixel takes at least one bit: a picture of more
// pixels than that is more than the data can hold.
void checkSize(const char* format, uint64_t width, uint64_t height, size_t length) {
  if (width > largestImageSide || height > largestImageSide)
    ks::raise(KSInvalidArgumentException, "KSImage: %s data claims a picture of %llux%llu, larger than %d a side",
              format, static_cast<unsigned long long>(width), static_cast<unsigned long long>(height),
              largestImageSide);
  if (width * height > static_cast<uint64_t>(length) * 8 * 1032)
    ks::raise(KSInvalidArgumentException, "KSImage: %s data of %zu bytes cannot hold a picture of %llux%llu",
              format, length, static_cast<unsigned long long>(width), static_cast<unsigned long long>(height));
}

cairo_status_t readPNG(void* closure, unsigned char* data, unsigned int length) {
  auto* s = static_cast<Stream*>(closure);
  if (s->length - s->at < length) return CAIRO_STATUS_READ_ERROR;
  memcpy(data, s->bytes + s->at, length);
  s->at += length;
  return CAIRO_STATUS_SUCCESS;
}

cairo_status_t writeStream(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<Stream*>(closure)->out->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

uint32_t bigEndian32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 | p[3];
}

cairo_surface_t* decodePNG(const unsigned char* bytes, size_t length) {
  // The signature, then IHDR: length, type, width, height.
  if (length < 24 || memcmp(bytes + 12, "IHDR", 4) != 0) return nullptr;
  checkSize("PNG", bigEndian32(bytes + 16), bigEndian32(bytes + 20), length);
  Stream s{bytes, length, 0, nullptr};
  cairo_surface_t* surface = cairo_image_surface_create_from_png_stream(readPNG, &s);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  return surface;
}

// libtiff's client procedures over a Stream.
tmsize_t tiffRead(thandle_t h, void* buffer, tmsize_t size) {
  auto* s = static_cast<Stream*>(h);
  size_t n = s->at < s->length ? std::min(static_cast<size_t>(size), s->length - s->at) : 0;
  memcpy(buffer, s->bytes + s->at, n);
  s->at += n;
  return static_cast<tmsize_t>(n);
}
tmsize_t tiffWrite(thandle_t h, void* buffer, tmsize_t size) {
  auto* s = static_cast<Stream*>(h);
  if (!s->out) return 0;
  size_t n = static_cast<size_t>(size);
  if (s->out->size() < s->at + n) s->out->resize(s->at + n);
  memcpy(&(*s->out)[s->at], buffer, n);
  s->at += n;
  return size;
}
toff_t tiffSeek(thandle_t h, toff_t offset, int whence) {
  auto* s = static_cast<Stream*>(h);
  size_t size = s->out ? s->out->size() : s->length;
  uint64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? s->at : size;
  s->at = static_cast<size_t>(base + offset);
  return s->at;
}
int tiffClose(thandle_t) { return 0; }
toff_t tiffSize(thandle_t h) {
  auto* s = static_cast<Stream*>(h);
  return s->out ? s->out->size() : s->length;
}
int tiffMap(thandle_t, void**, toff_t*) { return 0; }
void tiffUnmap(thandle_t, void*, toff_t) {}

// libtiff's messages are not the kit's to print: the caller answers nil.
int quiet(TIFF*, void*, const char*, const char*, va_list) { return 1; }

TIFF* openTIFF(Stream* s, const char* mode) {
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  TIFFOpenOptionsSetErrorHandlerExtR(options, quiet, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(options, quiet, nullptr);
  TIFF* tif = TIFFClientOpenExt("data", mode, s, tiffRead, tiffWrite, tiffSeek, tiffClose, tiffSize, tiffMap,
                                tiffUnmap, options);
  TIFFOpenOptionsFree(options);
  return tif;
}

cairo_surface_t* decodeTIFF(const unsigned char* bytes, size_t length) {
  Stream s{bytes, length, 0, nullptr};
  TIFF* tif = openTIFF(&s, "rm");
  if (!tif) return nullptr;
  uint32_t width = 0, height = 0;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
  cairo_surface_t* surface = nullptr;
  if (width > largestImageSide || height > largestImageSide ||
      static_cast<uint64_t>(width) * height > static_cast<uint64_t>(length) * 8 * 1032) {
    TIFFClose(tif);
    checkSize("TIFF", width, height, length);
  }
  if (width && height) {
    std::vector<uint32_t> raster(static_cast<size_t>(width) * height);
    // Every pixel comes back premultiplied, red in the low byte, top row first.
    if (TIFFReadRGBAImageOriented(tif, width, height, raster.data(), ORIENTATION_TOPLEFT, 0)) {
      surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(width), static_cast<int>(height));
      cairo_surface_flush(surface);
      unsigned char* data = cairo_image_surface_get_data(surface);
      int stride = cairo_image_surface_get_stride(surface);
      for (uint32_t y = 0; y < height; y++) {
        auto* row = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride);
        for (uint32_t x = 0; x < width; x++) {
          uint32_t p = raster[static_cast<size_t>(y) * width + x];
          row[x] = TIFFGetA(p) << 24 | TIFFGetR(p) << 16 | TIFFGetG(p) << 8 | TIFFGetB(p);
        }
      }
      cairo_surface_mark_dirty(surface);
    }
  }
  TIFFClose(tif);
  return surface;
}

}  // namespace

cairo_surface_t* decodeImage(const unsigned char* bytes, size_t length) {
  static const unsigned char png[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (!bytes) return nullptr;
  if (length >= 8 && memcmp(bytes, png, 8) == 0) return decodePNG(bytes, length);
  if (length >= 4 && (memcmp(bytes, "II*\0", 4) == 0 || memcmp(bytes, "MM\0*", 4) == 0))
    return decodeTIFF(bytes, length);
  return nullptr;
}

std::string encodePNG(cairo_surface_t* surface) {
  std::string out;
  Stream s{nullptr, 0, 0, &out};
  if (cairo_surface_write_to_png_stream(surface, writeStream, &s) != CAIRO_STATUS_SUCCESS) out.clear();
  return out;
}

std::string encodeTIFF(cairo_surface_t* surface) {
  std::string out;
  Stream s{nullptr, 0, 0, &out};
  TIFF* tif = openTIFF(&s, "w");
  if (!tif) return {};
  cairo_surface_flush(surface);
  int width = cairo_image_surface_get_width(surface), height = cairo_image_surface_get_height(surface);
  int stride = cairo_image_surface_get_stride(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  uint16_t extra[] = {EXTRASAMPLE_ASSOCALPHA};
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(width));
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(height));
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 4);
  TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, extra);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 64);
  std::vector<unsigned char> row(static_cast<size_t>(width) * 4);
  bool ok = true;
  for (int y = 0; y < height && ok; y++) {
    const auto* pixels = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
    for (int x = 0; x < width; x++) {
      uint32_t p = pixels[x];
      row[4 * x] = static_cast<unsigned char>(p >> 16);
      row[4 * x + 1] = static_cast<unsigned char>(p >> 8);
      row[4 * x + 2] = static_cast<unsigned char>(p);
      row[4 * x + 3] = static_cast<unsigned char>(p >> 24);
    }
    ok = TIFFWriteScanline(tif, row.data(), static_cast<uint32_t>(y), 0) == 1;
  }
  TIFFClose(tif);
  if (!ok) out.clear();
  return out;
}

}  // namespace gw
