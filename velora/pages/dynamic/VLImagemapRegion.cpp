// The methods of VLImagemapRegion and its cache of map files: path ->
// immutable array of image-map regions, guarded by this file's own
// TheGlobalLock, which is held while the geometric cache's lock is taken.
#include "velora/pages/dynamic/VLImagemapRegion.h"

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/os/KSLock.h"
#include "keelson/text/KSString.h"
#include "velora/pages/elements/VLAssociation.h"

namespace {

using ks::sel;

KSMutableDictionary* TheImageMapRegionArrayCache = nil;
KSLock* TheGlobalLock = nil;

void initialize(Class self, SEL) {
  if (self != VLImagemapRegion::class_()) return;
  TheGlobalLock = KSLock::class_()->alloc()->init();
  TheImageMapRegionArrayCache = KSMutableDictionary::class_()->alloc()->init();
}

VLImagemapRegion* init(VLImagemapRegion* self, SEL, VLAssociation* action, VLGeometricRegion* area) {
  KS_DURING
    if (!ks::sendSuper<id>(&VLImagemapRegion::_obrt_class, self, sel<"init">()))
      ks::raise(KSGenericException, "Superclass initialization.");
    if (!action || !area) ks::raise(KSInvalidArgumentException, "VLImagemapRegion: nil arguments.");
    self->_action = KSRetain(action);
    self->_region = KSRetain(area);
  KS_HANDLER
    self->release();
    ks::raise(localException->name(), "VLImagemapRegion: %@", localException->reason());
  KS_ENDHANDLER
  return self;
}

void dealloc(VLImagemapRegion* self, SEL cmd) {
  KSRelease(self->_action);
  KSRelease(self->_region);
  ks::sendSuper<void>(&VLImagemapRegion::_obrt_class, self, cmd);
}

VLAssociation* hitTest(VLImagemapRegion* self, SEL, VLIntPoint* point) {
  return self->_region->hitTest(point) ? self->_action : nil;
}

id regionWithAction(Class self, SEL, VLAssociation* action, VLGeometricRegion* area) {
  id made = ks::send<id>(reinterpret_cast<id>(self), sel<"alloc">());
  return KSAutorelease(ks::send<id>(made, sel<"initWithAction:geometricArea:">(), action, area));
}

KSArray* readImagemap(Class self, SEL, KSString* path) {
  KSArray* areas = VLGeometricRegion::class_()->geometricRegionsWithFile(path);
  if (!areas) return nil;
  uint32_t n = areas->count();
  KSMutableArray* regions = KSMutableArray::class_()->arrayWithCapacity(n);
  for (uint32_t i = 0; i < n; ++i) {
    auto* area = ks::as<VLGeometricRegion>(areas->objectAtIndex(i));
    VLAssociation* action = VLAssociation::class_()->associationWithKeyPath(area->userDefinedString());
    regions->addObject(ks::send<id>(reinterpret_cast<id>(self), sel<"regionWithAction:geometricArea:">(), action,
                                    area));
  }
  return KSAutorelease(KSArray::class_()->alloc()->initWithArray(regions));
}

// Under this class's lock, so that the geometric lock comes second.
KSArray* readForCache(KSString* path) { return VLImagemapRegion::class_()->_imagemapRegionsWithFile(path); }

KSArray* imagemapRegionsWithFile(Class, SEL, KSString* path) {
  return vl::cachedRegions(TheGlobalLock, TheImageMapRegionArrayCache,
                           reinterpret_cast<id>(VLImagemapRegion::class_()), path, readForCache);
}

}  // namespace

KS_CLASS_DEFINITION(VLImagemapRegion, KSObject);
KS_REGISTER_CLASS(VLImagemapRegion,
                  {ks::method<init>("initWithAction:geometricArea:"), ks::method<dealloc>("dealloc"),
                   ks::method<hitTest>("hitTest:")},
                  {ks::method<initialize>("initialize"),
                   ks::method<regionWithAction>("regionWithAction:geometricArea:"),
                   ks::method<readImagemap>("_imagemapRegionsWithFile:"),
                   ks::method<imagemapRegionsWithFile>("imagemapRegionsWithFile:")});
