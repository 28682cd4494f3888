// KSImage, a picture of the kit: pixels (premultiplied 8-bit RGBA, one pixel
// a point) read from PNG or TIFF files or data, made empty of a size, or cut
// from another image; drawn into through focus, and composited into the
// focused context. An image made by reference reads its file on first use.
// Images can be named: a name belongs to one image at a time and is free
// again when that image is freed. Pictures larger than 16384 points a side
// are refused. Images are for the application's thread, as all drawing is.
#pragma once

#include "keelson/objects/KSGeometry.h"
#include "keelson/objects/KSObject.h"

struct KSArray;
struct KSData;
struct KSGraphicsContext;
struct KSString;

// Compositing operations, the numbers the code built on the kit passes;
// result = source op destination, each premultiplied.
enum KSCompositingOperation : int {
  KSCompositeClear = 0,
  KSCompositeCopy = 1,
  KSCompositeSourceOver = 2,
  KSCompositeSourceIn = 3,
  KSCompositeSourceOut = 4,
  KSCompositeSourceAtop = 5,
  KSCompositeDestinationOver = 6,
  KSCompositeDestinationIn = 7,
  KSCompositeDestinationOut = 8,
  KSCompositeDestinationAtop = 9,
  KSCompositeXOR = 10,
  KSCompositePlusDarker = 11,
  KSCompositeHighlight = 12,  // drawn as source-over
  KSCompositePlusLighter = 13,
};

struct KSImage : KSObject {
  template <class Self>
  struct Meta : KSObject::Meta<Self> {
    // The image registered under name, else one read from the main bundle's
    // resources, else from the kit's, of any of imageFileTypes (registered
    // under the name and kept); nil when none.
    Self* imageNamed(KSString* name) { return ks::send<Self*>(this, ks::sel<"imageNamed:">(), name); }
    // An autoreleased image of PNG or TIFF data (initWithData:).
    Self* imageWithData(KSData* data) { return ks::send<Self*>(this, ks::sel<"imageWithData:">(), data); }
    // "tiff", "tif", "png".
    KSArray* imageFileTypes() { return ks::send<KSArray*>(this, ks::sel<"imageFileTypes">()); }
  };
  KS_CLASS_FACE(KSImage)

  KSString* _name;  // retained; registered while set
  KSString* _path;  // retained; the file still to read, when made by reference
  KSSize _size;
  void* _pixels;                // cairo_surface_t, null until loaded
  KSGraphicsContext* _context;  // retained; made on first lockFocus
  BOOL _valid;

  // The image of a PNG or TIFF file, read now; nil when it does not read
  // (released). Data that claims too large a picture raises
  // KSInvalidArgumentException.
  KSImage* initWithContentsOfFile(KSString* path) {
    return ks::send<KSImage*>(this, ks::sel<"initWithContentsOfFile:">(), path);
  }
  // The image of a file read on first use (isValid says whether it read).
  KSImage* initByReferencingFile(KSString* path) {
    return ks::send<KSImage*>(this, ks::sel<"initByReferencingFile:">(), path);
  }
  // PNG or TIFF, told apart by their first bytes; nil when neither or when
  // the data does not read, KSInvalidArgumentException when it claims a
  // picture too large.
  KSImage* initWithData(KSData* data) { return ks::send<KSImage*>(this, ks::sel<"initWithData:">(), data); }
  // A clear image of size (whole points; negative or too large raises).
  KSImage* initWithSize(KSSize size) { return ks::send<KSImage*>(this, ks::sel<"initWithSize:">(), size); }
  // The part rect of image (image coordinates, bottom left origin), as an
  // image of its own; rect is cut to the image's bounds first.
  KSImage* initFromImage_rect(KSImage* image, KSRect rect) {
    return ks::send<KSImage*>(this, ks::sel<"initFromImage:rect:">(), image, rect);
  }

  KSSize size() { return ks::send<KSSize>(this, ks::sel<"size">()); }
  BOOL isValid() { return ks::send<BOOL>(this, ks::sel<"isValid">()); }
  KSString* name() { return ks::send<KSString*>(this, ks::sel<"name">()); }
  // Registers the image under name (nil: unregisters it); NO when another
  // image holds the name.
  BOOL setName(KSString* name) { return ks::send<BOOL>(this, ks::sel<"setName:">(), name); }
  // Drawing goes into the image, in its coordinates (bottom left origin),
  // until unlockFocus.
  void lockFocus() { ks::send<void>(this, ks::sel<"lockFocus">()); }
  void unlockFocus() { ks::send<void>(this, ks::sel<"unlockFocus">()); }
  // Composites the image (or its part fromRect) with its lower left corner
  // at point of the focused view, upright and unscaled whatever the view's
  // transform; an unknown operation raises KSInvalidArgumentException.
  void compositeToPoint_operation(KSPoint point, int operation) {
    ks::send<void>(this, ks::sel<"compositeToPoint:operation:">(), point, operation);
  }
  void compositeToPoint_fromRect_operation(KSPoint point, KSRect rect, int operation) {
    ks::send<void>(this, ks::sel<"compositeToPoint:fromRect:operation:">(), point, rect, operation);
  }
  // Source-over with the image's alpha scaled by fraction (0 to 1).
  void dissolveToPoint_fraction(KSPoint point, float fraction) {
    ks::send<void>(this, ks::sel<"dissolveToPoint:fraction:">(), point, fraction);
  }
  void dissolveToPoint_fromRect_fraction(KSPoint point, KSRect rect, float fraction) {
    ks::send<void>(this, ks::sel<"dissolveToPoint:fromRect:fraction:">(), point, rect, fraction);
  }
  // The pixels as TIFF (RGBA, associated alpha) or PNG data; nil for an
  // image that is not valid.
  KSData* TIFFRepresentation() { return ks::send<KSData*>(this, ks::sel<"TIFFRepresentation">()); }
  KSData* PNGRepresentation() { return ks::send<KSData*>(this, ks::sel<"PNGRepresentation">()); }
};

// Fills rect of the focused view with the current colour by operation.
extern "C" void KSRectFillUsingOperation(KSRect rect, int operation);
