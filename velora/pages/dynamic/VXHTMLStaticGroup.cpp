// The methods of VXHTMLStaticGroup.
#include "velora/pages/dynamic/VXHTMLStaticGroup.h"

#include "keelson/collections/KSArray.h"
#include "velora/server/VLContext.h"

namespace {

using ks::sel;
using Group = VXHTMLStaticGroup;

Group* initWithContentElements(Group* self, SEL, KSArray* children) {
  self = ks::as<Group>(ks::sendSuper<id>(&Group::_obrt_class, self, sel<"init">()));
  // The elements are shared, not copied: only the list is the group's own.
  self->_children_ = children ? KSArray::class_()->alloc()->initWithArray(children) : nil;
  return self;
}

KSArray* children(Group* self, SEL) { return self->_children_; }

void dealloc(Group* self, SEL cmd) {
  KSRelease(self->_children_);
  ks::sendSuper<void>(&Group::_obrt_class, self, cmd);
}

VLElement* child(Group* self, uint32_t i) { return ks::as<VLElement>(self->_children_->objectAtIndex(i)); }
uint32_t count(Group* self) { return self->_children_ ? self->_children_->count() : 0; }

void takeValues(Group* self, SEL, VLRequest* request, VLContext* context) {
  uint32_t n = count(self);
  if (!n) return;
  context->appendZeroElementIDComponent();
  for (uint32_t i = 0; i < n; i++) {
    child(self, i)->takeValuesFromRequest_inContext(request, context);
    context->incrementLastElementIDComponent();
  }
  context->deleteLastElementIDComponent();
}

id invokeAction(Group* self, SEL, VLRequest* request, VLContext* context) {
  uint32_t n = count(self);
  if (!n) return nil;
  id result = nil;
  context->appendZeroElementIDComponent();
  for (uint32_t i = 0; i < n && !result; i++) {
    result = child(self, i)->invokeActionForRequest_inContext(request, context);
    if (!result) context->incrementLastElementIDComponent();
  }
  context->deleteLastElementIDComponent();
  return result;
}

void appendToResponse(Group* self, SEL, VLResponse* response, VLContext* context) {
  uint32_t n = count(self);
  if (!n) return;
  context->appendZeroElementIDComponent();
  for (uint32_t i = 0; i < n; i++) {
    child(self, i)->appendToResponse_inContext(response, context);
    context->incrementLastElementIDComponent();
  }
  context->deleteLastElementIDComponent();
}

}  // namespace

KS_CLASS_DEFINITION(VXHTMLStaticGroup, VLElement);
KS_REGISTER_CLASS(VXHTMLStaticGroup,
                  {ks::method<initWithContentElements>("initWithContentElements:"), ks::method<children>("_children"),
                   ks::method<dealloc>("dealloc"), ks::method<takeValues>("takeValuesFromRequest:inContext:"),
                   ks::method<invokeAction>("invokeActionForRequest:inContext:"),
                   ks::method<appendToResponse>("appendToResponse:inContext:")},
                  {});
