// Fuzz target for the map-file reader: arbitrary bytes as a map file, read
// into geometric regions, paired with actions as image-map regions, then
// hit-tested at the points the file names and at the extremes. Every input
// must end in regions or in the reader's KSInvalidArgumentException with
// a shape's name before its reason; a polygon keeps at most 99 vertices
// and its end marker, and one of fewer than three holds no point (the
// sanitizer sees any read outside its array).
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/fuzzing.h"
#include "fuzz/quiet_log.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "velora/pages/dynamic/VLGeometricRegion.h"
#include "velora/pages/dynamic/VLImagemapRegion.h"
#include "velora/pages/elements/VLAssociation.h"

namespace {

using fuzzing::check;

const bool configured = fuzzing::silenceLog();

const std::string& mapPath() {
  static std::string path = [] {
    char pattern[] = "/tmp/fuzz-image-map-XXXXXX";
    int fd = mkstemp(pattern);
    check(fd >= 0);
    close(fd);
    return std::string(pattern);
  }();
  return path;
}

bool write(const uint8_t* data, size_t size) {
  FILE* file = fopen(mapPath().c_str(), "wb");
  if (!file) return false;
  bool whole = fwrite(data, 1, size, file) == size;
  return fclose(file) == 0 && whole;
}

void checkRegions(KSArray* regions, const uint8_t* data, size_t size) {
  check(regions != nullptr);
  const uint32_t probes[][2] = {{0, 0}, {5, 5}, {UINT32_MAX, UINT32_MAX}, {0x80000000u, 0x7fffffffu}};
  for (uint32_t i = 0; i < regions->count(); i++) {
    auto* region = ks::as<VLGeometricRegion>(regions->objectAtIndex(i));
    check(region->userDefinedString()->length() > 0);
    check(ks::rootFace(reinterpret_cast<id>(region))->description() != nullptr);
    VLImagemapRegion* mapped = VLImagemapRegion::class_()->regionWithAction_geometricArea(
        VLAssociation::class_()->associationWithKeyPath(region->userDefinedString()), region);
    bool polygon = ks::rootFace(reinterpret_cast<id>(region))->isKindOfClass(VLPolygonRegion::class_());
    int vertices = polygon ? vl::polygonVertexCount(ks::as<VLPolygonRegion>(region)) : 0;
    if (polygon) check(vertices <= VLPolygonRegion::kCapacity - 1);
    // The fixed probes, then up to 16 points taken from the input's bytes.
    size_t taken = size / 8 < 16 ? size / 8 : 16;
    for (size_t p = 0; p < sizeof probes / sizeof probes[0] + taken; p++) {
      uint32_t x, y;
      if (p < sizeof probes / sizeof probes[0]) {
        x = probes[p][0];
        y = probes[p][1];
      } else {
        size_t at = (p - sizeof probes / sizeof probes[0]) * 8;
        x = uint32_t(data[at]) | uint32_t(data[at + 1]) << 8 | uint32_t(data[at + 2]) << 16 | uint32_t(data[at + 3]) << 24;
        y = uint32_t(data[at + 4]) | uint32_t(data[at + 5]) << 8 | uint32_t(data[at + 6]) << 16 | uint32_t(data[at + 7]) << 24;
      }
      BOOL hit = region->hitTestX_y(x, y);
      if (polygon && vertices < 3) check(!hit);
      VLIntPoint point{static_cast<int32_t>(x), static_cast<int32_t>(y)};
      check((mapped->hitTest(&point) != nullptr) == (hit != NO));
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 16384 || !configured || !write(data, size)) return 0;
  ks::AutoreleasePool pool;
  KSString* path = KSString::class_()->stringWithCString(mapPath().c_str());
  KS_DURING
    checkRegions(VLGeometricRegion::class_()->_geometricRegionsWithFile(path), data, size);
  KS_HANDLER
    check(localException->name()->isEqualToString(KSInvalidArgumentException));
    KSString* reason = localException->reason();
    check(reason->hasPrefix(ks::str<"VLRectangularRegion: VLRectangularRegion: Invalid format for rectangle: ">()) ||
          reason->hasPrefix(ks::str<"VLCircularRegion: VLCircularRegion: Invalid format for circle: ">()) ||
          reason->hasPrefix(ks::str<"VLPolygonRegion: VLPolygonRegion: ">()));
  KS_ENDHANDLER
  return 0;
}
