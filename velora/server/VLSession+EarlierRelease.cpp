// The category EarlierRelease of VLSession: its application.
#include <atomic>

#include "velora/server/VLApplication.h"
#include "velora/server/VLApplicationPrivate.h"
#include "velora/server/VLSession.h"

namespace {

id application(VLSession* self, SEL) {
  VL_EARLIER_RELEASE_USE("application", "application on VLApplication instead");
  return VLApplication::class_()->application();
}

void validateAPI(VLSession* self, SEL) {
  velora::rejectEarlierReleaseOverrides(reinterpret_cast<id>(self), VLSession::class_(), {"application"});
}

}  // namespace

KS_REGISTER_CATEGORY(VLSession, EarlierRelease,
                     {ks::method<application>("application"), ks::method<validateAPI>("_validateAPI")});
