// OVDisplayGroup's life, settings, data source, objects, fetching, delegate
// notices and observer cycle. The selection, editing, insertion and
// deletion, query mode, the editing-context roles, the target actions, the
// alerts and the archive are in the OVDisplayGroup+*.cpp files.
#include "ovinterface/OVDisplayGroup.h"

#include <atomic>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSUndoManager.h"
#include "keelson/os/KSNotification.h"
#include "keelson/os/KSNotificationCenter.h"
#include "keelson/os/KSRunLoop.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSLogMessage.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/OVDataSource.h"
#include "ovcontrol/OVDelayedObserver.h"
#include "ovcontrol/OVDelayedObserverQueue.h"
#include "ovcontrol/OVDisplayGroupRules.h"
#include "ovcontrol/OVEditingContext.h"
#include "ovcontrol/OVFlatMutableDictionary.h"
#include "ovcontrol/OVMutableDefaultValueDictionary.h"
#include "ovcontrol/OVObjectStore.h"
#include "ovcontrol/OVObserverCenter.h"
#include "ovcontrol/OVQualifier.h"
#include "ovinterface/OVDisplayGroupSupport.h"
#include "platform/glasswork/KSApplication.h"
#include "runtime/obrt.h"

KSString* const OVDisplayGroupWillFetchNotification = ks::str<"OVDisplayGroupWillFetch">();

namespace {

using ks::sel;
using ks::str;
using M = OVDisplayGroup;
using ov::displaygroup::asks;
using ov::displaygroup::setFlag;
using ov::displaygroup::tell;

// Observers are notified while a modal panel runs too.
void initialize(Class cls, SEL) {
  if (cls != M::class_()) return;
  class_setVersion(cls, 270);
  OVDelayedObserverQueue::class_()->defaultObserverQueue()->setRunLoopModes(
      KSArray::class_()->arrayWithObjects(KSDefaultRunLoopMode, KSModalPanelRunLoopMode));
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
  self->setSelectsFirstObjectAfterFetch(YES);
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
  self->_observerNotificationBeginProxy = OVObserverProxy::class_()->alloc()->initWithTarget_action_priority(
      self, sel<"_beginObserverNotification:">(), 1);
  self->_observerNotificationEndProxy = OVObserverProxy::class_()->alloc()->initWithTarget_action_priority(
      self, sel<"_lastObserverNotified:">(), 6);
  OVObserverCenter::class_()->addObserver_forObject(self->_observerNotificationBeginProxy, self);
  OVObserverCenter::class_()->addObserver_forObject(self->_observerNotificationEndProxy, self);
  self->_flags |= M::kInitialized;
}

void awakeFromNib(M* self, SEL) {
  self->finishInitialization();
  self->redisplay();
}

KSString* changedName() { return OVObjectsChangedInEditingContextNotification; }
KSString* invalidatedName() { return OVInvalidatedAllObjectsInStoreNotification; }

// Registers with the data source's editing context once, however often the
// group is set up for it (an interface file sets the data source and then
// awakes the group): a second editor entry would outlive the group, as
// letting go removes one.
void setUpForNewDataSource(M* self, SEL) {
  OVEditingContext* ec = self->_dataSource->editingContext();
  if (!ec) return;
  KSNotificationCenter* center = KSNotificationCenter::class_()->defaultCenter();
  center->removeObserver_name_object(self, changedName(), ec);
  center->removeObserver_name_object(self, invalidatedName(), ec);
  center->addObserver_selector_name_object(self, sel<"objectsChangedInEditingContext:">(), changedName(), ec);
  center->addObserver_selector_name_object(self, sel<"objectsInvalidatedInEditingContext:">(), invalidatedName(), ec);
  ec->removeEditor(self);
  ec->addEditor(self);
  if (!ec->messageHandler()) ec->setMessageHandler(self);
  ec->undoManager()->setRunLoopModes(OVDelayedObserverQueue::class_()->defaultObserverQueue()->runLoopModes());
}

// Lets go of the data source and its editing context: the group is no
// longer its editor or message handler, and that context's notices are no
// longer the group's (or changes in a context the group has left would
// still empty or refetch it).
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

// What setDataSource: nil does, but for announcing the empty group: a group
// being freed announces no change, or the thread's observer centre would
// keep the freed address as the object it announced last and skip the
// first announcement of an object later made there.
void dealloc(M* self, SEL _cmd) {
  self->setDelegate(nil);
  KSNotificationCenter::class_()->defaultCenter()->removeObserver(self);
  OVDelayedObserverQueue* queue = OVDelayedObserverQueue::class_()->defaultObserverQueue();
  for (OVObserverProxy** proxy : {&self->_observerNotificationBeginProxy, &self->_observerNotificationEndProxy}) {
    if (!*proxy) continue;
    OVObserverCenter::class_()->removeObserver_forObject(*proxy, self);
    queue->dequeueObserver(*proxy);
    KSRelease(*proxy);
    *proxy = nullptr;
  }
  self->undoManager()->removeAllActionsWithTarget(self);
  detachDataSource(self);
  // A group freed in the event it announced itself must not stay the
  // thread's last announced object either.
  OVObserverCenter::class_()->notifyObserversObjectWillChange(nil);
  KSRelease(self->_editingAssociation);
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

// ---- Settings

BOOL selectsFirst(M* self, SEL) { return (self->_flags & M::kSelectsFirstObjectAfterFetch) ? YES : NO; }
void setSelectsFirst(M* self, SEL, BOOL flag) { setFlag(self, M::kSelectsFirstObjectAfterFetch, flag); }
BOOL validates(M* self, SEL) { return (self->_flags & M::kValidateImmediately) ? YES : NO; }
void setValidates(M* self, SEL, BOOL flag) { setFlag(self, M::kValidateImmediately, flag); }
BOOL fetchesOnLoad(M* self, SEL) { return (self->_flags & M::kAutoFetch) ? YES : NO; }
void setFetchesOnLoad(M* self, SEL, BOOL flag) { setFlag(self, M::kAutoFetch, flag); }
BOOL optimistic(M* self, SEL) { return (self->_flags & M::kOptimisticRefresh) ? YES : NO; }
void setOptimistic(M* self, SEL, BOOL flag) { setFlag(self, M::kOptimisticRefresh, flag); }

KSArray* localKeys(M* self, SEL) {
  if (!self->_localKeys) self->_localKeys = KSArray::class_()->alloc()->init();
  return self->_localKeys;
}
void setLocalKeys(M* self, SEL, KSArray* keys) {
  KSRetain(keys);
  KSRelease(self->_localKeys);
  self->_localKeys = keys;
}

// ---- Data source and delegate

OVDataSource* dataSource(M* self, SEL) { return self->_dataSource; }

void setDataSource(M* self, SEL, OVDataSource* source) {
  if (source == self->_dataSource) return;
  KSRetain(source);
  detachDataSource(self);
  self->_dataSource = source;
  self->_setUpForNewDataSource();
  self->setObjectArray(nullptr);
  tell(self, sel<"displayGroupDidChangeDataSource:">());
}

id delegate(M* self, SEL) { return self->_delegate; }
// A delegate the group kept (one read from an archive, which nothing else
// may hold) is let go when another replaces it.
void setDelegate(M* self, SEL, id delegate) {
  if (delegate == self->_delegate) return;
  id kept = (self->_flags & M::kOwnsDelegate) ? self->_delegate : nil;
  self->_flags &= ~uint32_t(M::kOwnsDelegate);
  self->_delegate = delegate;
  KSRelease(kept);
}

KSUndoManager* undoManager(M* self, SEL) { return self->_dataSource->editingContext()->undoManager(); }

// ---- Objects

KSArray* allObjects(M* self, SEL) { return self->_allObjects; }
KSArray* displayedObjects(M* self, SEL) { return self->_displayedObjects; }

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
  // A failing step is told through the group's alert panel.
  KSMutableArray* displayed =
      ov::displayedObjectsOf(self, self->_delegate, self->_allObjects, self->_qualifier, self->_sortOrdering);
  KSRelease(self->_displayedObjects);
  self->_displayedObjects = displayed;
  self->selectObjectsIdenticalTo_selectFirstOnNoMatch(selected, NO);
  self->redisplay();
}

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

// The deprecated singular forms: one line each the first time in the process.
void logDeprecated(M* self, SEL cmd, std::atomic<bool>& logged, KSString* advice) {
  if (logged.exchange(true)) return;
  KSLog(str<"*** [%s %s] is deprecated OVF API. %@">(), class_getName(self->getClass()), sel_getName(cmd), advice);
}

std::atomic<bool> setSortOrderingLogged{false};
std::atomic<bool> sortOrderingLogged{false};

void setSortOrdering(M* self, SEL cmd, KSArray* orderings) {
  logDeprecated(self, cmd, setSortOrderingLogged,
                str<"Use [OVDisplayGroup setSortOrderings:] (note the s) instead.">());
  self->setSortOrderings(orderings);
}
KSArray* sortOrdering(M* self, SEL cmd) {
  logDeprecated(self, cmd, sortOrderingLogged, str<"Use [OVDisplayGroup sortOrderings:] (note the s) instead.">());
  return self->sortOrderings();
}

KSMutableDictionary* queryBindings(M* self, SEL) { return self->_queryBindings; }

// ---- Fetching

BOOL fetch(M* self, SEL) {
  self->_flags |= M::kHaveFetched;
  if (!self->_dataSource) return YES;
  if (!self->endEditing()) return NO;
  SEL question = sel<"displayGroupShouldFetch:">();
  if (asks(self, question) && !ks::send<BOOL>(self->_delegate, question, self)) return NO;
  KSNotificationCenter::class_()->defaultCenter()->postNotificationName_object(OVDisplayGroupWillFetchNotification,
                                                                              self);
  self->undoManager()->removeAllActionsWithTarget(self);
  SEL bindings = sel<"setQualifierBindings:">();
  if (ks::rootFace(self->_dataSource)->respondsToSelector(bindings))
    ks::send<void>(self->_dataSource, bindings, self->_queryBindings);
  KSArray* objects = self->_dataSource->fetchObjects();
  self->setObjectArray(objects);
  self->_notify_with_with(sel<"displayGroup:didFetchObjects:">(), self, self->_allObjects);
  return objects ? YES : NO;
}

// ---- Delegate notices

void notifyWith(M* self, SEL, SEL message, id object) {
  if (asks(self, message)) ks::send<void>(self->_delegate, message, object);
}

void notifyWithWith(M* self, SEL, SEL message, id first, id second) {
  if (asks(self, message)) ks::send<void>(self->_delegate, message, first, second);
}

// ---- The observer cycle

// nil first, so that the group's announcement is never skipped as a repeat
// of the object the thread announced last.
void announceChange(M* self) {
  OVObserverCenter::class_()->notifyObserversObjectWillChange(nil);
  self->willChange();
}

void redisplay(M* self, SEL) { self->_notifyRowChanged(-1); }

void notifyRowChanged(M* self, SEL, int32_t row) {
  if (self->_updatedObjectIndex != row) self->_updatedObjectIndex = self->_updatedObjectIndex == -2 ? row : -1;
  self->_flags |= M::kDidChangeContents;
  announceChange(self);
}

void notifySelectionChanged(M* self, SEL) {
  self->_flags |= M::kDidChangeSelection;
  tell(self, sel<"displayGroupDidChangeSelection:">());
  announceChange(self);
}

BOOL selectionChanged(M* self, SEL) { return (self->_flags & M::kDidChangeSelection) ? YES : NO; }
BOOL contentsChanged(M* self, SEL) { return (self->_flags & M::kDidChangeContents) ? YES : NO; }
int32_t updatedObjectIndex(M* self, SEL) { return self->_updatedObjectIndex; }

// The begin proxy's action: fetching on load happens here, before any
// association of the first cycle looks at the group.
void beginObserverNotification(M* self, SEL, id) {
  if ((self->_flags & M::kAutoFetch) && !(self->_flags & M::kHaveFetched)) self->fetch();
}

void lastObserverNotified(M* self, SEL, id) {
  self->_flags &= ~uint32_t(M::kDidChangeContents | M::kDidChangeSelection);
  self->_updatedObjectIndex = -2;
  OVObserverCenter::class_()->notifyObserversObjectWillChange(nil);
}

// The association class comes with the associations' library, which may
// not be loaded: then no observer is one.
KSArray* observingAssociations(M* self, SEL) {
  KSMutableArray* found = KSMutableArray::class_()->array();
  Class association = obrt_lookUpClass("OVAssociation");
  if (!association) return found;
  KSArray* observers = OVObserverCenter::class_()->observersForObject(self);
  for (uint32_t i = observers ? observers->count() : 0; i-- > 0;) {
    id observer = observers->objectAtIndex(i);
    if (ks::rootFace(observer)->isKindOfClass(association)) found->addObject(observer);
  }
  return found;
}

}  // namespace

namespace ov::displaygroup {

bool asks(OVDisplayGroup* group, SEL question) {
  return group->_delegate && ks::rootFace(group->_delegate)->respondsToSelector(question);
}

void tell(OVDisplayGroup* group, SEL message) {
  if (asks(group, message)) ks::send<void>(group->_delegate, message, group);
}

void setFlag(OVDisplayGroup* group, uint32_t bit, BOOL on) {
  if (on) group->_flags |= bit;
  else group->_flags &= ~bit;
}

}  // namespace ov::displaygroup

KS_CLASS_DEFINITION(OVDisplayGroup, KSObject);
KS_REGISTER_CLASS(OVDisplayGroup,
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
                      ks::method<localKeys>("localKeys"),
                      ks::method<setLocalKeys>("setLocalKeys:"),
                      ks::method<dataSource>("dataSource"),
                      ks::method<setDataSource>("setDataSource:"),
                      ks::method<delegate>("delegate"),
                      ks::method<setDelegate>("setDelegate:"),
                      ks::method<undoManager>("undoManager"),
                      ks::method<allObjects>("allObjects"),
                      ks::method<displayedObjects>("displayedObjects"),
                      ks::method<setObjectArray>("setObjectArray:"),
                      ks::method<updateDisplayedObjects>("updateDisplayedObjects"),
                      ks::method<qualifier>("qualifier"),
                      ks::method<setQualifier>("setQualifier:"),
                      ks::method<sortOrderings>("sortOrderings"),
                      ks::method<setSortOrderings>("setSortOrderings:"),
                      ks::method<sortOrdering>("sortOrdering"),
                      ks::method<setSortOrdering>("setSortOrdering:"),
                      ks::method<queryBindings>("queryBindings"),
                      ks::method<fetch>("fetch"),
                      ks::method<notifyWith>("_notify:with:"),
                      ks::method<notifyWithWith>("_notify:with:with:"),
                      ks::method<redisplay>("redisplay"),
                      ks::method<notifyRowChanged>("_notifyRowChanged:"),
                      ks::method<notifySelectionChanged>("_notifySelectionChanged"),
                      ks::method<selectionChanged>("selectionChanged"),
                      ks::method<contentsChanged>("contentsChanged"),
                      ks::method<updatedObjectIndex>("updatedObjectIndex"),
                      ks::method<beginObserverNotification>("_beginObserverNotification:"),
                      ks::method<lastObserverNotified>("_lastObserverNotified:"),
                      ks::method<observingAssociations>("observingAssociations"),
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
                      ks::ivar<&M::_flags>("_flags"),
                      ks::ivar<&M::_editingAssociation>("_editingAssociation"),
                  });
