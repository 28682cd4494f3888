// What kind of relationship this is (parent, many-to-many through an
// intermediate entity, key in the destination) and its inverse: one found
// among the destination's relationships, or one made once and kept among
// the destination's hidden relationships. Both are built under the
// lazy-loading lock with a second look inside it, so two threads never
// both make them; a relationship that has no inverse keeps itself as marker.
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSSet.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVExpressionArray.h"
#include "ovaccess/model/OVJoin.h"
#include "ovaccess/model/OVRelationship.h"
#include "ovaccess/model/_OVEntitySupport.h"
#include "ovaccess/model/_OVRelationshipSupport.h"

namespace {

using ks::sel;
using ks::str;

OVRelationship* component(KSArray* components, uint32_t i) { return ks::as<OVRelationship>(components->objectAtIndex(i)); }

// ---- Kinds

BOOL isParentRelationship(OVRelationship* self, SEL) {
  OVEntity* entity = self->_entity;
  OVEntity* destination = self->destinationEntity();
  if (!entity || !destination || destination != entity->parentEntity()) return NO;
  KSArray* sources = self->sourceAttributes();
  KSArray* targets = self->destinationAttributes();
  return sources && targets && sources->_containsIdenticalObjectsInArray(entity->primaryKeyAttributes()) &&
         targets->_containsIdenticalObjectsInArray(destination->primaryKeyAttributes());
}

BOOL foreignKeyInDestination(OVRelationship* self, SEL) {
  if (self->isToMany()) return YES;
  KSArray* sources = self->sourceAttributes();
  return sources && self->_entity && sources->_containsIdenticalObjectsInArray(self->_entity->primaryKeyAttributes());
}

// The position of the last to-many component of a to-many-to-one
// relationship, or -1 when the relationship is not one.
int64_t toManyToOneTurn(OVRelationship* self) {
  KSArray* components = ov::relationshipComponents(self);
  if (!components) return -1;
  int state = 0;
  int64_t turn = -1;
  for (uint32_t i = 0, n = components->count(); i < n; ++i) {
    OVRelationship* step = component(components, i);
    if (state == 0) {
      if (step->isToMany()) {
        state = 1;
        turn = i;
      } else if (!step->isParentRelationship()) {
        return -1;
      }
    } else if (state == 1) {
      if (step->isToMany() || step->inverseRelationship()->isParentRelationship()) return -1;
      state = 2;
    } else {
      if (step->isToMany() || !step->inverseRelationship()->isParentRelationship()) return -1;
    }
  }
  return state == 2 ? turn : -1;
}

BOOL isToManyToOne(OVRelationship* self, SEL) { return toManyToOneTurn(self) >= 0; }

OVEntity* intermediateEntity(OVRelationship* self, SEL) {
  int64_t turn = toManyToOneTurn(self);
  if (turn < 0) return nullptr;
  return component(ov::relationshipComponents(self), static_cast<uint32_t>(turn))->destinationEntity();
}

KSArray* intermediateAttributes(OVRelationship* self, SEL) {
  KSMutableArray* attributes = KSMutableArray::class_()->arrayWithCapacity(4);
  if (KSArray* first = self->firstRelationship()->destinationAttributes()) attributes->addObjectsFromArray(first);
  if (KSArray* last = self->lastRelationship()->sourceAttributes()) attributes->addObjectsFromArray(last);
  return attributes;
}

KSSet* namesOf(KSArray* attributes) {
  KSMutableArray* names = KSMutableArray::class_()->arrayWithCapacity(attributes ? attributes->count() : 0);
  for (uint32_t i = 0, n = attributes ? attributes->count() : 0; i < n; ++i)
    if (KSString* name = ks::as<OVAttribute>(attributes->objectAtIndex(i))->name()) names->addObject(name);
  return KSSet::class_()->setWithArray(names);
}

BOOL isPropagatesPrimaryKeyPossible(OVRelationship* self, SEL) {
  OVEntity* destination = self->destinationEntity();
  if (!self->_entity || !destination) return NO;
  if (!namesOf(self->sourceAttributes())->isSubsetOfSet(namesOf(self->_entity->primaryKeyAttributes()))) return NO;
  if (!namesOf(self->destinationAttributes())->isSubsetOfSet(namesOf(destination->primaryKeyAttributes())))
    return NO;
  OVRelationship* inverse = self->inverseRelationship();
  return !(inverse && inverse->propagatesPrimaryKey());
}

// ---- Reciprocity and inverses

BOOL isReciprocalToRelationship(OVRelationship* self, SEL, OVRelationship* other) {
  if (!other || !self->_entity || other->destinationEntity() != self->_entity) return NO;
  KSArray* mine = ov::relationshipComponents(self);
  if (mine) {
    KSArray* theirs = ov::relationshipComponents(other);
    uint32_t n = mine->count();
    if (!theirs || theirs->count() != n) return NO;
    for (uint32_t i = 0; i < n; ++i)
      if (!component(mine, i)->isReciprocalToRelationship(component(theirs, n - 1 - i))) return NO;
    return YES;
  }
  KSArray* joins = self->_joins;
  KSArray* others = other->joins();
  uint32_t n = joins ? joins->count() : 0;
  if (n != (others ? others->count() : 0)) return NO;
  for (uint32_t i = 0; i < n; ++i) {
    OVJoin* join = ks::as<OVJoin>(joins->objectAtIndex(i));
    bool matched = false;
    for (uint32_t j = 0; j < n && !matched; ++j) matched = join->isReciprocalToJoin(ks::as<OVJoin>(others->objectAtIndex(j)));
    if (!matched) return NO;
  }
  return YES;
}

OVRelationship* loaded(OVRelationship** field) { return __atomic_load_n(field, __ATOMIC_ACQUIRE); }

OVRelationship* inverseRelationship(OVRelationship* self, SEL) {
  OVRelationship* inverse = loaded(&self->_inverseRelationship);
  if (!inverse) {
    ov::HeldLazyLoadingLock hold;
    inverse = self->_inverseRelationship;
    if (!inverse) {
      OVEntity* destination = self->destinationEntity();
      KSArray* candidates = destination ? destination->relationships() : nullptr;
      for (uint32_t i = candidates ? candidates->count() : 0; i-- > 0 && !inverse;) {
        OVRelationship* candidate = ks::as<OVRelationship>(candidates->objectAtIndex(i));
        if (self->isReciprocalToRelationship(candidate)) inverse = candidate;
      }
      if (!inverse) inverse = self;
      __atomic_store_n(&self->_inverseRelationship, inverse, __ATOMIC_RELEASE);
    }
  }
  return inverse == self ? nullptr : inverse;
}

// A new relationship of destination (owned by the caller) that leads back
// along self. It is built on its fields, not through the editing
// operations: making it must not mark the destination edited.
OVRelationship* newHiddenInverse(OVRelationship* self, OVEntity* destination) {
  OVRelationship* hidden = OVRelationship::class_()->alloc()->init();
  hidden->_entity = destination;
  hidden->_name = KSString::class_()
                      ->stringWithFormat(str<"_ovfInv_%@_%@">(), self->_entity->name(), self->_name)
                      ->retain();
  if (KSArray* components = ov::relationshipComponents(self)) {
    KSMutableArray* names = KSMutableArray::class_()->arrayWithCapacity(components->count());
    for (uint32_t i = components->count(); i-- > 0;)
      if (KSString* name = component(components, i)->anyInverseRelationship()->name()) names->addObject(name);
    OVExpressionArray* parsed = destination->_parseRelationshipPath(names->componentsJoinedByString(str<".">()));
    hidden->_definitionArray = parsed ? parsed->retain() : nullptr;
  } else {
    uint32_t n = self->_joins ? self->_joins->count() : 0;
    KSMutableArray* joins = KSMutableArray::class_()->arrayWithCapacity(n);
    for (uint32_t i = n; i-- > 0;) {
      OVJoin* join = ks::as<OVJoin>(self->_joins->objectAtIndex(i));
      OVJoin* swapped = OVJoin::class_()->alloc()->initWithSourceAttribute_destinationAttribute(
          join->destinationAttribute(), join->sourceAttribute());
      joins->addObject(swapped);
      swapped->release();
    }
    if (n) hidden->_joins = ks::as<KSArray>(joins->copy());
    hidden->_destination = self->_entity;
  }
  hidden->_inverseRelationship = self;
  return hidden;
}

OVRelationship* hiddenInverseRelationship(OVRelationship* self, SEL) {
  OVRelationship* hidden = loaded(&self->_hiddenInverseRelationship);
  if (hidden) return hidden;
  OVEntity* destination = self->destinationEntity();
  if (!destination || !self->_entity) return nullptr;
  ov::HeldLazyLoadingLock hold;
  if ((hidden = self->_hiddenInverseRelationship)) return hidden;
  hidden = newHiddenInverse(self, destination);
  destination->_hiddenRelationships_()->addObject(hidden);
  __atomic_store_n(&self->_hiddenInverseRelationship, hidden, __ATOMIC_RELEASE);
  return hidden;
}

OVRelationship* anyInverseRelationship(OVRelationship* self, SEL) {
  if (OVRelationship* inverse = self->inverseRelationship()) return inverse;
  return self->hiddenInverseRelationship();
}

}  // namespace

KS_REGISTER_CATEGORY(OVRelationship, Inverse,
                     {
                         ks::method<isParentRelationship>("isParentRelationship"),
                         ks::method<foreignKeyInDestination>("foreignKeyInDestination"),
                         ks::method<isToManyToOne>("isToManyToOne"),
                         ks::method<intermediateEntity>("intermediateEntity"),
                         ks::method<intermediateAttributes>("_intermediateAttributes"),
                         ks::method<isPropagatesPrimaryKeyPossible>("isPropagatesPrimaryKeyPossible"),
                         ks::method<isReciprocalToRelationship>("isReciprocalToRelationship:"),
                         ks::method<inverseRelationship>("inverseRelationship"),
                         ks::method<hiddenInverseRelationship>("hiddenInverseRelationship"),
                         ks::method<anyInverseRelationship>("anyInverseRelationship"),
                     });
