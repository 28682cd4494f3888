// The methods of VLRedirectionElement and VLNoContentElement.
#include "velora/pages/dynamic/VLRedirectionElement.h"

#include "keelson/objects/KSLogFormat.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "velora/server/VLContext.h"
#include "velora/server/VLResponse.h"

namespace {

using ks::sel;
using ks::str;
using Redirection = VLRedirectionElement;

id redirectionWith(Class cls, SEL, KSString* url, BOOL permanent) {
  id made = ks::send<id>(ks::classAsObject(cls), sel<"alloc">());
  return KSAutorelease(ks::as<Redirection>(made)->initWithURL_permanent(url, permanent));
}

Redirection* init(Redirection* self, SEL, KSString* url, BOOL permanent) {
  self = ks::as<Redirection>(ks::sendSuper<id>(&Redirection::_obrt_class, self, sel<"init">()));
  self->_url = url ? ks::as<KSString>(url->copy()) : nil;
  self->_permanent = permanent;
  return self;
}

void dealloc(Redirection* self, SEL cmd) {
  KSRelease(self->_url);
  ks::sendSuper<void>(&Redirection::_obrt_class, self, cmd);
}

KSString* url(Redirection* self, SEL) { return self->_url; }
BOOL permanent(Redirection* self, SEL) { return self->_permanent; }

void takeNothing(VLElement*, SEL, VLRequest*, VLContext*) {}
id noAction(VLElement*, SEL, VLRequest*, VLContext*) { return nil; }

KSString* location(KSString* url, VLContext* context) {
  id component = reinterpret_cast<id>(context->component());
  if (!component || !url->isRelativeURL() || url->isFragmentURL()) return url;
  if (auto* found =
          ks::send<KSString*>(component, sel<"urlForResourceNamed:ofType:">(), url, static_cast<KSString*>(nil)))
    return found;
  return ks::format("%@/%@", ks::send<KSString*>(component, sel<"baseURL">()), url);
}

// Only the URL is data: the link itself stays markup.
void appendRedirection(Redirection* self, SEL, VLResponse* response, VLContext* context) {
  KSString* url = self->_url ? self->_url : str<"">();
  response->setHeader_forKey(location(url, context), str<"location">());
  response->setHeader_forKey(str<"text/html">(), str<"content-type">());
  response->setStatus(self->_permanent ? 301 : 302);
  response->appendContentString(self->_permanent ? str<"This URL has been moved to <a HREF=\"">()
                                                 : str<"This URL has been moved temporarily to <a HREF=\"">());
  response->appendContentHTMLAttributeValue(url);
  response->appendContentString(str<"\">">());
  response->appendContentHTMLString(url);
  response->appendContentString(str<"</a>">());
}

// Both elements answer a response of their own: an action's result that is
// not a component reaches the client through it.
VLResponse* generateResponse(VLElement* self, SEL) {
  id context = ks::send<id>(ks::send<id>(ks::classAsObject(VLContext::class_()), sel<"alloc">()), sel<"init">());
  VLResponse* response = KSAutorelease(VLResponse::class_()->alloc()->init());
  self->appendToResponse_inContext(response, ks::as<VLContext>(context));
  KSRelease(context);
  return response;
}

id noContentElement(Class cls, SEL) {
  return KSAutorelease(ks::send<id>(ks::send<id>(ks::classAsObject(cls), sel<"alloc">()), sel<"init">()));
}

void appendNoContent(VLNoContentElement*, SEL, VLResponse* response, VLContext*) { response->setStatus(204); }

}  // namespace

KS_CLASS_DEFINITION(VLRedirectionElement, VLElement);
KS_REGISTER_CLASS(VLRedirectionElement,
                  {ks::method<init>("initWithURL:permanent:"), ks::method<dealloc>("dealloc"),
                   ks::method<url>("url"), ks::method<permanent>("permanent")},
                  {ks::method<redirectionWith>("redirectionWithURL:permanent:")});
KS_REGISTER_CATEGORY(VLRedirectionElement, VLRequestHandling,
                     {ks::method<takeNothing>("takeValuesFromRequest:inContext:"),
                      ks::method<noAction>("invokeActionForRequest:inContext:"),
                      ks::method<appendRedirection>("appendToResponse:inContext:"),
                      ks::method<generateResponse>("generateResponse")},
                     {});
KS_CLASS_DEFINITION(VLNoContentElement, VLElement);
KS_REGISTER_CLASS(VLNoContentElement, {}, {ks::method<noContentElement>("element")});
KS_REGISTER_CATEGORY(VLNoContentElement, VLRequestHandling,
                     {ks::method<takeNothing>("takeValuesFromRequest:inContext:"),
                      ks::method<noAction>("invokeActionForRequest:inContext:"),
                      ks::method<appendNoContent>("appendToResponse:inContext:"),
                      ks::method<generateResponse>("generateResponse")},
                     {});
