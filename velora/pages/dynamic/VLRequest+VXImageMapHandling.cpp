// The methods of the category VXImageMapHandling of VLRequest and its C
// functions. Form keys are searched in the form values' own order; the
// coordinates are read with intValue, so a missing one reads as 0.
#include "velora/pages/dynamic/VLRequest+VXImageMapHandling.h"

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSArrayBuffer.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "runtime/ks_arglist.h"
#include "velora/server/VLApplication.h"
#include "velora/server/VLRequest.h"
#include "velora/server/VLResourceManager.h"

extern "C" {

VLGeometricRegion* _regionFromImageMapAndCoords(KSArray* regions, int32_t x, int32_t y) {
  if (!regions) return nil;
  uint32_t n = regions->count();
  for (uint32_t i = 0; i < n; ++i) {
    auto* region = ks::as<VLGeometricRegion>(regions->objectAtIndex(i));
    if (region->hitTestX_y(static_cast<uint32_t>(x), static_cast<uint32_t>(y))) return region;
  }
  return nil;
}

VLGeometricRegion* _regionFromImageMapAndCoordStrings(KSArray* regions, KSString* x, KSString* y) {
  return _regionFromImageMapAndCoords(regions, x ? x->intValue() : 0, y ? y->intValue() : 0);
}

KSArray* _regionArrayWithFileNameInFramework(KSString* name, KSString* framework) {
  VLApplication* app = VLApplication::class_()->application();
  KSString* path = app && name ? app->resourceManager()->pathForResourceNamed_inFramework_languages(name, framework, nil)
                               : nil;
  return VLGeometricRegion::class_()->geometricRegionsWithFile(path);
}

}  // extern "C"

namespace {

using ks::str;

KSString* formKeyWithSuffix(VLRequest* self, SEL, KSString* suffix) {
  KSDictionary* values = self->_formValues();
  if (!values || !suffix) return nil;
  KSArray* keys = values->allKeys();
  uint32_t n = keys->count();
  for (uint32_t i = 0; i < n; ++i) {
    auto* key = ks::as<KSString>(keys->objectAtIndex(i));
    if (key->hasSuffix(suffix)) return key;
  }
  return nil;
}

KSString* coordinate(VLRequest* self, KSString* suffix) {
  KSString* key = self->formKeyWithSuffix(suffix);
  id value = key ? self->formValueForKey(key) : nil;
  return value ? ks::rootFace(value)->description() : nil;
}

KSString* xCoord(VLRequest* self, SEL) { return coordinate(self, str<".x">()); }
KSString* yCoord(VLRequest* self, SEL) { return coordinate(self, str<".y">()); }

KSString* selectedButtonName(VLRequest* self, SEL) {
  KSString* key = self->formKeyWithSuffix(str<".x">());
  return key ? key->substringToIndex(key->length() - 2) : nil;
}

KSString* valueFromImageMap(VLRequest* self, SEL, KSArray* regions) {
  VLGeometricRegion* hit = _regionFromImageMapAndCoordStrings(regions, self->xCoord(), self->yCoord());
  return hit ? hit->userDefinedString() : nil;
}

KSString* valueFromImageMapNamedIn(VLRequest* self, SEL, KSString* name, KSString* framework) {
  return self->valueFromImageMap(_regionArrayWithFileNameInFramework(name, framework));
}

KSString* valueFromImageMapNamed(VLRequest* self, SEL, KSString* name) {
  return self->valueFromImageMapNamed_inFramework(name, nil);
}

KSMutableDictionary* dictionaryWithKeys(VLRequest* self, SEL, KSString* first, KSArgList rest) {
  uint32_t n = ks::listLength(reinterpret_cast<id>(first), rest);
  KSMutableDictionary* answer = KSMutableDictionary::class_()->dictionaryWithCapacity(n);
  for (uint32_t i = 0; i < n; ++i) {
    auto* key = ks::as<KSString>(i == 0 ? reinterpret_cast<id>(first) : ks::argAt(rest, i - 1).object());
    if (id value = self->formValueForKey(key)) answer->setObject_forKey(value, key);
  }
  return answer;
}

}  // namespace

KS_REGISTER_CATEGORY(VLRequest, VXImageMapHandling,
                     {ks::method<formKeyWithSuffix>("formKeyWithSuffix:"), ks::method<xCoord>("xCoord"),
                      ks::method<yCoord>("yCoord"), ks::method<selectedButtonName>("selectedButtonName"),
                      ks::method<valueFromImageMap>("valueFromImageMap:"),
                      ks::method<valueFromImageMapNamedIn>("valueFromImageMapNamed:inFramework:"),
                      ks::method<valueFromImageMapNamed>("valueFromImageMapNamed:"),
                      ks::method<dictionaryWithKeys>("dictionaryWithKeys:")},
                     {});
