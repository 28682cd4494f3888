// VLImagemapRegion: an area of a map file paired with the action a click
// in it invokes, a key-path association named by the region's name. The
// regions of a file are cached per path for the process under a lock of
// their own, taken before the geometric regions' lock (the reading goes
// through their cache), never after it.
//
//   KSArray* regions = VLImagemapRegion::class_()->imagemapRegionsWithFile(path);
//   VLIntPoint click{12, 7};
//   VLAssociation* action = region->hitTest(&click);   // nil: not this region
#pragma once

#include "keelson/objects/KSObject.h"
#include "velora/pages/dynamic/VLGeometricRegion.h"

struct KSArray;
struct KSString;
struct VLAssociation;

struct VLImagemapRegion : KSObject {
  template <class Self>
  struct Meta : KSObject::Meta<Self> {
    Self* regionWithAction_geometricArea(VLAssociation* action, VLGeometricRegion* area) {
      return ks::send<Self*>(this, ks::sel<"regionWithAction:geometricArea:">(), action, area);
    }
    // The file's regions in file order, made now from the cached
    // geometric regions; nil for a nil path.
    KSArray* _imagemapRegionsWithFile(KSString* path) {
      return ks::send<KSArray*>(this, ks::sel<"_imagemapRegionsWithFile:">(), path);
    }
    // The same through this class's cache, with the geometric readers'
    // rules (autoreleased).
    KSArray* imagemapRegionsWithFile(KSString* path) {
      return ks::send<KSArray*>(this, ks::sel<"imagemapRegionsWithFile:">(), path);
    }
  };
  KS_CLASS_FACE(VLImagemapRegion)

  VLAssociation* _action;
  VLGeometricRegion* _region;

  // Either argument nil raises KSInvalidArgumentException.
  VLImagemapRegion* initWithAction_geometricArea(VLAssociation* action, VLGeometricRegion* area) {
    return ks::send<VLImagemapRegion*>(this, ks::sel<"initWithAction:geometricArea:">(), action, area);
  }
  VLAssociation* hitTest(VLIntPoint* point) { return ks::send<VLAssociation*>(this, ks::sel<"hitTest:">(), point); }
};
