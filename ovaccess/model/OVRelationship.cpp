// The relationship's life and what it answers from its fields: the class
// set-up, init and dealloc, the reference count kept in the 25 high bits of
// the flags word under _OVGlobalRetainLock, the derived properties of simple
// and flattened relationships, and the names of join semantics and delete
// rules. A flattened relationship has a definition array and no joins.
#include "ovaccess/model/OVRelationship.h"

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSException.h"
#include "keelson/os/KSAllocationEvents.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSLogMessage.h"
#include "keelson/text/KSString.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVExpressionArray.h"
#include "ovaccess/model/OVJoin.h"
#include "ovaccess/model/OVModel.h"
#include "ovaccess/model/OVModelGroup.h"
#include "ovaccess/model/_OVEntitySupport.h"
#include "ovaccess/model/_OVRelationshipSupport.h"
#include "ovcontrol/OVGlobalLocks.h"
#include "ovcontrol/OVQualifier.h"
#include "ovcontrol/_OVMKKDSubsetMapping.h"

KS_DEFINE_CONSTANT_STRING_TEXT(OVDeleteRuleNullifyString, "OVDeleteRuleNullify");
KS_DEFINE_CONSTANT_STRING_TEXT(OVDeleteRuleCascadeString, "OVDeleteRuleCascade");
KS_DEFINE_CONSTANT_STRING_TEXT(OVDeleteRuleDenyString, "OVDeleteRuleDeny");
KS_DEFINE_CONSTANT_STRING_TEXT(OVDeleteRuleNoActionString, "OVDeleteRuleNoAction");

namespace ov {

uint32_t relationshipFlagWord(OVRelationshipFlags* flags) {
  return __atomic_load_n(reinterpret_cast<uint32_t*>(flags), __ATOMIC_ACQUIRE);  // the bit record is one word
}

void setRelationshipFlags(OVRelationshipFlags* flags, uint32_t mask, uint32_t value) {
  ov::HeldSpinLock hold(_OVGlobalRetainLock);
  uint32_t* word = reinterpret_cast<uint32_t*>(flags);  // the bit record is one word
  uint32_t old = __atomic_load_n(word, __ATOMIC_RELAXED);
  __atomic_store_n(word, (old & ~mask) | (value & mask), __ATOMIC_RELEASE);
}

uint32_t addRelationshipRefCount(OVRelationshipFlags* flags, int delta) {
  ov::HeldSpinLock hold(_OVGlobalRetainLock);
  uint32_t* word = reinterpret_cast<uint32_t*>(flags);  // the bit record is one word
  uint32_t value = __atomic_load_n(word, __ATOMIC_RELAXED);
  uint32_t count = value >> kRelationshipRefCountShift;
  if (delta < 0 && count == 0) return 0;
  uint32_t low = value & ((1u << kRelationshipRefCountShift) - 1);
  __atomic_store_n(word, low | ((count + delta) << kRelationshipRefCountShift), __ATOMIC_RELEASE);
  return count;
}

KSArray* relationshipComponents(OVRelationship* relationship) {
  return relationship ? relationship->_definitionArray_() : nullptr;
}

OVModelGroup* modelGroupOfEntity(OVEntity* entity) {
  OVModel* model = entity ? entity->model() : nullptr;
  return model ? model->modelGroup() : nullptr;
}

id modelGroupDelegate(OVModelGroup* group) { return group ? group->_delegate : nullptr; }

}  // namespace ov

namespace {

using ks::sel;

bool flag(OVRelationship* self, uint32_t mask) { return (ov::relationshipFlagWord(&self->_flags) & mask) != 0; }

void initialize(Class self, SEL) {
  if (self != OVRelationship::class_()) return;
  _OVInitGlobalRetainLock();
  // The model class makes the lazy-loading lock at the multithreaded switch.
  ks::send<id>(ks::classAsObject(OVModel::class_()), sel<"self">());
}

// ---- Reference count

id retain(OVRelationship* self, SEL) {
  ov::addRelationshipRefCount(&self->_flags, 1);
  ks::recordAllocationEvent(ks::objectRetained, ks::pointerBits(self));
  return self;
}

void release(OVRelationship* self, SEL) {
  ks::recordAllocationEvent(ks::objectReleased, ks::pointerBits(self));
  if (ov::addRelationshipRefCount(&self->_flags, -1) == 0) self->dealloc();
}

uint32_t retainCount(OVRelationship* self, SEL) {
  ov::HeldSpinLock hold(_OVGlobalRetainLock);
  return (ov::relationshipFlagWord(&self->_flags) >> ov::kRelationshipRefCountShift) + 1;
}

// ---- Life

template <class T>
void drop(T*& field) {
  ov::replaceOwned<T>(field, nullptr);
}

void dealloc(OVRelationship* self, SEL) {
  drop(self->_name);
  drop(self->_joins);
  drop(self->_userInfo);
  drop(self->_internalInfo);
  drop(self->_qualifier);
  drop(self->_definitionArray);
  drop(self->_sourceRowToForeignKeyMapping);
  drop(self->_sourceToDestinationKeyMap);
  if (OVRelationship* hidden = self->_hiddenInverseRelationship) {
    // It lives on among its entity's hidden relationships; it must not
    // point at a relationship that is gone.
    if (hidden->_inverseRelationship == self) hidden->_inverseRelationship = nullptr;
    drop(self->_hiddenInverseRelationship);
  }
  ks::sendSuper<void>(&OVRelationship::_obrt_class, self, sel<"dealloc">());
}

// ---- Fields

KSString* name(OVRelationship* self, SEL) { return self->_name; }
OVEntity* entity(OVRelationship* self, SEL) { return self->_entity; }
OVExpressionArray* definitionArray(OVRelationship* self, SEL) { return self->_definitionArray; }
KSArray* joins(OVRelationship* self, SEL) { return self->_joins; }
OVJoinSemantic joinSemantic(OVRelationship* self, SEL) { return self->_joinSemantic; }
uint32_t deleteRule(OVRelationship* self, SEL) {
  return (ov::relationshipFlagWord(&self->_flags) & ov::kRelationshipDeleteRule) >> ov::kRelationshipDeleteRuleShift;
}
BOOL isMandatory(OVRelationship* self, SEL) { return flag(self, ov::kRelationshipMandatory); }
BOOL ownsDestination(OVRelationship* self, SEL) { return flag(self, ov::kRelationshipOwnsDestination); }
BOOL propagatesPrimaryKey(OVRelationship* self, SEL) { return flag(self, ov::kRelationshipPropagatesKey); }
uint32_t batchCount(OVRelationship* self, SEL) {
  return flag(self, ov::kRelationshipBatchFaulting) ? self->_batchCount : 0;
}
KSDictionary* userInfo(OVRelationship* self, SEL) { return self->_userInfo; }
KSDictionary* internalInfo(OVRelationship* self, SEL) { return self->_internalInfo; }
OVQualifier* auxiliaryQualifier(OVRelationship* self, SEL) { return self->_qualifier; }
id valueForSQLExpression(OVRelationship* self, SEL, id) { return self->_name; }

// ---- Derived

BOOL isFlattened(OVRelationship* self, SEL) { return self->_definitionArray != nullptr; }

OVEntity* destinationEntity(OVRelationship* self, SEL) {
  KSArray* components = ov::relationshipComponents(self);
  if (!components) return self->_destination;
  id last = components->lastObject();
  return last ? ks::send<OVEntity*>(last, sel<"destinationEntity">()) : nullptr;
}

BOOL isToMany(OVRelationship* self, SEL) {
  KSArray* components = ov::relationshipComponents(self);
  for (uint32_t i = 0, n = components ? components->count() : 0; i < n; ++i)
    if (ks::send<BOOL>(components->objectAtIndex(i), sel<"isToMany">())) return YES;
  return flag(self, ov::kRelationshipToMany);
}

BOOL isCompound(OVRelationship* self, SEL) { return self->_joins && self->_joins->count() > 1; }

KSArray* joinSides(OVRelationship* self, bool source) {
  uint32_t n = self->_joins ? self->_joins->count() : 0;
  if (!n) return nullptr;
  KSMutableArray* sides = KSMutableArray::class_()->arrayWithCapacity(n);
  for (uint32_t i = 0; i < n; ++i) {
    OVJoin* join = ks::as<OVJoin>(self->_joins->objectAtIndex(i));
    OVAttribute* side = source ? join->sourceAttribute() : join->destinationAttribute();
    if (side) sides->addObject(side);
  }
  return sides;
}
KSArray* sourceAttributes(OVRelationship* self, SEL) { return joinSides(self, true); }
KSArray* destinationAttributes(OVRelationship* self, SEL) { return joinSides(self, false); }

KSString* definition(OVRelationship* self, SEL) {
  return self->_definitionArray ? self->_definitionArray->valueForSQLExpression(nullptr) : nullptr;
}

KSString* relationshipPath(OVRelationship* self, SEL) {
  KSArray* components = ov::relationshipComponents(self);
  if (!components) return self->_name;
  uint32_t n = components->count();
  KSMutableArray* names = KSMutableArray::class_()->arrayWithCapacity(n);
  for (uint32_t i = 0; i < n; ++i) {
    KSString* part = ks::send<KSString*>(components->objectAtIndex(i), sel<"name">());
    if (part) names->addObject(part);
  }
  return names->componentsJoinedByString(ks::str<".">());
}

OVRelationship* firstRelationship(OVRelationship* self, SEL) {
  KSArray* components = ov::relationshipComponents(self);
  if (!components) return self;
  return components->count() ? ks::as<OVRelationship>(components->objectAtIndex(0)) : nullptr;
}
OVRelationship* lastRelationship(OVRelationship* self, SEL) {
  KSArray* components = ov::relationshipComponents(self);
  return components ? ks::as<OVRelationship>(components->lastObject()) : self;
}

KSArray* sourceAttributeNames(OVRelationship* self, SEL) {
  KSArray* joins = self->firstRelationship()->joins();
  uint32_t n = joins ? joins->count() : 0;
  KSMutableArray* names = KSMutableArray::class_()->arrayWithCapacity(n);
  for (uint32_t i = 0; i < n; ++i) {
    KSString* name = ks::as<OVJoin>(joins->objectAtIndex(i))->sourceAttribute()->name();
    if (name) names->addObject(name);
  }
  return names;
}

OVJoin* joinForAttribute(OVRelationship* self, SEL, OVAttribute* attribute) {
  for (uint32_t i = 0, n = self->_joins ? self->_joins->count() : 0; i < n; ++i) {
    OVJoin* join = ks::as<OVJoin>(self->_joins->objectAtIndex(i));
    if (join->sourceAttribute()->isEqual(attribute) || join->destinationAttribute()->isEqual(attribute)) return join;
  }
  return nullptr;
}

BOOL referencesProperty(OVRelationship* self, SEL, id property) {
  if (self->_definitionArray)
    return self->_definitionArray->referencesObject(property);
  for (uint32_t i = 0, n = self->_joins ? self->_joins->count() : 0; i < n; ++i) {
    OVJoin* join = ks::as<OVJoin>(self->_joins->objectAtIndex(i));
    if (ks::rootFace(join->sourceAttribute()) == ks::rootFace(property) ||
        ks::rootFace(join->destinationAttribute()) == ks::rootFace(property))
      return YES;
  }
  return NO;
}

// ---- Names of join semantics and delete rules

KSString* const* semanticNames() {
  // Built once per process; the constant strings live as long as it.
  static KSString* const names[] = {ks::str<"OVInnerJoin">(), ks::str<"OVFullOuterJoin">(),
                                    ks::str<"OVLeftOuterJoin">(), ks::str<"OVRightOuterJoin">()};
  return names;
}

KSString* nameForJoinSemantic(Class, SEL, OVJoinSemantic semantic) {
  if (semantic < OVInnerJoin || semantic > OVRightOuterJoin)
    KSException::class_()->raise_format(KSInvalidArgumentException,
                                        ks::str<"_nameForJoinSemantic: unknown join semantic: %d\n">(), semantic);
  return semanticNames()[semantic];
}

OVJoinSemantic joinSemanticForName(Class, SEL, KSString* name) {
  KSString* const* names = semanticNames();
  for (OVJoinSemantic s = OVInnerJoin; s <= OVRightOuterJoin; ++s)
    if (name && names[s]->isEqualToString(name)) return s;
  KSException::class_()->raise_format(KSInvalidArgumentException,
                                      ks::str<"_semanticForName: unknown join semantic: %@\n">(), name);
  return OVInnerJoin;
}

KSString* const* deleteRuleNames() {
  static KSString* const names[] = {OVDeleteRuleNullifyString, OVDeleteRuleCascadeString, OVDeleteRuleDenyString,
                                    OVDeleteRuleNoActionString};
  return names;
}

uint32_t deleteRuleFromString(OVRelationship* self, SEL, KSString* text) {
  KSString* const* names = deleteRuleNames();
  for (uint32_t rule = 0; rule < 4; ++rule)
    if (text && names[rule]->isEqualToString(text)) return rule;
  // Older and foreign models name rules this code does not know; they read
  // as nullify so that the model still opens.
  KSLog(ks::str<"Invalid delete rule string:'%@' on entity with name:'%@'">(), text,
        self->_entity ? self->_entity->name() : nullptr);
  return 0;
}

KSString* stringFromDeleteRule(OVRelationship*, SEL, uint32_t rule) { return deleteRuleNames()[rule & 3]; }

KSString* description(OVRelationship* self, SEL) {
  KSMutableDictionary* plist = KSMutableDictionary::class_()->dictionaryWithCapacity(8);
  self->encodeIntoPropertyList(plist);
  return plist->description();
}

}  // namespace

KS_CLASS_DEFINITION(OVRelationship, KSObject);
KS_REGISTER_CLASS(OVRelationship,
                  {
                      ks::method<retain>("retain"),
                      ks::method<release>("release"),
                      ks::method<retainCount>("retainCount"),
                      ks::method<dealloc>("dealloc"),
                      ks::method<name>("name"),
                      ks::method<entity>("entity"),
                      ks::method<definitionArray>("_definitionArray"),
                      ks::method<definitionArray>("componentRelationships"),
                      ks::method<joins>("joins"),
                      ks::method<joinSemantic>("joinSemantic"),
                      ks::method<deleteRule>("deleteRule"),
                      ks::method<isMandatory>("isMandatory"),
                      ks::method<ownsDestination>("ownsDestination"),
                      ks::method<propagatesPrimaryKey>("propagatesPrimaryKey"),
                      ks::method<batchCount>("numberOfToManyFaultsToBatchFetch"),
                      ks::method<userInfo>("userInfo"),
                      ks::method<internalInfo>("_internalInfo"),
                      ks::method<auxiliaryQualifier>("auxiliaryQualifier"),
                      ks::method<valueForSQLExpression>("valueForSQLExpression:"),
                      ks::method<isFlattened>("isFlattened"),
                      ks::method<isFlattened>("isMultiHop"),
                      ks::method<destinationEntity>("destinationEntity"),
                      ks::method<isToMany>("isToMany"),
                      ks::method<isCompound>("isCompound"),
                      ks::method<sourceAttributes>("sourceAttributes"),
                      ks::method<destinationAttributes>("destinationAttributes"),
                      ks::method<definition>("definition"),
                      ks::method<relationshipPath>("relationshipPath"),
                      ks::method<firstRelationship>("firstRelationship"),
                      ks::method<lastRelationship>("lastRelationship"),
                      ks::method<sourceAttributeNames>("_sourceAttributeNames"),
                      ks::method<joinForAttribute>("joinForAttribute:"),
                      ks::method<referencesProperty>("referencesProperty:"),
                      ks::method<deleteRuleFromString>("_deleteRuleFromString:"),
                      ks::method<stringFromDeleteRule>("_stringFromDeleteRule:"),
                      ks::method<description>("description"),
                  },
                  {
                      ks::method<initialize>("initialize"),
                      ks::method<nameForJoinSemantic>("_nameForJoinSemantic:"),
                      ks::method<joinSemanticForName>("_joinSemanticForName:"),
                  });
