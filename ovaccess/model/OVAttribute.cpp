// The attribute's life and what it answers: the prototype keys of the class,
// init and dealloc, its own reference count (the count beyond the first in
// _flags.extraRefCount, changed only under _OVGlobalRetainLock), the stored
// values and the kinds of attribute. Nothing here changes the description.
#include "ovaccess/model/OVAttribute.h"

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSTimeZone.h"
#include "keelson/os/KSAllocationEvents.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVExpressionArray.h"
#include "ovaccess/model/OVModel.h"
#include "ovaccess/model/OVRelationship.h"
#include "ovaccess/model/OVStoredProcedure.h"
#include "ovaccess/model/_OVAttributeSupport.h"
#include "ovcontrol/OVGlobalLocks.h"
#include "ovcontrol/OVSpinLock.h"

namespace {

using ks::sel;

// ---- Class side

void initialize(Class self, SEL) {
  if (self != OVAttribute::class_()) return;
  _OVInitGlobalRetainLock();
}

KSArray* prototypeKeys(Class, SEL) { return ov::attributePrototypeKeys(); }

KSString* keyForEnum(Class, SEL, uint32_t index) {
  return index < OVAttributePrototypeKeyCount ? ks::as<KSString>(ov::attributePrototypeKeys()->objectAtIndex(index))
                                              : nullptr;
}

uint32_t enumForKey(Class, SEL, KSString* key) {
  return key ? ov::attributePrototypeKeys()->indexOfObject(key) : uint32_t{KSNotFound};
}

// ---- Life

id init(OVAttribute* self, SEL) {
  self = ks::sendSuper<OVAttribute*>(&OVAttribute::_obrt_class, self, sel<"init">());
  if (self) self->_flags.allowsNull = 1;
  return self;
}

void dealloc(OVAttribute* self, SEL) {
  ov::releaseField(self->_name);
  ov::releaseField(self->_prototypeName);
  ov::releaseField(self->_columnName);
  ov::replaceDefinition(self, nullptr);
  ov::releaseField(self->_externalType);
  ov::releaseField(self->_valueType);
  ov::releaseField(self->_valueClassName);
  ov::releaseField(self->_readFormat);
  ov::releaseField(self->_writeFormat);
  ov::releaseField(self->_serverTimeZone);
  ov::releaseField(self->_valueFactoryMethodName);
  ov::releaseField(self->_adaptorValueConversionMethodName);
  ov::releaseField(self->_sourceToDestinationKeyMap);
  ov::releaseField(self->_userInfo);
  ov::releaseField(self->_internalInfo);
  ks::sendSuper<void>(&OVAttribute::_obrt_class, self, sel<"dealloc">());
}

// ---- The attribute's own count

id retain(OVAttribute* self, SEL) {
  ov::HeldSpinLock held(_OVGlobalRetainLock);
  ks::recordAllocationEvent(ks::objectRetained, ks::pointerBits(self));
  self->_flags.extraRefCount++;
  return self;
}

void release(OVAttribute* self, SEL) {
  bool last;
  {
    ov::HeldSpinLock held(_OVGlobalRetainLock);
    ks::recordAllocationEvent(ks::objectReleased, ks::pointerBits(self));
    last = self->_flags.extraRefCount == 0;
    if (!last) self->_flags.extraRefCount--;
  }
  if (last) ks::send<void>(self, sel<"dealloc">());
}

uint32_t retainCount(OVAttribute* self, SEL) {
  ov::HeldSpinLock held(_OVGlobalRetainLock);
  return self->_flags.extraRefCount + 1;
}

// ---- Stored values

KSString* name(OVAttribute* self, SEL) { return self->_name; }
KSString* columnName(OVAttribute* self, SEL) { return self->_columnName; }
KSString* externalType(OVAttribute* self, SEL) { return self->_externalType; }
KSString* valueType(OVAttribute* self, SEL) { return self->_valueType; }
KSString* valueClassName(OVAttribute* self, SEL) { return self->_valueClassName; }
KSString* readFormat(OVAttribute* self, SEL) { return self->_readFormat; }
KSString* writeFormat(OVAttribute* self, SEL) { return self->_writeFormat; }
uint32_t width(OVAttribute* self, SEL) { return self->_width; }
uint32_t precision(OVAttribute* self, SEL) { return self->_precision; }
int32_t scale(OVAttribute* self, SEL) { return self->_scale; }
BOOL allowsNull(OVAttribute* self, SEL) { return self->_flags.allowsNull ? YES : NO; }
OVParameterDirection parameterDirection(OVAttribute* self, SEL) { return self->_parameterDirection; }
KSDictionary* userInfo(OVAttribute* self, SEL) { return self->_userInfo; }
KSDictionary* internalInfo(OVAttribute* self, SEL) { return self->_internalInfo; }
KSString* prototypeName(OVAttribute* self, SEL) { return self->_prototypeName; }
id parent(OVAttribute* self, SEL) { return self->_parent; }
KSString* valueFactoryMethodName(OVAttribute* self, SEL) { return self->_valueFactoryMethodName; }
SEL valueFactoryMethod(OVAttribute* self, SEL) { return self->_valueFactoryMethod; }
KSString* adaptorValueConversionMethodName(OVAttribute* self, SEL) { return self->_adaptorValueConversionMethodName; }
SEL adaptorValueConversionMethod(OVAttribute* self, SEL) { return self->_adaptorValueConversionMethod; }
OVFactoryMethodArgumentType factoryMethodArgumentType(OVAttribute* self, SEL) { return self->_argumentType; }
OVExpressionArray* definitionArray(OVAttribute* self, SEL) { return self->_definitionArray; }

OVEntity* entity(OVAttribute* self, SEL) {
  return self->_flags.isParentAnOVEntity ? ks::as<OVEntity>(self->_parent) : nullptr;
}

OVStoredProcedure* storedProcedure(OVAttribute* self, SEL) {
  return self->_flags.isParentAnOVEntity ? nullptr : ks::as<OVStoredProcedure>(self->_parent);
}

OVAttribute* prototype(OVAttribute* self, SEL) {
  return ov::lookedUpPrototype(self);
}

KSTimeZone* serverTimeZone(OVAttribute* self, SEL) {
  return self->_serverTimeZone ? self->_serverTimeZone : KSTimeZone::class_()->localTimeZone();
}

// ---- Kinds

BOOL isDerived(OVAttribute* self, SEL) { return self->_definitionArray ? YES : NO; }
BOOL isFlattened(OVAttribute* self, SEL) { return ov::isFlattenedDefinition(self->_definitionArray) ? YES : NO; }

BOOL isReadOnly(OVAttribute* self, SEL) {
  if (self->_flags.isReadOnly) return YES;
  return self->_definitionArray && !ov::isFlattenedDefinition(self->_definitionArray) ? YES : NO;
}

KSString* definition(OVAttribute* self, SEL) {
  if (!self->_definitionArray) return nullptr;
  return self->_definitionArray->valueForSQLExpression(nullptr);
}

BOOL referencesProperty(OVAttribute* self, SEL, id property) {
  if (!self->_definitionArray) return NO;
  return self->_definitionArray->referencesObject(property);
}

BOOL overridesPrototypeDefinitionForKey(OVAttribute* self, SEL, KSString* key) {
  uint32_t index = OVAttribute::class_()->_enumForKey(key);
  if (index == KSNotFound) return NO;
  return !ov::lookedUpPrototype(self) || ov::overrideBit(self, index) ? YES : NO;
}

BOOL hasAnyOverrides(OVAttribute* self, SEL) { return self->_flags.protoOverride ? YES : NO; }

// A relationship on the path may have new joins: the key map is made again.
void flushCache(OVAttribute* self, SEL) { ov::dropKeyMap(self); }

KSString* description(OVAttribute* self, SEL) {
  KSMutableDictionary* plist = KSMutableDictionary::class_()->dictionaryWithCapacity(16);
  self->encodeIntoPropertyList(plist);
  return plist->description();
}

}  // namespace

KS_CLASS_DEFINITION(OVAttribute, KSObject);
KS_REGISTER_CLASS(OVAttribute,
                  {
                      ks::method<init>("init"),
                      ks::method<dealloc>("dealloc"),
                      ks::method<retain>("retain"),
                      ks::method<release>("release"),
                      ks::method<retainCount>("retainCount"),
                      ks::method<name>("name"),
                      ks::method<columnName>("columnName"),
                      ks::method<externalType>("externalType"),
                      ks::method<valueType>("valueType"),
                      ks::method<valueClassName>("valueClassName"),
                      ks::method<readFormat>("readFormat"),
                      ks::method<writeFormat>("writeFormat"),
                      ks::method<width>("width"),
                      ks::method<precision>("precision"),
                      ks::method<scale>("scale"),
                      ks::method<allowsNull>("allowsNull"),
                      ks::method<parameterDirection>("parameterDirection"),
                      ks::method<userInfo>("userInfo"),
                      ks::method<internalInfo>("_internalInfo"),
                      ks::method<prototypeName>("prototypeName"),
                      ks::method<parent>("parent"),
                      ks::method<valueFactoryMethodName>("valueFactoryMethodName"),
                      ks::method<valueFactoryMethod>("valueFactoryMethod"),
                      ks::method<adaptorValueConversionMethodName>("adaptorValueConversionMethodName"),
                      ks::method<adaptorValueConversionMethod>("adaptorValueConversionMethod"),
                      ks::method<factoryMethodArgumentType>("factoryMethodArgumentType"),
                      ks::method<definitionArray>("_definitionArray"),
                      ks::method<entity>("entity"),
                      ks::method<storedProcedure>("storedProcedure"),
                      ks::method<prototype>("prototype"),
                      ks::method<serverTimeZone>("serverTimeZone"),
                      ks::method<isDerived>("isDerived"),
                      ks::method<isFlattened>("isFlattened"),
                      ks::method<isReadOnly>("isReadOnly"),
                      ks::method<isReadOnly>("readOnly"),
                      ks::method<definition>("definition"),
                      ks::method<referencesProperty>("referencesProperty:"),
                      ks::method<overridesPrototypeDefinitionForKey>("overridesPrototypeDefinitionForKey:"),
                      ks::method<hasAnyOverrides>("_hasAnyOverrides"),
                      ks::method<flushCache>("_flushCache"),
                      ks::method<description>("description"),
                  },
                  {
                      ks::method<initialize>("initialize"),
                      ks::method<prototypeKeys>("_prototypeKeys"),
                      ks::method<keyForEnum>("_keyForEnum:"),
                      ks::method<enumForKey>("_enumForKey:"),
                  });
