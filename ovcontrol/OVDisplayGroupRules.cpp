// The display groups' shared rules: the displayed objects, the selection,
// the deletion filtering and the query qualifier (see OVDisplayGroupRules.h).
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
#include "keelson/objects/KSRange.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSLogMessage.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/OVAndQualifier.h"
#include "ovcontrol/OVClassDescription.h"
#include "ovcontrol/OVDataSource.h"
#include "ovcontrol/OVKeyValueQualifier.h"
#include "ovcontrol/OVQualifier.h"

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
  if (!selectedObjects) selectedObjects = displayed->objectsAtIndexes(selection)->mutableCopy();
  if (!removeFrom(displayed)) return;
  removeFrom(selectedObjects);
  KSArray* indexes = KSRetain(displayed->indexesForObjectsIndenticalTo(selectedObjects));
  KSRelease(selection);
  selection = indexes;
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

}  // namespace ov
