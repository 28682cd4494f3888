// The display groups' shared rules: the displayed objects, the selection,
// the deletion filtering, the steps of an insertion or a deletion and the
// query qualifier (see OVDisplayGroupRules.h).
#include "ovcontrol/OVDisplayGroupRules.h"

#include <cstdint>
#include <unordered_set>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSEnumerator.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSObject.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSRange.h"
#include "keelson/objects/KSUndoManager.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSLogMessage.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/OVAndQualifier.h"
#include "ovcontrol/OVClassDescription.h"
#include "ovcontrol/OVDataSource.h"
#include "ovcontrol/OVKeyValueQualifier.h"
#include "ovcontrol/OVQualifier.h"
#include "runtime/obrt.h"

namespace ov {

using ks::sel;

KSMutableArray* displayedObjectsOf(id group, id delegate, KSArray* all, OVQualifier* qualifier, KSArray* orderings) {
  KSArray* list = all;
  SEL displayArray = sel<"displayGroup:displayArrayForObjects:">();
  if (delegate && ks::rootFace(delegate)->respondsToSelector(displayArray)) {
    list = ks::as<KSArray>(ks::send<id>(delegate, displayArray, group, all));
  } else {
    // What filtering and sorting made before a failure is what is shown.
    KS_DURING
      if (qualifier) list = list->filteredArrayUsingQualifier(qualifier);
      if (orderings && orderings->count()) list = list->sortedArrayUsingKeyOrderArray(orderings);
    KS_HANDLER
      ks::send<void>(group, sel<"_presentAlertWithTitle:message:">(), ks::str<"Error when Sorting or Filtering">(),
                     localException->reason());
    KS_ENDHANDLER
  }
  return list ? list->mutableCopy() : KSMutableArray::class_()->alloc()->init();
}

KSArray* ascendingSelectionIndexes(KSArray* indexes) {
  if (!indexes) return KSArray::class_()->array();
  return indexes->count() >= 2 ? indexes->sortedArrayUsingSelector(sel<"compare:">())
                               : KSArray::class_()->arrayWithArray(indexes);
}

KSArray* reselectionIndexes(KSArray* displayed, KSArray* selection, KSArray* objects, BOOL selectFirst) {
  KSArray* indexes = displayed->indexesForObjectsIndenticalTo(objects);
  if (indexes->count()) return indexes;
  uint32_t count = displayed->count();
  if (selectFirst && count) return KSArray::class_()->arrayWithObject(KSNumber::class_()->numberWithUnsignedInt(0));
  return selection->closestMatchingIndexesLessThan_selectFirstOnNoMatch(count, selectFirst);
}

// The very objects, not equal ones: equal objects at other rows are other
// objects to whoever shows them.
SelectionChange selectionChangeTo(KSArray* ascending, KSArray* displayed, KSArray* selection,
                                  KSArray* selectedObjects) {
  SelectionChange change{ascending, displayed->objectsAtIndexes(ascending), false, false};
  change.objectsChanged = !change.objects->isIdentical(selectedObjects);
  change.indexesChanged = !ascending->isEqualToArray(selection);
  return change;
}

void applySelectionChange(const SelectionChange& change, KSArray*& selection, KSMutableArray*& selectedObjects) {
  if (change.indexesChanged) {
    KSRetain(change.indexes);
    KSRelease(selection);
    selection = change.indexes;
  }
  if (change.objectsChanged) {
    KSMutableArray* kept = change.objects->mutableCopy();
    KSRelease(selectedObjects);
    selectedObjects = kept;
  }
}

BOOL setSelectionIndexesInGroup(id group, id delegate, KSArray* indexes, KSArray* displayed, KSArray*& selection,
                                KSMutableArray*& selectedObjects) {
  // The delegate is asked about an array, never nil.
  if (!indexes) indexes = KSArray::class_()->array();
  KSArray* current = ks::send<KSArray*>(group, sel<"selectedObjects">());
  SelectionChange change = selectionChangeTo(ascendingSelectionIndexes(indexes), displayed, selection, current);
  if (!change.objectsChanged && !change.indexesChanged) return YES;
  if (!ks::send<BOOL>(group, sel<"endEditing">())) return NO;
  bool answers = delegate && ks::rootFace(delegate)->respondsToSelector(sel<"displayGroup:shouldChangeSelectionToIndexes:">());
  if (answers && !ks::send<BOOL>(delegate, sel<"displayGroup:shouldChangeSelectionToIndexes:">(), group, indexes))
    return NO;
  applySelectionChange(change, selection, selectedObjects);
  SEL told = sel<"displayGroupDidChangeSelectedObjects:">();
  if (change.objectsChanged && delegate && ks::rootFace(delegate)->respondsToSelector(told))
    ks::send<void>(delegate, told, group);
  ks::send<void>(group, sel<"_notifySelectionChanged">());
  return YES;
}

void storeSelectedObjects(KSArray* objects, KSArray* displayed, KSArray*& selection, KSMutableArray*& selectedObjects) {
  KSMutableArray* kept = objects ? objects->mutableCopy() : KSMutableArray::class_()->alloc()->init();
  KSRelease(selectedObjects);
  selectedObjects = kept;
  KSArray* indexes = KSRetain(displayed->indexesForObjectsIndenticalTo(kept));
  KSRelease(selection);
  selection = indexes;
}

KSMutableArray* keptSelectedObjects(KSArray* displayed, KSArray* selection, KSMutableArray*& selectedObjects) {
  if (!selectedObjects) selectedObjects = displayed->objectsAtIndexes(selection)->mutableCopy();
  return selectedObjects;
}

int32_t firstSelectionIndex(KSArray* selection) {
  if (!selection->count()) return -1;
  return ks::as<KSNumber>(selection->objectAtIndex(0))->intValue();
}

id firstSelectedObject(KSArray* selected) { return selected->count() ? selected->objectAtIndex(0) : nil; }

uint32_t nextSelectionIndex(uint32_t count, int32_t first) {
  return first < 0 || static_cast<uint32_t>(first) + 1 >= count ? 0 : static_cast<uint32_t>(first) + 1;
}

uint32_t previousSelectionIndex(uint32_t count, int32_t first) {
  if (first < 0) return 0;
  return first == 0 ? count - 1 : static_cast<uint32_t>(first) - 1;
}

// Each array is filtered in place, in one pass that moves every kept
// element once: a notice deleting a few of many objects costs a read of
// the pointers and a look-up each, not a new array of retained objects.
void removeDeletedObjects(KSArray* deleted, KSMutableArray*& all, KSMutableArray*& displayed, KSArray*& selection,
                          KSMutableArray*& selectedObjects) {
  uint32_t deletedCount = deleted ? deleted->count() : 0;
  if (!deletedCount) return;
  std::unordered_set<id> gone;
  for (uint32_t i = 0; i < deletedCount; i++) gone.insert(deleted->objectAtIndex(i));
  std::vector<id> items;
  std::vector<uint32_t> found;
  // Takes the deleted objects out of list, the others keeping their order;
  // false when it held none.
  auto removeFrom = [&](KSMutableArray* list) {
    uint32_t n = list ? list->count() : 0;
    items.resize(n);
    if (n) list->getObjects_range(items.data(), KSRange{0, n});
    found.clear();
    for (uint32_t i = 0; i < n; i++)
      if (gone.count(items[i])) found.push_back(i);
    if (found.empty()) return false;
    list->removeObjectsFromIndices_numIndices(found.data(), static_cast<uint32_t>(found.size()));
    return true;
  };
  if (!removeFrom(all)) return;
  keptSelectedObjects(displayed, selection, selectedObjects);
  if (!removeFrom(displayed)) return;
  removeFrom(selectedObjects);
  KSArray* indexes = KSRetain(displayed->indexesForObjectsIndenticalTo(selectedObjects));
  KSRelease(selection);
  selection = indexes;
}

// ---- Insertion and deletion

namespace {

// Asks the delegate question when the delegate has that method; yes else.
template <typename... Args>
bool delegateAllows(id delegate, SEL question, Args... args) {
  if (!delegate || !ks::rootFace(delegate)->respondsToSelector(question)) return true;
  return ks::send<BOOL>(delegate, question, args...);
}

// Sends source step (insertObject: or deleteObject:) with object; false,
// after group's alert with title and the reason, when it raises.
bool dataSourceTakes(id group, OVDataSource* source, SEL step, id object, KSString* title) {
  KSString* failure = nullptr;
  KS_DURING
    ks::send<void>(source, step, object);
  KS_HANDLER
    failure = KSAutorelease(KSRetain(localException->reason()));
  KS_ENDHANDLER
  if (!failure) return true;
  ks::send<void>(group, sel<"_presentAlertWithTitle:message:">(), title, failure);
  return false;
}

// The selected objects as they are now, kept for the undo action and the
// reselection after the change.
KSArray* selectedNow(id group) {
  return KSArray::class_()->arrayWithArray(ks::send<KSArray*>(group, sel<"selectedObjects">()));
}

}  // namespace

bool insertObjectInGroup(id group, SEL cmd, id delegate, OVDataSource* source, KSMutableArray* displayed,
                         KSMutableArray* all, id object, uint32_t index) {
  if (!ks::send<BOOL>(group, sel<"endEditing">())) return false;
  uint32_t count = displayed->count();
  if (index > count)
    ks::raise(KSRangeException, "*** %s:index (%d) beyond bounds (%d)", sel_getName(cmd), index, count);
  if (!object) ks::raise(KSInvalidArgumentException, "*** %s: no object to insert", sel_getName(cmd));
  if (!delegateAllows(delegate, sel<"displayGroup:shouldInsertObject:atIndex:">(), group, object, index)) return false;
  if (!dataSourceTakes(group, source, sel<"insertObject:">(), object, ks::str<"Error Inserting Object">()))
    return false;
  auto* undo = ks::send<KSUndoManager*>(group, sel<"undoManager">());
  undo->registerUndoWithTarget_selector_object(group, sel<"selectObjectsIdenticalTo:">(), selectedNow(group));
  undo->registerUndoWithTarget_selector_object(group, sel<"_deleteObject:">(), object);
  displayed->insertObject_atIndex(object, index);
  uint32_t allCount = all->count();
  all->insertObject_atIndex(object, index < allCount ? index : allCount);
  ks::send<void>(group, sel<"redisplay">());
  ks::send<void>(group, sel<"_notify:with:with:">(), sel<"displayGroup:didInsertObject:">(), group, object);
  return true;
}

id insertNewObjectInGroup(id group, id delegate, OVDataSource* source, KSDictionary* defaults, uint32_t index) {
  if (!ks::send<BOOL>(group, sel<"endEditing">())) return nil;
  id object = source ? source->createObject() : nil;
  if (!object) {
    SEL failure = sel<"displayGroup:createObjectFailedForDataSource:">();
    if (delegate && ks::rootFace(delegate)->respondsToSelector(failure))
      ks::send<void>(delegate, failure, group, source);
    else
      ks::send<void>(group, sel<"_presentAlertWithTitle:message:">(), ks::str<"">(),
                     ks::str<"Data source unable to provide new object.">());
    return nil;
  }
  KSArray* keys = defaults ? defaults->allKeys() : KSArray::class_()->array();
  for (uint32_t i = keys->count(); i-- > 0;) {
    auto* key = ks::as<KSString>(keys->objectAtIndex(i));
    ks::rootFace(object)->takeValue_forKeyPath(defaults->objectForKey(key), key);
  }
  ks::send<void>(group, sel<"insertObject:atIndex:">(), object, index);
  return object;
}

KSArray* deleteObjectInGroup(id group, id delegate, OVDataSource* source, KSMutableArray* displayed,
                             KSMutableArray* all, id object) {
  if (!delegateAllows(delegate, sel<"displayGroup:shouldDeleteObject:">(), group, object)) return nil;
  // The arrays may hold the last reference.
  KSAutorelease(KSRetain(object));
  if (!dataSourceTakes(group, source, sel<"deleteObject:">(), object, ks::str<"Error Deleting Object">()))
    return nil;
  KSArray* selected = selectedNow(group);
  uint32_t at = displayed->indexOfObjectIdenticalTo(object);
  if (at == KSNotFound) at = displayed->count();
  auto* undo = ks::send<KSUndoManager*>(group, sel<"undoManager">());
  undo->registerUndoWithTarget_selector_object(group, sel<"selectObjectsIdenticalTo:">(), selected);
  ks::send<void>(undo->prepareWithInvocationTarget(group), sel<"insertObject:atIndex:">(), object, at);
  displayed->removeObjectIdenticalTo(object);
  all->removeObjectIdenticalTo(object);
  ks::send<void>(group, sel<"_notify:with:with:">(), sel<"displayGroup:didDeleteObject:">(), group, object);
  ks::send<void>(group, sel<"redisplay">());
  return selected;
}

void reselectAfterDeletion(id group, KSArray* selected, id deleted) {
  if (ks::send<BOOL>(group, sel<"selectObjectsIdenticalTo:selectFirstOnNoMatch:">(), selected, NO)) return;
  KSMutableArray* kept = KSMutableArray::class_()->arrayWithArray(selected);
  kept->removeObjectIdenticalTo(deleted);
  ks::send<void>(group, sel<"setSelectedObjects:">(), kept);
  ks::send<void>(group, sel<"_notifySelectionChanged">());
}

BOOL deleteObjectsAtIndexes(id group, KSArray* displayed, KSArray* indexes) {
  KSArray* objects = displayed->objectsAtIndexes(indexes ? indexes : KSArray::class_()->array());
  BOOL all = YES;
  for (uint32_t i = objects->count(); i-- > 0;)
    if (!ks::send<BOOL>(group, sel<"_deleteObject:">(), objects->objectAtIndex(i))) all = NO;
  return all;
}

// ---- The query qualifier

namespace {

// What the class description of the data source's objects makes of value;
// its answer (a validation failure) is not used: a query value need not be
// a valid value of the object.
id validatedQueryValue(OVDataSource* source, KSString* key, id value) {
  if (!source) return value;
  if (OVClassDescription* description = source->classDescriptionForObjects())
    description->validateValue_forKey(&value, key);
  return value;
}

}  // namespace

OVQualifier* queryQualifierForKey(OVDataSource* source, KSString* key, id value, SEL selector,
                                  KSString* matchOperator, KSString* matchFormat) {
  value = validatedQueryValue(source, key, value);
  if (value && ks::rootFace(value)->isKindOfClass(KSString::class_())) {
    auto* text = ks::as<KSString>(value);
    if (!text->length()) return nullptr;
    if (selector == sel<"isEqualTo:">()) {
      // An operator name the class does not know keeps the comparison.
      if (SEL match = matchOperator ? OVQualifier::class_()->operatorSelectorForString(matchOperator) : nullptr)
        selector = match;
      if (matchFormat) value = KSString::class_()->stringWithFormat(matchFormat, text);
    }
  }
  return KSAutorelease(OVKeyValueQualifier::class_()->alloc()->initWithKey_operatorSelector_value(key, selector, value));
}

void addQueryQualifiers(id group, OVDataSource* source, KSMutableArray* list, KSDictionary* values, SEL selector,
                        KSDictionary* operators) {
  if (!values) return;
  KSEnumerator* keys = values->keyEnumerator();
  while (id next = keys->nextObject()) {
    auto* key = ks::as<KSString>(next);
    id value = values->objectForKey(key);
    if (!value) continue;
    SEL op = selector;
    if (selector == sel<"isEqualTo:">()) {
      auto* name = operators ? ks::as<KSString>(operators->objectForKey(key)) : nullptr;
      if (!name || !name->length()) {
        value = validatedQueryValue(source, key, value);
        name = ks::str<"=">();
      }
      op = OVQualifier::class_()->operatorSelectorForString(name);
      if (!op) {
        KSLog(ks::str<"***Error: unknown operator. Discarding query parameter %@ %@ %@.">(), key, name, value);
        continue;
      }
    }
    if (auto* qualifier =
            ks::send<OVQualifier*>(group, sel<"_qualifierForKey:value:operatorSelector:">(), key, value, op))
      list->addObject(qualifier);
  }
}

OVQualifier* qualifierFromQueryValues(id group, KSDictionary* lessThan, KSDictionary* greaterThan,
                                      KSDictionary* equalTo) {
  KSMutableArray* list = KSMutableArray::class_()->array();
  SEL add = sel<"_addQualifiersToArray:forValues:operatorSelector:">();
  ks::send<void>(group, add, list, lessThan, sel<"isLessThanOrEqualTo:">());
  ks::send<void>(group, add, list, greaterThan, sel<"isGreaterThanOrEqualTo:">());
  ks::send<void>(group, add, list, equalTo, sel<"isEqualTo:">());
  if (!list->count()) return nullptr;
  if (list->count() == 1) return ks::as<OVQualifier>(list->objectAtIndex(0));
  return KSAutorelease(OVAndQualifier::class_()->alloc()->initWithQualifierArray(list));
}

void qualifyDataSourceWith(OVDataSource* source, OVQualifier* qualifier) {
  if (ks::rootFace(source)->respondsToSelector(sel<"setAuxiliaryQualifier:">()))
    ks::send<void>(source, sel<"setAuxiliaryQualifier:">(), qualifier);
  else if (ks::rootFace(source)->respondsToSelector(sel<"setQualifier:">()))
    ks::send<void>(source, sel<"setQualifier:">(), qualifier);
}

}  // namespace ov
