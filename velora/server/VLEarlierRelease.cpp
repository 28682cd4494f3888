// The earlier release's request handling: asked of the application only
// when it answers requiresVLF35RequestHandling, with one warning per
// operation and process through raiseIfMT:newAPI: when that exists.
#include "keelson/objects/KSObject.h"
#include "keelson/text/KSString.h"
#include "velora/server/VLApplicationPrivate.h"

namespace velora {

bool requiresEarlierRelease(id app) {
  if (!app || !ks::rootFace(app)->respondsToSelector(ks::sel<"requiresVLF35RequestHandling">())) return false;
  return ks::send<BOOL>(app, ks::sel<"requiresVLF35RequestHandling">()) != NO;
}

void warnEarlierReleaseOnce(std::once_flag& flag, id app, SEL old, const char* text) {
  std::call_once(flag, [&] {
    if (ks::rootFace(app)->respondsToSelector(ks::sel<"raiseIfMT:newAPI:">()))
      ks::send<void>(app, ks::sel<"raiseIfMT:newAPI:">(), old, KSString::class_()->stringWithCString(text));
  });
}

bool useEarlierRelease(id app, std::once_flag& flag, SEL old, const char* text) {
  if (!requiresEarlierRelease(app) || !ks::rootFace(app)->respondsToSelector(old)) return false;
  warnEarlierReleaseOnce(flag, app, old, text);
  return true;
}

}  // namespace velora
