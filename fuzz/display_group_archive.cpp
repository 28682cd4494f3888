// Fuzz target for typed-stream archives of web display groups and their
// data sources: arbitrary bytes unarchived with the group, the database
// data source, the control layer's data sources, the qualifier and sort
// ordering classes, fetch specifications, the editing context (read as a
// substitution context of the target's own) and the value and list classes
// allowed. What is read is then used as a page would use it: the batch
// shown and its indexes, the selection, the batch and selection actions,
// the query qualifier, and a database data source's fetch specification,
// binding keys and awakening, which looks its entity up in a one-entity
// model of the "None" adaptor. A malformed archive must end in an
// exception; nothing may read outside the archive, reach freed memory,
// wrap a batch index round or recurse without bound. The seeds are the
// tests' archives (a data source of every stored version, groups over an
// array, a database and a detail data source, a group with batch number 0),
// written by the tests when TARVO_FUZZ_SEED_DIR names this corpus.
// Leak detection is off while an archive is read (see archive_fuzzing.h).
#include <cstdint>

#include "fuzz/archive_fuzzing.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/text/KSString.h"
#include "ovaccess/database/access/OVDatabaseDataSource.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVModel.h"
#include "ovaccess/model/OVModelGroup.h"
#include "ovcontrol/OVDetailDataSource.h"
#include "ovcontrol/OVEditingContext.h"
#include "ovcontrol/OVFetch.h"
#include "velora/pages/displaygroup/VLDisplayGroup.h"

namespace {

const char* const kClasses[] = {
    "VLDisplayGroup",      "OVDatabaseDataSource", "OVDataSource",        "OVArrayDataSource",
    "OVDetailDataSource",  "OVProxyDataSource",    "OVQualifier",         "OVKeyValueQualifier",
    "OVKeyComparisonQualifier", "OVAndQualifier",  "OVOrQualifier",       "OVNotQualifier",
    "OVQualifierVariable", "OVSortOrdering",       "OVFetchSpecification", "OVEditingContext",
    "OVObjectStore",       "OVNull",               "KSObject",            "KSString",
    "KSMutableString",     "KSArray",              "KSMutableArray",      "KSDictionary",
    "KSMutableDictionary", "KSNumber",             "KSValue",             "KSValueDecoder",
    "KSData",              "KSMutableData"};

// The entities the seeds name, each a table of a number and a name.
const char* const kEntities[] = {"Employee", "Department", "Customer"};
const char* const kEntity =
    "{name = %s; className = OVGenericRecord; externalName = %s; primaryKeyAttributes = (number); "
    "classProperties = (number, name); attributes = ("
    "{name = number; columnName = NUMBER; externalType = INTEGER; valueClassName = KSNumber; valueType = i; }, "
    "{name = name; columnName = NAME; externalType = VARCHAR; valueClassName = KSString; width = 40; }); }";

// The model the data sources look their entities up in (Employee with the
// named fetch "third" a seed names), and the context every archived
// editing context is read into; made once, kept for ever.
bool setUp() {
  ks::AutoreleasePool pool;
  OVModel* model = OVModel::class_()->alloc()->init();
  model->setName(KSString::class_()->stringWithCString("FuzzStaff"));
  model->setAdaptorName(KSString::class_()->stringWithCString("None"));
  for (const char* name : kEntities) {
    KSString* plist = ks::format(kEntity, name, name);
    OVEntity* entity = model->_addEntityWithPropertyList(ks::as<KSDictionary>(plist->propertyList()));
    if (name == kEntities[0])
      entity->addFetchSpecification_withName(
          OVFetchSpecification::class_()->fetchSpecificationWithEntityName_qualifier_sortOrderings(entity->name(), nil,
                                                                                                  nil),
          KSString::class_()->stringWithCString("third"));
  }
  OVModelGroup* group = OVModelGroup::class_()->alloc()->init();
  group->addModel(model);
  OVModelGroup::class_()->setDefaultGroup(group);
  OVEditingContext::class_()->setSubstitutionEditingContext(OVEditingContext::class_()->alloc()->init());
  return true;
}

const bool configured = fuzzing::configureTypedStreamReading(kClasses) && setUp();

void useDataSource(id object) {
  auto* source = ks::asIfInstance<OVDatabaseDataSource>(object);
  if (!source) return;
  source->qualifierBindingKeys();
  source->fetchSpecificationForFetch();
  ks::send<void>(source, ks::sel<"awakeFromNib">());
  source->fetchSpecificationForFetch();
}

void useGroup(VLDisplayGroup* group) {
  group->displayedObjects();
  group->indexOfFirstDisplayedObject();
  group->indexOfLastDisplayedObject();
  group->currentBatchIndex();
  group->selectedObjects();
  group->displayNextBatch();
  group->displayPreviousBatch();
  group->selectNext();
  group->selectPrevious();
  group->displayBatchContainingSelectedObject();
  group->displayedObjects();
  group->qualifierFromQueryValues();
  group->awakeFromNib();
  useDataSource(group->dataSource());
  if (auto* detail = ks::asIfInstance<OVDetailDataSource>(group->dataSource())) useDataSource(detail->masterDataSource());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536 || !configured) return 0;
  fuzzing::readTypedStream(data, size, [](KSData* archive) {
    id root = KSUnarchiver::class_()->unarchiveObjectWithData(archive);
    if (auto* group = ks::asIfInstance<VLDisplayGroup>(root)) useGroup(group);
    else useDataSource(root);
  });
  return 0;
}
