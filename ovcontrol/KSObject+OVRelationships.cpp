// The category OVRelationships of KSObject: adding to and removing from a
// to-many property (through the object's own addToKey:/removeFromKey: when
// it has one), and the two-sided edits that keep a relationship's inverse in
// step. Adding tests membership by equality; removing finds by identity.
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/objects/KSObject.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/OVValidation.h"

namespace {

using ks::sel;

BOOL isToManyKey(KSObject* self, SEL, KSString* key) { return self->toManyRelationshipKeys()->containsObject(key); }

id allPropertyKeys(KSObject* self, SEL) {
  KSMutableArray* keys = KSMutableArray::class_()->array();
  keys->addObjectsFromArray(self->attributeKeys());
  keys->addObjectsFromArray(self->toOneRelationshipKeys());
  keys->addObjectsFromArray(self->toManyRelationshipKeys());
  return keys;
}

// Whether a mutable array may be changed in place: only a real one, so
// that an immutable array is never written through.
bool isMutableArray(id value) { return value && ks::rootFace(value)->isKindOfClass(KSMutableArray::class_()); }

void addObjectToPropertyWithKey(KSObject* self, SEL, id object, KSString* key) {
  SEL adder = ov::selectorWithCapitalizedKey("addTo", key, ":");
  if (self->respondsToSelector(adder)) {
    self->performSelector_withObject(adder, object);
    return;
  }
  auto* current = ks::as<KSArray>(self->valueForKey(key));
  if (!current) {
    self->takeValue_forKey(KSMutableArray::class_()->arrayWithObject(object), key);
  } else if (current->containsObject(object)) {
    return;
  } else if (isMutableArray(current)) {
    ks::send<void>(self, sel<"willChange">());
    ks::as<KSMutableArray>(current)->addObject(object);
  } else {
    self->takeValue_forKey(current->arrayByAddingObject(object), key);
  }
}

void removeObjectFromPropertyWithKey(KSObject* self, SEL, id object, KSString* key) {
  SEL remover = ov::selectorWithCapitalizedKey("removeFrom", key, ":");
  if (self->respondsToSelector(remover)) {
    self->performSelector_withObject(remover, object);
    return;
  }
  auto* current = ks::as<KSArray>(self->valueForKey(key));
  if (!current) return;
  uint32_t index = current->indexOfObjectIdenticalTo(object);
  if (index == KSNotFound) return;
  if (isMutableArray(current)) {
    ks::send<void>(self, sel<"willChange">());
    ks::as<KSMutableArray>(current)->removeObjectAtIndex(index);
  } else {
    KSMutableArray* copy = KSMutableArray::class_()->arrayWithArray(current);
    copy->removeObjectAtIndex(index);
    self->takeValue_forKey(copy, key);
  }
}

// Takes self out of destination's inverse property: out of its array when
// destination holds it to-many, else by setting the inverse to nil.
void leaveInverse(KSObject* self, KSObject* destination, KSString* inverse) {
  if (!destination) return;
  if (destination->isToManyKey(inverse)) {
    destination->removeObject_fromPropertyWithKey(self, inverse);
  } else {
    destination->takeValue_forKey(nil, inverse);
  }
}

// A to-one edit. With nil there is no new object to ask whether the inverse
// is to-many, so the old destination is asked: the receiver leaves its
// array, or its inverse becomes nil.
void setObjectForBothSides(KSObject* self, SEL, id object, KSString* key) {
  if (auto* inverse = ks::as<KSString>(self->inverseForRelationshipKey(key))) {
    KSObject* old = ks::rootFace(self->valueForKey(key));
    KSObject* added = ks::rootFace(object);
    if (!added) {
      leaveInverse(self, old, inverse);
    } else if (added->isToManyKey(inverse)) {
      if (old) old->removeObject_fromPropertyWithKey(self, inverse);
      added->addObject_toPropertyWithKey(self, inverse);
    } else {
      if (old) old->takeValue_forKey(nil, inverse);
      added->takeValue_forKey(self, inverse);
    }
  }
  self->takeValue_forKey(object, key);
}

void addObjectToBothSides(KSObject* self, SEL, id object, KSString* key) {
  if (!self->isToManyKey(key)) {
    self->_setObject_forBothSidesOfRelationshipWithKey(object, key);
    return;
  }
  self->addObject_toPropertyWithKey(object, key);
  auto* inverse = ks::as<KSString>(self->inverseForRelationshipKey(key));
  KSObject* added = ks::rootFace(object);
  if (!inverse || !added) return;
  if (added->isToManyKey(inverse)) {
    added->addObject_toPropertyWithKey(self, inverse);
    return;
  }
  KSObject* owner = ks::rootFace(added->valueForKey(inverse));
  if (owner && owner != self) owner->removeObject_fromPropertyWithKey(object, key);
  added->takeValue_forKey(self, inverse);
}

void removeObjectFromBothSides(KSObject* self, SEL, id object, KSString* key) {
  auto* inverse = ks::as<KSString>(self->inverseForRelationshipKey(key));
  if (self->isToManyKey(key)) {
    self->removeObject_fromPropertyWithKey(object, key);
    if (inverse) leaveInverse(self, ks::rootFace(object), inverse);
    return;
  }
  if (self->valueForKey(key) != object) return;
  if (inverse) leaveInverse(self, ks::rootFace(object), inverse);
  self->takeValue_forKey(nil, key);
}

}  // namespace

KS_REGISTER_CATEGORY(KSObject, OVRelationships,
                     {ks::method<isToManyKey>("isToManyKey:"), ks::method<allPropertyKeys>("allPropertyKeys"),
                      ks::method<addObjectToPropertyWithKey>("addObject:toPropertyWithKey:"),
                      ks::method<removeObjectFromPropertyWithKey>("removeObject:fromPropertyWithKey:"),
                      ks::method<setObjectForBothSides>("_setObject:forBothSidesOfRelationshipWithKey:"),
                      ks::method<addObjectToBothSides>("addObject:toBothSidesOfRelationshipWithKey:"),
                      ks::method<removeObjectFromBothSides>("removeObject:fromBothSidesOfRelationshipWithKey:")});
