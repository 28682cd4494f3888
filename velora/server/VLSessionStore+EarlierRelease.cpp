// The category EarlierRelease of VLSessionStore: check-out and check-in
// without a request, through the current context.
#include <atomic>

#include "velora/server/VLApplicationPrivate.h"
#include "velora/server/VLContext.h"
#include "velora/server/VLSession.h"
#include "velora/server/VLSessionStore.h"

namespace {

using Store = VLSessionStore;

VLSession* restoreSession(Store* self, SEL) {
  VL_EARLIER_RELEASE_USE("restoreSession", "-restoreSessionWithID:inContext:");
  VLContext* context = velora::earlierReleaseContext();
  if (!context) return nil;
  return self->checkOutSessionWithID_request(context->_requestSessionID(), context->request());
}

void saveSession(Store* self, SEL, VLSession* session) {
  VL_EARLIER_RELEASE_USE("saveSession:", "-saveSessionForContext:");
  self->checkInSessionForContext(session->context());
}

void validateAPI(Store* self, SEL) {
  velora::rejectEarlierReleaseOverrides(reinterpret_cast<id>(self), Store::class_(), {"restoreSession", "saveSession:"});
}

}  // namespace

KS_REGISTER_CATEGORY(VLSessionStore, EarlierRelease,
                     {ks::method<restoreSession>("restoreSession"), ks::method<saveSession>("saveSession:"),
                      ks::method<validateAPI>("_validateAPI")});
