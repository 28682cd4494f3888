#include "relationship_model.h"

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/objects/KSException.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"

namespace {

using ks::str;

ModelDescription* modelMakeDescription(KSString* entity, KSArray* attributes, KSArray* toOne, KSArray* toMany,
                                  KSDictionary* inverses) {
  ModelDescription* d = ModelDescription::class_()->new_();  // kept for the process
  d->entity = entity;
  d->attributes = KSRetain(attributes);
  d->toOne = KSRetain(toOne);
  d->toMany = KSRetain(toMany);
  d->inverses = KSRetain(inverses);
  return d;
}

KSArray* modelKeys() { return KSArray::class_()->array(); }
template <class... T>
KSArray* modelKeys(KSString* first, T... rest) {
  return KSArray::class_()->arrayWithObjects(first, rest...);
}

id departmentDescription(Department*, SEL) {
  static ModelDescription* d = modelMakeDescription(
      str<"Department">(), modelKeys(str<"name">()), modelKeys(), modelKeys(str<"employees">()),
      KSDictionary::class_()->dictionaryWithObject_forKey(str<"department">(), str<"employees">()));
  return d;
}
id employeeDescription(Employee*, SEL) {
  static ModelDescription* d = modelMakeDescription(
      str<"Employee">(), modelKeys(str<"name">(), str<"age">()), modelKeys(str<"department">(), str<"desk">()),
      modelKeys(),
      KSDictionary::class_()->dictionaryWithObjectsAndKeys(str<"employees">(), str<"department">(), str<"owner">(),
                                                           str<"desk">()));
  return d;
}
id deskDescription(Desk*, SEL) {
  static ModelDescription* d =
      modelMakeDescription(str<"Desk">(), modelKeys(), modelKeys(str<"owner">()), modelKeys(),
                      KSDictionary::class_()->dictionaryWithObject_forKey(str<"desk">(), str<"owner">()));
  return d;
}

id modelEntityName(ModelDescription* self, SEL) { return self->entity; }
id modelAttributeKeys(ModelDescription* self, SEL) { return self->attributes; }
id modelToOneKeys(ModelDescription* self, SEL) { return self->toOne; }
id modelToManyKeys(ModelDescription* self, SEL) { return self->toMany; }
id modelInverseFor(ModelDescription* self, SEL, KSString* key) { return self->inverses->objectForKey(key); }

id validateValueForKey(ModelDescription*, SEL, id* value, KSString* key) {
  if (key->isEqualToString(str<"name">())) {
    auto* text = ks::as<KSString>(*value);
    if (!text) return KSException::class_()->validationExceptionWithFormat(str<"name is required">());
    *value = text->uppercaseString();
  }
  if (key->isEqualToString(str<"department">()) && !*value) {
    return KSException::class_()->validationExceptionWithFormat(str<"department is required">());
  }
  return nil;
}
id validateObjectForSave(ModelDescription*, SEL, id) { return nil; }

// Employees validate their age themselves: it may not be negative.
id validateAge(Employee*, SEL, id age) {
  if (!age || ks::send<int>(age, ks::sel<"intValue">()) >= 0) return nil;
  return KSException::class_()->validationExceptionWithFormat(str<"age %d is negative">(),
                                                              ks::send<int>(age, ks::sel<"intValue">()));
}

void modelWillChange(ModelObject* self, SEL) { self->willChanges++; }

void deallocDepartment(Department* self, SEL _cmd) {
  KSRelease(self->name);
  KSRelease(self->employees);
  ks::sendSuper<void>(&Department::_obrt_class, self, _cmd);
}
void deallocEmployee(Employee* self, SEL _cmd) {
  KSRelease(self->name);
  KSRelease(self->age);
  KSRelease(self->department);
  KSRelease(self->desk);
  ks::sendSuper<void>(&Employee::_obrt_class, self, _cmd);
}
void deallocDesk(Desk* self, SEL _cmd) {
  KSRelease(self->owner);
  ks::sendSuper<void>(&Desk::_obrt_class, self, _cmd);
}

}  // namespace

KS_CLASS_DEFINITION(ModelDescription, KSObject);
KS_REGISTER_CLASS(ModelDescription,
                  {ks::method<modelEntityName>("entityName"), ks::method<modelAttributeKeys>("attributeKeys"),
                   ks::method<modelToOneKeys>("toOneRelationshipKeys"),
                   ks::method<modelToManyKeys>("toManyRelationshipKeys"),
                   ks::method<modelInverseFor>("inverseForRelationshipKey:"),
                   ks::method<validateValueForKey>("validateValue:forKey:"),
                   ks::method<validateObjectForSave>("validateObjectForSave:")});
KS_CLASS_DEFINITION(ModelObject, KSObject);
KS_REGISTER_CLASS(ModelObject, {ks::method<modelWillChange>("willChange")});
KS_CLASS_DEFINITION(Department, ModelObject);
KS_REGISTER_CLASS(Department,
                  {ks::method<departmentDescription>("classDescription"),
                   ks::method<deallocDepartment>("dealloc")},
                  {}, {ks::ivar<&Department::name>("name"), ks::ivar<&Department::employees>("employees")});
KS_CLASS_DEFINITION(Employee, ModelObject);
KS_REGISTER_CLASS(Employee,
                  {ks::method<employeeDescription>("classDescription"), ks::method<validateAge>("validateAge:"),
                   ks::method<deallocEmployee>("dealloc")},
                  {},
                  {ks::ivar<&Employee::name>("name"), ks::ivar<&Employee::age>("age"),
                   ks::ivar<&Employee::department>("department"), ks::ivar<&Employee::desk>("desk")});
KS_CLASS_DEFINITION(Desk, ModelObject);
KS_REGISTER_CLASS(Desk, {ks::method<deskDescription>("classDescription"), ks::method<deallocDesk>("dealloc")}, {},
                  {ks::ivar<&Desk::owner>("owner")});
