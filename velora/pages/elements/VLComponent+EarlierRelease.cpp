// The category EarlierRelease of VLComponent: the resource and string
// lookups by name and type, asked today by the static and dynamic elements
// that complete a relative URL, which forward without a warning through
// the component's definition with its context's languages (and request);
// and the class-side template entry without languages, which warns.
#include <atomic>

#include "keelson/collections/KSArray.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "velora/pages/elements/VLComponent.h"
#include "velora/pages/elements/VLComponentDefinition.h"
#include "velora/server/VLApplication.h"
#include "velora/server/VLApplicationGlobals.h"
#include "velora/server/VLApplicationPrivate.h"
#include "velora/server/VLContext.h"

namespace {

using ks::sel;

KSArray* languages(VLComponent* self) {
  VLContext* context = self->context();
  return context ? context->_languages() : nil;
}

VLComponentDefinition* definition(VLComponent* self) {
  return ks::send<VLComponentDefinition*>(self, sel<"_componentDefinition">());
}

KSString* pathForResource(VLComponent* self, SEL, KSString* name, KSString* type) {
  VLComponentDefinition* d = definition(self);
  return d ? d->pathForResourceNamed_ofType_languages(name, type, languages(self)) : nil;
}

KSString* componentURLForResource(VLComponent* self, SEL, KSString* name, KSString* type) {
  VLComponentDefinition* d = definition(self);
  VLContext* context = self->context();
  return d ? d->urlForResourceNamed_ofType_languages_request(name, type, languages(self),
                                                             context ? context->request() : nil)
           : nil;
}

// Missing from the component's own directory: the name with its extension
// in the component's framework, through the application's resource manager.
KSString* urlForResource(VLComponent* self, SEL, KSString* name, KSString* type) {
  if (KSString* url = ks::send<KSString*>(self, sel<"_urlForResourceNamed:ofType:">(), name, type)) return url;
  id manager = VLApp ? ks::send<id>(VLApp, sel<"resourceManager">()) : nil;
  if (!manager || !name) return nil;
  KSString* full = type && type->length() ? KSString::class_()->stringWithFormat(ks::str<"%@.%@">(), name, type) : name;
  VLComponentDefinition* d = definition(self);
  VLContext* context = self->context();
  return ks::send<KSString*>(manager, sel<"urlForResourceNamed:inFramework:languages:request:">(), full,
                             d ? d->_frameworkName : nil, languages(self), context ? context->request() : nil);
}

KSString* stringForKey(VLComponent* self, SEL, KSString* key, KSString* table, KSString* value) {
  VLComponentDefinition* d = definition(self);
  return d ? d->stringForKey_inTableNamed_withDefaultValue_languages(key, table, value, languages(self)) : value;
}

id templateWithStrings(Class self, SEL, KSString* html, KSString* declarations) {
  VL_EARLIER_RELEASE_USE("templateWithHTMLString:declarationString:",
                         "+ (VLElement*)templateWithHTMLString:(KSString*)anHTMLString declarationString:(KSString*)"
                         "aDeclarationString languages:(KSArray *)languages instead");
  VLContext* context = velora::earlierReleaseContext();
  return ks::send<id>(ks::classAsObject(self), sel<"_templateWithHTMLString:declarationString:languages:">(), html,
                      declarations, context ? context->_languages() : nil);
}

}  // namespace

KS_REGISTER_CATEGORY(VLComponent, EarlierRelease,
                     {ks::method<pathForResource>("pathForResourceNamed:ofType:"),
                      ks::method<componentURLForResource>("_urlForResourceNamed:ofType:"),
                      ks::method<urlForResource>("urlForResourceNamed:ofType:"),
                      ks::method<stringForKey>("stringForKey:inTableNamed:withDefaultValue:")},
                     {ks::method<templateWithStrings>("templateWithHTMLString:declarationString:")});
