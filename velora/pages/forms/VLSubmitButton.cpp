// The methods of VLSubmitButton and VLResetButton.
#include "velora/pages/forms/VLSubmitButton.h"

#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "velora/pages/dynamic/VLHTMLAttributes.h"
#include "velora/pages/dynamic/VLHyperlink.h"
#include "velora/pages/elements/VLAssociation.h"
#include "velora/server/VLContext.h"
#include "velora/server/VLRequest.h"
#include "velora/server/VLResponse.h"

namespace {

using ks::sel;
using ks::str;
using Button = VLSubmitButton;

Button* init(Button* self, SEL, KSString* name, KSDictionary* associations, KSArray*) {
  KSMutableDictionary* rest =
      vl::inputAssociations(associations, str<"submit">(),
                            {VLHTMLActionAttribute, VLHTMLActionClassAttribute, VLHTMLDirectActionNameAttribute});
  if (!rest->objectForKey(VLHTMLValueAttribute))
    rest->setObject_forKey(VLAssociation::class_()->associationWithValue(str<"submit">()), VLHTMLValueAttribute);
  return ks::as<Button>(vl::buildInput(
      self, str<"VLSubmitButton">(), str<"Superclass initialization.">(),
      [&]() -> id {
        return ks::sendSuper<id>(&Button::_obrt_class, self, sel<"initWithName:associations:contentElements:">(), name,
                                 rest, static_cast<KSArray*>(nil));
      },
      [&] {
        self->_action = KSRetain(vl::bindingFor(associations, VLHTMLActionAttribute));
        self->_actionClass = KSRetain(vl::bindingFor(associations, VLHTMLActionClassAttribute));
        self->_directActionName = KSRetain(vl::bindingFor(associations, VLHTMLDirectActionNameAttribute));
        if (self->_action && self->_action->isValueConstant())
          ks::raise(KSInvalidArgumentException, "'%@' is a constant.", VLHTMLActionAttribute);
        if (self->_action && (self->_directActionName || self->_actionClass))
          ks::raise(KSGenericException, "Either '%@' and '%@' both exist, or '%@' and '%@' both exist ",
                    VLHTMLActionAttribute, VLHTMLDirectActionNameAttribute, VLHTMLActionAttribute,
                    VLHTMLActionClassAttribute);
      }));
}

void dealloc(Button* self, SEL cmd) {
  KSRelease(self->_action);
  KSRelease(self->_actionClass);
  KSRelease(self->_directActionName);
  ks::sendSuper<void>(&Button::_obrt_class, self, cmd);
}

bool targetsDirectAction(Button* self) { return self->_directActionName || self->_actionClass; }

void takesNothing(VLInput*, SEL, VLRequest*, VLContext*) {}

id invokeAction(Button* self, SEL, VLRequest* request, VLContext* context) {
  if (self->disabledInContext(context) || !context->_wasFormSubmitted()) return nil;
  // The browser sends the name of the pressed button only.
  if (context->_isMultipleSubmitForm() && !request->formValueForKey(self->nameInContext(context))) return nil;
  context->_setActionInvoked(YES);
  id result = self->_action ? self->_action->valueInComponent(vl::componentIn(context)) : nil;
  return result ? result : reinterpret_cast<id>(context->page());
}

KSString* actionPath(Button* self, VLContext* context) {
  KSString* name = self->_directActionName ? vl::directActionBindingValue(self->_directActionName,
                                                                          VLHTMLDirectActionNameAttribute, context)
                                           : nil;
  KSString* cls =
      self->_actionClass ? vl::directActionBindingValue(self->_actionClass, VLHTMLActionClassAttribute, context) : nil;
  if (cls && cls->isEqualToString(str<"DirectAction">())) cls = nil;
  if (cls && name) return ks::format("%@/%@", cls, name);
  if (cls) return cls;
  return name ? name : str<"">();
}

// The path may come from data: it is escaped like every attribute value.
void appendPath(Button* self, SEL, VLResponse* response, VLContext* context) {
  response->appendContentHTMLAttributeValue(actionPath(self, context));
}

void appendName(Button* self, SEL cmd, VLResponse* response, VLContext* context) {
  if (!targetsDirectAction(self)) {
    ks::sendSuper<void>(&Button::_obrt_class, self, cmd, response, context);
    return;
  }
  response->appendContentString(str<" name=\"">());
  self->_appendActionClassAndNameToResponse_inContext(response, context);
  response->appendContentCharacter('"');
}

void appendToResponse(Button* self, SEL cmd, VLResponse* response, VLContext* context) {
  ks::sendSuper<void>(&Button::_obrt_class, self, cmd, response, context);
  VLRequest* request = context->request();
  if (!targetsDirectAction(self) || (request && request->isFromClientComponent())) return;
  response->appendContentString(str<"<input type=hidden name=VLSubmitAction value=\"">());
  self->_appendActionClassAndNameToResponse_inContext(response, context);
  response->appendContentString(str<"\">">());
}

VLResetButton* initReset(VLResetButton* self, SEL, KSString* name, KSDictionary* associations, KSArray*) {
  KSMutableDictionary* rest = vl::inputAssociations(associations, str<"reset">(), {});
  return ks::as<VLResetButton>(vl::buildInput(
      self, str<"VLResetButton">(), str<"Superclass initialization.">(),
      [&]() -> id {
        return ks::sendSuper<id>(&VLResetButton::_obrt_class, self,
                                 sel<"initWithName:associations:contentElements:">(), name, rest,
                                 static_cast<KSArray*>(nil));
      },
      [] {}));
}

}  // namespace

KS_CLASS_DEFINITION(VLSubmitButton, VLInput);
KS_REGISTER_CLASS(VLSubmitButton,
                  {ks::method<init>("initWithName:associations:contentElements:"), ks::method<dealloc>("dealloc"),
                   ks::method<appendName>("_appendNameToResponse:inContext:"),
                   ks::method<appendPath>("_appendActionClassAndNameToResponse:inContext:")},
                  {});
KS_REGISTER_CATEGORY(VLSubmitButton, VLRequestHandling,
                     {ks::method<takesNothing>("takeValuesFromRequest:inContext:"),
                      ks::method<invokeAction>("invokeActionForRequest:inContext:"),
                      ks::method<appendToResponse>("appendToResponse:inContext:")},
                     {});
KS_CLASS_DEFINITION(VLResetButton, VLInput);
KS_REGISTER_CLASS(VLResetButton, {ks::method<initReset>("initWithName:associations:contentElements:")}, {});
KS_REGISTER_CATEGORY(VLResetButton, VLRequestHandling, {ks::method<takesNothing>("takeValuesFromRequest:inContext:")},
                     {});
