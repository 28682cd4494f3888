// The base class of direct actions. An action's operation is found by the
// name the URL gives with "Action" appended, looked up among the selectors
// the program already has: a name from outside never adds one, and a name
// holding ":" (an operation that takes arguments) names no action.
#include "velora/server/VLDirectAction.h"

#include <cstring>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "runtime/obrt.h"
#include "velora/server/VLApplication.h"
#include "velora/server/VLApplicationGlobals.h"
#include "velora/server/VLContext.h"
#include "velora/server/VLDirectActionRequestHandler.h"
#include "velora/server/VLRequest.h"
#include "velora/server/VLResponse.h"
#include "velora/server/VLSession.h"

namespace {

using ks::sel;
using ks::str;
using Action = VLDirectAction;

VLApplication* app() { return ks::as<VLApplication>(VLApp); }

id initWithRequest(Action* self, SEL, VLRequest* request) {
  self = ks::sendSuper<Action*>(&Action::_obrt_class, self, sel<"init">());
  if (!self) return nil;
  self->_context = KSRetain(VLContext::class_()->contextWithRequest(request));
  vl::recordRequestSessionID(self->_context);
  return self;
}

void dealloc(Action* self, SEL cmd) {
  KSRelease(self->_context);
  ks::sendSuper<void>(&Action::_obrt_class, self, cmd);
}

VLRequest* request(Action* self, SEL) { return self->_context->request(); }
VLContext* context(Action* self, SEL) { return self->_context; }
VLSession* session(Action* self, SEL) { return self->_context->session(); }
VLSession* privateSession(Action* self, SEL) { return self->_context->_session(); }

VLSession* existingSession(Action* self, SEL) {
  VLContext* context = self->_context;
  if (!context->hasSession())
    if (KSString* sessionID = context->_requestSessionID()) app()->restoreSessionWithID_inContext(sessionID, context);
  return context->_session();
}

id pageWithName(Action* self, SEL, KSString* name) { return app()->pageWithName_inContext(name, self->_context); }

id defaultAction(Action* self, SEL) {
  VLResponse* response = ks::send<VLResponse*>(self->pageWithName(str<"Main">()), sel<"generateResponse">());
  response->disableClientCaching();
  return response;
}

id performActionNamed(Action* self, SEL, KSString* name) {
  KSString* selectorName = ks::format("%@Action", name);
  const char* text = selectorName->UTF8String();
  SEL action = text && !std::strchr(text, ':') ? sel_lookupName(text) : nullptr;
  if (!action)
    ks::raise(KSGenericException, "Couldn't locate action named '%@Action' in class '%@'.", name,
              KSStringFromClass(self->getClass()));
  return ks::send<id>(self, action);
}

template <bool all>
void takeForKeyArray(Action* self, SEL, KSArray* keys) {
  VLRequest* request = self->request();
  for (uint32_t i = 0, n = keys ? keys->count() : 0; i < n; i++) {
    KSString* key = ks::as<KSString>(keys->objectAtIndex(i));
    id value = all ? id(request->formValuesForKey(key)) : request->formValueForKey(key);
    self->takeValue_forKey(value, key);
  }
}

KSArray* keysFrom(KSString* first, KSArgList rest) {
  KSMutableArray* keys = KSMutableArray::class_()->array();
  if (!first) return keys;
  keys->addObject(first);
  for (uint32_t i = 0; i < rest.count; i++) {
    id key = ks::ArgReader{rest.args[i]}.object();
    if (!key) break;
    keys->addObject(key);
  }
  return keys;
}

void takeFormValuesForKeys(Action* self, SEL, KSString* first, KSArgList rest) {
  self->takeFormValuesForKeyArray(keysFrom(first, rest));
}
void takeFormValueArraysForKeys(Action* self, SEL, KSString* first, KSArgList rest) {
  self->takeFormValueArraysForKeyArray(keysFrom(first, rest));
}

void debugWithFormat(Action*, SEL, KSString* format, KSArgList arguments) {
  app()->_debugWithFormat_arguments(format, arguments);
}
void logWithFormat(Action*, SEL, KSString* format, KSArgList arguments) {
  app()->_logWithFormat_arguments(format, arguments);
}
void logWithString(Action*, SEL, KSString* text) { app()->logWithFormat(str<"%@">(), text); }
void debugWithString(Action*, SEL, KSString* text) { app()->_debugWithString(text); }

}  // namespace

KS_CLASS_DEFINITION(VLDirectAction, KSObject);
KS_REGISTER_CLASS(VLDirectAction,
                  {ks::method<initWithRequest>("initWithRequest:"), ks::method<dealloc>("dealloc"),
                   ks::method<request>("request"), ks::method<context>("context"), ks::method<session>("session"),
                   ks::method<existingSession>("existingSession"), ks::method<privateSession>("_session"),
                   ks::method<pageWithName>("pageWithName:"), ks::method<defaultAction>("defaultAction"),
                   ks::method<performActionNamed>("performActionNamed:"),
                   ks::method<takeForKeyArray<false>>("takeFormValuesForKeyArray:"),
                   ks::method<takeForKeyArray<true>>("takeFormValueArraysForKeyArray:"),
                   ks::method<takeFormValuesForKeys>("takeFormValuesForKeys:"),
                   ks::method<takeFormValueArraysForKeys>("takeFormValueArraysForKeys:"),
                   ks::method<debugWithFormat>("debugWithFormat:"), ks::method<logWithFormat>("logWithFormat:"),
                   ks::method<logWithString>("logWithString:"), ks::method<debugWithString>("_debugWithString:")},
                  {}, {});
