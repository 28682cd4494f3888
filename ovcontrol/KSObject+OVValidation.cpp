// The category OVValidation of KSObject: validating one value (class
// description first, then the object's own validateKey: method), storing a
// value only once it is valid, and validating a whole object before it is
// saved. Validation answers exceptions; only validateTakeValue:forKeyPath:
// raises one.
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSObject.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/OVValidation.h"

namespace {

using ks::sel;

// The value travels by pointer so that a validator may replace it.
id validateValueForKey(KSObject* self, SEL, id* value, KSString* key) {
  id exception = ks::send<id>(self->classDescription(), sel<"validateValue:forKey:">(), value, key);
  if (!exception) {
    SEL validator = ov::selectorWithCapitalizedKey("validate", key, ":");
    if (self->respondsToSelector(validator)) exception = self->performSelector_withObject(validator, *value);
  }
  return ks::as<KSException>(exception)->exceptionRememberingObject_key(self, key);
}

id validateTakeValueForKeyPath(KSObject* self, SEL, id value, KSString* path) {
  KSRange dot = path->rangeOfString(ks::str<".">());
  if (dot.length) {
    id first = self->valueForKey(path->substringToIndex(dot.location));
    return ks::rootFace(first)->validateTakeValue_forKeyPath(value, path->substringFromIndex(dot.location + 1));
  }
  id checked = value;
  if (id exception = self->validateValue_forKey(&checked, path)) ks::as<KSException>(exception)->raise();
  id current = self->valueForKey(path);
  if (checked != current && !ks::rootFace(checked)->isEqual(current)) self->takeValue_forKey(checked, path);
  return checked;
}

// Within each list the keys are visited from the last to the first, and the
// exceptions keep the order they were found in.
void validateKeys(KSObject* self, KSArray* keys, KSMutableArray* found) {
  for (uint32_t i = keys->count(); i > 0; i--) {
    auto* key = ks::as<KSString>(keys->objectAtIndex(i - 1));
    id value = self->valueForKey(key);
    if (id exception = self->validateValue_forKey(&value, key)) found->addObject(exception);
  }
}

id validateForSave(KSObject* self, SEL) {
  KSMutableArray* found = KSMutableArray::class_()->arrayWithCapacity(4);
  if (id exception = ks::send<id>(self->classDescription(), sel<"validateObjectForSave:">(), self)) {
    found->addObject(exception);
  }
  validateKeys(self, self->attributeKeys(), found);
  validateKeys(self, self->toOneRelationshipKeys(), found);
  validateKeys(self, self->toManyRelationshipKeys(), found);
  if (found->count() == 0) return nil;
  return KSException::class_()->aggregateExceptionWithExceptions(found);
}

// A subclass's validateForSave serves insert and update too.
id validateBySaveRules(KSObject* self, SEL) { return self->validateForSave(); }

}  // namespace

KS_REGISTER_CATEGORY(KSObject, OVValidation,
                     {ks::method<validateValueForKey>("validateValue:forKey:"),
                      ks::method<validateTakeValueForKeyPath>("validateTakeValue:forKeyPath:"),
                      ks::method<validateForSave>("validateForSave"),
                      ks::method<validateBySaveRules>("validateForInsert"),
                      ks::method<validateBySaveRules>("validateForUpdate")});
