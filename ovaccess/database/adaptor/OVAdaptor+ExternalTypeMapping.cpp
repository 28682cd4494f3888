// The class side of OVAdaptor that maps a model to a database: column and
// table names made from property names (lastName -> LAST_NAME) and the
// external types a concrete adaptor gives. A model converted here keeps no
// stored procedures, and every attribute is reset against its prototype.
#include "keelson/collections/KSArray.h"
#include "keelson/text/KSConstantString.h"
#include "ovaccess/database/adaptor/_OVAdaptorSupport.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVModel.h"
#include "ovaccess/model/OVStoredProcedure.h"

namespace {

using ks::sel;
using ks::str;

KSString* externalName(KSString* name) {
  return KSString::class_()->externalNameForInternalName_separatorString_useAllCaps(name, str<"_">(), YES);
}

KSString* internalTypeForExternalType(Class self, SEL cmd, KSString*, OVModel*) {
  ks::asClass<OVAdaptor>(self)->_requestConcreteImplementationForSelector(cmd);
  return nil;
}

KSArray* externalTypesWithModel(Class self, SEL cmd, OVModel*) {
  ks::asClass<OVAdaptor>(self)->_requestConcreteImplementationForSelector(cmd);
  return nil;
}

void assignExternalTypeForAttribute(Class, SEL, OVAttribute*) {}

void assignExternalNameForAttribute(Class, SEL, OVAttribute* attribute) {
  if (!attribute->isDerived()) attribute->setColumnName(externalName(attribute->name()));
}

void assignExternalInfoForAttribute(Class self, SEL, OVAttribute* attribute) {
  auto* cls = ks::asClass<OVAdaptor>(self);
  cls->_assignExternalNameForAttribute(attribute);
  cls->assignExternalTypeForAttribute(attribute);
}

void assignExternalInfoForEntity(Class, SEL, OVEntity* entity) { entity->setExternalName(externalName(entity->name())); }

void recursivelyConvertEntity(Class self, SEL, OVEntity* entity) {
  auto* cls = ks::asClass<OVAdaptor>(self);
  KSArray* attributes = entity->attributes();
  uint32_t count = attributes->count();
  bool named = entity->externalName() != nil;
  for (uint32_t i = 0; i < count && !named; i++)
    named = ks::as<OVAttribute>(attributes->objectAtIndex(i))->columnName() != nil;
  if (!named) {
    cls->assignExternalInfoForEntity(entity);
    for (uint32_t i = 0; i < count; i++) cls->assignExternalInfoForAttribute(ks::as<OVAttribute>(attributes->objectAtIndex(i)));
  }
  for (uint32_t i = 0; i < count; i++) {
    OVAttribute* attribute = ks::as<OVAttribute>(attributes->objectAtIndex(i));
    if (!attribute->prototype() || attribute->overridesPrototypeDefinitionForKey(str<"externalType">()))
      cls->assignExternalTypeForAttribute(attribute);
  }
  for (uint32_t i = 0; i < count; i++) ks::as<OVAttribute>(attributes->objectAtIndex(i))->_resetPrototype();
  for (uint32_t i = 0; i < count; i++) ks::as<OVAttribute>(attributes->objectAtIndex(i))->_updateFromPrototype();
}

void assignExternalInfoForEntireModel(Class self, SEL, OVModel* model) {
  ks::rootFace(ks::classAsObject(self))
      ->performSelector_withEachObjectInArray(sel<"_recursivelyConvertEntity:">(), model->entities());
  // Removal changes the model's own list: walk a copy of it.
  KSArray* procedures = KSArray::class_()->arrayWithArray(model->storedProcedures());
  for (uint32_t i = 0, n = procedures->count(); i < n; i++)
    model->removeStoredProcedure(ks::as<OVStoredProcedure>(procedures->objectAtIndex(i)));
}

}  // namespace

KS_REGISTER_CATEGORY(OVAdaptor, OVExternalTypeMapping, {},
                     {
                         ks::method<internalTypeForExternalType>("internalTypeForExternalType:model:"),
                         ks::method<externalTypesWithModel>("externalTypesWithModel:"),
                         ks::method<assignExternalTypeForAttribute>("assignExternalTypeForAttribute:"),
                         ks::method<assignExternalNameForAttribute>("_assignExternalNameForAttribute:"),
                         ks::method<assignExternalInfoForAttribute>("assignExternalInfoForAttribute:"),
                         ks::method<assignExternalInfoForEntity>("assignExternalInfoForEntity:"),
                         ks::method<recursivelyConvertEntity>("_recursivelyConvertEntity:"),
                         ks::method<assignExternalInfoForEntireModel>("assignExternalInfoForEntireModel:"),
                     });
