// The methods of VLConstantValueAssociation: a value fixed by the
// declaration (a quoted string, a number, YES, or nil for NO), the same in
// every component and never settable.
#include "keelson/objects/KSLogFormat.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/os/KSZone.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "keelson/text/KSStringEncoding.h"
#include "velora/pages/elements/VLAssociation.h"

namespace {

using ks::sel;
using Constant = VLConstantValueAssociation;

// An ASCII string is kept as a new 8-bit string, whatever form it came in
// (a mutable one, 16-bit characters), so reading it is cheap and it cannot
// change under the association.
Constant* initWithValue(Constant* self, SEL, id value) {
  self = ks::sendSuper<Constant*>(&Constant::_obrt_class, self, sel<"init">());
  if (!self) return self;
  KSString* text = value && ks::rootFace(value)->isKindOfClass(KSString::class_()) ? ks::as<KSString>(value) : nil;
  if (text && text->canBeConvertedToEncoding(KSASCIIStringEncoding))
    self->_value = KSString::class_()->allocWithZone(self->zone())->initWithCString_length(text->cString(),
                                                                                          text->cStringLength());
  else
    self->_value = value ? ks::rootFace(value)->retain() : nil;
  return self;
}

void dealloc(Constant* self, SEL) {
  if (self->_value) ks::rootFace(self->_value)->release();
  ks::sendSuper<void>(&Constant::_obrt_class, self, sel<"dealloc">());
}

id copyWithZone(Constant* self, SEL, KSZone* zone) {
  return Constant::class_()->allocWithZone(zone)->initWithValue(self->_value);
}

id valueInComponent(Constant* self, SEL, id component) {
  if (self->_debugEnabled) self->_logPullValue_inComponent(self->_value, component);
  return self->_value;
}

void setValueInComponent(Constant* self, SEL, id value, id component) {
  velora::raiseNotSettable(self, value, component);
}

KSString* debugDescription(Constant* self, SEL) {
  return self->_value ? KSStringFromClass(self->_value->isa) : ks::str<"nil">();
}

KSString* description(Constant* self, SEL) {
  return ks::format("<%@: 0x%x value=%@>", KSStringFromClass(self->isa), static_cast<const void*>(self),
                    self->_value);
}

}  // namespace

KS_CLASS_DEFINITION(VLConstantValueAssociation, VLAssociation);
KS_REGISTER_CLASS(VLConstantValueAssociation,
                  {ks::method<initWithValue>("initWithValue:"), ks::method<dealloc>("dealloc"),
                   ks::method<copyWithZone>("copyWithZone:"), ks::method<valueInComponent>("valueInComponent:"),
                   ks::method<setValueInComponent>("setValue:inComponent:"),
                   ks::method<debugDescription>("_debugDescription"), ks::method<description>("description")},
                  {});
