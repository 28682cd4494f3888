// The category EarlierRelease of VLResourceManager: the lookups without
// languages, forwarding with the current context's languages (and request).
#include <atomic>

#include "keelson/collections/KSArray.h"
#include "velora/server/VLApplicationPrivate.h"
#include "velora/server/VLContext.h"
#include "velora/server/VLResourceManager.h"

namespace {

using Manager = VLResourceManager;

KSArray* languages(VLContext* context) { return context ? context->_languages() : nil; }

KSString* pathForResource(Manager* self, SEL, KSString* name, KSString* framework) {
  VL_EARLIER_RELEASE_USE("pathForResourceNamed:inFramework:",
                         "- (KSString*)pathForResourceNamed:(KSString*)aName inFramework:(KSString*)aFrameworkName "
                         "languages:(KSArray *)languagesList");
  return self->pathForResourceNamed_inFramework_languages(name, framework,
                                                          languages(velora::earlierReleaseContext()));
}

KSString* urlForResource(Manager* self, SEL, KSString* name, KSString* framework) {
  VL_EARLIER_RELEASE_USE("urlForResourceNamed:inFramework:",
                         "- (KSString*)urlForResourceNamed:(KSString*)aResourceName inFramework:(KSString*)"
                         "aFrameworkName languages:(KSArray *)languagesList request:(VLRequest *)aRequest instead");
  VLContext* context = velora::earlierReleaseContext();
  return self->urlForResourceNamed_inFramework_languages_request(name, framework, languages(context),
                                                                 context ? context->request() : nil);
}

void validateAPI(Manager* self, SEL) {
  velora::rejectEarlierReleaseOverrides(reinterpret_cast<id>(self), Manager::class_(),
                                        {"pathForResourceNamed:inFramework:", "urlForResourceNamed:inFramework:"});
}

}  // namespace

KS_REGISTER_CATEGORY(VLResourceManager, EarlierRelease,
                     {ks::method<pathForResource>("pathForResourceNamed:inFramework:"),
                      ks::method<urlForResource>("urlForResourceNamed:inFramework:"),
                      ks::method<validateAPI>("_validateAPI")});
