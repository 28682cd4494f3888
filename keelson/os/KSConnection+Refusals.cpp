// What a peer may not ask of an exported object: to free it, to perform a
// selector of its choice (any message taking a selector, in whatever form
// it comes), or to read and write keys and relationships behind the
// object's interface. A protocol checker that names such a selector lets
// it through: the server chose to export it.
#include <cstring>

#include "keelson/objects/KSMethodSignature.h"
#include "keelson/os/KSConnectionPrivate.h"
#include "runtime/obrt_encoding.h"

namespace {

// The selectors of the key-value coding, relationship, snapshot, class
// description and validation categories, and of the collections' and the
// archiving hooks' readings of keys.
constexpr const char* kKeyAccess[] = {
    "valueForKey:",
    "storedValueForKey:",
    "takeValue:forKey:",
    "takeStoredValue:forKey:",
    "valueForKeyPath:",
    "takeValue:forKeyPath:",
    "valuesForKeys:",
    "takeValuesFromDictionary:",
    "takeStoredValuesFromDictionary:",
    "validateValue:forKey:",
    "validateTakeValue:forKeyPath:",
    "handleQueryWithUnboundKey:",
    "handleTakeValue:forUnboundKey:",
    "unableToSetNilForKey:",
    "_ovkvcGetBindingForKey:useStoredAccessor:",
    "_ovkvcSetBindingForKey:useStoredAccessor:",
    "_mergeValue:forKey:",
    "flushKeyBindings",
    "flushClassKeyBindings",
    "flushAllKeyBindings",
    "addObject:toBothSidesOfRelationshipWithKey:",
    "removeObject:fromBothSidesOfRelationshipWithKey:",
    "_setObject:forBothSidesOfRelationshipWithKey:",
    "addObject:toPropertyWithKey:",
    "removeObject:fromPropertyWithKey:",
    // Snapshots: every property read, written or cleared at once.
    "snapshot",
    "updateFromSnapshot:",
    "clearProperties",
    "changesFromSnapshot:",
    "reapplyChangesFromDictionary:",
    "ovDescription",
    // The class description's work on the object's properties: defaults
    // set at insertion and fetch, relationships nullified or cascaded, the
    // record's state set anew, values read for a description or checked.
    "awakeFromInsertionInEditingContext:",
    "awakeFromFetchInEditingContext:",
    "propagateDeleteWithEditingContext:",
    "initWithEditingContext:classDescription:globalID:",
    "userPresentableDescription",
    "validateForSave",
    "validateForInsert",
    "validateForUpdate",
    "validateForDelete",
    // A collection reading its members' keys: aggregates, sorts by key
    // paths, qualifiers.
    "computeMinForKey:",
    "computeMaxForKey:",
    "computeCountForKey:",
    "computeAvgForKey:",
    "computeSumForKey:",
    "sortedArrayUsingKeyOrderArray:",
    "sortUsingKeyOrderArray:",
    "filteredArrayUsingQualifier:",
    // The property-list archiving hooks: the state out and in.
    "_plistRepresentation",
    "_initWithPlist:",
    "_awakeFromPlist:",
};

constexpr const char* kFreeing[] = {"retain", "autorelease", "dealloc"};

// Questions about a selector that run nothing.
constexpr const char* kAsking[] = {"respondsToSelector:", "methodDescriptionForSelector:"};

bool named(const char* name, const auto& list) {
  for (const char* entry : list)
    if (strcmp(entry, name) == 0) return true;
  return false;
}

bool takesSelector(KSMethodSignature* signature) {
  uint32_t n = signature->numberOfArguments();
  for (uint32_t i = 2; i < n; i++) {
    if (ks::typeCode(signature->getArgumentTypeAtIndex(i)) == ':') return true;
  }
  return false;
}

}  // namespace

const char* ks::connection::refusedSelector(SEL selector, KSMethodSignature* signature) {
  const char* name = sel_getName(selector);
  if (named(name, kFreeing)) return "*** a peer may not retain, autorelease or deallocate an object";
  if (named(name, kKeyAccess)) return "*** a peer may not read or write keys of an object";
  if (!named(name, kAsking) && signature && takesSelector(signature)) {
    return "*** a peer may not have an object perform a selector";
  }
  return nullptr;
}
