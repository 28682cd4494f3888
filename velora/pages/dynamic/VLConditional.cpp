// The methods of VLConditional.
#include "velora/pages/dynamic/VLConditional.h"

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSLogFormat.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/text/KSString.h"
#include "velora/pages/dynamic/VLHTMLAttributes.h"
#include "velora/pages/elements/VLAssociation.h"
#include "velora/pages/templates/VLHTMLStaticForm.h"

namespace {

using ks::sel;

id initWithTemplate(VLConditional* self, SEL, KSString* name, KSDictionary* associations, VLElement* contents) {
  KSArray* content = contents ? KSArray::class_()->arrayWithObject(contents) : nil;
  return ks::send<id>(self, sel<"initWithName:associations:contentElements:">(), name, associations, content);
}

id init(VLConditional* self, SEL, KSString* name, KSDictionary* associations, KSArray* content) {
  KS_DURING
    id root = ks::sendSuper<id>(&VLConditional::_obrt_class, self, sel<"initWithName:associations:template:">(), name,
                                static_cast<KSDictionary*>(nil), static_cast<VLElement*>(nil));
    if (!root) ks::raise(KSGenericException, "Superclass initialization.");
    self->_condition = KSRetain(ks::as<VLAssociation>(associations->objectForKey(VLHTMLConditionAttribute)));
    self->_negate = KSRetain(ks::as<VLAssociation>(associations->objectForKey(VLHTMLNegateAttribute)));
    if (!self->_condition) ks::raise(KSGenericException, "Missing 'condition' attribute in VLCondition initialization.");
  KS_HANDLER
    self->release();
    ks::raise(localException->name(), "VLConditional: %@", localException->reason());
  KS_ENDHANDLER
  self->_childrenGroup = ks::as<VLHTMLStaticGroup>(VLHTMLStaticGroup::class_()->alloc())->initWithContentElements(content);
  return self;
}

void dealloc(VLConditional* self, SEL cmd) {
  KSRelease(self->_condition);
  KSRelease(self->_negate);
  KSRelease(self->_childrenGroup);
  ks::sendSuper<void>(&VLConditional::_obrt_class, self, cmd);
}

KSString* description(VLConditional* self, SEL cmd) {
  KSString* root = ks::sendSuper<KSString*>(&VLConditional::_obrt_class, self, cmd);
  return ks::format("<%@ condition: 0x%x\n Children Group: %@>", root, static_cast<const void*>(self->_condition),
                    ks::rootFace(self->_childrenGroup)->description());
}

bool shown(VLConditional* self, VLContext* context) {
  bool condition = self->_evaluateCondition_inContext(self->_condition, context);
  bool negate = self->_negate && self->_evaluateCondition_inContext(self->_negate, context);
  return condition != negate;
}

void takeValues(VLConditional* self, SEL, VLRequest* request, VLContext* context) {
  if (shown(self, context)) self->_childrenGroup->takeValuesFromRequest_inContext(request, context);
}

id invokeAction(VLConditional* self, SEL, VLRequest* request, VLContext* context) {
  return shown(self, context) ? self->_childrenGroup->invokeActionForRequest_inContext(request, context) : nil;
}

void appendToResponse(VLConditional* self, SEL, VLResponse* response, VLContext* context) {
  if (shown(self, context)) self->_childrenGroup->appendToResponse_inContext(response, context);
}

}  // namespace

KS_CLASS_DEFINITION(VLConditional, VLDynamicElement);
KS_REGISTER_CLASS(VLConditional,
                  {ks::method<initWithTemplate>("initWithName:associations:template:"),
                   ks::method<init>("initWithName:associations:contentElements:"), ks::method<dealloc>("dealloc"),
                   ks::method<description>("description")},
                  {});
KS_REGISTER_CATEGORY(VLConditional, VLRequestHandling,
                     {ks::method<takeValues>("takeValuesFromRequest:inContext:"),
                      ks::method<invokeAction>("invokeActionForRequest:inContext:"),
                      ks::method<appendToResponse>("appendToResponse:inContext:")},
                     {});
