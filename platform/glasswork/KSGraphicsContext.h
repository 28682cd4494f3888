// KSGraphicsContext, the surface a window draws into, over cairo: an image
// of the window's size in pixels (one point one pixel), written as PNG, or a
// recording that keeps each drawing operation as a line of text with its
// geometry in window coordinates (origin bottom left). The focused context
// is the one the drawing functions (KSGraphics.h) act on; focusing is done
// by views (lockFocus) and is for the main thread only, as all drawing is.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "keelson/objects/KSGeometry.h"
#include "keelson/objects/KSObject.h"

struct KSArray;

struct KSGraphicsContext : KSObject {
  template <class Self>
  struct Meta : KSObject::Meta<Self> {
    // An autoreleased context over an image of size (whole points; a
    // negative or absurd size raises KSInvalidArgumentException).
    Self* imageContextWithSize(KSSize size) {
      return ks::send<Self*>(this, ks::sel<"imageContextWithSize:">(), size);
    }
    // An autoreleased context that records its operations.
    Self* recordingContextWithSize(KSSize size) {
      return ks::send<Self*>(this, ks::sel<"recordingContextWithSize:">(), size);
    }
    Self* currentContext() { return ks::send<Self*>(this, ks::sel<"currentContext">()); }
  };
  KS_CLASS_FACE(KSGraphicsContext)

  void* _drawing;  // gw::Drawing, the cairo surface and the recording

  KSSize size() { return ks::send<KSSize>(this, ks::sel<"size">()); }
  BOOL isRecording() { return ks::send<BOOL>(this, ks::sel<"isRecording">()); }
  void saveGraphicsState() { ks::send<void>(this, ks::sel<"saveGraphicsState">()); }
  void restoreGraphicsState() { ks::send<void>(this, ks::sel<"restoreGraphicsState">()); }
  // The recorded operations, one string each, oldest first (empty for an
  // image context).
  KSArray* recordedOperations() { return ks::send<KSArray*>(this, ks::sel<"recordedOperations">()); }
  void clearRecording() { ks::send<void>(this, ks::sel<"clearRecording">()); }
  // Writes the pixels as PNG (a recording is rendered first); NO when the
  // file cannot be written.
  BOOL writePNGToFile(KSString* path) { return ks::send<BOOL>(this, ks::sel<"writePNGToFile:">(), path); }
};

namespace gw {

// An affine map without rotation from a view's coordinates to the window's:
// x' = a x + tx, y' = d y + ty.
struct Transform {
  double a = 1, d = 1, tx = 0, ty = 0;
  KSPoint apply(KSPoint p) const {
    return KSPoint{static_cast<float>(a * p.x + tx), static_cast<float>(d * p.y + ty)};
  }
  // A view of no width or height squeezes that axis to nothing: every
  // point of it goes back to 0 there.
  KSPoint invert(KSPoint p) const {
    return KSPoint{a ? static_cast<float>((p.x - tx) / a) : 0.0f, d ? static_cast<float>((p.y - ty) / d) : 0.0f};
  }
  KSRect apply(KSRect r) const;
  KSRect invert(KSRect r) const;
  // this after inner: a point goes through inner first.
  Transform after(const Transform& inner) const {
    return Transform{a * inner.a, d * inner.d, a * inner.tx + tx, d * inner.ty + ty};
  }
};

// Focuses context for drawing in the coordinates transform maps to the
// window's, clipped to clip (window coordinates); label names what is
// focused in a recording ("focus <label> <clip>"). Focusings nest; each
// unfocus gives back the state the matching focus found.
void focus(KSGraphicsContext* context, const Transform& transform, KSRect clip, const char* label);
void unfocus();
// The context focused now, or nil.
KSGraphicsContext* focusedContext();

// Sets the colour fills and strokes use in the focused context.
void setColor(float red, float green, float blue, float alpha);

// The recorded operations of context.
std::vector<std::string> recording(KSGraphicsContext* context);

// The pixels of a context for the display backend: 32-bit ARGB words,
// premultiplied, rows from the top, stride in words. A recording is
// rendered into an image of its own first.
struct Pixels {
  const uint32_t* data;
  int width, height, stride;
};
Pixels pixelsOf(KSGraphicsContext* context);
// The union of every clip focused in context since the last call, in
// window coordinates; false when nothing was focused since.
bool takeDamage(KSGraphicsContext* context, KSRect* rect);
// Writes width × height opaque 0xRRGGBB pixels, rows from the top, as PNG.
bool writePixelsAsPNG(const uint32_t* rgb, int width, int height, const char* path);

// Reads the pixel at (x, y), window coordinates of whole pixels from the
// bottom left, of the PNG file at path as 0xAARRGGBB (not premultiplied);
// false when the file does not read as PNG or the point is outside it.
bool pixelOfPNG(const char* path, int x, int y, uint32_t* argb);
// Reads every pixel of the PNG file at path the same way, rows from the
// top as in the file; false when it does not read as PNG.
bool pixelsOfPNG(const char* path, std::vector<uint32_t>* argb, int* width, int* height);

}  // namespace gw
