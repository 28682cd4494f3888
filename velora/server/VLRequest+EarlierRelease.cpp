// The category EarlierRelease of VLRequest: the sender and context IDs of
// the current context, the host, and the page name that no longer exists.
#include <atomic>

#include "keelson/objects/KSException.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/os/KSProcessInfo.h"
#include "velora/server/VLApplicationPrivate.h"
#include "velora/server/VLContext.h"
#include "velora/server/VLRequest.h"

namespace {

KSString* senderID(VLRequest* self, SEL) {
  VL_EARLIER_RELEASE_USE("senderID", "senderID on VLContext instead");
  VLContext* context = velora::earlierReleaseContext();
  return context ? context->senderID() : nil;
}

KSString* contextID(VLRequest* self, SEL) {
  VL_EARLIER_RELEASE_USE("contextID", "contextID on VLContext instead");
  VLContext* context = velora::earlierReleaseContext();
  return context ? context->contextID() : nil;
}

KSString* pageName(VLRequest* self, SEL) {
  VL_EARLIER_RELEASE_USE("pageName", "contextID on VLContext instead. Sorry, compatibility broken here !");
  ks::raise(KSGenericException, "<VLRequest> Cannot return -pageName in VLF4.0, even with compatibility flags on.");
}

KSString* applicationHost(VLRequest* self, SEL) {
  VL_EARLIER_RELEASE_USE("applicationHost", "[[KSProcessInfo processInfo] hostName]");
  return KSProcessInfo::class_()->processInfo()->hostName();
}

void validateAPI(VLRequest* self, SEL) {
  velora::rejectEarlierReleaseOverrides(reinterpret_cast<id>(self), VLRequest::class_(),
                                        {"senderID", "sessionID", "contextID", "pageName"});
}

}  // namespace

KS_REGISTER_CATEGORY(VLRequest, EarlierRelease,
                     {ks::method<senderID>("senderID"), ks::method<contextID>("contextID"),
                      ks::method<pageName>("pageName"), ks::method<applicationHost>("applicationHost"),
                      ks::method<validateAPI>("_validateAPI")});
