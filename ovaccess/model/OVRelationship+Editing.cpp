// Editing a relationship and checking names and values. Every change of the
// joins, the definition or the entity first drops the caches that follow
// from them (_flushCache), the key map included, so no qualifier or foreign
// key is built from keys the relationship no longer has. A definition never
// leads back to its own relationship.
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/objects/KSException.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVExpressionArray.h"
#include "ovaccess/model/OVJoin.h"
#include "ovaccess/model/OVModel.h"
#include "ovaccess/model/OVModelGroup.h"
#include "ovaccess/model/OVRelationship.h"
#include "ovaccess/model/_OVEntitySupport.h"
#include "ovaccess/model/_OVRelationshipSupport.h"
#include "ovcontrol/OVQualifier.h"
#include "ovcontrol/_OVMKKDSubsetMapping.h"

namespace {

using ks::sel;
using ks::str;

template <class T>
void drop(T*& field) {
  ov::replaceOwned<T>(field, nullptr);
}

void markEdited(OVRelationship* self) {
  if (self->_entity) self->_entity->_setIsEdited();
}

// ---- Caches

void flushCache(OVRelationship* self, SEL) {
  drop(self->_sourceRowToForeignKeyMapping);
  drop(self->_sourceToDestinationKeyMap);
  // Cleared before the inverse hears of it: the inverse flushes this one back.
  OVRelationship* inverse = self->_inverseRelationship;
  self->_inverseRelationship = nullptr;
  if (inverse && inverse != self) inverse->_flushCache();
  if (OVRelationship* hidden = self->_hiddenInverseRelationship) {
    self->_hiddenInverseRelationship = nullptr;
    if (hidden->_inverseRelationship == self) hidden->_inverseRelationship = nullptr;
    if (OVEntity* owner = hidden->_entity) {
      ov::HeldLazyLoadingLock hold;
      owner->_hiddenRelationships_()->removeObjectIdenticalTo(hidden);
    }
    hidden->release();
  }
}

void joinsChanged(OVRelationship* self, SEL) {
  if (!self->_joins || !self->_joins->count()) {
    self->_destination = nullptr;
    return;
  }
  if (!self->_destination) {
    OVJoin* first = ks::as<OVJoin>(self->_joins->objectAtIndex(0));
    self->_destination = first->destinationAttribute()->entity();
  }
}

// ---- Names

bool identifierLike(KSString* name) {
  uint32_t length = name ? name->length() : 0;
  if (!length) return false;
  auto meta = OVEntity::class_();
  if (!meta->_isIdentifierStartingChar(name->characterAtIndex(0))) return false;
  for (uint32_t i = 1; i < length; ++i) {
    uint16_t c = name->characterAtIndex(i);
    if (c != '$' && !meta->_isIdentifierStartingChar(c)) return false;
  }
  return true;
}

KSException* validateName(OVRelationship* self, SEL, KSString* name) {
  if (!identifierLike(name)) return KSException::class_()->validationExceptionWithFormat(str<"invalid name">());
  OVEntity* entity = self->_entity;
  if (!entity) return nullptr;
  if (self->_name && self->_name->isEqualToString(name)) return nullptr;
  if (entity->anyAttributeNamed(name) || entity->anyRelationshipNamed(name))
    return KSException::class_()->validationExceptionWithFormat(str<"Entity %@ already has a relationship named: %@">(),
                                                                entity->name(), name);
  return nullptr;
}

void setName(OVRelationship* self, SEL, KSString* name) {
  if (name == self->_name || (name && self->_name && name->isEqualToString(self->_name))) return;
  if (KSException* refused = self->validateName(name)) refused->raise();
  if (self->_name && self->_name->length()) {
    // Properties still held as property lists name this one by its old name.
    OVModel* model = self->_entity ? self->_entity->model() : nullptr;
    if (OVModelGroup* group = ov::modelGroupOfEntity(self->_entity))
      group->loadAllModelObjects();
    else if (model)
      model->loadAllModelObjects();
  }
  self->willChange();
  ov::replaceOwned(self->_name, ks::as<KSString>(name->copy()));
  markEdited(self);
}

void beautifyName(OVRelationship* self, SEL) {
  self->setName(KSString::class_()->nameForExternalName_separatorString_initialCaps(self->_name, str<"_">(), NO));
}

// ---- Definition

// Whether the components, or the components of flattened components at any
// depth, hold target. seen guards against definitions that already loop.
bool reaches(KSArray* components, OVRelationship* target, KSMutableArray* seen) {
  for (uint32_t i = 0, n = components ? components->count() : 0; i < n; ++i) {
    id part = components->objectAtIndex(i);
    if (!ks::rootFace(part)->isKindOfClass(OVRelationship::class_())) {
      // A nested expression array (older definitions) is walked as it stands.
      if (ks::rootFace(part)->isKindOfClass(KSArray::class_()) && reaches(ks::as<KSArray>(part), target, seen))
        return true;
      continue;
    }
    OVRelationship* component = ks::as<OVRelationship>(part);
    if (component == target) return true;
    if (seen->containsObjectIdenticalTo(component)) continue;
    seen->addObject(component);
    if (reaches(ov::relationshipComponents(component), target, seen)) return true;
  }
  return false;
}

void setDefinition(OVRelationship* self, SEL, KSString* definition) {
  OVEntity* entity = self->_entity;
  if (!entity) return;
  self->willChange();
  self->_flushCache();
  OVExpressionArray* parsed = definition ? entity->_parseRelationshipPath(definition) : nullptr;
  // A path that leads back here would make the relationship its own
  // component: isToMany, destinationEntity and rendering would never end.
  if (parsed && reaches(parsed, self, KSMutableArray::class_()->arrayWithCapacity(4))) parsed = nullptr;
  ov::replaceOwned(self->_definitionArray, parsed ? parsed->retain() : nullptr);
  markEdited(self);
}

// ---- Entity and flags

void setEntity(OVRelationship* self, SEL, OVEntity* entity) {
  OVEntity* old = self->_entity;
  if (old == entity) return;
  self->willChange();
  self->_flushCache();
  // The entity's list may hold the only reference: leaving it must not
  // free the receiver under this call or its caller.
  if (old && self->_name && old->relationshipNamed(self->_name) == self) {
    self->retain()->autorelease();
    old->removeRelationship(self);
  }
  self->_entity = entity;
}

void setToMany(OVRelationship* self, SEL, BOOL flag) {
  bool on = flag != NO;
  if (on == ((ov::relationshipFlagWord(&self->_flags) & ov::kRelationshipToMany) != 0)) return;
  if (self->isFlattened() && on != (self->isToMany() != NO))
    KSException::class_()->raise_format(KSInvalidArgumentException,
                                        str<"Unable to change from to-many to to one a flattened relationship">());
  self->willChange();
  ov::setRelationshipFlags(&self->_flags, ov::kRelationshipToMany, on ? ov::kRelationshipToMany : 0);
  markEdited(self);
}

void setJoinSemantic(OVRelationship* self, SEL, OVJoinSemantic semantic) {
  self->willChange();
  self->_joinSemantic = semantic;
}

void setFlag(OVRelationship* self, uint32_t mask, BOOL flag) {
  uint32_t value = flag ? mask : 0;
  if ((ov::relationshipFlagWord(&self->_flags) & mask) == value) return;
  self->willChange();
  ov::setRelationshipFlags(&self->_flags, mask, value);
}
void setIsMandatory(OVRelationship* self, SEL, BOOL flag) { setFlag(self, ov::kRelationshipMandatory, flag); }
void setOwnsDestination(OVRelationship* self, SEL, BOOL flag) {
  setFlag(self, ov::kRelationshipOwnsDestination, flag);
}
void setPropagatesPrimaryKey(OVRelationship* self, SEL, BOOL flag) {
  setFlag(self, ov::kRelationshipPropagatesKey, flag);
}

void setDeleteRule(OVRelationship* self, SEL, uint32_t rule) {
  uint32_t value = (rule & 3) << ov::kRelationshipDeleteRuleShift;
  if ((ov::relationshipFlagWord(&self->_flags) & ov::kRelationshipDeleteRule) == value) return;
  self->willChange();
  ov::setRelationshipFlags(&self->_flags, ov::kRelationshipDeleteRule, value);
}

void setBatchCount(OVRelationship* self, SEL, uint32_t count) {
  self->willChange();
  self->_batchCount = count;
  ov::setRelationshipFlags(&self->_flags, ov::kRelationshipBatchFaulting, ov::kRelationshipBatchFaulting);
}

KSDictionary* copyOrNil(KSDictionary* info) {
  return info && info->count() ? ks::as<KSDictionary>(info->copy()) : nullptr;
}
void setUserInfo(OVRelationship* self, SEL, KSDictionary* info) {
  self->willChange();
  ov::replaceOwned(self->_userInfo, copyOrNil(info));
  markEdited(self);
}
void setInternalInfo(OVRelationship* self, SEL, KSDictionary* info) {
  self->willChange();
  ov::replaceOwned(self->_internalInfo, copyOrNil(info));
  markEdited(self);
}

void setAuxiliaryQualifier(OVRelationship* self, SEL, OVQualifier* qualifier) {
  self->willChange();
  ov::replaceOwned(self->_qualifier, qualifier ? ks::as<OVQualifier>(qualifier->copy()) : nullptr);
}

// ---- Joins

KSString* entityName(OVAttribute* attribute) {
  OVEntity* entity = attribute ? attribute->entity() : nullptr;
  return entity ? entity->name() : nullptr;
}

void addJoin(OVRelationship* self, SEL, OVJoin* join) {
  auto refuse = [&](KSString* format, auto... args) {
    KSException::class_()->raise_format(KSInvalidArgumentException, format, args...);
  };
  OVAttribute* source = join ? join->sourceAttribute() : nullptr;
  OVAttribute* target = join ? join->destinationAttribute() : nullptr;
  KSString* entity = self->_entity ? self->_entity->name() : nullptr;
  if (self->isFlattened()) refuse(str<"Unable to add a join to a flattened relationship">());
  if (source->isFlattened() || target->isFlattened())
    refuse(str<"unable to add join %@ to relationship %@ in entity %@ because either the source attribute or "
               "destination attribute is a flattened attribute.">(),
           join, self->_name, entity);
  if (!source || source->entity() != self->_entity)
    refuse(str<"unable to add join %@ to relationship %@ in entity %@ because the sourceAttribute's entity (%@) "
               "doesn't match this relationship's entity">(),
           join, self->_name, entity, entityName(source));
  // A join without a destination attribute (a model naming an attribute
  // its destination lacks) is refused even before a destination is known.
  if (!target || (self->_destination && target->entity() != self->_destination))
    refuse(str<"unable to add join %@ to relationship %@ in entity %@ because the destinationAttribute's entity (%@) "
               "doesn't match this relationship's destinationEntity">(),
           join, self->_name, entity, entityName(target));
  self->willChange();
  self->_flushCache();
  KSArray* joins = self->_joins ? self->_joins->arrayByAddingObject(join)
                                : KSArray::class_()->arrayWithObject(join);
  ov::replaceOwned(self->_joins, joins->retain());
  self->_joinsChanged();
  markEdited(self);
}

void removeJoin(OVRelationship* self, SEL, OVJoin* join) {
  self->willChange();
  self->_flushCache();
  KSMutableArray* remaining = KSMutableArray::class_()->arrayWithCapacity(self->_joins ? self->_joins->count() : 0);
  if (self->_joins) remaining->addObjectsFromArray(self->_joins);
  remaining->removeObject(join);
  ov::replaceOwned(self->_joins, remaining->count() ? ks::as<KSArray>(remaining->copy()) : nullptr);
  self->_joinsChanged();
  markEdited(self);
}

// ---- Values

KSException* validateValue(OVRelationship* self, SEL, id* value) {
  if (!self->isMandatory()) return nullptr;
  id object = value ? *value : nullptr;
  KSString* entity = self->_entity ? self->_entity->name() : nullptr;
  OVEntity* destination = self->destinationEntity();
  KSString* destinationName = destination ? destination->name() : nullptr;
  if (!self->isToMany()) {
    if (object) return nullptr;
    return KSException::class_()->validationExceptionWithFormat(str<"The %@ property of %@ must have a %@ assigned">(),
                                                                self->_name, entity, destinationName);
  }
  if (object && ks::send<uint32_t>(object, sel<"count">()) > 0) return nullptr;
  return KSException::class_()->validationExceptionWithFormat(str<"The %@ property of %@ must have at least one %@">(),
                                                              self->_name, entity, destinationName);
}

}  // namespace

KS_REGISTER_CATEGORY(OVRelationship, Editing,
                     {
                         ks::method<flushCache>("_flushCache"),
                         ks::method<joinsChanged>("_joinsChanged"),
                         ks::method<validateName>("validateName:"),
                         ks::method<setName>("setName:"),
                         ks::method<beautifyName>("beautifyName"),
                         ks::method<setDefinition>("setDefinition:"),
                         ks::method<setEntity>("setEntity:"),
                         ks::method<setToMany>("setToMany:"),
                         ks::method<setJoinSemantic>("setJoinSemantic:"),
                         ks::method<setIsMandatory>("setIsMandatory:"),
                         ks::method<setOwnsDestination>("setOwnsDestination:"),
                         ks::method<setPropagatesPrimaryKey>("setPropagatesPrimaryKey:"),
                         ks::method<setDeleteRule>("setDeleteRule:"),
                         ks::method<setBatchCount>("setNumberOfToManyFaultsToBatchFetch:"),
                         ks::method<setUserInfo>("setUserInfo:"),
                         ks::method<setInternalInfo>("_setInternalInfo:"),
                         ks::method<setAuxiliaryQualifier>("setAuxiliaryQualifier:"),
                         ks::method<addJoin>("addJoin:"),
                         ks::method<removeJoin>("removeJoin:"),
                         ks::method<validateValue>("validateValue:"),
                     });
