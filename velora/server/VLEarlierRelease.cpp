// The earlier release's request handling: asked of the application only
// when it answers requiresVLF35RequestHandling, with one warning per
// operation and process through raiseIfMT:newAPI:. The replaced
// operations themselves (the categories EarlierRelease of the classes)
// note each use here; an application that handles requests concurrently
// has no current context for them, so every use raises there.
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSObject.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSLogMessage.h"
#include "keelson/text/KSString.h"
#include "velora/server/VLApplication.h"
#include "velora/server/VLApplicationGlobals.h"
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

bool handlesRequestsConcurrently(id app) {
  if (!app || !ks::send<BOOL>(app, ks::sel<"adaptorsDispatchRequestsConcurrently">())) return false;
  KSString* allowed = VLApplication::class_()->_allowsConcurrentRequestHandling();
  if (allowed) return allowed->isEqualToString(ks::str<"YES">());
  return ks::send<BOOL>(app, ks::sel<"allowsConcurrentRequestHandling">()) != NO;
}

void noteEarlierReleaseUse(id receiver, std::atomic<bool>& warned, SEL old, const char* text) {
  id app = VLApp;
  if (requiresEarlierRelease(app)) return;
  // Later calls would run without a current context: each one raises.
  if (handlesRequestsConcurrently(app) || !warned.exchange(true))
    ks::send<void>(receiver, ks::sel<"raiseIfMT:newAPI:">(), old, KSString::class_()->stringWithCString(text));
}

VLContext* earlierReleaseContext() { return VLApp ? ks::send<VLContext*>(VLApp, ks::sel<"context">()) : nil; }

void rejectEarlierReleaseOverrides(id receiver, Class base, std::initializer_list<const char*> operations) {
  Class cls = ks::rootFace(receiver)->getClass();
  if (cls == base) return;
  for (const char* name : operations)
    if (ks::send<BOOL>(ks::classAsObject(cls), ks::sel<"_implementsInstanceMethod:">(), sel_registerName(name)))
      ks::raise(KSGenericException, "<%@> should not implement deprecated API '-%@' even with compatibility flags on.",
                ks::classAsObject(cls), KSString::class_()->stringWithCString(name));
}

void validateAPIOrRelease(id self) {
  KS_DURING
    ks::send<void>(self, ks::sel<"_validateAPI">());
  KS_HANDLER
    KSRelease(self);
    localException->raise();
  KS_ENDHANDLER
}

}  // namespace velora

namespace {

// Logs the warning always; raises where no current context can be trusted.
void raiseIfMT(id self, SEL, SEL old, KSString* text) {
  KSString* cls = KSStringFromClass(ks::rootFace(self)->getClass());
  KSLog(ks::str<"WARNING: Using deprecated API: [%@ %@]. Please use %@">(), cls, KSStringFromSelector(old), text);
  if (velora::handlesRequestsConcurrently(VLApp))
    ks::raise(KSGenericException, "FATAL: Attempt to use a deprecated API in a multithreaded application ! [%@ %@]", cls,
              KSStringFromSelector(old));
}

}  // namespace

KS_REGISTER_CATEGORY(KSObject, VLEarlierRelease, {ks::method<raiseIfMT>("raiseIfMT:newAPI:")});
