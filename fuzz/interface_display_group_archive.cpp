// Fuzz target for typed-stream archives of desktop display groups and the
// associations and aspect connectors bound to them: arbitrary bytes
// unarchived with the group, the dictionary data source, the qualifier and
// sort ordering classes, the association classes, the aspect connector,
// the text field (an association's object) and the value and list classes
// allowed. What is read is then used as an interface file's objects would
// be: a group awoken (its first cycle, with a fetch on load), fetched,
// filtered and sorted, its selection set and read; an association whose
// object and groups the archive's root list holds connected, its values
// read and written, described and disconnected; a connector asked its
// ends and label. A malformed archive must end in an exception; nothing
// may read outside the archive, reach freed memory or recurse without
// bound. The seeds are the tests' archives (ovinterface/tests/
// display_group_archive_test.cpp, association_test.cpp and
// layout_connector_test.cpp), written when TARVO_FUZZ_SEED_DIR names this
// corpus. Leak detection is off while an archive is read (see
// archive_fuzzing.h).
#include <cstdint>

#include "fuzz/archive_fuzzing.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSRange.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/OVDelayedObserverQueue.h"
#include "ovinterface/OVLayoutConnector.h"
#include "ovinterface/OVAssociation.h"
#include "ovinterface/OVDictionaryDataSource.h"
#include "ovinterface/OVDisplayGroup.h"

namespace {

const char* const kClasses[] = {
    "OVDisplayGroup",  "OVDictionaryDataSource", "OVDataSource",        "OVQualifier",
    "OVKeyValueQualifier", "OVKeyComparisonQualifier", "OVAndQualifier", "OVOrQualifier",
    "OVNotQualifier",  "OVQualifierVariable",    "OVSortOrdering",      "OVNull",
    "KSObject",        "KSString",               "KSMutableString",     "KSArray",
    "KSMutableArray",  "KSDictionary",           "KSMutableDictionary", "KSNumber",
    "KSValue",         "KSData",                 "KSMutableData",
    // The associations, their connector and a text field as their object.
    "OVDelayedObserver", "OVAssociation", "OVAspectConnector", "OVActionAssociation",
    "OVActionInsertionAssociation", "OVColumnAssociation", "OVTableViewAssociation", "OVComboBoxAssociation",
    "OVGenericControlAssociation", "OVControlAssociation", "OVActionCellAssociation", "OVTextAssociation",
    "OVPopUpAssociation", "OVRadioMatrixAssociation", "OVMatrixAssociation", "OVPickTextAssociation",
    "OVMasterCopyAssociation", "OVMasterDetailAssociation", "OVMasterPeerAssociation",
    "OVDetailSelectionAssociation", "OVRecursiveBrowserAssociation", "KSResponder", "KSView", "KSControl",
    "KSTextField", "KSCell", "KSActionCell", "KSTextFieldCell", "KSFont", "KSColor"};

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

// An association points at its object and groups without holding them
// (but while connected): it is used only when the root list holds them.
bool heldBy(KSArray* root, OVAssociation* association) {
  auto held = [&](id object) { return !object || root->indexOfObjectIdenticalTo(object) != uint32_t(KSNotFound); };
  if (!held(association->object())) return false;
  KSArray* aspects = ks::asClass<OVAssociation>(association->getClass())->aspects();
  for (uint32_t i = 0, n = aspects->count(); i < n; i++)
    if (!held(reinterpret_cast<id>(association->displayGroupForAspect(ks::as<KSString>(aspects->objectAtIndex(i))))))
      return false;
  return true;
}

void useAssociation(OVAssociation* association) {
  KS_DURING
    association->establishConnection();
    KSArray* aspects = ks::asClass<OVAssociation>(association->getClass())->aspects();
    for (uint32_t i = 0, n = aspects->count(); i < n; i++) {
      auto* aspect = ks::as<KSString>(aspects->objectAtIndex(i));
      id value = association->valueForAspect(aspect);
      association->valueForAspect_atIndex(aspect, 0);
      association->setValue_forAspect(value, aspect);
      association->shouldEndEditingForAspect_invalidInput_errorDescription(aspect, ks::str<"?">(), ks::str<"bad">());
    }
    association->description();
    OVDelayedObserverQueue::class_()->defaultObserverQueue()->notifyObserversUpToPriority(6);
  KS_HANDLER
  KS_ENDHANDLER
  association->breakConnection();
}

void useConnector(OVAspectConnector* connector) {
  connector->label();
  connector->source();
  connector->destination();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536 || !configured) return 0;
  fuzzing::readTypedStream(data, size, [](KSData* archive) {
    id root = KSUnarchiver::class_()->unarchiveObjectWithData(archive);
    if (auto* group = ks::asIfInstance<OVDisplayGroup>(root)) useGroup(group);
    if (auto* list = ks::asIfInstance<KSArray>(root)) {
      // The associations first, while their groups hold what was read (a
      // group's use may raise, ending the input).
      for (uint32_t i = 0, n = list->count(); i < n; i++) {
        id item = list->objectAtIndex(i);
        if (auto* association = ks::asIfInstance<OVAssociation>(item)) {
          if (heldBy(list, association)) useAssociation(association);
        } else if (auto* connector = ks::asIfInstance<OVAspectConnector>(item)) {
          if (list->indexOfObjectIdenticalTo(connector->association()) != uint32_t(KSNotFound) &&
              heldBy(list, connector->association()))
            useConnector(connector);
        }
      }
      for (uint32_t i = 0, n = list->count(); i < n; i++)
        if (auto* group = ks::asIfInstance<OVDisplayGroup>(list->objectAtIndex(i))) useGroup(group);
    }
  });
  return 0;
}
