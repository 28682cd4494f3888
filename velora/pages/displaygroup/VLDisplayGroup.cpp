// VLDisplayGroup's life, settings, objects, editing-context changes and
// observer support. The selection, batches, insertion and deletion,
// queries, master-detail and archiving are in the VLDisplayGroup+*.cpp
// files; VLDisplayGroupSupport.h holds what they share.
#include "velora/pages/displaygroup/VLDisplayGroup.h"

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSUndoManager.h"
#include "keelson/os/KSNotification.h"
#include "keelson/os/KSNotificationCenter.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSLogMessage.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/OVDataSource.h"
#include "ovcontrol/OVDisplayGroupRules.h"
#include "ovcontrol/OVEditingContext.h"
#include "ovcontrol/OVFlatMutableDictionary.h"
#include "ovcontrol/OVMutableDefaultValueDictionary.h"
#include "ovcontrol/OVObjectStore.h"
#include "ovcontrol/OVObserverCenter.h"
#include "ovcontrol/OVQualifier.h"
#include "velora/pages/displaygroup/VLDisplayGroupSupport.h"

KSString* const VLDisplayGroupWillFetchNotification = ks::str<"VLDisplayGroupWillFetch">();

namespace {

using ks::sel;
using ks::str;
using M = VLDisplayGroup;
using vl::displaygroup::asks;
using vl::displaygroup::setFlag;

void initialize(Class cls, SEL) {
  if (cls == M::class_()) class_setVersion(cls, 29);
}

M* init_(M* self, SEL) {
  self = ks::sendSuper<M*>(&M::_obrt_class, self, sel<"init">());
  if (!self) return self;
  self->_selection = KSArray::class_()->alloc()->init();
  self->_allObjects = KSMutableArray::class_()->alloc()->init();
  self->_displayedObjects = KSMutableArray::class_()->alloc()->init();
  self->_queryMatch = OVFlatMutableDictionary::class_()->alloc()->init();
  self->_queryMax = OVFlatMutableDictionary::class_()->alloc()->init();
  self->_queryMin = OVFlatMutableDictionary::class_()->alloc()->init();
  self->_queryOperator = OVMutableDefaultValueDictionary::class_()->alloc()->init();
  self->_queryOperator->setDefaultValue(str<"">());
  self->_queryBindings = KSMutableDictionary::class_()->alloc()->init();
  self->_insertedObjectDefaultValues = KSDictionary::class_()->alloc()->init();
  self->_defaultStringMatchFormat = KSRetain(str<"%@*">());
  self->_defaultStringMatchOperator = KSRetain(str<"caseInsensitiveLike">());
  self->_updatedObjectIndex = -2;
  self->_flags |= M::kSelectsFirstObjectAfterFetch;
  self->_numberOfObjectsPerBatch = 0;
  self->_batchIndex = 0;
  return self;
}

M* init(M* self, SEL) {
  self = self->_init();
  if (self) self->finishInitialization();
  return self;
}

void finishInitialization(M* self, SEL) {
  if (self->_flags & M::kInitialized) return;
  self->_setUpForNewDataSource();
  self->_flags |= M::kInitialized;
}

KSString* changedName() { return OVObjectsChangedInEditingContextNotification; }
KSString* invalidatedName() { return OVInvalidatedAllObjectsInStoreNotification; }

// Registers for the data source's editing context once, however often the
// group is set up for it (a typed stream sets the data source and then
// awakes the group).
void setUpForNewDataSource(M* self, SEL) {
  OVEditingContext* ec = self->_dataSource->editingContext();
  if (!ec) return;
  KSNotificationCenter* center = KSNotificationCenter::class_()->defaultCenter();
  center->removeObserver_name_object(self, changedName(), ec);
  center->removeObserver_name_object(self, invalidatedName(), ec);
  center->addObserver_selector_name_object(self, sel<"objectsChangedInEditingContext:">(), changedName(), ec);
  center->addObserver_selector_name_object(self, sel<"objectsInvalidatedInEditingContext:">(), invalidatedName(), ec);
}

void awakeFromNib(M* self, SEL) {
  self->finishInitialization();
  self->redisplay();
}

void detachDataSource(M* self);

// What setDataSource: nil does, but for showing the empty list: a group
// being freed announces no change, or the thread's observer center would
// keep the freed address as the object it announced last.
void dealloc(M* self, SEL _cmd) {
  self->setDelegate(nullptr);
  KSNotificationCenter::class_()->defaultCenter()->removeObserver(self);
  KSRelease(self->_observerNotificationBeginProxy);
  KSRelease(self->_observerNotificationEndProxy);
  self->undoManager()->removeAllActionsWithTarget(self);
  detachDataSource(self);
  KSRelease(self->_allObjects);
  KSRelease(self->_displayedObjects);
  KSRelease(self->_selection);
  KSRelease(self->_sortOrdering);
  KSRelease(self->_qualifier);
  KSRelease(self->_localKeys);
  KSRelease(self->_selectedObjects);
  KSRelease(self->_insertedObjectDefaultValues);
  KSRelease(self->_savedAllObjects);
  KSRelease(self->_queryMatch);
  KSRelease(self->_queryMin);
  KSRelease(self->_queryMax);
  KSRelease(self->_queryOperator);
  KSRelease(self->_defaultStringMatchOperator);
  KSRelease(self->_defaultStringMatchFormat);
  KSRelease(self->_queryBindings);
  ks::sendSuper<void>(&M::_obrt_class, self, _cmd);
}

// ---- Settings: the flags as they are; the web group stores
// validatesChangesImmediately and usesOptimisticRefresh without acting on them.

BOOL selectsFirst(M* self, SEL) { return (self->_flags & M::kSelectsFirstObjectAfterFetch) ? YES : NO; }
void setSelectsFirst(M* self, SEL, BOOL flag) { setFlag(self, M::kSelectsFirstObjectAfterFetch, flag); }
BOOL validates(M* self, SEL) { return (self->_flags & M::kValidateImmediately) ? YES : NO; }
void setValidates(M* self, SEL, BOOL flag) { setFlag(self, M::kValidateImmediately, flag); }
BOOL fetchesOnLoad(M* self, SEL) { return (self->_flags & M::kAutoFetch) ? YES : NO; }
void setFetchesOnLoad(M* self, SEL, BOOL flag) { setFlag(self, M::kAutoFetch, flag); }
BOOL optimistic(M* self, SEL) { return (self->_flags & M::kOptimisticRefresh) ? YES : NO; }
void setOptimistic(M* self, SEL, BOOL flag) { setFlag(self, M::kOptimisticRefresh, flag); }

// ---- Objects

KSArray* allObjects(M* self, SEL) { return self->_allObjects; }

void setObjectArray(M* self, SEL, KSArray* objects) {
  KSArray* selected = KSArray::class_()->arrayWithArray(self->selectedObjects());
  KSMutableArray* all = objects ? objects->mutableCopy() : KSMutableArray::class_()->alloc()->init();
  KSRelease(self->_allObjects);
  self->_allObjects = all;
  self->updateDisplayedObjects();
  self->selectObjectsIdenticalTo_selectFirstOnNoMatch(selected, self->selectsFirstObjectAfterFetch());
  self->redisplay();
}

void updateDisplayedObjects(M* self, SEL) {
  KSArray* selected = KSArray::class_()->arrayWithArray(self->selectedObjects());
  // A failing step is told through the group's log line.
  KSMutableArray* displayed =
      ov::displayedObjectsOf(self, self->_delegate, self->_allObjects, self->_qualifier, self->_sortOrdering);
  KSRelease(self->_displayedObjects);
  self->_displayedObjects = displayed;
  self->_checkSelectedBatchConsistency();
  self->selectObjectsIdenticalTo_selectFirstOnNoMatch(selected, NO);
  self->redisplay();
}

void redisplay(M* self, SEL) { self->_notifyRowChanged(-1); }

OVQualifier* qualifier(M* self, SEL) { return self->_qualifier; }
void setQualifier(M* self, SEL, OVQualifier* qualifier) {
  OVQualifier* copy = qualifier ? qualifier->copy() : nullptr;
  KSRelease(self->_qualifier);
  self->_qualifier = copy;
}

KSArray* sortOrderings(M* self, SEL) { return self->_sortOrdering; }
void setSortOrderings(M* self, SEL, KSArray* orderings) {
  KSRetain(orderings);
  KSRelease(self->_sortOrdering);
  self->_sortOrdering = orderings;
}

OVDataSource* dataSource(M* self, SEL) { return self->_dataSource; }

// Lets go of the data source and its editing context: the group is no
// longer its editor or message handler, and the context's changes are no
// longer the group's.
void detachDataSource(M* self) {
  if (OVEditingContext* ec = self->_dataSource->editingContext()) {
    ec->removeEditor(self);
    if (ec->messageHandler() == self) ec->setMessageHandler(nullptr);
    KSNotificationCenter* center = KSNotificationCenter::class_()->defaultCenter();
    center->removeObserver_name_object(self, changedName(), ec);
    center->removeObserver_name_object(self, invalidatedName(), ec);
  }
  KSRelease(self->_dataSource);
  self->_dataSource = nullptr;
}

void setDataSource(M* self, SEL, OVDataSource* source) {
  if (source == self->_dataSource) return;
  KSRetain(source);
  detachDataSource(self);
  self->_dataSource = source;
  self->_setUpForNewDataSource();
  self->setObjectArray(nullptr);
  vl::displaygroup::tell(self, sel<"displayGroupDidChangeDataSource:">());
}

id delegate(M* self, SEL) { return self->_delegate; }
// A delegate the group kept (one read from a typed stream) is let go; the
// same delegate again leaves it kept, or the group would point at a freed one.
void setDelegate(M* self, SEL, id delegate) {
  if (delegate == self->_delegate) return;
  id kept = (self->_flags & M::kOwnsDelegate) ? self->_delegate : nil;
  self->_flags &= ~uint32_t(M::kOwnsDelegate);
  self->_delegate = delegate;
  KSRelease(kept);
}

KSArray* localKeys(M* self, SEL) {
  if (!self->_localKeys) self->_localKeys = KSArray::class_()->alloc()->init();
  return self->_localKeys;
}
void setLocalKeys(M* self, SEL, KSArray* keys) {
  KSRetain(keys);
  KSRelease(self->_localKeys);
  self->_localKeys = keys;
}

KSDictionary* insertedObjectDefaultValues(M* self, SEL) { return self->_insertedObjectDefaultValues; }
void setInsertedObjectDefaultValues(M* self, SEL, KSDictionary* values) {
  KSDictionary* copy = values ? values->copy() : KSDictionary::class_()->alloc()->init();
  KSRelease(self->_insertedObjectDefaultValues);
  self->_insertedObjectDefaultValues = copy;
}

KSUndoManager* undoManager(M* self, SEL) { return self->_dataSource->editingContext()->undoManager(); }

// The web group has no editors to end.
BOOL endEditing(M*, SEL) { return YES; }

// ---- Editing-context changes

void objectsChanged(M* self, SEL, KSNotification* notification) {
  auto* deleted = ks::as<KSArray>(notification->userInfo()->objectForKey(str<"deleted">()));
  uint32_t deletedCount = deleted ? deleted->count() : 0;
  ov::removeDeletedObjects(deleted, self->_allObjects, self->_displayedObjects, self->_selection,
                           self->_selectedObjects);
  SEL question = sel<"displayGroup:shouldRedisplayForEditingContextChangeNotification:">();
  if (!deletedCount && asks(self, question) && !ks::send<BOOL>(self->_delegate, question, self, notification)) return;
  self->redisplay();
}

void objectsInvalidated(M* self, SEL, KSNotification* notification) {
  SEL question = sel<"displayGroup:shouldRefetchForInvalidatedAllObjectsNotification:">();
  if (asks(self, question) && !ks::send<BOOL>(self->_delegate, question, self, notification)) return;
  self->fetch();
}

// ---- Observer support

void notifyWith(M* self, SEL, SEL message, id object) {
  if (asks(self, message)) ks::send<void>(self->_delegate, message, object);
}

void notifyWithWith(M* self, SEL, SEL message, id first, id second) {
  if (asks(self, message)) ks::send<void>(self->_delegate, message, first, second);
}

void announceChange(M* self) {
  OVObserverCenter::class_()->notifyObserversObjectWillChange(nil);
  self->willChange();
}

void notifyRowChanged(M* self, SEL, int32_t row) {
  if (self->_updatedObjectIndex == -2) self->_updatedObjectIndex = row;
  else if (self->_updatedObjectIndex != row) self->_updatedObjectIndex = -1;
  self->_flags |= M::kDidChangeContents;
  announceChange(self);
}

void notifySelectionChanged(M* self, SEL) {
  self->_flags |= M::kDidChangeSelection;
  vl::displaygroup::tell(self, sel<"displayGroupDidChangeSelection:">());
  announceChange(self);
}

void beginObserverNotification(M* self, SEL, id) {
  if ((self->_flags & M::kAutoFetch) && !(self->_flags & M::kHaveFetched)) self->fetch();
}

void lastObserverNotified(M* self, SEL, id) {
  self->_flags &= ~uint32_t(M::kDidChangeContents | M::kDidChangeSelection);
  self->_updatedObjectIndex = -2;
  announceChange(self);
}

// The title and the message are arguments, never the format.
void presentAlert(M*, SEL, KSString* title, KSString* message) { KSLog(str<"%@:%@">(), title, message); }

}  // namespace

namespace vl::displaygroup {

bool asks(VLDisplayGroup* group, SEL question) {
  return group->_delegate && ks::rootFace(group->_delegate)->respondsToSelector(question);
}

void tell(VLDisplayGroup* group, SEL message) {
  if (asks(group, message)) ks::send<void>(group->_delegate, message, group);
}

void setFlag(VLDisplayGroup* group, uint32_t bit, BOOL on) {
  if (on) group->_flags |= bit;
  else group->_flags &= ~bit;
}

}  // namespace vl::displaygroup

KS_CLASS_DEFINITION(VLDisplayGroup, KSObject);
KS_REGISTER_CLASS(VLDisplayGroup,
                  {
                      ks::method<init_>("_init"),
                      ks::method<init>("init"),
                      ks::method<finishInitialization>("finishInitialization"),
                      ks::method<setUpForNewDataSource>("_setUpForNewDataSource"),
                      ks::method<awakeFromNib>("awakeFromNib"),
                      ks::method<dealloc>("dealloc"),
                      ks::method<selectsFirst>("selectsFirstObjectAfterFetch"),
                      ks::method<setSelectsFirst>("setSelectsFirstObjectAfterFetch:"),
                      ks::method<validates>("validatesChangesImmediately"),
                      ks::method<setValidates>("setValidatesChangesImmediately:"),
                      ks::method<fetchesOnLoad>("fetchesOnLoad"),
                      ks::method<setFetchesOnLoad>("setFetchesOnLoad:"),
                      ks::method<optimistic>("usesOptimisticRefresh"),
                      ks::method<setOptimistic>("setUsesOptimisticRefresh:"),
                      ks::method<allObjects>("allObjects"),
                      ks::method<setObjectArray>("setObjectArray:"),
                      ks::method<updateDisplayedObjects>("updateDisplayedObjects"),
                      ks::method<redisplay>("redisplay"),
                      ks::method<qualifier>("qualifier"),
                      ks::method<setQualifier>("setQualifier:"),
                      ks::method<sortOrderings>("sortOrderings"),
                      ks::method<setSortOrderings>("setSortOrderings:"),
                      ks::method<dataSource>("dataSource"),
                      ks::method<setDataSource>("setDataSource:"),
                      ks::method<delegate>("delegate"),
                      ks::method<setDelegate>("setDelegate:"),
                      ks::method<localKeys>("localKeys"),
                      ks::method<setLocalKeys>("setLocalKeys:"),
                      ks::method<insertedObjectDefaultValues>("insertedObjectDefaultValues"),
                      ks::method<setInsertedObjectDefaultValues>("setInsertedObjectDefaultValues:"),
                      ks::method<undoManager>("undoManager"),
                      ks::method<endEditing>("endEditing"),
                      ks::method<objectsChanged>("objectsChangedInEditingContext:"),
                      ks::method<objectsInvalidated>("objectsInvalidatedInEditingContext:"),
                      ks::method<notifyWith>("_notify:with:"),
                      ks::method<notifyWithWith>("_notify:with:with:"),
                      ks::method<notifyRowChanged>("_notifyRowChanged:"),
                      ks::method<notifySelectionChanged>("_notifySelectionChanged"),
                      ks::method<beginObserverNotification>("_beginObserverNotification:"),
                      ks::method<lastObserverNotified>("_lastObserverNotified:"),
                      ks::method<presentAlert>("_presentAlertWithTitle:message:"),
                  },
                  {ks::method<initialize>("initialize")},
                  {
                      ks::ivar<&M::_dataSource>("_dataSource"),
                      ks::ivar<&M::_allObjects>("_allObjects"),
                      ks::ivar<&M::_displayedObjects>("_displayedObjects"),
                      ks::ivar<&M::_delegate>("_delegate"),
                      ks::ivar<&M::_selection>("_selection"),
                      ks::ivar<&M::_sortOrdering>("_sortOrdering"),
                      ks::ivar<&M::_qualifier>("_qualifier"),
                      ks::ivar<&M::_localKeys>("_localKeys"),
                      ks::ivar<&M::_selectedObjects>("_selectedObjects"),
                      ks::ivar<&M::_observerNotificationBeginProxy>("_observerNotificationBeginProxy"),
                      ks::ivar<&M::_observerNotificationEndProxy>("_observerNotificationEndProxy"),
                      ks::ivar<&M::_updatedObjectIndex>("_updatedObjectIndex"),
                      ks::ivar<&M::_insertedObjectDefaultValues>("_insertedObjectDefaultValues"),
                      ks::ivar<&M::_savedAllObjects>("_savedAllObjects"),
                      ks::ivar<&M::_queryMatch>("_queryMatch"),
                      ks::ivar<&M::_queryMin>("_queryMin"),
                      ks::ivar<&M::_queryMax>("_queryMax"),
                      ks::ivar<&M::_queryOperator>("_queryOperator"),
                      ks::ivar<&M::_defaultStringMatchOperator>("_defaultStringMatchOperator"),
                      ks::ivar<&M::_defaultStringMatchFormat>("_defaultStringMatchFormat"),
                      ks::ivar<&M::_queryBindings>("_queryBindings"),
                      ks::ivar<&M::_reserved>("_reserved"),
                      ks::ivar<&M::_flags>("_flags"),
                      ks::ivar<&M::_numberOfObjectsPerBatch>("_numberOfObjectsPerBatch"),
                      ks::ivar<&M::_batchIndex>("_batchIndex"),
                  });
