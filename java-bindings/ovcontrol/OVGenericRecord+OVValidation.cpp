// Validation of generic records in both styles, as for custom objects
// (OVCustomObject+OVValidation.cpp), except that the raising value
// validation is the control layer's general one, which asks the class
// description and then the record's validate<Key>: method and names the
// object and key itself.
#include "java-bindings/ovcontrol/OVJavaValidation.h"
#include "keelson/objects/KSException.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/OVGenericRecord.h"
#include "runtime/obrt.h"
#include "runtime/obrt_send.h"

namespace {

id validateValue(id self, SEL, id* value, KSString* key) { return ovjava::answerValidateValue(self, value, key); }
id validateForSave(id self, SEL) { return ovjava::answerRaising(self, ks::sel<"raisingValidateForSave">()); }
id validateForDelete(id self, SEL) { return ovjava::answerRaising(self, ks::sel<"raisingValidateForDelete">()); }
id validateForInsert(id self, SEL) { return ovjava::answerRaising(self, ks::sel<"raisingValidateForInsert">()); }
id validateForUpdate(id self, SEL) { return ovjava::answerRaising(self, ks::sel<"raisingValidateForUpdate">()); }

void raisingValidateForSave(id self, SEL) { ovjava::raiseReturned(self, ks::sel<"validateForSave">()); }
void raisingValidateForDelete(id self, SEL) { ovjava::raiseReturned(self, ks::sel<"validateForDelete">()); }
void raisingValidateForInsert(id self, SEL) { ovjava::raiseReturned(self, ks::sel<"validateForInsert">()); }
void raisingValidateForUpdate(id self, SEL) { ovjava::raiseReturned(self, ks::sel<"validateForUpdate">()); }

id raisingValidateValue(id self, SEL, id value, KSString* key) {
  static Class root = obrt_lookUpClass("KSObject");
  SEL sel = ks::sel<"validateValue:forKey:">();
  id local = value;
  auto* failure = reinterpret_cast<KSException*>(ks::callIMP<id>(obrt_lookup(self, root, sel), self, sel, &local, key));
  if (failure) failure->raise();
  return local;
}

}  // namespace

KS_REGISTER_CATEGORY(OVGenericRecord, OVValidation,
                     {ks::method<validateValue>("validateValue:forKey:"),
                      ks::method<raisingValidateValue>("raisingValidateValue:forKey:"),
                      ks::method<validateForSave>("validateForSave"), ks::method<validateForDelete>("validateForDelete"),
                      ks::method<validateForInsert>("validateForInsert"),
                      ks::method<validateForUpdate>("validateForUpdate"),
                      ks::method<raisingValidateForSave>("raisingValidateForSave"),
                      ks::method<raisingValidateForDelete>("raisingValidateForDelete"),
                      ks::method<raisingValidateForInsert>("raisingValidateForInsert"),
                      ks::method<raisingValidateForUpdate>("raisingValidateForUpdate")});
