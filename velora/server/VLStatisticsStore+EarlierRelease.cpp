// The category EarlierRelease of VLStatisticsStore: the password check
// without a session, with the application's current session.
#include <atomic>

#include "velora/server/VLApplicationGlobals.h"
#include "velora/server/VLApplicationPrivate.h"
#include "velora/server/VLSession.h"
#include "velora/server/VLStatisticsStore.h"

namespace {

using Store = VLStatisticsStore;

BOOL validateLogin(Store* self, SEL, KSString* password) {
  VL_EARLIER_RELEASE_USE("validateLogin:", "-validateLogin:inSession:");
  VLSession* session = VLApp ? ks::send<VLSession*>(VLApp, ks::sel<"session">()) : nil;
  return self->validateLogin_forSession(password, session);
}

void validateAPI(Store* self, SEL) {
  velora::rejectEarlierReleaseOverrides(reinterpret_cast<id>(self), Store::class_(), {"validateLogin:"});
}

}  // namespace

KS_REGISTER_CATEGORY(VLStatisticsStore, EarlierRelease,
                     {ks::method<validateLogin>("validateLogin:"), ks::method<validateAPI>("_validateAPI")});
