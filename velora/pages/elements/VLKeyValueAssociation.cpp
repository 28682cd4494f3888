// The methods of VLKeyValueAssociation and VLReadOnlyKeyValueAssociation:
// a key path evaluated in the component. The settable kind validates a
// value before it sets it and hands a validation failure to the component
// instead of raising it; the read-only kind (a path through an aggregate
// such as @count) refuses every write.
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSLogFormat.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/OVValidation.h"
#include "velora/pages/elements/VLAssociation.h"

namespace {

using ks::sel;
using KeyValue = VLKeyValueAssociation;
using ReadOnly = VLReadOnlyKeyValueAssociation;

KeyValue* initWithKeyPath(KeyValue* self, SEL, KSString* keyPath) {
  self = ks::sendSuper<KeyValue*>(&KeyValue::_obrt_class, self, sel<"init">());
  if (self) self->keyPath_ = keyPath->_fastDotPathString()->retain();
  return self;
}

void dealloc(KeyValue* self, SEL) {
  KSRelease(self->keyPath_);
  ks::sendSuper<void>(&KeyValue::_obrt_class, self, sel<"dealloc">());
}

id copyWithZone(KeyValue* self, SEL, KSZone* zone) {
  return KeyValue::class_()->allocWithZone(zone)->initWithKeyPath(self->keyPath_);
}

id valueInComponent(KeyValue* self, SEL, id component) {
  id value = nil;
  KS_DURING
    value = ks::rootFace(component)->valueForKeyPath(self->keyPath_);
  KS_HANDLER
    KSException::class_()->raiseValueForKeyExceptionWithTarget_key_localException(component, self->keyPath_,
                                                                                  localException);
  KS_ENDHANDLER
  if (self->_debugEnabled) self->_logPullValue_inComponent(value, component);
  return value;
}

void setValueInComponent(KeyValue* self, SEL, id value, id component) {
  if (self->keyPath_->length() == 0) velora::raiseNotSettable(self, value, component);
  id set = nil;
  KSException* failed = nil;
  KS_DURING
    set = ks::rootFace(component)->validateTakeValue_forKeyPath(value, self->keyPath_);
  KS_HANDLER
    if (!localException->name()->isEqualToString(OVValidationException))
      KSException::class_()->raiseTakeValueForKeyExceptionWithTarget_key_localException(component, self->keyPath_,
                                                                                        localException);
    failed = localException;
  KS_ENDHANDLER
  if (self->_debugEnabled) self->_logPushValue_inComponent(set, component);
  if (failed) ks::send<void>(component, sel<"validationFailedWithException:value:keyPath:">(), failed, value,
                             self->keyPath_);
}

BOOL isValueSettable(KeyValue* self, SEL) { return self->keyPath_->length() != 0; }
BOOL no(VLAssociation*, SEL) { return NO; }
KSString* keyPath(KeyValue* self, SEL) { return self->keyPath_; }

KSString* description(KeyValue* self, SEL) {
  return ks::format("<%@: 0x%x keyPath=%@>", KSStringFromClass(self->isa), static_cast<const void*>(self),
                    self->keyPath_);
}

// ---- The read-only kind

ReadOnly* readOnlyInitWithKeyPath(ReadOnly* self, SEL, KSString* keyPath) {
  self = ks::sendSuper<ReadOnly*>(&ReadOnly::_obrt_class, self, sel<"init">());
  if (self) self->keyPath_ = keyPath->copyWithZone(self->zone());
  return self;
}

void readOnlyDealloc(ReadOnly* self, SEL) {
  KSRelease(self->keyPath_);
  ks::sendSuper<void>(&ReadOnly::_obrt_class, self, sel<"dealloc">());
}

id readOnlyCopyWithZone(ReadOnly* self, SEL, KSZone* zone) {
  return ReadOnly::class_()->allocWithZone(zone)->initWithKeyPath(self->keyPath_);
}

id readOnlyValueInComponent(ReadOnly* self, SEL, id component) {
  id value = ks::rootFace(component)->valueForKeyPath(self->keyPath_);
  if (self->_debugEnabled) self->_logPullValue_inComponent(value, component);
  return value;
}

void readOnlySetValueInComponent(ReadOnly* self, SEL, id value, id component) {
  velora::raiseNotSettable(self, value, component);
}

KSString* readOnlyKeyPath(ReadOnly* self, SEL) { return self->keyPath_; }

KSString* readOnlyDescription(ReadOnly* self, SEL) {
  return ks::format("<%@: 0x%x keyPath=%@>", KSStringFromClass(self->isa), static_cast<const void*>(self),
                    self->keyPath_);
}

}  // namespace

KS_CLASS_DEFINITION(VLKeyValueAssociation, VLAssociation);
KS_REGISTER_CLASS(VLKeyValueAssociation,
                  {ks::method<initWithKeyPath>("initWithKeyPath:"), ks::method<dealloc>("dealloc"),
                   ks::method<copyWithZone>("copyWithZone:"), ks::method<valueInComponent>("valueInComponent:"),
                   ks::method<setValueInComponent>("setValue:inComponent:"),
                   ks::method<isValueSettable>("isValueSettable"), ks::method<no>("isValueConstant"),
                   ks::method<keyPath>("_debugDescription"), ks::method<keyPath>("_keyPath"),
                   ks::method<description>("description")},
                  {});

KS_CLASS_DEFINITION(VLReadOnlyKeyValueAssociation, VLAssociation);
KS_REGISTER_CLASS(VLReadOnlyKeyValueAssociation,
                  {ks::method<readOnlyInitWithKeyPath>("initWithKeyPath:"), ks::method<readOnlyDealloc>("dealloc"),
                   ks::method<readOnlyCopyWithZone>("copyWithZone:"),
                   ks::method<readOnlyValueInComponent>("valueInComponent:"),
                   ks::method<readOnlySetValueInComponent>("setValue:inComponent:"),
                   ks::method<no>("isValueSettable"), ks::method<no>("isValueConstant"),
                   ks::method<readOnlyKeyPath>("_debugDescription"), ks::method<readOnlyKeyPath>("_keyPath"),
                   ks::method<readOnlyDescription>("description")},
                  {});
