// The category EarlierRelease of VLContext: distribution on the session,
// the application, the component action URL, and the session prefix that
// no longer exists.
#include <atomic>

#include "keelson/objects/KSException.h"
#include "keelson/objects/KSRaise.h"
#include "velora/server/VLApplication.h"
#include "velora/server/VLApplicationPrivate.h"
#include "velora/server/VLContext.h"
#include "velora/server/VLSession.h"

namespace {

void setDistributionEnabled(VLContext* self, SEL, BOOL flag) {
  VL_EARLIER_RELEASE_USE("setDistributionEnabled:", "setDistributionEnabled: on VLSession instead");
  ks::send<void>(self->_session(), ks::sel<"setDistributionEnabled:">(), flag);
}

BOOL isDistributionEnabled(VLContext* self, SEL) {
  VL_EARLIER_RELEASE_USE("isDistributionEnabled", "isDistributionEnabled on VLSession instead");
  VLSession* session = self->_session();
  return session ? ks::send<BOOL>(session, ks::sel<"isDistributionEnabled">()) : NO;
}

id application(VLContext* self, SEL) {
  VL_EARLIER_RELEASE_USE("application", "application on VLApplication instead");
  return VLApplication::class_()->application();
}

KSString* urlSessionPrefix(VLContext* self, SEL) {
  VL_EARLIER_RELEASE_USE("urlSessionPrefix", "Sorry, compatibility broken here !");
  ks::raise(KSGenericException, "<VLContext> Cannot return -urlSessionPrefix in VLF4.0, even with compatibility flags on.");
}

KSString* url(VLContext* self, SEL) {
  VL_EARLIER_RELEASE_USE("url", "-componentActionURL instead");
  return self->componentActionURL();
}

}  // namespace

KS_REGISTER_CATEGORY(VLContext, EarlierRelease,
                     {ks::method<setDistributionEnabled>("setDistributionEnabled:"),
                      ks::method<isDistributionEnabled>("isDistributionEnabled"),
                      ks::method<application>("application"), ks::method<urlSessionPrefix>("urlSessionPrefix"),
                      ks::method<url>("url")});
