// The areas of an image map: VLGeometricRegion and its rectangle, circle
// and polygon, read from a map file whose region lines look like
//
//   # a comment, and any line not starting with a shape, is skipped
//   rect goHome 0,0 99,39
//   circle showHelp 150,20 150,35
//   poly goOn 200,0 260,20 200,39
//
// (shape, name, coordinates; the shape word is matched ignoring case as a
// prefix). A region is immutable once made and shared by every thread.
// The readers keep one process-wide cache of regions per map file path,
// under a lock of their own; a file that cannot be read, or a line whose
// coordinates are not what its shape needs, raises and caches nothing.
//
//   KSArray* regions = VLGeometricRegion::class_()->geometricRegionsWithFile(path);
//   VLIntPoint p{12, 7};
//   if (region->hitTest(&p)) ...
#pragma once

#include <cstdint>

#include "keelson/objects/KSObject.h"

struct KSArray;
struct KSLock;
struct KSMutableArray;
struct KSMutableDictionary;
struct KSString;

// Plain records of signed 32-bit coordinates.
struct VLIntPoint {
  int32_t x;
  int32_t y;
};
struct VLIntSize {
  int32_t width;
  int32_t height;
};
struct VLIntRect {
  VLIntPoint origin;
  VLIntSize size;  // the second corner minus the first: may be negative
};
struct VLIntCircle {
  VLIntPoint origin;     // the centre
  VLIntPoint edgePoint;  // a point on the circumference
};
KS_ENCODE_STRUCT(VLIntPoint, "{VLIntPoint=ii}");
KS_ENCODE_STRUCT(VLIntSize, "{VLIntSize=ii}");
KS_ENCODE_STRUCT(VLIntRect, "{VLIntRect={VLIntPoint=ii}{VLIntSize=ii}}");
KS_ENCODE_STRUCT(VLIntCircle, "{VLIntCircle={VLIntPoint=ii}{VLIntPoint=ii}}");

struct VLGeometricRegion : KSObject {
  template <class Self>
  struct Meta : KSObject::Meta<Self> {
    // A new autoreleased region of the shape ("circle", "rect" or "poly",
    // ignoring case); any other shape raises KSInvalidArgumentException.
    Self* regionWithShape_coordinates_userDefinedString(KSString* shape, KSString* coordinates, KSString* name) {
      return ks::send<Self*>(this, ks::sel<"regionWithShape:coordinates:userDefinedString:">(), shape, coordinates,
                             name);
    }
    // The regions of the map file in file order, read now; nil when the
    // file cannot be read. A malformed region line raises.
    KSMutableArray* _geometricRegionsWithFile(KSString* path) {
      return ks::send<KSMutableArray*>(this, ks::sel<"_geometricRegionsWithFile:">(), path);
    }
    // The same through the cache (autoreleased); nil for a nil path; a file
    // that cannot be read raises KSInvalidArgumentException naming it.
    KSArray* geometricRegionsWithFile(KSString* path) {
      return ks::send<KSArray*>(this, ks::sel<"geometricRegionsWithFile:">(), path);
    }
  };
  KS_CLASS_FACE(VLGeometricRegion)

  KSString* _userDefinedString;

  VLGeometricRegion* initWithShape_coordinates_userDefinedString(KSString* shape, KSString* coordinates,
                                                                 KSString* name) {
    return ks::send<VLGeometricRegion*>(this, ks::sel<"initWithShape:coordinates:userDefinedString:">(), shape,
                                        coordinates, name);
  }
  // x and y as the request gives them: a negative coordinate arrives as a
  // very large unsigned one.
  BOOL hitTestX_y(uint32_t x, uint32_t y) { return ks::send<BOOL>(this, ks::sel<"hitTestX:y:">(), x, y); }
  BOOL hitTest(VLIntPoint* point) { return ks::send<BOOL>(this, ks::sel<"hitTest:">(), point); }
  KSString* userDefinedString() { return ks::send<KSString*>(this, ks::sel<"userDefinedString">()); }
  KSString* _subclassDescription() { return ks::send<KSString*>(this, ks::sel<"_subclassDescription">()); }
};

struct VLRectangularRegion : VLGeometricRegion {
  KS_CLASS_FACE(VLRectangularRegion)
  VLIntRect _rect;
};

struct VLCircularRegion : VLGeometricRegion {
  KS_CLASS_FACE(VLCircularRegion)
  VLIntCircle _circle;
};

// The polygon keeps its vertices in place: at most 99 from the file, then
// the end marker, the first entry whose x is -1.
struct VLPolygonVertex {
  double x;
  double y;
};
struct VLPolygonRegion : VLGeometricRegion {
  KS_CLASS_FACE(VLPolygonRegion)
  static constexpr int kCapacity = 100;
  VLPolygonVertex _poly[kCapacity];
};

namespace vl {
// The number of vertices before the polygon's end marker (kCapacity when
// it has none, which its reader never leaves).
int polygonVertexCount(const VLPolygonRegion* polygon);

// The cached look-up both kinds of region share: under lock, the array
// cache holds for path, read with read (which raises rather than answer
// nil) when caching is on and there is none, or when caching is off and
// the file changed since reader last read it. Autoreleased; nil for a nil
// path. A failure releases the lock, caches nothing and is raised again.
KSArray* cachedRegions(KSLock* lock, KSMutableDictionary* cache, id reader, KSString* path,
                       KSArray* (*read)(KSString*));
}  // namespace vl
