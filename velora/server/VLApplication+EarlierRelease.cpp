// The category EarlierRelease of VLApplication: the operations release 3.5
// applications call, each forwarding through the application's current
// context to its replacement (Pages, Sessions, SessionErrors, Errors,
// resources), and the subclass check _validateAPI. Each forward goes to the
// private operation that does the work, never to the public one whose
// earlier-release branch may have chosen this operation, so no call loops.
#include <atomic>

#include "keelson/collections/KSArray.h"
#include "keelson/objects/KSObject.h"
#include "keelson/text/KSString.h"
#include "velora/server/VLApplication.h"
#include "velora/server/VLApplicationPrivate.h"
#include "velora/server/VLContext.h"
#include "velora/server/VLRequest.h"
#include "velora/server/VLSession.h"

namespace {

using ks::sel;
using App = VLApplication;

// The current context, through the replaced operation context (and its check).
VLContext* current(App*) { return velora::earlierReleaseContext(); }
KSArray* languages(App* self) {
  VLContext* context = current(self);
  return context ? context->_languages() : nil;
}
id resourceManager(App* self) { return ks::send<id>(self, sel<"resourceManager">()); }

void savePage(App* self, SEL, id page) {
  VL_EARLIER_RELEASE_USE("savePage:", "-savePage on VLSession instead");
  ks::send<void>(current(self)->_session(), sel<"savePage:">(), page);
}

id restorePage(App* self, SEL, KSString* contextID) {
  VL_EARLIER_RELEASE_USE("restorePageForContextID:", "(VLComponent*)restorePageForContextID:(KSString*)contextID on VLSession instead");
  return ks::send<id>(current(self)->_session(), sel<"restorePageForContextID:">(), contextID);
}

id pageWithName(App* self, SEL, KSString* name) {
  VL_EARLIER_RELEASE_USE("pageWithName:",
       "-pageWithName:inContext: instead.  Or if pageWithName: is being called from within a component, use "
       "-pageWithName: on self/this (VLComponent).");
  return ks::send<id>(self, sel<"_pageWithName:inContext:">(), name, current(self));
}

VLSession* session(App* self, SEL) {
  VL_EARLIER_RELEASE_USE("session", "- session method on the VLContext instance passed as an argument to your method");
  VLContext* context = current(self);
  return context ? context->_session() : nil;
}

VLSession* restoreSession(App* self, SEL) {
  VL_EARLIER_RELEASE_USE("restoreSession", "-restoreSessionWithID:inContext:");
  VLContext* context = current(self);
  return ks::send<VLSession*>(self, sel<"_restoreSessionWithID:inContext:">(), context->_requestSessionID(), context);
}

void saveSession(App* self, SEL, VLSession* session) {
  VL_EARLIER_RELEASE_USE("saveSession:", "-saveSessionForContext:");
  ks::send<void>(self, sel<"_saveSessionForContext:">(), session->context());
}

VLSession* createSession(App* self, SEL) {
  VL_EARLIER_RELEASE_USE("createSession", "- (VLSession*)createSessionForRequest:(VLRequest *)aRequest");
  return ks::send<VLSession*>(self, sel<"_createSessionForRequest:">(), current(self)->request());
}

id creationError(App* self, SEL) {
  VL_EARLIER_RELEASE_USE("handleSessionCreationError", "- handleSessionCreationErrorInContext: instead");
  return ks::send<id>(self, sel<"_handleSessionCreationErrorInContext:">(), current(self));
}

id restorationError(App* self, SEL) {
  VL_EARLIER_RELEASE_USE("handleSessionRestorationError", "- handleSessionRestorationErrorInContext: instead");
  return ks::send<id>(self, sel<"_handleSessionRestorationErrorInContext:">(), current(self));
}

id pageError(App* self, SEL) {
  VL_EARLIER_RELEASE_USE("handlePageRestorationError", "- handlePageRestorationErrorInContext: instead");
  return ks::send<id>(self, sel<"_handlePageRestorationErrorInContext:">(), current(self));
}

id handleException(App* self, SEL, id exception) {
  VL_EARLIER_RELEASE_USE("handleException:",
       "- (VLResponse*)handleException:(KSException*)anException inContext:(VLContext *)aContext instead");
  return ks::send<id>(self, sel<"_handleException:inContext:">(), exception, current(self));
}

// The type is not used: the name carries its extension.
KSString* pathForResource(App* self, SEL, KSString* name, KSString*) {
  VL_EARLIER_RELEASE_USE("pathForResourceNamed:ofType:", "-pathForResourceNamed:inFramework:languages:languages instead");
  return ks::send<KSString*>(resourceManager(self), sel<"pathForResourceNamed:inFramework:languages:">(), name,
                             static_cast<KSString*>(nil), languages(self));
}

KSString* urlForResource(App* self, SEL, KSString* name, KSString*) {
  VL_EARLIER_RELEASE_USE("urlForResourceNamed:ofType:", "urlForResourceNamed:inFramework:languages:request: in VLResourceManager instead");
  VLContext* context = current(self);
  return ks::send<KSString*>(resourceManager(self), sel<"urlForResourceNamed:inFramework:languages:request:">(), name,
                             static_cast<KSString*>(nil), context ? context->_languages() : nil,
                             context ? context->request() : nil);
}

KSString* stringForKey(App* self, SEL, KSString* key, KSString* table, KSString* value) {
  VL_EARLIER_RELEASE_USE("stringForKey:inTableNamed:withDefaultValue:",
       "- (KSString *)stringForKey:(KSString *)aKey inTableNamed:(KSString *)aTableName withDefaultValue:(KSString "
       "*)aDefaultValue inFramework:(KSString *)aFrameworkName languages:(KSArray *)aLanguagesList instead");
  return ks::send<KSString*>(resourceManager(self),
                             sel<"stringForKey:inTableNamed:withDefaultValue:inFramework:languages:">(), key, table,
                             value, static_cast<KSString*>(nil), languages(self));
}

id handleRequest(App* self, SEL, VLRequest* request) {
  VL_EARLIER_RELEASE_USE("handleRequest:", "- (VLResponse*)dispatchRequest:(VLRequest*)aRequest instead");
  return ks::send<id>(App::class_()->_componentRequestHandler(), sel<"_handleRequest:">(), request);
}

id dynamicElement(App* self, SEL, KSString* name, id associations, id element) {
  VL_EARLIER_RELEASE_USE("dynamicElementWithName:associations:template:",
       "- (VLDynamicElement*)dynamicElementWithName:(KSString*)aName associations:(KSDictionary*)someAssociations "
       "template:(VLElement*)anElement languages:(KSArray *)languages instead");
  return ks::send<id>(self, sel<"_dynamicElementWithName:associations:template:languages:">(), name, associations,
                      element, languages(self));
}

// ---- The silent forwards.

BOOL requiresRequestHandling(App*, SEL) { return App::class_()->_requiresVLF35RequestHandling(); }
BOOL requiresTemplateParser(App*, SEL) { return App::class_()->_requiresVLF35TemplateParser(); }
BOOL requiresScripting(App*, SEL) { return App::class_()->_requiresVLF35Scripting(); }

void validateAPI(App* self, SEL) {
  velora::rejectEarlierReleaseOverrides(self, App::class_(),
                                        {"context", "session", "pathForResourceNamed:ofType:",
                                         "urlForResourceNamed:ofType:", "stringForKey:inTableNamed:withDefaultValue:"});
}

}  // namespace

KS_REGISTER_CATEGORY(VLApplication, EarlierRelease,
                     {ks::method<savePage>("savePage:"), ks::method<restorePage>("restorePageForContextID:"),
                      ks::method<pageWithName>("pageWithName:"), ks::method<session>("session"),
                      ks::method<restoreSession>("restoreSession"), ks::method<saveSession>("saveSession:"),
                      ks::method<createSession>("createSession"),
                      ks::method<creationError>("handleSessionCreationError"),
                      ks::method<restorationError>("handleSessionRestorationError"),
                      ks::method<pageError>("handlePageRestorationError"),
                      ks::method<handleException>("handleException:"),
                      ks::method<pathForResource>("pathForResourceNamed:ofType:"),
                      ks::method<urlForResource>("urlForResourceNamed:ofType:"),
                      ks::method<stringForKey>("stringForKey:inTableNamed:withDefaultValue:"),
                      ks::method<handleRequest>("handleRequest:"),
                      ks::method<dynamicElement>("dynamicElementWithName:associations:template:"),
                      ks::method<requiresRequestHandling>("requiresVLF35RequestHandling"),
                      ks::method<requiresTemplateParser>("requiresVLF35TemplateParser"),
                      ks::method<requiresScripting>("requiresVLF35Scripting"),
                      ks::method<validateAPI>("_validateAPI")});
