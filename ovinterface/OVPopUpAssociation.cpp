// OVPopUpAssociation's behaviour and its description of itself (what the
// palette reads to offer it for an object and to bind its aspects; the
// arrays are built once and kept for the life of the process). Values
// that are not strings where a title is wanted count as no title, and a
// tag or enabled value that is not a number counts as none, so a badly
// bound key shows nothing rather than breaking the window.
#include "ovinterface/OVPopUpAssociation.h"

#include <cstdint>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSCoder.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSRange.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovinterface/OVAssociationSupport.h"
#include "ovinterface/OVControlAssociation.h"
#include "ovinterface/OVDisplayGroup.h"
#include "platform/glasswork/KSMenuItem.h"
#include "platform/glasswork/KSPopUpButton.h"
#include "runtime/obrt.h"

namespace {

using ks::sel;
using ks::str;
using ov::association::keptArray;
using ov::association::reachesGroup;
using ov::association::slotFor;
using M = OVPopUpAssociation;

constexpr int kVersion = 1;

KSString* titlesAspect() { return str<"titles">(); }
KSString* selectedTitleAspect() { return str<"selectedTitle">(); }
KSString* selectedTagAspect() { return str<"selectedTag">(); }
KSString* selectedObjectAspect() { return str<"selectedObject">(); }
KSString* enabledAspect() { return str<"enabled">(); }

KSString* asTitle(id value) { return ks::asIfInstance<KSString>(value); }
KSString* orEmpty(KSString* title) { return title ? title : str<"">(); }

// The value's intValue when it answers one.
bool intOf(id value, int* out) {
  if (!value || !ks::rootFace(value)->respondsToSelector(sel<"intValue">())) return false;
  *out = ks::send<int>(value, sel<"intValue">());
  return true;
}

KSPopUpButton* popUpOf(M* self) { return ks::asIfInstance<KSPopUpButton>(self->_object); }

void initialize(Class cls, SEL) {
  if (cls == M::class_()) class_setVersion(cls, kVersion);
}

M* initWithObject(M* self, SEL, id object) {
  self = ks::sendSuper<M*>(&M::_obrt_class, self, sel<"initWithObject:">(), object);
  if (self) self->_tagValueForOther = -1;
  return self;
}

void establishConnection(M* self, SEL) {
  ks::sendSuper<void>(&M::_obrt_class, self, sel<"establishConnection">());
  if (KSPopUpButton* popUp = popUpOf(self)) {
    popUp->setTarget(self);
    popUp->setAction(sel<"controlActed:">());
  }
}

void breakConnection(M* self, SEL) {
  ov::association::letGoOfObject(self);
  ks::sendSuper<void>(&M::_obrt_class, self, sel<"breakConnection">());
}

// The titles in the order of the displayed objects, each once.
KSArray* titlesToList(OVAssociationBinding* titles) {
  KSArray* objects = titles->displayGroup->displayedObjects();
  KSMutableArray* list = KSMutableArray::class_()->arrayWithCapacity(objects->count());
  for (uint32_t i = 0, n = objects->count(); i < n; i++) {
    KSString* title = asTitle(ks::rootFace(objects->objectAtIndex(i))->valueForKeyPath(titles->key));
    if (title && title->length() && !list->containsObject(title)) list->addObject(title);
  }
  return list;
}

// setTitle: appends an item when none has the title: that item is the
// temporary one, taken away at the next notice.
void showTitle(M* self, KSPopUpButton* popUp, KSString* title) {
  int before = popUp->numberOfItems();
  popUp->setTitle(title);
  if (popUp->numberOfItems() != before) self->_addedTempItem = YES;
}

void subjectChanged(M* self, SEL) {
  KSPopUpButton* popUp = popUpOf(self);
  if (!popUp) return;
  if (self->_addedTempItem) {
    if (int n = popUp->numberOfItems()) popUp->removeItemAtIndex(n - 1);
    self->_addedTempItem = NO;
  }
  OVAssociationBinding* titles = slotFor(self, titlesAspect());
  if (reachesGroup(titles) && titles->displayGroup->contentsChanged()) {
    KSArray* list = titlesToList(titles);
    popUp->removeAllItems();
    popUp->addItemsWithTitles(list);
  }
  OVAssociationBinding* selectedObject = slotFor(self, selectedObjectAspect());
  OVAssociationBinding* selectedTitle = slotFor(self, selectedTitleAspect());
  OVAssociationBinding* selectedTag = slotFor(self, selectedTagAspect());
  OVDisplayGroup* deciding = nil;
  if (reachesGroup(titles) && reachesGroup(selectedObject)) {
    id chosen = self->valueForAspect(selectedObjectAspect());
    KSString* title = chosen ? asTitle(ks::rootFace(chosen)->valueForKeyPath(titles->key)) : nil;
    showTitle(self, popUp, orEmpty(title));
    deciding = selectedObject->displayGroup;
  } else if (reachesGroup(selectedTitle)) {
    showTitle(self, popUp, orEmpty(asTitle(self->valueForAspect(selectedTitleAspect()))));
    deciding = selectedTitle->displayGroup;
  } else if (reachesGroup(selectedTag)) {
    int tag = 0;
    KSString* title = intOf(self->valueForAspect(selectedTagAspect()), &tag) ? self->_titleForTag_ofPopup(tag, popUp)
                                                                             : str<"">();
    if (!title->length()) title = self->_titleForTag_ofPopup(self->_tagValueForOther, popUp);
    if (!title->length() && popUp->numberOfItems()) title = orEmpty(popUp->lastItem()->title());
    showTitle(self, popUp, title);
    deciding = selectedTag->displayGroup;
  }
  int flag = 1;
  bool enabled = (!deciding || deciding->selectedObjects()->count() == 1) &&
                 (!intOf(self->valueForAspect(enabledAspect()), &flag) || flag != 0);
  if (bool(popUp->isEnabled()) != enabled) popUp->setEnabled(enabled ? YES : NO);
}

KSString* titleForTag(M*, SEL, int32_t tag, KSPopUpButton* popUp) {
  KSArray* items = popUp ? popUp->itemArray() : nil;
  for (uint32_t i = items ? items->count() : 0; i-- > 0;) {
    auto* item = ks::as<KSMenuItem>(items->objectAtIndex(i));
    if (item->tag() == tag) return orEmpty(item->title());
  }
  return str<"">();
}

KSArray* titleArray(M* self, SEL) {
  OVAssociationBinding* titles = slotFor(self, titlesAspect());
  return titles && titles->displayGroup ? titles->displayGroup->displayedObjects() : nil;
}

void setTagValueForOther(M* self, SEL, int32_t tag) { self->_tagValueForOther = tag; }
int32_t tagValueForOther(M* self, SEL) { return self->_tagValueForOther; }

void controlActed(M* self, SEL, id) {
  KSPopUpButton* popUp = popUpOf(self);
  KSMenuItem* item = popUp ? popUp->selectedItem() : nil;
  if (!item) return;
  KSString* title = orEmpty(item->title());
  OVAssociationBinding* selectedObject = slotFor(self, selectedObjectAspect());
  if (reachesGroup(selectedObject)) {
    if (self->_addedTempItem && popUp->indexOfSelectedItem() == popUp->numberOfItems() - 1) return;
    OVAssociationBinding* titles = slotFor(self, titlesAspect());
    KSArray* objects = reachesGroup(titles) ? titles->displayGroup->displayedObjects() : nil;
    uint32_t at = objects ? objects->indexOfObjectMatchingValue_forKey(title, titles->key) : KSNotFound;
    if (at == KSNotFound)
      KSException::class_()->raise_format(
          KSInternalInconsistencyException,
          str<"popup sent action message with title that can't be found in OV object array!">());
    id owner = selectedObject->displayGroup->selectedObject();
    if (owner)
      ks::rootFace(owner)->addObject_toBothSidesOfRelationshipWithKey(objects->objectAtIndex(at),
                                                                      selectedObject->key);
  }
  if (reachesGroup(slotFor(self, selectedTitleAspect()))) self->setValue_forAspect(title, selectedTitleAspect());
  if (reachesGroup(slotFor(self, selectedTagAspect())))
    self->setValue_forAspect(KSNumber::class_()->numberWithInt(item->tag()), selectedTagAspect());
}

// The base class's fields, then the tag for other values ("i"), which
// archives of class version 0 lack.
void encodeWithCoder(M* self, SEL, KSCoder* coder) {
  ks::sendSuper<void>(&M::_obrt_class, self, sel<"encodeWithCoder:">(), coder);
  coder->encodeValueOfObrtType_at("i", &self->_tagValueForOther);
}

id initWithCoder(M* self, SEL, KSCoder* coder) {
  self = ks::sendSuper<M*>(&M::_obrt_class, self, sel<"initWithCoder:">(), coder);
  if (!self) return self;
  if (coder->versionForClassName(str<"OVPopUpAssociation">()) > 0) {
    ks::FreeReceiverOnRaise guard(self);
    coder->decodeValueOfObrtType_at("i", &self->_tagValueForOther);
    guard.dismiss();
  }
  return self;
}

BOOL isUsableWithObject(Class, SEL, id object) {
  using ov::association::isInstanceOf;
  return isInstanceOf(object, KSPopUpButton::class_());
}

float priorityForUseWithObject(Class cls, SEL, id object) {
  return ks::asClass<M>(cls)->isUsableWithObject(object) ? 1.0f : 0.0f;
}

KSString* displayName(Class, SEL) { return str<"OVPopupAssoc">(); }

KSArray* aspects(Class, SEL) {
  static KSArray* const kept = keptArray(
      {str<"titles">(), str<"selectedTitle">(), str<"selectedTag">(), str<"selectedObject">(), str<"enabled">()});
  return kept;
}

KSArray* aspectSignatures(Class, SEL) {
  static KSArray* const kept = keptArray({str<"A">(), str<"A">(), str<"A">(), str<"1">(), str<"A">()});
  return kept;
}

KSString* primaryAspect(Class, SEL) { return str<"selectedTitle">(); }

KSArray* objectKeysTaken(Class, SEL) {
  static KSArray* const kept = keptArray({str<"target">()});
  return kept;
}

KSArray* associationClassesSuperseded(Class, SEL) {
  static KSArray* const kept = keptArray({reinterpret_cast<id>(OVControlAssociation::class_())});
  return kept;
}

}  // namespace

KS_CLASS_DEFINITION(OVPopUpAssociation, OVAssociation);
KS_REGISTER_CLASS(OVPopUpAssociation,
                  {
                      ks::method<initWithObject>("initWithObject:"),
                      ks::method<establishConnection>("establishConnection"),
                      ks::method<breakConnection>("breakConnection"),
                      ks::method<subjectChanged>("subjectChanged"),
                      ks::method<titleForTag>("_titleForTag:ofPopup:"),
                      ks::method<titleArray>("titleArray"),
                      ks::method<titleArray>("valueArray"),
                      ks::method<setTagValueForOther>("setTagValueForOther:"),
                      ks::method<tagValueForOther>("tagValueForOther"),
                      ks::method<controlActed>("controlActed:"),
                      ks::method<encodeWithCoder>("encodeWithCoder:"),
                      ks::method<initWithCoder>("initWithCoder:"),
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
                  },
                  {
                      ks::ivar<&M::_addedTempItem>("_addedTempItem"),
                      ks::ivar<&M::_tagValueForOther>("_tagValueForOther"),
                  });
