// OVDisplayGroup between the controls and the objects: the association
// whose control is being edited (retained from its begin to its end), and
// the values set and read through the group. A value is set through the
// object's validateTakeValue:forKeyPath:, so the object decides what is
// stored; keys beginning with "@query" or "@bindings" address the query
// dictionaries instead (OVDisplayGroup+Query.cpp).
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/OVValidation.h"
#include "ovinterface/OVDisplayGroup.h"
#include "ovinterface/OVDisplayGroupSupport.h"

namespace {

using ks::sel;
using ks::str;
using M = OVDisplayGroup;

id editingAssociation(M* self, SEL) { return self->_editingAssociation; }

void associationDidBeginEditing(M* self, SEL, id association) {
  KSRetain(association);
  KSRelease(self->_editingAssociation);
  self->_editingAssociation = association;
}

// Only the association that edits may say it is done.
void associationDidEndEditing(M* self, SEL, id association) {
  if (association != self->_editingAssociation) return;
  KSRelease(self->_editingAssociation);
  self->_editingAssociation = nil;
}

// Without an editing association there is nothing to end.
BOOL endEditing(M* self, SEL) {
  if (!self->_editingAssociation) return YES;
  return ks::send<BOOL>(self->_editingAssociation, sel<"endEditing">());
}

bool isQueryKey(KSString* key) {
  return key && (key->hasPrefix(str<"@query">()) || key->hasPrefix(str<"@bindings">()));
}

// A refusal by the object is the user's to see only when changes are
// validated immediately; anything else that raised is shown either way.
BOOL setValueForObject(M* self, SEL, id value, id object, KSString* key) {
  id stored = nil;
  KSException* failure = nullptr;
  KS_DURING
    if (!object) ks::raise(KSInvalidArgumentException, "no object to set %@ of", key);
    stored = ks::rootFace(object)->validateTakeValue_forKeyPath(value, key);
  KS_HANDLER
    failure = KSAutorelease(KSRetain(localException));
  KS_ENDHANDLER
  if (failure) {
    if (failure->name()->isEqualToString(OVValidationException)) {
      if (!self->validatesChangesImmediately()) return NO;
      return self->validationResponseForFailureSettingObject_value_key_validationException(object, value, key, failure);
    }
    self->_presentAlertWithTitle_message(str<"Error Modifying Object">(), failure->description());
    return NO;
  }
  SEL told = sel<"displayGroup:didSetValue:forObject:key:">();
  if (ov::displaygroup::asks(self, told)) ks::send<void>(self->_delegate, told, self, stored, object, key);
  // An object that is not displayed has no row of its own: all rows are
  // redisplayed (a row past the end would be asked for by a table).
  uint32_t row = self->_displayedObjects->indexOfObjectIdenticalTo(object);
  self->_notifyRowChanged(row == KSNotFound ? -1 : static_cast<int32_t>(row));
  return YES;
}

BOOL setValueForObjectAtIndex(M* self, SEL, id value, uint32_t index, KSString* key) {
  return self->setValue_forObject_key(value, self->_displayedObjects->objectAtIndex(index), key);
}

// A query key writes its dictionary without a redisplay: the controls that
// show it are the ones typing; a key without a "." names none and is dropped.
BOOL setSelectedObjectValue(M* self, SEL, id value, KSString* key) {
  if (isQueryKey(key)) {
    KSString* suffix = nullptr;
    KSMutableDictionary* values = self->_queryDictForKey_keySuffix(key, &suffix);
    if (!values) return YES;
    if (value) values->setObject_forKey(value, suffix);
    else values->removeObjectForKey(suffix);
    return YES;
  }
  id selected = self->selectedObject();
  if (!selected) return NO;
  return self->setValue_forObject_key(value, selected, key);
}

BOOL enabledToSetSelectedObjectValue(M* self, SEL, KSString* key) {
  if (key && key->hasPrefix(str<"@query">())) return YES;
  return self->selectedObjects()->count() == 1 ? YES : NO;
}

// No object or no key has no value (a control bound to nothing yet).
id valueForObjectKey(M*, SEL, id object, KSString* key) {
  return object && key ? ks::rootFace(object)->valueForKeyPath(key) : nil;
}

id valueForKeyObject(M* self, SEL, KSString* key, id object) { return self->valueForObject_key(object, key); }

id valueForObjectAtIndex(M* self, SEL, uint32_t index, KSString* key) {
  return self->valueForKey_object(key, self->_displayedObjects->objectAtIndex(index));
}

// "@" keys other than the query ones are array operators over the
// displayed objects ("@count", "@sum.price").
id selectedObjectValue(M* self, SEL, KSString* key) {
  if (isQueryKey(key)) {
    KSString* suffix = nullptr;
    KSMutableDictionary* values = self->_queryDictForKey_keySuffix(key, &suffix);
    return values ? values->objectForKey(suffix) : nil;
  }
  if (key && key->length() && key->characterAtIndex(0) == '@')
    return ks::rootFace(self->_displayedObjects)->valueForKeyPath(key);
  return self->valueForObject_key(self->selectedObject(), key);
}

// The description is the user's typed text (a combo box's): it is the
// argument of the reason, never its format.
BOOL failedToValidate(M* self, SEL, id, id value, KSString* key, id object, KSString* description) {
  KSException* exception = KSException::class_()->validationExceptionWithFormat(str<"%@">(), description);
  return self->validationResponseForFailureSettingObject_value_key_validationException(object, value, key, exception);
}

BOOL validationResponse(M* self, SEL, id, id, KSString*, KSException* exception) {
  self->_presentAlertWithTitle_message(str<"Validation Error">(), exception ? exception->reason() : nullptr);
  return NO;
}

}  // namespace

KS_REGISTER_CATEGORY(OVDisplayGroup, Editing,
                     {
                         ks::method<editingAssociation>("editingAssociation"),
                         ks::method<associationDidBeginEditing>("associationDidBeginEditing:"),
                         ks::method<associationDidEndEditing>("associationDidEndEditing:"),
                         ks::method<endEditing>("endEditing"),
                         ks::method<setValueForObject>("setValue:forObject:key:"),
                         ks::method<setValueForObjectAtIndex>("setValue:forObjectAtIndex:key:"),
                         ks::method<setSelectedObjectValue>("setSelectedObjectValue:forKey:"),
                         ks::method<enabledToSetSelectedObjectValue>("enabledToSetSelectedObjectValueForKey:"),
                         ks::method<valueForObjectKey>("valueForObject:key:"),
                         ks::method<valueForKeyObject>("valueForKey:object:"),
                         ks::method<valueForObjectAtIndex>("valueForObjectAtIndex:key:"),
                         ks::method<selectedObjectValue>("selectedObjectValueForKey:"),
                         ks::method<failedToValidate>(
                             "association:failedToValidateValue:forKey:object:errorDescription:"),
                         ks::method<validationResponse>(
                             "validationResponseForFailureSettingObject:value:key:validationException:"),
                     });
