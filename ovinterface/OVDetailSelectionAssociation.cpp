// OVDetailSelectionAssociation: its description of itself (what the
// palette reads to offer it for an object and to bind its aspects; the
// arrays are built once and kept for the life of the process), its
// observation of the detail group and the selection made a relationship.
#include "ovinterface/OVDetailSelectionAssociation.h"

#include "keelson/collections/KSArray.h"
#include "keelson/objects/KSRange.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/OVObserverCenter.h"
#include "ovinterface/OVAssociationSupport.h"
#include "ovinterface/OVDisplayGroup.h"

namespace {

using ks::sel;
using ks::str;
using ov::association::keptArray;
using M = OVDetailSelectionAssociation;

BOOL isUsableWithObject(Class, SEL, id object) {
  using ov::association::isInstanceOf;
  return isInstanceOf(object, OVDisplayGroup::class_());
}

KSString* displayName(Class, SEL) { return str<"OVDetailSelection">(); }

KSArray* aspects(Class, SEL) {
  static KSArray* const kept = keptArray({str<"selectedObjects">()});
  return kept;
}

KSArray* aspectSignatures(Class, SEL) {
  static KSArray* const kept = keptArray({str<"1M">(), str<"A">()});
  return kept;
}

KSString* primaryAspect(Class, SEL) { return str<"selectedObjects">(); }

// The base connects first: when it refuses, nothing is observed.
void establishConnection(M* self, SEL) {
  if (self->_isConnected) return;
  ks::sendSuper<void>(&M::_obrt_class, self, sel<"establishConnection">());
  self->_nonRetainedObject = ks::asIfInstance<OVDisplayGroup>(self->_object);
  if (self->_nonRetainedObject) OVObserverCenter::class_()->addObserver_forObject(self, self->_nonRetainedObject);
}

// The base operation may free the association, so the field goes first.
void breakConnection(M* self, SEL) {
  if (!self->_isConnected) return;
  if (self->_nonRetainedObject) OVObserverCenter::class_()->removeObserver_forObject(self, self->_nonRetainedObject);
  self->_nonRetainedObject = nullptr;
  ks::sendSuper<void>(&M::_obrt_class, self, sel<"breakConnection">());
}

// The relationship's objects as a list: none for nil, one for a to-one. A
// copy, since the changes below alter the relationship's own array.
KSArray* related(id master, KSString* key) {
  id value = ks::rootFace(master)->valueForKey(key);
  if (!value) return KSArray::class_()->array();
  if (ks::rootFace(value)->isKindOfClass(KSArray::class_()))
    return KSArray::class_()->arrayWithArray(ks::as<KSArray>(value));
  return KSArray::class_()->arrayWithObject(value);
}

bool holds(KSArray* objects, id object) { return objects->indexOfObjectIdenticalTo(object) != KSNotFound; }

void subjectChanged(M* self, SEL) {
  OVAssociationBinding* slot = ov::association::slotFor(self, str<"selectedObjects">());
  OVDisplayGroup* master = slot ? slot->displayGroup : nullptr;
  KSString* key = slot ? slot->key : nullptr;
  auto* detail = ks::asIfInstance<OVDisplayGroup>(self->_object);
  if (!master || !key || !detail) return;
  id chosen = master->selectedObject();
  if (!chosen) return;
  KSArray* relation = related(chosen, key);
  if (master->selectionChanged()) {
    detail->selectObjectsIdenticalTo(relation);
  } else if (detail->selectionChanged()) {
    KSArray* selected = detail->selectedObjects();
    for (uint32_t i = relation->count(); i-- > 0;) {
      id object = relation->objectAtIndex(i);
      if (!holds(selected, object)) ks::rootFace(chosen)->removeObject_fromBothSidesOfRelationshipWithKey(object, key);
    }
    for (uint32_t i = selected->count(); i-- > 0;) {
      id object = selected->objectAtIndex(i);
      if (!holds(relation, object)) ks::rootFace(chosen)->addObject_toBothSidesOfRelationshipWithKey(object, key);
    }
  } else if (!relation->isIdentical(detail->selectedObjects())) {
    detail->selectObjectsIdenticalTo(relation);
  }
}

}  // namespace

KS_CLASS_DEFINITION(OVDetailSelectionAssociation, OVAssociation);
KS_REGISTER_CLASS(OVDetailSelectionAssociation,
                  {
                      ks::method<establishConnection>("establishConnection"),
                      ks::method<breakConnection>("breakConnection"),
                      ks::method<subjectChanged>("subjectChanged"),
                  },
                  {
                      ks::method<isUsableWithObject>("isUsableWithObject:"),
                      ks::method<displayName>("displayName"),
                      ks::method<aspects>("aspects"),
                      ks::method<aspectSignatures>("aspectSignatures"),
                      ks::method<primaryAspect>("primaryAspect"),
                  },
                  {
                      ks::ivar<&M::_nonRetainedObject>("_nonRetainedObject"),
                  });
