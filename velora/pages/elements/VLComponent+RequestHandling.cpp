// VLComponent around a request: waking and sleeping with its definition,
// its subcomponents and its definition's observers, the three phases sent
// on to the template, the conveniences and logging application code uses,
// and answering as an action result.
#include "keelson/collections/KSEnumerator.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "velora/pages/elements/VLComponent.h"
#include "velora/pages/elements/VLComponentDefinition.h"
#include "velora/server/VLApplication.h"
#include "velora/server/VLContext.h"
#include "velora/server/VLRequest.h"
#include "velora/server/VLResponse.h"
#include "velora/server/VLSession.h"

namespace {

using ks::sel;
using ks::str;

VLApplication* application() { return ks::as<VLApplication>(VLApp); }
VLElement* element(VLComponent* component) { return component; }

template <class Each>
void forEachSubcomponent(VLComponent* self, Each each) {
  KSMutableDictionary* subcomponents = self->_subcomponents;
  if (!subcomponents) return;
  KSEnumerator* all = subcomponents->objectEnumerator();
  while (id sub = all->nextObject()) each(ks::as<VLComponent>(sub));
}

// ---- Waking and sleeping.

void awakeInContext(VLComponent* self, SEL, VLContext* context) {
  self->_setContext(context);
  VLComponentDefinition* definition = self->_componentDefinition_();
  definition->setCachingEnabled(self->_caching);
  definition->awake();
  forEachSubcomponent(self, [&](VLComponent* sub) { sub->_awakeInContext(context); });
  definition->_awakeObserversForComponent(self);
  self->_session = nil;
  self->awake();
}

void ensureAwakeInContext(VLComponent* self, SEL, VLContext* context) {
  if (self->_context != context) self->_awakeInContext(context);
}

void hook(VLComponent*, SEL) {}

void sleepInContext(VLComponent* self, SEL, VLContext* context) {
  self->_session = context->_session();
  if (!context) return;
  self->_componentDefinition_()->sleep();
  self->sleep();
  self->_setContext(nil);
  forEachSubcomponent(self, [&](VLComponent* sub) { sub->_sleepInContext(context); });
}

// ---- The phases: the template's.

void takeValues(VLComponent* self, SEL, VLRequest* request, VLContext* context) {
  self->_template_()->takeValuesFromRequest_inContext(request, context);
}
id invokeAction(VLComponent* self, SEL, VLRequest* request, VLContext* context) {
  return self->_template_()->invokeActionForRequest_inContext(request, context);
}
void appendToResponse(VLComponent* self, SEL, VLResponse* response, VLContext* context) {
  self->_template_()->appendToResponse_inContext(response, context);
}

// ---- Conveniences.

VLApplication* app(VLComponent*, SEL) { return application(); }

VLContext* context(VLComponent* self, SEL) {
  if (!self->_context && self->_session) {
    // Back in a request of the remembered session: awake in it, and put
    // to sleep with the others at its end.
    if (VLContext* joined = self->_session->context()) {
      self->_awakeInContext(joined);
      joined->_takeAwakeComponent(self);
    }
  }
  return self->_context;
}

BOOL hasSession(VLComponent* self, SEL) { return self->_context->hasSession(); }

VLSession* session(VLComponent* self, SEL) {
  VLSession* found = self->_context ? self->_context->session() : nil;
  return found ? found : self->_session;
}

id pageWithName(VLComponent* self, SEL, KSString* name) {
  return application()->pageWithName_inContext(name, self->context());
}

void logWithFormat(VLComponent* self, SEL, KSString* format, KSArgList arguments) {
  ks::send<void>(self, sel<"logWithFormat:arguments:">(), format, arguments);
}
void logWithFormatArguments(VLComponent*, SEL, KSString* format, KSArgList arguments) {
  application()->_logWithFormat_arguments(format, arguments);
}
void debugWithFormat(VLComponent*, SEL, KSString* format, KSArgList arguments) {
  application()->_debugWithFormat_arguments(format, arguments);
}
void debugWithString(VLComponent*, SEL, KSString* text) { application()->_debugWithString(text); }
void validationFailed(VLComponent*, SEL, id, id, KSString*) {}

KSString* uniqueID(VLComponent* self, SEL) { return ks::format("%x", static_cast<const void*>(self)); }
void registerObserver(Class, SEL, id observer) { VLComponentDefinition::class_()->_registerObserver(observer); }
KSString* descriptionForResponse(VLComponent* self, SEL, VLResponse*, VLContext*) { return self->_name; }

// Values pushed into a component are not validated by a class description.
id validateValue(VLComponent*, SEL, id*, KSString*) { return nil; }

// ---- As an action result.

VLResponse* generateResponse(VLComponent* self, SEL) { return self->_generateResponseInContext(self->_context); }

VLResponse* generateResponseInContext(VLComponent* self, SEL, VLContext* context) {
  VLResponse* response = KSAutorelease(VLResponse::class_()->alloc()->init());
  if (!context)
    ks::raise(KSGenericException, "%@: unable to generate a response with no context.", reinterpret_cast<id>(self));
  context->deleteAllElementIDComponents();
  if (VLRequest* request = context->request()) response->setHTTPVersion(request->httpVersion());
  response->setHeader_forKey(str<"text/html">(), str<"content-type">());
  context->_setResponse(response);
  if (context->_pageElement() != element(self)) {
    context->_setPageChanged(YES);
    context->_setPageElement(self);
  } else {
    context->_setPageChanged(NO);
  }
  context->_setCurrentComponent(self);
  self->appendToResponse_inContext(response, context);
  VLSession* session = context->_session();
  session->_appendCookieToResponse(response);
  session->_saveCurrentPage();
  context->_incrementContextID();
  context->deleteAllElementIDComponents();
  context->_setPageChanged(YES);
  context->_setPageReplaced(NO);
  return response;
}

}  // namespace

KS_REGISTER_CATEGORY(VLComponent, VLRequestHandling,
                     {ks::method<awakeInContext>("_awakeInContext:"), ks::method<hook>("awake"),
                      ks::method<ensureAwakeInContext>("ensureAwakeInContext:"),
                      ks::method<takeValues>("takeValuesFromRequest:inContext:"),
                      ks::method<invokeAction>("invokeActionForRequest:inContext:"),
                      ks::method<appendToResponse>("appendToResponse:inContext:"),
                      ks::method<sleepInContext>("_sleepInContext:"), ks::method<hook>("sleep")});
KS_REGISTER_CATEGORY(VLComponent, VLConveniences,
                     {ks::method<app>("application"), ks::method<context>("context"),
                      ks::method<hasSession>("hasSession"), ks::method<session>("session"),
                      ks::method<pageWithName>("pageWithName:")});
KS_REGISTER_CATEGORY(VLComponent, VLLogging,
                     {ks::method<logWithFormat>("logWithFormat:"),
                      ks::method<logWithFormatArguments>("logWithFormat:arguments:"),
                      ks::method<debugWithFormat>("debugWithFormat:"), ks::method<debugWithString>("_debugWithString:"),
                      ks::method<validationFailed>("validationFailedWithException:value:keyPath:")});
KS_REGISTER_CATEGORY(VLComponent, VLComponentObserver, {ks::method<uniqueID>("_uniqueID")},
                     {ks::method<registerObserver>("_registerObserver:")});
KS_REGISTER_CATEGORY(VLComponent, VLStatistics,
                     {ks::method<descriptionForResponse>("descriptionForResponse:inContext:")});
KS_REGISTER_CATEGORY(VLComponent, VLActionResults, {ks::method<generateResponse>("generateResponse")});
KS_REGISTER_CATEGORY(VLComponent, VLActionResultsPrivate,
                     {ks::method<generateResponseInContext>("_generateResponseInContext:")});
KS_REGISTER_CATEGORY(VLComponent, ValidationHandling, {ks::method<validateValue>("validateValue:forKey:")});

bool velora::validatesNothing(Class cls) {
  return class_lookupMethod(cls, ks::sel<"validateValue:forKey:">()) == reinterpret_cast<IMP>(&validateValue);
}
