// The methods of VLSwitchComponent.
#include "velora/pages/dynamic/VLSwitchComponent.h"

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSLogFormat.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/text/KSString.h"
#include "velora/pages/dynamic/VLHTMLAttributes.h"
#include "velora/pages/dynamic/VLRepetition.h"
#include "velora/pages/elements/VLAssociation.h"
#include "velora/server/VLApplication.h"
#include "velora/server/VLContext.h"

namespace {

using ks::sel;
using Switch = VLSwitchComponent;

Switch* init(Switch* self, SEL, KSString* name, KSDictionary* associations, VLElement* contents) {
  KSMutableDictionary* rest = KSAutorelease(associations->mutableCopy());
  KS_DURING
    id root = ks::sendSuper<id>(&Switch::_obrt_class, self, sel<"initWithName:associations:template:">(), name,
                                associations, static_cast<VLElement*>(nil));
    if (!root) ks::raise(KSGenericException, "Superclass initialization.");
    auto* named = ks::as<VLAssociation>(rest->objectForKey(VLHTMLVLComponentNameAttribute));
    if (!named) named = ks::as<VLAssociation>(rest->objectForKey(VLHTML_ComponentNameAttribute));
    if (!named)
      ks::raise(KSInvalidArgumentException, "VLSwitchComponent: '%@' attribute missing.", VLHTMLVLComponentNameAttribute);
    rest->removeObjectForKey(VLHTMLVLComponentNameAttribute);
    rest->removeObjectForKey(VLHTML_ComponentNameAttribute);
    self->componentName = KSRetain(named);
    self->componentAttributes = KSRetain(rest);
    self->template_ = KSRetain(contents);
    self->componentCache = KSMutableDictionary::class_()->alloc()->init();
    self->_lock = new std::mutex;
  KS_HANDLER
    self->release();
    ks::raise(localException->name(), "VLSwitchComponent: %@", localException->reason());
  KS_ENDHANDLER
  return self;
}

void dealloc(Switch* self, SEL cmd) {
  KSRelease(self->template_);
  KSRelease(self->componentName);
  KSRelease(self->componentAttributes);
  KSRelease(self->componentCache);
  delete self->_lock;
  ks::sendSuper<void>(&Switch::_obrt_class, self, cmd);
}

KSString* description(Switch* self, SEL) {
  return ks::format("<%@ componentName: 0x%x componentAttributes: 0x%x componentCache: 0x%x template: 0x%x",
                    ks::rootFace(ks::classAsObject(self->isa))->description(),
                    static_cast<const void*>(self->componentName), static_cast<const void*>(self->componentAttributes),
                    static_cast<const void*>(self->componentCache), static_cast<const void*>(self->template_));
}

KSString* currentName(Switch* self, SEL, VLContext* context) {
  id value = self->componentName->valueInComponent(reinterpret_cast<id>(context->component()));
  KSString* name = value ? ks::rootFace(value)->description() : nil;
  if (!name || !name->length())
    ks::raise(KSInvalidArgumentException, "VLSwitchComponent: componentName not specified");
  return name;
}

id realComponent(Switch* self, SEL, KSString* name, VLContext* context) {
  // Held while building, so a name two requests show at once is built once.
  std::lock_guard<std::mutex> held(*self->_lock);
  if (id found = self->componentCache->objectForKey(name)) return found;
  id made = VLApplication::class_()->application()->dynamicElementWithName_associations_template_languages(
      name, self->componentAttributes, self->template_, context->_languages());
  if (!made) ks::raise(KSGenericException, "Cannot find component or dynamic element named %@", name);
  self->componentCache->setObject_forKey(made, name);
  return made;
}

// Runs phase on the element for the current name, one component deeper.
template <class Phase>
auto withElement(Switch* self, VLContext* context, Phase phase) {
  KSString* name = ks::send<KSString*>(self, sel<"_elementNameInContext:">(), context);
  VLElement* element = ks::as<VLElement>(self->_realComponentWithName_inContext(name, context));
  context->appendElementIDComponent(vl::elementIDComponentForText(name));
  struct Drop {
    VLContext* context;
    ~Drop() { context->deleteLastElementIDComponent(); }
  } drop{context};
  return phase(element);
}

void takeValues(Switch* self, SEL, VLRequest* request, VLContext* context) {
  withElement(self, context, [&](VLElement* e) { e->takeValuesFromRequest_inContext(request, context); });
}

id invokeAction(Switch* self, SEL, VLRequest* request, VLContext* context) {
  return withElement(self, context, [&](VLElement* e) { return e->invokeActionForRequest_inContext(request, context); });
}

void appendToResponse(Switch* self, SEL, VLResponse* response, VLContext* context) {
  withElement(self, context, [&](VLElement* e) { e->appendToResponse_inContext(response, context); });
}

}  // namespace

KS_CLASS_DEFINITION(VLSwitchComponent, VLDynamicElement);
KS_REGISTER_CLASS(VLSwitchComponent,
                  {ks::method<init>("initWithName:associations:template:"), ks::method<dealloc>("dealloc"),
                   ks::method<description>("description")},
                  {});
KS_REGISTER_CATEGORY(VLSwitchComponent, VLRequestHandling,
                     {ks::method<currentName>("_elementNameInContext:"),
                      ks::method<realComponent>("_realComponentWithName:inContext:"),
                      ks::method<takeValues>("takeValuesFromRequest:inContext:"),
                      ks::method<invokeAction>("invokeActionForRequest:inContext:"),
                      ks::method<appendToResponse>("appendToResponse:inContext:")},
                     {});
