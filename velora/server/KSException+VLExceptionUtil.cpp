// The category VLExceptionUtil of KSException: re-raising a failure of
// key-value coding with the key path and target it happened on put before
// its reason. The new exception is of the caught one's class, with its name
// and user info; an unknown-key exception passes on unchanged.
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSLogFormat.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "velora/server/VLKeelsonExtensions.h"

extern "C" void _raiseExceptionPrependingReason(KSException* exception, KSString* prefix) {
  KSString* reason = ks::format("%@:\n%@", prefix, exception->reason());
  ks::asClass<KSException>(exception->getClass())
      ->exceptionWithName_reason_userInfo(exception->name(), reason, exception->userInfo())
      ->raise();
  __builtin_unreachable();  // raise hands the exception on and never comes back
}

namespace {

// The control layer's name for a key nobody answers; compared by value, so
// the web library need not link that layer.
bool isUnknownKey(KSException* exception) {
  return exception->name()->isEqualToString(ks::str<"OVUnknownKeyException">());
}

void reraise(const char* prefixFormat, id target, KSString* key, KSException* caught) {
  if (isUnknownKey(caught)) caught->raise();
  KSString* prefix = ks::format(prefixFormat, key, ks::rootFace(target)->getClass(), static_cast<const void*>(target));
  _raiseExceptionPrependingReason(caught, prefix);
}

void raiseValueForKey(Class, SEL, id target, KSString* key, KSException* caught) {
  reraise("Exception occured while evaluating '%@', on target:<%@ 0x%x>", target, key, caught);
}

void raiseTakeValueForKey(Class, SEL, id target, KSString* key, KSException* caught) {
  reraise("Exception while evaluating takeValue:forKeyPath:'%@', on target:<%@ 0x%x>", target, key, caught);
}

}  // namespace

KS_REGISTER_CATEGORY(KSException, VLExceptionUtil, {},
                     {ks::method<raiseValueForKey>("raiseValueForKeyExceptionWithTarget:key:localException:"),
                      ks::method<raiseTakeValueForKey>("raiseTakeValueForKeyExceptionWithTarget:key:localException:")});
