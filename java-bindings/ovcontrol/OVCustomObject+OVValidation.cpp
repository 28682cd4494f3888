// Validation of custom objects in both styles. The returning operations
// (the control layer's) send the raising ones, which a Java subclass's
// validation methods implement (the entry maps validateForSave and its
// siblings to the raising selectors), and answer a validation failure
// instead of raising it. The raising operations do the control layer's
// work: the class description first, then the object's validate<Key>:
// method, whose failure of any kind is raised naming the object and key.
#include <string>

#include "java-bindings/ovcontrol/OVCustomObject.h"
#include "java-bindings/ovcontrol/OVJavaValidation.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/text/KSString.h"
#include "runtime/obrt.h"

namespace {

id validateValue(OVCustomObject* self, SEL, id* value, KSString* key) {
  return ovjava::answerValidateValue(reinterpret_cast<id>(self), value, key);
}
id validateForSave(OVCustomObject* self, SEL) {
  return ovjava::answerRaising(reinterpret_cast<id>(self), ks::sel<"raisingValidateForSave">());
}
id validateForDelete(OVCustomObject* self, SEL) {
  return ovjava::answerRaising(reinterpret_cast<id>(self), ks::sel<"raisingValidateForDelete">());
}
id validateForInsert(OVCustomObject* self, SEL) {
  return ovjava::answerRaising(reinterpret_cast<id>(self), ks::sel<"raisingValidateForInsert">());
}
id validateForUpdate(OVCustomObject* self, SEL) {
  return ovjava::answerRaising(reinterpret_cast<id>(self), ks::sel<"raisingValidateForUpdate">());
}

void raisingValidateForSave(OVCustomObject* self, SEL) {
  ovjava::raiseReturned(reinterpret_cast<id>(self), ks::sel<"validateForSave">());
}
void raisingValidateForDelete(OVCustomObject* self, SEL) {
  ovjava::raiseReturned(reinterpret_cast<id>(self), ks::sel<"validateForDelete">());
}
void raisingValidateForInsert(OVCustomObject* self, SEL) {
  ovjava::raiseReturned(reinterpret_cast<id>(self), ks::sel<"validateForInsert">());
}
void raisingValidateForUpdate(OVCustomObject* self, SEL) {
  ovjava::raiseReturned(reinterpret_cast<id>(self), ks::sel<"validateForUpdate">());
}

// validateName: for the key name; only a lower-case first letter is raised.
SEL validateSelectorFor(KSString* key) {
  std::string name = key->UTF8String();
  if (!name.empty() && name[0] >= 'a' && name[0] <= 'z') name[0] = static_cast<char>(name[0] - 'a' + 'A');
  return sel_getUid(("validate" + name + ":").c_str());
}

// The value the class description may replace; the validate method's own
// answer is not used.
id raisingValidateValue(OVCustomObject* self, SEL, id value, KSString* key) {
  id local = value;
  auto* failure = reinterpret_cast<KSException*>(
      ks::send<id>(self->classDescription(), ks::sel<"validateValue:forKey:">(), &local, key));
  if (!failure && key) {
    SEL validate = validateSelectorFor(key);
    if (validate && self->respondsToSelector(validate)) {
      KS_DURING
        self->performSelector_withObject(validate, local);
      KS_HANDLER
        failure = localException;
      KS_ENDHANDLER
    }
  }
  if (failure) failure->exceptionRememberingObject_key(reinterpret_cast<id>(self), key)->raise();
  return local;
}

}  // namespace

KS_REGISTER_CATEGORY(OVCustomObject, OVValidation,
                     {ks::method<validateValue>("validateValue:forKey:"),
                      ks::method<raisingValidateValue>("raisingValidateValue:forKey:"),
                      ks::method<validateForSave>("validateForSave"), ks::method<validateForDelete>("validateForDelete"),
                      ks::method<validateForInsert>("validateForInsert"),
                      ks::method<validateForUpdate>("validateForUpdate"),
                      ks::method<raisingValidateForSave>("raisingValidateForSave"),
                      ks::method<raisingValidateForDelete>("raisingValidateForDelete"),
                      ks::method<raisingValidateForInsert>("raisingValidateForInsert"),
                      ks::method<raisingValidateForUpdate>("raisingValidateForUpdate")});
