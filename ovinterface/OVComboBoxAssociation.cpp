// OVComboBoxAssociation's behaviour and its description of itself (what the
// palette reads to offer it for an object and to bind its aspects; the
// arrays are built once and kept for the life of the process). The list
// is every displayed object's title, nil and repeats included, so an index
// of the combo box is an index of the group's displayed objects.
#include "ovinterface/OVComboBoxAssociation.h"

#include <cstdint>

#include "keelson/collections/KSArray.h"
#include "keelson/objects/KSRange.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/OVClassDescription.h"
#include "ovcontrol/OVDataSource.h"
#include "ovinterface/OVAssociationSupport.h"
#include "ovinterface/OVControlAssociation.h"
#include "ovinterface/OVDisplayGroup.h"
#include "ovinterface/OVInterfaceLocalization.h"
#include "platform/glasswork/KSComboBox.h"
#include "platform/glasswork/KSText.h"
#include "runtime/obrt.h"

namespace {

using ks::sel;
using ks::str;
using ov::association::keptArray;
using ov::association::reachesGroup;
using ov::association::slotFor;
using M = OVComboBoxAssociation;

constexpr int kVersion = 1;

KSString* titlesAspect() { return str<"titles">(); }
KSString* selectedTitleAspect() { return str<"selectedTitle">(); }
KSString* selectedObjectAspect() { return str<"selectedObject">(); }
KSString* enabledAspect() { return str<"enabled">(); }

KSComboBox* comboOf(M* self) { return ks::asIfInstance<KSComboBox>(self->_object); }

bool same(id a, id b) { return a == b || (a && b && ks::rootFace(a)->isEqual(b)); }

bool intOf(id value, int* out) {
  if (!value || !ks::rootFace(value)->respondsToSelector(sel<"intValue">())) return false;
  *out = ks::send<int>(value, sel<"intValue">());
  return true;
}

KSArray* listObjects(M* self) {
  OVAssociationBinding* titles = slotFor(self, titlesAspect());
  return titles && titles->displayGroup ? titles->displayGroup->displayedObjects() : nil;
}

// The selected object's related object's title: what the field shows.
id currentTitleThroughObject(M* self) {
  KSString* key = self->displayGroupKeyForAspect(titlesAspect());
  id related = self->valueForAspect(selectedObjectAspect());
  return related && key ? ks::rootFace(related)->valueForKeyPath(key) : nil;
}

void initialize(Class cls, SEL) {
  if (cls == M::class_()) class_setVersion(cls, kVersion);
}

void establishConnection(M* self, SEL) {
  ks::sendSuper<void>(&M::_obrt_class, self, sel<"establishConnection">());
  KSComboBox* combo = comboOf(self);
  if (!combo) return;
  combo->setTarget(self);
  combo->setAction(sel<"controlActed:">());
  combo->setDelegate(self);
  if (reachesGroup(slotFor(self, titlesAspect()))) {
    combo->setUsesDataSource(YES);
    combo->setDataSource(self);
  }
}

void breakConnection(M* self, SEL) {
  ov::association::letGoOfObject(self);
  ks::sendSuper<void>(&M::_obrt_class, self, sel<"breakConnection">());
}

int numberOfItems(M* self, SEL, KSComboBox*) {
  KSArray* objects = listObjects(self);
  return objects ? int(objects->count()) : 0;
}

id objectValueAt(M* self, SEL, KSComboBox*, int index) {
  KSArray* objects = listObjects(self);
  if (!objects || index < 0 || uint32_t(index) >= objects->count()) return nil;
  return self->valueForAspect_atIndex(titlesAspect(), uint32_t(index));
}

uint32_t indexOfString(M* self, SEL, KSComboBox*, KSString* text) {
  KSArray* objects = listObjects(self);
  KSString* key = self->displayGroupKeyForAspect(titlesAspect());
  return objects && key ? objects->indexOfObjectMatchingValue_forKey(text, key) : KSNotFound;
}

void subjectChanged(M* self, SEL) {
  KSComboBox* combo = comboOf(self);
  if (!combo) return;
  bool enabled = true;
  int flag = 1;
  if (intOf(self->valueForAspect(enabledAspect()), &flag) && flag == 0) enabled = false;
  OVAssociationBinding* selectedObject = slotFor(self, selectedObjectAspect());
  OVAssociationBinding* selectedTitle = slotFor(self, selectedTitleAspect());
  id text = nil;
  if (reachesGroup(selectedObject)) {
    text = currentTitleThroughObject(self);
    KSArray* objects = listObjects(self);
    if (selectedObject->displayGroup->selectedObjects()->count() != 1 || !objects || !objects->count())
      enabled = false;
  } else if (reachesGroup(selectedTitle)) {
    text = self->valueForAspect(selectedTitleAspect());
    if (selectedTitle->displayGroup->selectedObjects()->count() != 1) enabled = false;
  } else {
    return;
  }
  if (!text) text = str<"">();
  if (!same(text, combo->objectValue())) combo->setObjectValue(text);
  if (bool(combo->isEnabled()) != enabled) combo->setEnabled(enabled ? YES : NO);
}

BOOL updateForNewValue(M* self, SEL, id value) {
  OVAssociationBinding* selectedObject = slotFor(self, selectedObjectAspect());
  if (reachesGroup(selectedObject)) {
    if (same(value, currentTitleThroughObject(self))) return YES;
    KSArray* objects = listObjects(self);
    KSString* key = self->displayGroupKeyForAspect(titlesAspect());
    uint32_t at = objects && key ? objects->indexOfObjectMatchingValue_forKey(value, key) : KSNotFound;
    if (at == KSNotFound) return NO;
    if (id owner = selectedObject->displayGroup->selectedObject())
      ks::rootFace(owner)->addObject_toBothSidesOfRelationshipWithKey(objects->objectAtIndex(at),
                                                                      selectedObject->key);
    return YES;
  }
  if (reachesGroup(slotFor(self, selectedTitleAspect()))) {
    if (same(value, self->valueForAspect(selectedTitleAspect()))) return YES;
    id copied = value ? ks::rootFace(ks::rootFace(value)->copy())->autorelease() : nil;
    return self->setValue_forAspect(copied, selectedTitleAspect());
  }
  return YES;
}

void controlActed(M* self, SEL, id) {
  if (KSComboBox* combo = comboOf(self)) self->updateForNewValue(combo->objectValue());
}

void selectionDidChange(M* self, SEL, id) {
  KSComboBox* combo = comboOf(self);
  if (!combo) return;
  int at = combo->indexOfSelectedItem();
  id value = combo->usesDataSource() ? (at >= 0 ? self->comboBox_objectValueForItemAtIndex(combo, at) : nil)
                                     : combo->objectValueOfSelectedItem();
  self->updateForNewValue(value);
}

// While the user types, the kit's combo box still holds the value of
// before; the text typed so far is the field editor's.
id currentValue(KSComboBox* combo) {
  if (KSText* editor = combo->currentEditor()) return editor->string();
  return combo->objectValue();
}

// The typed text is an argument of the description, never its format.
BOOL saveValue(M* self, id value) {
  BOOL taken = self->updateForNewValue(value);
  OVAssociationBinding* selectedObject = slotFor(self, selectedObjectAspect());
  if (taken || !reachesGroup(selectedObject)) return taken;
  KSString* key = self->displayGroupKeyForAspect(titlesAspect());
  OVDisplayGroup* titles = self->displayGroupForAspect(titlesAspect());
  OVDataSource* source = titles ? titles->dataSource() : nil;
  OVClassDescription* description = source ? source->classDescriptionForObjects() : nil;
  KSString* entity = description ? description->entityName() : nil;
  KSString* format = _OVLocalString(
      str<"Invalid object name: \"%@\" (there is no object in the list of \"%@\" objects with a \"%@\" of \"%@\")">());
  KSString* reason = KSString::class_()->stringWithFormat(format, value, entity, key, value);
  selectedObject->displayGroup->association_failedToValidateValue_forKey_object_errorDescription(
      self, value, key, selectedObject->displayGroup->selectedObject(), reason);
  return taken;
}

BOOL saveEdits(M* self, SEL) {
  KSComboBox* combo = comboOf(self);
  return combo ? saveValue(self, currentValue(combo)) : YES;
}

BOOL endEditing(M* self, SEL) { return self->saveEdits(); }
BOOL textShouldEndEditing(M* self, SEL, id) { return self->saveEdits(); }
// The kit asks with the value read from the typed text.
BOOL isValidObject(M* self, SEL, id, id object) { return comboOf(self) ? saveValue(self, object) : YES; }

BOOL isUsableWithObject(Class, SEL, id object) {
  using ov::association::isInstanceOf;
  return isInstanceOf(object, KSComboBox::class_());
}

float priorityForUseWithObject(Class cls, SEL, id object) {
  return ks::asClass<M>(cls)->isUsableWithObject(object) ? 1.1f : 0.0f;
}

KSString* displayName(Class, SEL) { return str<"OVComboAssoc">(); }

KSArray* aspects(Class, SEL) {
  static KSArray* const kept =
      keptArray({str<"titles">(), str<"selectedTitle">(), str<"selectedObject">(), str<"enabled">()});
  return kept;
}

KSArray* aspectSignatures(Class, SEL) {
  static KSArray* const kept = keptArray({str<"A">(), str<"A">(), str<"1">(), str<"A">()});
  return kept;
}

KSString* primaryAspect(Class, SEL) { return str<"selectedTitle">(); }

KSArray* objectKeysTaken(Class, SEL) {
  static KSArray* const kept = keptArray({str<"target">(), str<"dataSource">(), str<"delegate">()});
  return kept;
}

KSArray* associationClassesSuperseded(Class, SEL) {
  static KSArray* const kept = keptArray({reinterpret_cast<id>(OVControlAssociation::class_())});
  return kept;
}

}  // namespace

KS_CLASS_DEFINITION(OVComboBoxAssociation, OVAssociation);
KS_REGISTER_CLASS(OVComboBoxAssociation,
                  {
                      ks::method<establishConnection>("establishConnection"),
                      ks::method<breakConnection>("breakConnection"),
                      ks::method<subjectChanged>("subjectChanged"),
                      ks::method<updateForNewValue>("updateForNewValue:"),
                      ks::method<controlActed>("controlActed:"),
                      ks::method<selectionDidChange>("comboBoxSelectionDidChange:"),
                      ks::method<numberOfItems>("numberOfItemsInComboBox:"),
                      ks::method<objectValueAt>("comboBox:objectValueForItemAtIndex:"),
                      ks::method<indexOfString>("comboBox:indexOfItemWithStringValue:"),
                      ks::method<saveEdits>("saveEdits"),
                      ks::method<endEditing>("endEditing"),
                      ks::method<textShouldEndEditing>("textShouldEndEditing:"),
                      ks::method<isValidObject>("control:isValidObject:"),
                  },
                  {
                      ks::method<initialize>("initialize"),
                      ks::method<isUsableWithObject>("isUsableWithObject:"),
                      ks::method<priorityForUseWithObject>("priorityForUseWithObject:"),
                      ks::method<displayName>("displayName"),
                      ks::method<aspects>("aspects"),
                      ks::method<aspectSignatures>("aspectSignatures"),
                      ks::method<primaryAspect>("primaryAspect"),
                      ks::method<objectKeysTaken>("objectKeysTaken"),
                      ks::method<associationClassesSuperseded>("associationClassesSuperseded"),
                  });
