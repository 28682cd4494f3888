// Derived and flattened attributes: setting a definition from text, its
// normalization, the older definition dictionaries, the values a flattened
// attribute takes from its target, and the readers of a flattened
// attribute's path. A kept definition refers only to columns, relationships
// and literals, and never to an attribute whose expansion it is part of;
// every reader answers nil or NO for an attribute that is not flattened.
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVExpressionArray.h"
#include "ovaccess/model/OVRelationship.h"
#include "ovaccess/model/_OVAttributeSupport.h"
#include "ovaccess/model/_OVEntitySupport.h"

namespace ov {

OVExpressionArray* retainedDefinitionArray(id parsed, KSZone* zone) {
  if (!parsed) return nullptr;
  if (ks::rootFace(parsed)->isKindOfClass(OVExpressionArray::class_()))
    return ks::as<OVExpressionArray>(parsed)->retain();
  OVExpressionArray* wrapped = OVExpressionArray::class_()->allocWithZone(zone)->init();
  wrapped->addObject(parsed);
  return wrapped;
}

}  // namespace ov

namespace {

using ks::sel;
using ks::str;

bool isKind(id object, Class cls) { return object && ks::rootFace(object)->isKindOfClass(cls); }

OVExpressionArray* newArray(KSString* prefix, KSString* infix, KSString* suffix) {
  return OVExpressionArray::class_()->alloc()->initWithPrefix_infix_suffix(prefix, infix, suffix)->autorelease();
}

// ---- Normalizing

// The attributes whose definitions are being expanded, outermost first: an
// attribute met again among them would expand without end.
using OnTheWay = std::vector<OVAttribute*>;

id normalize(id expression, KSArray* path, OnTheWay& onTheWay);

bool isOnTheWay(const OnTheWay& onTheWay, OVAttribute* attribute) {
  for (OVAttribute* a : onTheWay)
    if (a == attribute) return true;
  return false;
}

// A derived attribute's definition, expanded with path; nil for an
// attribute already on the way.
id expand(OVAttribute* attribute, KSArray* path, OnTheWay& onTheWay) {
  if (isOnTheWay(onTheWay, attribute)) return nullptr;
  onTheWay.push_back(attribute);
  id result = normalize(attribute->_definitionArray, path, onTheWay);
  onTheWay.pop_back();
  return result;
}

id normalizeAttribute(OVAttribute* attribute, KSArray* path, OnTheWay& onTheWay) {
  if (isOnTheWay(onTheWay, attribute)) return nullptr;
  if (attribute->isDerived()) return expand(attribute, path, onTheWay);
  if (path->count() == 0) return attribute;
  OVExpressionArray* reached = newArray(str<"">(), str<".">(), str<"">());
  reached->addObjectsFromArray(path);
  reached->addObject(attribute);
  return reached;
}

// A path's parts are relationships up to the last. A parsed expression that
// merely starts with a relationship ("toA * 2") is not one: expanded as a
// path, its other parts would escape the check for attributes on the way.
bool isWholePath(OVExpressionArray* array) {
  if (!array->_isPropertyPath()) return false;
  for (uint32_t i = 0, n = array->count(); i + 1 < n; ++i)
    if (!isKind(array->objectAtIndex(i), OVRelationship::class_())) return false;
  return true;
}

id normalize(id expression, KSArray* path, OnTheWay& onTheWay) {
  if (!expression) return nullptr;
  if (isKind(expression, OVAttribute::class_()))
    return normalizeAttribute(ks::as<OVAttribute>(expression), path, onTheWay);
  if (!isKind(expression, OVExpressionArray::class_())) return expression;
  OVExpressionArray* array = ks::as<OVExpressionArray>(expression);
  uint32_t n = array->count();
  if (isWholePath(array)) {
    OVExpressionArray* reached = newArray(str<"">(), str<".">(), str<"">());
    reached->addObjectsFromArray(path);
    for (uint32_t i = 0; i + 1 < n; ++i) reached->addObject(array->objectAtIndex(i));
    id last = array->lastObject();
    if (isKind(last, OVAttribute::class_())) {
      OVAttribute* attribute = ks::as<OVAttribute>(last);
      if (isOnTheWay(onTheWay, attribute)) return nullptr;
      if (attribute->isDerived()) return expand(attribute, reached, onTheWay);
    }
    reached->addObject(last);
    return reached;
  }
  OVExpressionArray* result = newArray(str<"">(), str<"">(), str<"">());
  for (uint32_t i = 0; i < n; ++i) {
    id part = normalize(array->objectAtIndex(i), path, onTheWay);
    if (!part) return nullptr;
    if (isKind(part, OVExpressionArray::class_()) && !ks::as<OVExpressionArray>(part)->_isPropertyPath())
      result->addObjectsFromArray(ks::as<KSArray>(part));
    else
      result->addObject(part);
  }
  return result;
}

id normalizeDefinition(OVAttribute* self, SEL, id expression, KSArray* path) {
  OnTheWay onTheWay{self};
  return normalize(expression, path ? path : KSArray::class_()->array(), onTheWay);
}

// ---- Setting a definition

void removeFromEntityArray(OVAttribute* self, SEL, KSArray* array, SEL setter) {
  OVEntity* entity = self->entity();
  if (!entity || !array || array->indexOfObjectIdenticalTo(self) == KSNotFound) return;
  KSMutableArray* without = array->mutableCopy()->autorelease();
  without->removeObjectIdenticalTo(self);
  ks::send<BOOL>(entity, setter, static_cast<KSArray*>(without));
}

void leavePrimaryKey(OVAttribute* self) {
  OVEntity* entity = self->entity();
  if (entity) self->_removeFromEntityArray_selector(entity->primaryKeyAttributes(), sel<"setPrimaryKeyAttributes:">());
}

void setDefinitionWithoutFlushingCaches(OVAttribute* self, SEL, KSString* text) {
  OVEntity* entity = self->entity();
  if (!entity) return;
  self->willChange();
  ov::releaseField(self->_columnName);
  if (!text) {
    ov::replaceDefinition(self, nullptr);
    return;
  }
  id parsed = entity->_parseDescription_isFormat_arguments(text, NO, KSArgList{nullptr, 0});
  if (parsed) {
    OVExpressionArray* definition = ov::retainedDefinitionArray(parsed, self->zone());
    id normalized = self->_normalizeDefinition_path(definition, nullptr);
    definition->release();
    ov::replaceDefinition(self, ov::retainedDefinitionArray(normalized, self->zone()));
  }
  leavePrimaryKey(self);
}

void setDefinition(OVAttribute* self, SEL, KSString* text) {
  if (!text && !self->_definitionArray) return;
  self->willChange();
  self->_setDefinitionWithoutFlushingCaches(text);
  self->_setValuesFromTargetAttribute();
  ov::markOwnerEdited(self);
}

void setDefinitionArray(OVAttribute* self, SEL, OVExpressionArray* array) {
  if (array == self->_definitionArray) return;
  self->willChange();
  ov::replaceDefinition(self, array ? array->retain() : nullptr);
  self->_setValuesFromTargetAttribute();
  leavePrimaryKey(self);
  ov::markOwnerEdited(self);
}

// ---- The older definition dictionaries

id objectForPlist(OVAttribute* self, SEL, id plist, KSZone* zone) {
  if (isKind(plist, KSString::class_())) return ks::as<KSString>(plist)->copyWithZone(zone)->autorelease();
  if (!isKind(plist, KSDictionary::class_())) return nullptr;
  KSDictionary* older = ks::as<KSDictionary>(plist);
  KSString* name = ov::plistString(older, "name");
  if (!name) name = ov::plistString(older, "path");
  if (name) {
    OVEntity* entity = self->entity();
    return entity ? entity->_parsePropertyName(name) : nullptr;
  }
  KSArray* parts = ov::plistArray(older, "array");
  if (!parts) return nullptr;
  auto text = [&](const char* key) {
    KSString* found = ov::plistString(older, key);
    return found ? found : str<"">();
  };
  OVExpressionArray* array =
      OVExpressionArray::class_()->allocWithZone(zone)->initWithPrefix_infix_suffix(text("prefix"), text("infix"),
                                                                                   text("suffix"));
  array->autorelease();
  for (uint32_t i = 0, n = parts->count(); i < n; ++i)
    if (id part = self->_objectForPlist_fromZone(parts->objectAtIndex(i), zone)) array->addObject(part);
  return array;
}

// ---- Flattened attributes

KSArray* flattenedParts(OVAttribute* self) {
  return ov::isFlattenedDefinition(self->_definitionArray) ? self->_definitionArray : nullptr;
}

KSString* relationshipPath(OVAttribute* self, SEL) {
  KSArray* parts = flattenedParts(self);
  if (!parts) return nullptr;
  uint32_t n = parts->count() - 1;
  KSMutableArray* names = KSMutableArray::class_()->arrayWithCapacity(n);
  for (uint32_t i = 0; i < n; ++i) names->addObject(ks::as<OVRelationship>(parts->objectAtIndex(i))->name());
  return names->componentsJoinedByString(str<".">());
}

BOOL isMultiHop(OVAttribute* self, SEL) {
  KSArray* parts = flattenedParts(self);
  return parts && parts->count() > 2 ? YES : NO;
}

OVRelationship* firstRelationship(OVAttribute* self, SEL) {
  KSArray* parts = flattenedParts(self);
  return parts ? ks::as<OVRelationship>(parts->objectAtIndex(0)) : nullptr;
}

OVAttribute* targetAttribute(OVAttribute* self, SEL) {
  KSArray* parts = flattenedParts(self);
  return parts ? ks::as<OVAttribute>(parts->lastObject()) : nullptr;
}

OVEntity* targetEntity(OVAttribute* self, SEL) { return self->targetAttribute()->entity(); }

void setValuesFromTargetAttribute(OVAttribute* self, SEL) {
  OVAttribute* target = self->targetAttribute();
  if (!target) return;
  self->setExternalType(target->externalType());
  self->setValueClassName(target->valueClassName());
  self->setValueType(target->valueType());
  self->setWidth(target->width());
  self->setAllowsNull(target->allowsNull());
  self->setReadFormat(target->readFormat());
  self->setWriteFormat(target->writeFormat());
  self->setReadOnly(target->isReadOnly());
  self->setParameterDirection(target->parameterDirection());
  self->setUserInfo(target->userInfo());
  self->_setInternalInfo(target->_internalInfo_());
  switch (target->adaptorValueType()) {
    case OVAdaptorNumberType:
      self->setPrecision(target->precision());
      self->setScale(target->scale());
      break;
    case OVAdaptorBytesType:
      self->setValueFactoryMethodName(target->valueFactoryMethodName());
      self->setAdaptorValueConversionMethodName(target->adaptorValueConversionMethodName());
      self->setFactoryMethodArgumentType(target->factoryMethodArgumentType());
      break;
    case OVAdaptorDateType:
      // The target's own zone: its reader would answer the local zone for
      // none, which would then be written as if chosen.
      self->setServerTimeZone(target->_serverTimeZone);
      break;
    case OVAdaptorCharactersType:
      break;
  }
}

}  // namespace

KS_REGISTER_CATEGORY(OVAttribute, Definitions,
                     {
                         ks::method<normalizeDefinition>("_normalizeDefinition:path:"),
                         ks::method<removeFromEntityArray>("_removeFromEntityArray:selector:"),
                         ks::method<setDefinitionWithoutFlushingCaches>("_setDefinitionWithoutFlushingCaches:"),
                         ks::method<setDefinition>("setDefinition:"),
                         ks::method<setDefinitionArray>("_setDefinitionArray:"),
                         ks::method<objectForPlist>("_objectForPlist:fromZone:"),
                         ks::method<relationshipPath>("relationshipPath"),
                         ks::method<isMultiHop>("isMultiHop"),
                         ks::method<firstRelationship>("firstRelationship"),
                         ks::method<targetAttribute>("targetAttribute"),
                         ks::method<targetEntity>("targetEntity"),
                         ks::method<setValuesFromTargetAttribute>("_setValuesFromTargetAttribute"),
                     });
