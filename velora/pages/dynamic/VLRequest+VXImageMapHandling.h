// The category VXImageMapHandling of VLRequest (its faces are members of
// VLRequest) and the C functions application code uses with it: the
// click's coordinates from the form values, and which region of a map
// file they hit.
#pragma once

#include <cstdint>

#include "velora/pages/dynamic/VLGeometricRegion.h"

struct KSArray;
struct KSString;

extern "C" {
// The first of the geometric regions whose hitTestX:y: answers YES for
// (x, y); nil for a nil array or no hit.
VLGeometricRegion* _regionFromImageMapAndCoords(KSArray* regions, int32_t x, int32_t y);
// The same with the coordinates as text (intValue; nil reads as 0).
VLGeometricRegion* _regionFromImageMapAndCoordStrings(KSArray* regions, KSString* x, KSString* y);
// The cached geometric regions of the map file resource name in the
// framework (nil: the application); nil when no such resource exists.
KSArray* _regionArrayWithFileNameInFramework(KSString* name, KSString* framework);
}
