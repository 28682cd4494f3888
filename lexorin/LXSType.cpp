// The methods of the type descriptors. Matching asks each class's own rule
// when the other descriptor is of the receiver's class (or below it) and
// the base rule otherwise, which lets a type name stand for the type it
// denotes on either side.
#include "lexorin/LXSType.h"

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/OVGlobalLocks.h"
#include "ovcontrol/_OVInternallyRefCountedObject.h"

namespace {

using ks::sel;

LXSType* TheObjectType = nullptr;
LXSType* TheVoidType = nullptr;

bool ofClassOf(id other, id receiver) { return other && ks::rootFace(other)->isKindOfClass(receiver->isa); }

// ---- LXSType

void initialize(Class self, SEL) {
  _OVInitGlobalRetainLock();
  if (self != &LXSType::_obrt_class) return;
  TheObjectType = LXSType::class_()->alloc()->init();
  TheVoidType = LXSType::class_()->alloc()->init();
}

LXSType* objectType(Class, SEL) { return TheObjectType; }
LXSType* voidType(Class, SEL) { return TheVoidType; }

id copyWithZone(id self, SEL, KSZone*) { return ks::rootFace(self)->retain(); }

KSString* typeDescription(LXSType* self, SEL) {
  if (self == TheObjectType) return ks::str<"id">();
  if (self == TheVoidType) return ks::str<"void">();
  return ks::format("Type[%@]", KSStringFromClass(self->isa));
}

BOOL baseMatches(LXSType* self, LXSType* other, KSDictionary* varTypes) {
  if (self == other) return YES;
  if (auto* named = ks::asIfInstance<LXSNamedType>(other)) {
    LXSType* denoted = named->referedTypeUsingVarTypes(varTypes);
    if (denoted) return denoted->matchesType_varTypes(self, varTypes);
  }
  return NO;
}

BOOL matchesType(LXSType* self, SEL, LXSType* other, KSDictionary* varTypes) {
  return baseMatches(self, other, varTypes);
}

LXSType* noBaseType(LXSType*, SEL, KSDictionary*) { return nullptr; }
KSDictionary* noFields(LXSType*, SEL, KSDictionary*) { return nullptr; }

// ---- LXSAtomicType

id atomicTypeWithClassName(Class self, SEL, KSString* className) {
  return ks::asClass<LXSAtomicType>(self)->alloc()->initWithClassName(className)->autorelease();
}

LXSAtomicType* initWithClassName(LXSAtomicType* self, SEL, KSString* className) {
  self = ks::sendSuper<LXSAtomicType*>(&LXSAtomicType::_obrt_class, self, sel<"init">());
  if (self) self->_className = ks::as<KSString>(className->copyWithZone(self->zone()));
  return self;
}

void atomicDealloc(LXSAtomicType* self, SEL) {
  KSRelease(self->_className);
  ks::sendSuper<void>(&LXSAtomicType::_obrt_class, self, sel<"dealloc">());
}

KSString* className(LXSAtomicType* self, SEL) { return self->_className; }
KSString* atomicDescription(LXSAtomicType* self, SEL) { return self->_className; }

BOOL atomicMatches(LXSAtomicType* self, SEL, LXSType* other, KSDictionary* varTypes) {
  if (ofClassOf(other, self)) {
    KSString* otherName = static_cast<LXSAtomicType*>(other)->_className;
    return self->_className == otherName || (self->_className && self->_className->isEqualToString(otherName));
  }
  return baseMatches(self, other, varTypes);
}

// ---- LXSNamedType

id namedTypeWithName(Class self, SEL, KSString* name) {
  return ks::asClass<LXSNamedType>(self)->alloc()->initWithName(name)->autorelease();
}

LXSNamedType* initWithName(LXSNamedType* self, SEL, KSString* name) {
  self = ks::sendSuper<LXSNamedType*>(&LXSNamedType::_obrt_class, self, sel<"init">());
  if (self) self->_name = ks::as<KSString>(name->copyWithZone(self->zone()));
  return self;
}

void namedDealloc(LXSNamedType* self, SEL) {
  KSRelease(self->_name);
  ks::sendSuper<void>(&LXSNamedType::_obrt_class, self, sel<"dealloc">());
}

KSString* name(LXSNamedType* self, SEL) { return self->_name; }
KSString* namedDescription(LXSNamedType* self, SEL) { return self->_name; }

LXSType* referedTypeUsingVarTypes(LXSNamedType* self, SEL, KSDictionary* varTypes) {
  auto* entry = ks::asIfInstance<LXSTypeType>(varTypes ? varTypes->objectForKey(self->_name) : nullptr);
  return entry ? entry->_type : nullptr;
}

BOOL namedMatches(LXSNamedType* self, SEL, LXSType* other, KSDictionary* varTypes) {
  LXSType* denoted = self->referedTypeUsingVarTypes(varTypes);
  return denoted && other ? other->matchesType_varTypes(denoted, varTypes) : NO;
}

LXSType* namedBaseType(LXSNamedType* self, SEL, KSDictionary* varTypes) {
  LXSType* denoted = self->referedTypeUsingVarTypes(varTypes);
  return denoted ? denoted->baseTypeUsingVarTypes(varTypes) : nullptr;
}

KSDictionary* namedFields(LXSNamedType* self, SEL, KSDictionary* varTypes) {
  LXSType* denoted = self->referedTypeUsingVarTypes(varTypes);
  return denoted ? denoted->fieldsUsingVarTypes(varTypes) : nullptr;
}

// ---- LXSArrayType

id arrayTypeWithBaseType(Class self, SEL, LXSType* baseType) {
  return ks::asClass<LXSArrayType>(self)->alloc()->initWithBaseType(baseType)->autorelease();
}

LXSArrayType* initWithBaseType(LXSArrayType* self, SEL, LXSType* baseType) {
  self = ks::sendSuper<LXSArrayType*>(&LXSArrayType::_obrt_class, self, sel<"init">());
  if (self) self->_baseType = KSRetain(baseType);
  return self;
}

void arrayDealloc(LXSArrayType* self, SEL) {
  KSRelease(self->_baseType);
  ks::sendSuper<void>(&LXSArrayType::_obrt_class, self, sel<"dealloc">());
}

LXSType* baseType(LXSArrayType* self, SEL) { return self->_baseType; }
LXSType* arrayBaseType(LXSArrayType* self, SEL, KSDictionary*) { return self->_baseType; }
KSString* arrayDescription(LXSArrayType* self, SEL) { return ks::format("%@[]", self->_baseType); }

BOOL arrayMatches(LXSArrayType* self, SEL, LXSType* other, KSDictionary* varTypes) {
  if (ofClassOf(other, self)) {
    LXSType* otherBase = static_cast<LXSArrayType*>(other)->_baseType;
    return self->_baseType ? self->_baseType->matchesType_varTypes(otherBase, varTypes) : otherBase == nullptr;
  }
  return baseMatches(self, other, varTypes);
}

// ---- LXSCompositeType

id compositeTypeWithFields(Class self, SEL, KSDictionary* fields) {
  return ks::asClass<LXSCompositeType>(self)->alloc()->initWithFields(fields)->autorelease();
}

LXSCompositeType* initWithFields(LXSCompositeType* self, SEL, KSDictionary* fields) {
  self = ks::sendSuper<LXSCompositeType*>(&LXSCompositeType::_obrt_class, self, sel<"init">());
  if (self) self->_fields = KSRetain(fields);
  return self;
}

void compositeDealloc(LXSCompositeType* self, SEL) {
  KSRelease(self->_fields);
  ks::sendSuper<void>(&LXSCompositeType::_obrt_class, self, sel<"dealloc">());
}

KSDictionary* fields(LXSCompositeType* self, SEL) { return self->_fields; }
KSDictionary* compositeFields(LXSCompositeType* self, SEL, KSDictionary*) { return self->_fields; }
KSString* compositeDescription(LXSCompositeType* self, SEL) { return ks::format("Composite %@", self->_fields); }

KSArray* sortedNames(KSDictionary* fields) {
  KSArray* names = fields ? fields->allKeys() : KSArray::class_()->array();
  return names->sortedArrayUsingSelector(sel<"compare:">());
}

BOOL compositeMatches(LXSCompositeType* self, SEL, LXSType* other, KSDictionary* varTypes) {
  if (!ofClassOf(other, self)) return baseMatches(self, other, varTypes);
  KSDictionary* otherFields = static_cast<LXSCompositeType*>(other)->_fields;
  KSArray* names = sortedNames(self->_fields);
  if (!names->isEqualToArray(sortedNames(otherFields))) return NO;
  for (uint32_t i = 0, n = names->count(); i < n; i++) {
    id field = names->objectAtIndex(i);
    auto* mine = ks::as<LXSType>(self->_fields->objectForKey(field));
    if (!mine->matchesType_varTypes(ks::as<LXSType>(otherFields->objectForKey(field)), varTypes)) return NO;
  }
  return YES;
}

// ---- LXSProcType

id procTypeWithArgumentTypes(Class self, SEL, KSArray* argumentTypes, BOOL variable, LXSType* returnType) {
  return ks::asClass<LXSProcType>(self)
      ->alloc()
      ->initWithArgumentTypes_variable_returnType(argumentTypes, variable, returnType)
      ->autorelease();
}

LXSProcType* initWithArgumentTypes(LXSProcType* self, SEL, KSArray* argumentTypes, BOOL variable,
                                   LXSType* returnType) {
  self = ks::sendSuper<LXSProcType*>(&LXSProcType::_obrt_class, self, sel<"init">());
  if (!self) return self;
  self->_argumentTypes = KSRetain(argumentTypes);
  self->_variableNumber = variable ? 1 : 0;
  self->_returnType = KSRetain(returnType);
  return self;
}

void procDealloc(LXSProcType* self, SEL) {
  KSRelease(self->_argumentTypes);
  KSRelease(self->_returnType);
  ks::sendSuper<void>(&LXSProcType::_obrt_class, self, sel<"dealloc">());
}

KSArray* argumentTypes(LXSProcType* self, SEL) { return self->_argumentTypes; }
BOOL isVariable(LXSProcType* self, SEL) { return self->_variableNumber ? YES : NO; }
LXSType* returnType(LXSProcType* self, SEL) { return self->_returnType; }

KSString* procDescription(LXSProcType* self, SEL) {
  return ks::format("Proc %@ %@Returning %@", self->_argumentTypes ? id(self->_argumentTypes) : id(ks::str<"()">()),
                    self->_variableNumber ? ks::str<"... ">() : ks::str<"">(),
                    self->_returnType ? id(self->_returnType) : id(ks::str<"void">()));
}

BOOL procMatches(LXSProcType* self, SEL, LXSType* other, KSDictionary* varTypes) {
  if (!ofClassOf(other, self)) return baseMatches(self, other, varTypes);
  auto* proc = static_cast<LXSProcType*>(other);
  uint32_t n = self->_argumentTypes ? self->_argumentTypes->count() : 0;
  if (n != (proc->_argumentTypes ? proc->_argumentTypes->count() : 0)) return NO;
  for (uint32_t i = 0; i < n; i++) {
    auto* mine = ks::as<LXSType>(self->_argumentTypes->objectAtIndex(i));
    if (!mine->matchesType_varTypes(ks::as<LXSType>(proc->_argumentTypes->objectAtIndex(i)), varTypes)) return NO;
  }
  if (!self->_returnType) return proc->_returnType == nullptr;
  return self->_returnType->matchesType_varTypes(proc->_returnType, varTypes);
}

// ---- LXSTypeType

id typeTypeWithType(Class self, SEL, LXSType* type) {
  return ks::asClass<LXSTypeType>(self)->alloc()->initWithType(type)->autorelease();
}

LXSTypeType* initWithType(LXSTypeType* self, SEL, LXSType* type) {
  self = ks::sendSuper<LXSTypeType*>(&LXSTypeType::_obrt_class, self, sel<"init">());
  if (self) self->_type = KSRetain(type);
  return self;
}

void typeTypeDealloc(LXSTypeType* self, SEL) {
  KSRelease(self->_type);
  ks::sendSuper<void>(&LXSTypeType::_obrt_class, self, sel<"dealloc">());
}

LXSType* type(LXSTypeType* self, SEL) { return self->_type; }
KSString* typeTypeDescription(LXSTypeType* self, SEL) { return ks::format("TYPE (%@)", self->_type); }

BOOL typeTypeMatches(LXSTypeType* self, SEL, LXSType* other, KSDictionary* varTypes) {
  if (!ofClassOf(other, self)) return baseMatches(self, other, varTypes);
  LXSType* otherType = static_cast<LXSTypeType*>(other)->_type;
  return self->_type ? self->_type->matchesType_varTypes(otherType, varTypes) : otherType == nullptr;
}

}  // namespace

KS_CLASS_DEFINITION(LXSType, KSObject);
KS_REGISTER_CLASS(LXSType,
                  {ks::method<ov::countedRetain<&LXSType::_refCount>>("retain"),
                   ks::method<ov::countedRelease<&LXSType::_refCount>>("release"),
                   ks::method<ov::countedRetainCount<&LXSType::_refCount>>("retainCount"),
                   ks::method<copyWithZone>("copyWithZone:"), ks::method<typeDescription>("description"),
                   ks::method<matchesType>("matchesType:varTypes:"),
                   ks::method<noBaseType>("baseTypeUsingVarTypes:"), ks::method<noFields>("fieldsUsingVarTypes:")},
                  {ks::method<initialize>("initialize"), ks::method<objectType>("objectType"),
                   ks::method<voidType>("voidType")});

KS_CLASS_DEFINITION(LXSAtomicType, LXSType);
KS_REGISTER_CLASS(LXSAtomicType,
                  {ks::method<initWithClassName>("initWithClassName:"), ks::method<atomicDealloc>("dealloc"),
                   ks::method<className>("className"), ks::method<atomicDescription>("description"),
                   ks::method<atomicMatches>("matchesType:varTypes:")},
                  {ks::method<atomicTypeWithClassName>("atomicTypeWithClassName:")});

KS_CLASS_DEFINITION(LXSNamedType, LXSType);
KS_REGISTER_CLASS(LXSNamedType,
                  {ks::method<initWithName>("initWithName:"), ks::method<namedDealloc>("dealloc"),
                   ks::method<name>("name"), ks::method<namedDescription>("description"),
                   ks::method<referedTypeUsingVarTypes>("referedTypeUsingVarTypes:"),
                   ks::method<namedMatches>("matchesType:varTypes:"),
                   ks::method<namedBaseType>("baseTypeUsingVarTypes:"),
                   ks::method<namedFields>("fieldsUsingVarTypes:")},
                  {ks::method<namedTypeWithName>("namedTypeWithName:")});

KS_CLASS_DEFINITION(LXSArrayType, LXSType);
KS_REGISTER_CLASS(LXSArrayType,
                  {ks::method<initWithBaseType>("initWithBaseType:"), ks::method<arrayDealloc>("dealloc"),
                   ks::method<baseType>("baseType"), ks::method<arrayDescription>("description"),
                   ks::method<arrayMatches>("matchesType:varTypes:"),
                   ks::method<arrayBaseType>("baseTypeUsingVarTypes:")},
                  {ks::method<arrayTypeWithBaseType>("arrayTypeWithBaseType:")});

KS_CLASS_DEFINITION(LXSCompositeType, LXSType);
KS_REGISTER_CLASS(LXSCompositeType,
                  {ks::method<initWithFields>("initWithFields:"), ks::method<compositeDealloc>("dealloc"),
                   ks::method<fields>("fields"), ks::method<compositeDescription>("description"),
                   ks::method<compositeMatches>("matchesType:varTypes:"),
                   ks::method<compositeFields>("fieldsUsingVarTypes:")},
                  {ks::method<compositeTypeWithFields>("compositeTypeWithFields:")});

KS_CLASS_DEFINITION(LXSProcType, LXSType);
KS_REGISTER_CLASS(LXSProcType,
                  {ks::method<initWithArgumentTypes>("initWithArgumentTypes:variable:returnType:"),
                   ks::method<procDealloc>("dealloc"), ks::method<argumentTypes>("argumentTypes"),
                   ks::method<isVariable>("isVariable"), ks::method<returnType>("returnType"),
                   ks::method<procDescription>("description"), ks::method<procMatches>("matchesType:varTypes:")},
                  {ks::method<procTypeWithArgumentTypes>("procTypeWithArgumentTypes:variable:returnType:")});

KS_CLASS_DEFINITION(LXSTypeType, LXSType);
KS_REGISTER_CLASS(LXSTypeType,
                  {ks::method<initWithType>("initWithType:"), ks::method<typeTypeDealloc>("dealloc"),
                   ks::method<type>("type"), ks::method<typeTypeDescription>("description"),
                   ks::method<typeTypeMatches>("matchesType:varTypes:")},
                  {ks::method<typeTypeWithType>("typeTypeWithType:")});
