// The applet component: its distribution context, the values of its
// template (VLJavaClientApplet.vl in this library's resources) and the
// answer to each posted client message. The component's bindings reach it
// only after init (its reference hands them over once the instance is
// made), so the distribution context is taken from the binding, or made,
// the first time it is asked for; the page is kept in the session's
// permanent cache at init, while the context's page is the one being built.
#include "ovjavaclient/VLJavaClientApplet.h"

#include "keelson/collections/KSData.h"
#include "keelson/collections/KSMutableData.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/os/KSNotificationCenter.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovjavaclient/OVDistributionContext.h"
#include "velora/server/VLApplication.h"
#include "velora/server/VLContext.h"
#include "velora/server/VLRequest.h"
#include "velora/server/VLResponse.h"
#include "velora/server/VLSession.h"

KS_DEFINE_CONSTANT_STRING(VLJavaClientAppletWillDeallocNotification);
KS_DEFINE_CONSTANT_STRING(VLJavaClientAppletDidVendComponentURLNotification);

namespace {

using ks::sel;
using ks::str;
using Applet = VLJavaClientApplet;

KSString* bindingText(Applet* self, const char* binding) {
  id value = self->valueForBinding(KSString::class_()->stringWithCString(binding));
  return value ? ks::rootFace(value)->description() : nil;
}

BOOL bound(Applet* self, const char* binding) {
  return self->hasBinding(KSString::class_()->stringWithCString(binding));
}

Applet* init(Applet* self, SEL cmd) {
  self = ks::sendSuper<Applet*>(&Applet::_obrt_class, self, cmd);
  if (!self) return nil;
  // The session is made here if the request has none yet: the page must
  // outlive the request that vends its URL.
  VLContext* context = self->context();
  VLComponent* page = context ? context->page() : nil;
  if (page) context->session()->savePageInPermanentCache(page);
  return self;
}

void dealloc(Applet* self, SEL cmd) {
  KSNotificationCenter::class_()->defaultCenter()->postNotificationName_object(
      VLJavaClientAppletWillDeallocNotification, self);
  // The session may keep the context after the component is gone; the
  // context does not retain its target, so it must not name this one.
  if (self->_distributionContext && self->_distributionContext->invocationTarget() == static_cast<id>(self))
    self->_distributionContext->setInvocationTarget(nil);
  KSRelease(self->_distributionContext);
  ks::sendSuper<void>(&Applet::_obrt_class, self, cmd);
}

// A bound context is used as given; a new one answers on the session's
// default editing context, asks the session's consent and calls the
// component for the empty target path.
OVDistributionContext* distributionContext(Applet* self, SEL) {
  if (self->_distributionContext) return self->_distributionContext;
  id given = self->valueForBinding(str<"distributionContext">());
  if (given) {
    self->_distributionContext = static_cast<OVDistributionContext*>(KSRetain(ks::as<OVDistributionContext>(given)));
    return self->_distributionContext;
  }
  VLSession* session = self->session();
  OVDistributionContext* made =
      OVDistributionContext::class_()->alloc()->initWithEditingContext(session->defaultEditingContext());
  made->setDelegate(session);
  made->setInvocationTarget(self);
  self->_distributionContext = made;
  return made;
}

KSString* componentURL(Applet* self, SEL) {
  VLContext* context = self->context();
  KSString* url = context->componentActionURL();
  VLSession* session = self->session();
  // The text alone: the URL object is the context's own dynamic string.
  session->setObject_forKey(KSString::class_()->stringWithString(url), str<"_VLJavaClientAppletComponentURL">());
  session->setObject_forKey(self->distributionContext(), str<"_VLJavaClientAppletDistributionContext">());
  KSNotificationCenter::class_()->defaultCenter()->postNotificationName_object(
      VLJavaClientAppletDidVendComponentURLNotification, self);
  return url;
}

// The body is read whatever the request's content type says.
VLResponse* handleClientRequest(Applet* self, SEL) {
  KSData* body = self->context()->request()->content();
  if (!body) body = KSData::class_()->data();
  VLResponse* response = VLResponse::class_()->alloc()->init()->autorelease();
  response->setContent(self->distributionContext()->responseToClientMessage(body));
  response->setHeader_forKey(str<"x-ovjavaclient-message">(), str<"Content-type">());
  return response;
}

KSString* sessionID(Applet* self, SEL) { return self->session()->sessionID(); }
BOOL no(Applet*, SEL) { return NO; }

KSString* archive(Applet* self, SEL) {
  KSString* bound = bindingText(self, "archive");
  return bound ? bound : str<"ovjavaclient.jar">();
}

KSString* code(Applet* self, SEL) {
  KSString* bound = bindingText(self, "code");
  return bound ? bound : str<"brisen.client.ovinterface.OVApplet">();
}

// Through a web server the jar lies under its document root; otherwise
// the application's resource request handler serves it.
KSString* codebase(Applet* self, SEL) {
  if (KSString* bound = bindingText(self, "codebase")) return bound;
  VLContext* context = self->context();
  VLRequest* request = context->request();
  if (request && request->_isUsingWebServer()) return str<"/Velora/Java">();
  return context->urlWithRequestHandlerKey_path_queryString(VLApplication::class_()->resourceRequestHandlerKey(), nil,
                                                            nil);
}

KSString* interfaceControllerClassName(Applet* self, SEL) { return bindingText(self, "interfaceControllerClassName"); }
KSString* applicationClassName(Applet* self, SEL) { return bindingText(self, "applicationClassName"); }
KSString* channelClassName(Applet* self, SEL) { return bindingText(self, "channelClassName"); }
KSString* language(Applet* self, SEL) { return bindingText(self, "language"); }
BOOL omitsInterfaceController(Applet* self, SEL) { return !bound(self, "interfaceControllerClassName"); }
BOOL omitsApplication(Applet* self, SEL) { return !bound(self, "applicationClassName"); }
BOOL omitsChannel(Applet* self, SEL) { return !bound(self, "channelClassName"); }
BOOL omitsLanguage(Applet* self, SEL) { return !bound(self, "language"); }

KSDictionary* applicationParameters(Applet* self, SEL) {
  KSMutableDictionary* parameters = KSMutableDictionary::class_()->dictionary();
  auto add = [&](const char* binding) {
    if (!bound(self, binding)) return;
    KSString* value = bindingText(self, binding);
    if (value) parameters->setObject_forKey(value, KSString::class_()->stringWithCString(binding));
  };
  add("interfaceControllerClassName");
  add("applicationClassName");
  add("language");
  return parameters;
}

}  // namespace

KS_CLASS_DEFINITION(VLJavaClientApplet, VLComponent);
KS_REGISTER_CLASS(VLJavaClientApplet,
                  {ks::method<init>("init"), ks::method<dealloc>("dealloc"),
                   ks::method<distributionContext>("distributionContext"),
                   ks::method<componentURL>("componentURL"),
                   ks::method<handleClientRequest>("handleClientRequest"), ks::method<sessionID>("sessionID"),
                   ks::method<no>("synchronizesVariablesWithBindings"), ks::method<archive>("archive"),
                   ks::method<code>("code"), ks::method<codebase>("codebase"),
                   ks::method<interfaceControllerClassName>("interfaceControllerClassName"),
                   ks::method<applicationClassName>("applicationClassName"),
                   ks::method<channelClassName>("channelClassName"), ks::method<language>("language"),
                   ks::method<omitsInterfaceController>("shouldOmitInterfaceControllerClassName"),
                   ks::method<omitsApplication>("shouldOmitApplicationClassName"),
                   ks::method<omitsChannel>("shouldOmitChannelClassName"),
                   ks::method<omitsLanguage>("_shouldOmitLanguage"),
                   ks::method<applicationParameters>("clientSideRequestApplicationParameters")},
                  {}, {ks::ivar<&VLJavaClientApplet::_distributionContext>("_distributionContext")});
