// Fuzz target for typed-stream archives of desktop display groups: arbitrary
// bytes unarchived with the group, the dictionary data source, the
// qualifier and sort ordering classes and the value and list classes
// allowed. What is read is then used as an interface file's group would be:
// awoken (its first cycle, with a fetch on load), fetched, filtered and
// sorted, its selection set and read. A malformed archive must end in an
// exception; nothing may read outside the archive, reach freed memory or
// recurse without bound. The seeds are the tests' archives of every
// version (ovinterface/tests/display_group_archive_test.cpp), written when
// TARVO_FUZZ_SEED_DIR names this corpus. Leak detection is off while an
// archive is read (see archive_fuzzing.h).
#include <cstdint>

#include "fuzz/archive_fuzzing.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSNumber.h"
#include "ovcontrol/OVDelayedObserverQueue.h"
#include "ovinterface/OVDictionaryDataSource.h"
#include "ovinterface/OVDisplayGroup.h"

namespace {

const char* const kClasses[] = {
    "OVDisplayGroup",  "OVDictionaryDataSource", "OVDataSource",        "OVQualifier",
    "OVKeyValueQualifier", "OVKeyComparisonQualifier", "OVAndQualifier", "OVOrQualifier",
    "OVNotQualifier",  "OVQualifierVariable",    "OVSortOrdering",      "OVNull",
    "KSObject",        "KSString",               "KSMutableString",     "KSArray",
    "KSMutableArray",  "KSDictionary",           "KSMutableDictionary", "KSNumber",
    "KSValue",         "KSData",                 "KSMutableData"};

const bool configured = fuzzing::configureTypedStreamReading(kClasses);

void useGroup(OVDisplayGroup* group) {
  group->awakeFromNib();
  OVDelayedObserverQueue::class_()->defaultObserverQueue()->notifyObserversUpToPriority(6);
  group->fetch();
  group->updateDisplayedObjects();
  group->setSelectionIndexes(KSArray::class_()->arrayWithObject(KSNumber::class_()->numberWithUnsignedInt(0)));
  group->selectedObjects();
  group->localKeys();
  group->setObjectArray(nil);
  OVDelayedObserverQueue::class_()->defaultObserverQueue()->notifyObserversUpToPriority(6);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536 || !configured) return 0;
  fuzzing::readTypedStream(data, size, [](KSData* archive) {
    id root = KSUnarchiver::class_()->unarchiveObjectWithData(archive);
    if (auto* group = ks::asIfInstance<OVDisplayGroup>(root)) useGroup(group);
    if (auto* list = ks::asIfInstance<KSArray>(root))
      for (uint32_t i = 0, n = list->count(); i < n; i++)
        if (auto* group = ks::asIfInstance<OVDisplayGroup>(list->objectAtIndex(i))) useGroup(group);
  });
  return 0;
}
