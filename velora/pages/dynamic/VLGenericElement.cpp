// The methods of VLGenericElement and VLGenericContainer.
#include "velora/pages/dynamic/VLGenericElement.h"

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSEnumerator.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSLogFormat.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "velora/pages/dynamic/VLHTMLAttributes.h"
#include "velora/pages/elements/VLAssociation.h"
#include "velora/server/VLContext.h"
#include "velora/server/VLRequest.h"
#include "velora/server/VLResponse.h"

namespace {

using ks::sel;
using ks::str;
using Generic = VLGenericElement;
using Container = VLGenericContainer;

KSString* className(Class cls) { return ks::rootFace(ks::classAsObject(cls))->description(); }

VLAssociation* extract(KSMutableDictionary* from, KSString* key) {
  return KSRetain(ks::as<VLAssociation>(from->_extractObjectForKey(key)));
}

Generic* init(Generic* self, SEL, KSString* name, KSDictionary* associations, VLElement* contents) {
  self = ks::as<Generic>(ks::sendSuper<id>(&Generic::_obrt_class, self, sel<"initWithName:associations:template:">(),
                                           name, static_cast<KSDictionary*>(nil), contents));
  KSMutableDictionary* rest = KSAutorelease(associations->mutableCopy());
  self->_elementName = extract(rest, VLHTMLElementNameAttribute);
  self->_name = extract(rest, VLHTMLNameAttribute);
  self->_omitTags = extract(rest, VLHTMLOmitTagsAttribute);
  self->_formValue = extract(rest, VLHTMLFormValueAttribute);
  self->_formValues = extract(rest, VLHTMLFormValuesAttribute);
  self->_hasFormValues = self->_formValue || self->_formValues;
  if (self->_hasFormValues && !self->_name) {
    KSString* cls = className(self->isa);
    self->release();
    ks::raise(KSGenericException, "%@: 'name' attribute is required when formValue(s) is defined.", cls);
  }
  self->_invokeAction = extract(rest, VLHTMLInvokeActionAttribute);
  self->_elementId = extract(rest, VLHTMLElementIDAttribute);
  self->_otherTagString = extract(rest, VLHTMLOtherTagStringAttribute);
  self->_otherAssociations = ks::as<KSDictionary>(rest->copy());
  return self;
}

void dealloc(Generic* self, SEL cmd) {
  for (VLAssociation* a : {self->_elementName, self->_name, self->_omitTags, self->_formValue, self->_formValues,
                           self->_invokeAction, self->_elementId, self->_otherTagString})
    KSRelease(a);
  KSRelease(self->_otherAssociations);
  ks::sendSuper<void>(&Generic::_obrt_class, self, cmd);
}

KSString* description(Generic* self, SEL) {
  auto at = [](VLAssociation* a) { return static_cast<const void*>(a); };
  return ks::format(
      "<%@ 0x%x elementName: 0x%x name: 0x%x omitTags: 0x%x formValue: 0x%x formValues: 0x%x invokeAction: 0x%x "
      "elementID: 0x%x otherTagString: 0x%x otherAttributes: %@>",
      className(self->isa), static_cast<const void*>(self), at(self->_elementName), at(self->_name),
      at(self->_omitTags), at(self->_formValue), at(self->_formValues), at(self->_invokeAction), at(self->_elementId),
      at(self->_otherTagString), ks::rootFace(self->_otherAssociations)->description());
}

id component(VLContext* context) { return reinterpret_cast<id>(context->component()); }

KSString* describedValue(VLAssociation* association, VLContext* context) {
  id value = association ? association->valueInComponent(component(context)) : nil;
  return value ? ks::rootFace(value)->description() : nil;
}

// A tag name from data could open any markup: only letters, digits and
// "-" are written; anything else stops the page.
KSString* checkedTagName(KSString* name) {
  uint32_t n = name->length();
  bool fine = n > 0;
  for (uint32_t i = 0; i < n && fine; i++) {
    auto c = name->characterAtIndex(i);
    fine = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
  }
  if (!fine) ks::raise(KSGenericException, "VLGenericElement: the element name must be letters, digits and '-'.");
  return name;
}

KSString* elementNameIn(Generic* self, SEL, VLContext* context) {
  if (!self->_elementName) return nil;
  if (self->_omitTags && self->_evaluateCondition_inContext(self->_omitTags, context)) return nil;
  KSString* name = describedValue(self->_elementName, context);
  return name ? checkedTagName(name) : nil;
}

void appendOtherAttributes(Generic* self, SEL, VLResponse* response, VLContext* context) {
  KSEnumerator* keys = self->_otherAssociations->keyEnumerator();
  while (KSString* key = ks::as<KSString>(keys->nextObject())) {
    KSString* value = describedValue(ks::as<VLAssociation>(self->_otherAssociations->objectForKey(key)), context);
    if (!value) continue;
    response->appendContentCharacter(' ');
    response->appendContentString(key);
    response->appendContentString(str<"=\"">());
    response->appendContentHTMLAttributeValue(value);
    response->appendContentCharacter('"');
  }
}

void appendTag(Generic* self, SEL, KSString* tag, VLResponse* response, VLContext* context) {
  response->appendContentCharacter('<');
  response->appendContentString(tag);
  if (self->_name) {
    response->appendContentString(str<" name=\"">());
    if (KSString* name = describedValue(self->_name, context)) response->appendContentHTMLAttributeValue(name);
    response->appendContentCharacter('"');
  }
  ks::send<void>(self, sel<"_appendOtherAttributesToResponse:inContext:">(), response, context);
  KSString* other = describedValue(self->_otherTagString, context);
  if (other && other->length()) {
    response->appendContentCharacter(' ');
    response->appendContentString(other);
  }
  response->appendContentCharacter('>');
}

void noteElementID(Generic* self, VLContext* context) {
  if (self->_elementId)
    self->_elementId->setValue_inComponent(ks::rootFace(reinterpret_cast<id>(context->elementID()))->description(),
                                           component(context));
}

KSString* appendStart(Generic* self, SEL, VLResponse* response, VLContext* context) {
  noteElementID(self, context);
  KSString* tag = ks::send<KSString*>(self, sel<"_elementNameInContext:">(), context);
  if (tag) ks::send<void>(self, sel<"_appendTagWithName:toResponse:inContext:">(), tag, response, context);
  return tag;
}

KSString* startTag(Generic* self, VLResponse* response, VLContext* context) {
  return ks::send<KSString*>(self, sel<"_elementNameAppenedToResponse:inContext:">(), response, context);
}

void appendToResponse(Generic* self, SEL, VLResponse* response, VLContext* context) {
  startTag(self, response, context);
}

void takeValues(Generic* self, SEL, VLRequest* request, VLContext* context) {
  if (!self->_hasFormValues) return;
  KSString* name = describedValue(self->_name, context);
  noteElementID(self, context);
  id p = component(context);
  if (self->_formValue) self->_formValue->setValue_inComponent(name ? request->formValueForKey(name) : nil, p);
  if (self->_formValues)
    self->_formValues->setValue_inComponent(name ? reinterpret_cast<id>(request->formValuesForKey(name)) : nil, p);
}

id invokeAction(Generic* self, SEL, VLRequest* request, VLContext* context) {
  id p = component(context);
  if (!self->_invokeAction || !self->_invokeAction->_isImplementedForComponent(p)) return nil;
  KSString* sender = context->senderID();
  bool fires = sender && sender->isEqualToString(reinterpret_cast<KSString*>(context->elementID()));
  if (!fires && self->_name) {
    KSString* name = describedValue(self->_name, context);
    fires = name && request && request->formValueForKey(name);
  }
  if (!fires) return nil;
  noteElementID(self, context);
  id result = self->_invokeAction->valueInComponent(p);
  return result ? result : reinterpret_cast<id>(context->page());
}

// ---- The container

Container* initContainer(Container* self, SEL cmd, KSString* name, KSDictionary* associations, VLElement* contents) {
  self = ks::as<Container>(ks::sendSuper<id>(&Container::_obrt_class, self, cmd, name, associations,
                                             static_cast<VLElement*>(nil)));
  self->_children = KSRetain(contents);
  return self;
}

void containerDealloc(Container* self, SEL cmd) {
  KSRelease(self->_children);
  ks::sendSuper<void>(&Container::_obrt_class, self, cmd);
}

KSString* containerDescription(Container* self, SEL cmd) {
  return ks::format("<%@: 0x%x %@\n%@>", className(self->isa), static_cast<const void*>(self),
                    ks::sendSuper<KSString*>(&Container::_obrt_class, self, cmd),
                    self->_children ? ks::rootFace(self->_children)->description() : str<"nil">());
}

void containerAppend(Container* self, SEL, VLResponse* response, VLContext* context) {
  KSString* tag = startTag(self, response, context);
  if (self->_children) self->_children->appendToResponse_inContext(response, context);
  if (tag) {
    response->appendContentString(str<"</">());
    response->appendContentString(tag);
    response->appendContentCharacter('>');
  }
}

id containerInvoke(Container* self, SEL cmd, VLRequest* request, VLContext* context) {
  id result = ks::sendSuper<id>(&Container::_obrt_class, self, cmd, request, context);
  if (result || !self->_children) return result;
  return self->_children->invokeActionForRequest_inContext(request, context);
}

void containerTake(Container* self, SEL cmd, VLRequest* request, VLContext* context) {
  ks::sendSuper<void>(&Container::_obrt_class, self, cmd, request, context);
  if (self->_children) self->_children->takeValuesFromRequest_inContext(request, context);
}

}  // namespace

KS_CLASS_DEFINITION(VLGenericElement, VLDynamicElement);
KS_REGISTER_CLASS(VLGenericElement,
                  {ks::method<dealloc>("dealloc"), ks::method<description>("description"),
                   ks::method<init>("initWithName:associations:template:"),
                   ks::method<elementNameIn>("_elementNameInContext:"),
                   ks::method<appendOtherAttributes>("_appendOtherAttributesToResponse:inContext:"),
                   ks::method<appendTag>("_appendTagWithName:toResponse:inContext:"),
                   ks::method<appendStart>("_elementNameAppenedToResponse:inContext:"),
                   ks::method<appendToResponse>("appendToResponse:inContext:"),
                   ks::method<takeValues>("takeValuesFromRequest:inContext:"),
                   ks::method<invokeAction>("invokeActionForRequest:inContext:")},
                  {});
KS_CLASS_DEFINITION(VLGenericContainer, VLGenericElement);
KS_REGISTER_CLASS(VLGenericContainer,
                  {ks::method<containerDealloc>("dealloc"), ks::method<containerDescription>("description"),
                   ks::method<initContainer>("initWithName:associations:template:"),
                   ks::method<containerAppend>("appendToResponse:inContext:"),
                   ks::method<containerInvoke>("invokeActionForRequest:inContext:"),
                   ks::method<containerTake>("takeValuesFromRequest:inContext:")},
                  {});
