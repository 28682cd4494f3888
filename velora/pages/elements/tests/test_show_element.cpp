// The methods of VLTestShow (see test_show_element.h).
#include "velora/pages/elements/tests/test_show_element.h"

#include "keelson/collections/KSDictionary.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "velora/pages/elements/VLAssociation.h"
#include "velora/pages/elements/VLComponent.h"
#include "velora/server/VLContext.h"
#include "velora/server/VLElementIDString.h"
#include "velora/server/VLResponse.h"

namespace {

using ks::sel;
using ks::str;

id current(VLContext* context) { return reinterpret_cast<id>(context->component()); }  // a component is an object

VLTestShow* initShow(VLTestShow* self, SEL, KSString*, KSDictionary* associations, VLElement*) {
  self = ks::sendSuper<VLTestShow*>(&VLTestShow::_obrt_class, self, sel<"init">());
  self->_value = KSRetain(ks::as<VLAssociation>(associations ? associations->objectForKey(str<"value">()) : nil));
  self->_action = KSRetain(ks::as<VLAssociation>(associations ? associations->objectForKey(str<"action">()) : nil));
  return self;
}

void showDealloc(VLTestShow* self, SEL cmd) {
  KSRelease(self->_value);
  KSRelease(self->_action);
  ks::sendSuper<void>(&VLTestShow::_obrt_class, self, cmd);
}

void showAppend(VLTestShow* self, SEL, VLResponse* response, VLContext* context) {
  if (!self->_value && self->_action) {
    response->appendContentString(context->componentActionURL());
    return;
  }
  id value = self->_value->valueInComponent(current(context));
  response->appendContentString(value ? ks::rootFace(value)->description() : str<"nil">());
}

id showInvoke(VLTestShow* self, SEL, VLRequest*, VLContext* context) {
  KSString* here = context->elementID();
  if (!self->_action || !here->isEqualToString(context->senderID())) return nil;
  return self->_action->valueInComponent(current(context));
}

}  // namespace

KS_CLASS_DEFINITION(VLTestShow, VLDynamicElement);
KS_REGISTER_CLASS(VLTestShow,
                  {ks::method<initShow>("initWithName:associations:template:"), ks::method<showDealloc>("dealloc"),
                   ks::method<showAppend>("appendToResponse:inContext:"),
                   ks::method<showInvoke>("invokeActionForRequest:inContext:")},
                  {});
