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

// Walks the children one element-ID level down; phase answers whether to
// go on after a child.
template <class Phase>
void eachChild(Group* self, VLContext* context, Phase phase) {
  uint32_t n = self->_children_ ? self->_children_->count() : 0;
  if (!n) return;
  vl::appendZeroElementIDComponentIn(context);
  for (uint32_t i = 0; i < n; i++) {
    if (!phase(ks::as<VLElement>(self->_children_->objectAtIndex(i)))) break;
    vl::incrementLastElementIDComponentIn(context);
  }
  vl::deleteLastElementIDComponentIn(context);
}

void takeValues(Group* self, SEL, VLRequest* request, VLContext* context) {
  eachChild(self, context, [&](VLElement* child) {
    child->takeValuesFromRequest_inContext(request, context);
    return true;
  });
}

id invokeAction(Group* self, SEL, VLRequest* request, VLContext* context) {
  id result = nil;
  eachChild(self, context, [&](VLElement* child) {
    result = child->invokeActionForRequest_inContext(request, context);
    return !result;
  });
  return result;
}

void appendToResponse(Group* self, SEL, VLResponse* response, VLContext* context) {
  eachChild(self, context, [&](VLElement* child) {
    child->appendToResponse_inContext(response, context);
    return true;
  });
}

}  // namespace

KS_CLASS_DEFINITION(VXHTMLStaticGroup, VLElement);
KS_REGISTER_CLASS(VXHTMLStaticGroup,
                  {ks::method<initWithContentElements>("initWithContentElements:"), ks::method<children>("_children"),
                   ks::method<dealloc>("dealloc"), ks::method<takeValues>("takeValuesFromRequest:inContext:"),
                   ks::method<invokeAction>("invokeActionForRequest:inContext:"),
                   ks::method<appendToResponse>("appendToResponse:inContext:")},
                  {});
