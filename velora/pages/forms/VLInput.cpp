// The methods of VLInput and the family's shared initialisation.
#include "velora/pages/forms/VLInput.h"

#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSLogFormat.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "velora/pages/dynamic/VLHTMLAttributes.h"
#include "velora/pages/elements/VLAssociation.h"
#include "velora/server/VLContext.h"
#include "velora/server/VLElementIDString.h"
#include "velora/server/VLRequest.h"
#include "velora/server/VLResponse.h"

namespace vl {

id buildInput(id self, KSString* className, KSString* superFailure, const std::function<id()>& superInit,
              const std::function<void()>& check, const std::function<void()>& before) {
  bool released = false;
  KS_DURING
    if (before) before();
    released = true;
    id built = superInit();
    if (!built) ks::raise(KSGenericException, "%@", superFailure);
    released = false;
    check();
  KS_HANDLER
    if (!released) ks::rootFace(self)->release();
    ks::raise(localException->name(), "%@: %@", className, localException->reason());
  KS_ENDHANDLER
  return self;
}

VLAssociation* bindingFor(KSDictionary* associations, KSString* key) {
  return associations ? ks::as<VLAssociation>(associations->objectForKey(key)) : nil;
}

KSMutableDictionary* inputAssociations(KSDictionary* associations, KSString* type,
                                       std::initializer_list<KSString*> removed) {
  KSMutableDictionary* copy = associations ? KSAutorelease(associations->mutableCopy())
                                           : KSMutableDictionary::class_()->dictionaryWithCapacity(1);
  if (type) copy->setObject_forKey(VLAssociation::class_()->associationWithValue(type), VLHTMLTypeAttribute);
  for (KSString* key : removed) copy->removeObjectForKey(key);
  return copy;
}

id componentIn(VLContext* context) { return reinterpret_cast<id>(context->component()); }

bool takesValues(VLInput* input, VLContext* context) {
  return !input->disabledInContext(context) && context->_wasFormSubmitted();
}

}  // namespace vl

namespace {

using ks::sel;
using ks::str;

VLInput* init(VLInput* self, SEL, KSString* name, KSDictionary* associations, KSArray* content) {
  return ks::as<VLInput>(vl::buildInput(
      self, str<"VLInput">(), str<"Superclass Initialization">(),
      [&]() -> id {
        KSMutableDictionary* rest =
            vl::inputAssociations(associations, nil, {VLHTMLDisabledAttribute, VLHTMLNameAttribute, VLHTMLValueAttribute});
        // Kept before the base compiles the rest: its failure releases the
        // element, and dealloc lets go of them.
        self->_disabled = KSRetain(vl::bindingFor(associations, VLHTMLDisabledAttribute));
        self->_name = KSRetain(vl::bindingFor(associations, VLHTMLNameAttribute));
        self->_value = KSRetain(vl::bindingFor(associations, VLHTMLValueAttribute));
        return ks::sendSuper<id>(&VLInput::_obrt_class, self, sel<"initWithName:attributeAssociations:contentElements:">(),
                                 name, rest, content);
      },
      [] {}));
}

void dealloc(VLInput* self, SEL cmd) {
  KSRelease(self->_disabled);
  KSRelease(self->_name);
  KSRelease(self->_value);
  ks::sendSuper<void>(&VLInput::_obrt_class, self, cmd);
}

KSString* elementName(VLInput*, SEL) { return str<"INPUT">(); }
BOOL yes(Class, SEL) { return YES; }

BOOL disabledIn(VLInput* self, SEL, VLContext* context) {
  return self->_disabled && self->_evaluateCondition_inContext(self->_disabled, context);
}

KSString* nameIn(VLInput* self, SEL, VLContext* context) {
  if (self->_name)
    if (id value = self->_name->valueInComponent(vl::componentIn(context))) return ks::rootFace(value)->description();
  // The element ID changes as the walk goes on: the name is a copy.
  if (VLElementIDString* elementID = context->elementID())
    return KSAutorelease(ks::as<KSString>(ks::rootFace(reinterpret_cast<id>(elementID))->copy()));
  ks::raise(KSGenericException, "Cannot evaluate 'name' attribute on input.");
}

void takeValues(VLInput* self, SEL, VLRequest* request, VLContext* context) {
  if (self->disabledInContext(context) || !context->_wasFormSubmitted()) return;
  KSString* name = self->nameInContext(context);
  if (!name || !self->_value) return;
  id value = request->formValueForKey(name);
  self->_value->setValue_inComponent(value ? reinterpret_cast<id>(ks::rootFace(value)->description()) : nil,
                                     vl::componentIn(context));
}

void appendAttribute(VLResponse* response, KSString* key, KSString* value) {
  response->appendContentCharacter(' ');
  response->appendContentString(key);
  response->appendContentString(str<"=\"">());
  response->appendContentHTMLAttributeValue(value);
  response->appendContentCharacter('"');
}

void appendValue(VLInput* self, SEL, VLResponse* response, VLContext* context) {
  if (!self->_value) return;
  if (id value = self->_value->valueInComponent(vl::componentIn(context)))
    appendAttribute(response, VLHTMLValueAttribute, ks::rootFace(value)->description());
}

void appendName(VLInput* self, SEL, VLResponse* response, VLContext* context) {
  if (KSString* name = self->nameInContext(context)) appendAttribute(response, VLHTMLNameAttribute, name);
}

void appendOwn(VLInput* self, SEL cmd, VLResponse* response, VLContext* context) {
  ks::sendSuper<void>(&VLInput::_obrt_class, self, cmd, response, context);
  if (self->disabledInContext(context)) {
    response->appendContentCharacter(' ');
    response->appendContentString(VLHTMLDisabledAttribute);
  }
  self->_appendValueToResponse_inContext(response, context);
  self->_appendNameToResponse_inContext(response, context);
}

}  // namespace

KS_CLASS_DEFINITION(VLInput, VLHTMLDynamicElement);
KS_REGISTER_CLASS(VLInput,
                  {ks::method<init>("initWithName:associations:contentElements:"), ks::method<dealloc>("dealloc"),
                   ks::method<elementName>("elementName"), ks::method<disabledIn>("disabledInContext:"),
                   ks::method<nameIn>("nameInContext:"),
                   ks::method<appendValue>("_appendValueToResponse:inContext:"),
                   ks::method<appendName>("_appendNameToResponse:inContext:"),
                   ks::method<appendOwn>("appendVeloraAssociationsToResponse:inContext:")},
                  {ks::method<yes>("hasVeloraAssociations")});
KS_REGISTER_CATEGORY(VLInput, VLRequestHandling, {ks::method<takeValues>("takeValuesFromRequest:inContext:")}, {});
