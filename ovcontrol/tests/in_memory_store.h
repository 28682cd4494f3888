// The small object store of the editing-context tests: it keeps values by
// global ID, hands out objects as faults that its own handler completes
// from those values, and records every save as it received it. Objects are
// StoredRecords of the class description stored with their values.
//
//   InMemoryStore* store = makeInMemoryStore();
//   OVGlobalID* gid = keyGlobalID("Person", 1);
//   storeValues(store, gid, people, values);
//   id person = store->faultForGlobalID_editingContext(gid, context);  // a fault, fetched on first use
//   KSArray* found = context->objectsWithFetchSpecification(spec);     // rows of the entity the qualifier takes
//
// To-many values reach objects as array faults; every fault completes
// through the editing context that holds it, so nested contexts see their
// parent's objects.
#pragma once

#include "class_description_fixtures.h"
#include "ovcontrol/OVFault.h"
#include "ovcontrol/OVObjectStore.h"

struct KSException;
struct KSMutableArray;
struct KSMutableDictionary;
struct KSString;
struct OVEditingContext;
struct OVGlobalID;

// The persistent object the store makes: a generic record answering its
// keys through its description, whose willChange reaches its observers.
struct StoredRecord : TestRecord {
  KS_CLASS_FACE(StoredRecord)
  KS_INIT_AS_FACE(OVGenericRecord, initWithEditingContext_classDescription_globalID)
};

struct InMemoryStore : OVObjectStore {
  KS_CLASS_FACE(InMemoryStore)
  // All owned. A row holds attribute values as they are and relationships
  // as global IDs (an array of them for a to-many key).
  KSMutableDictionary* _rows;          // global ID -> values
  KSMutableDictionary* _descriptions;  // global ID -> class description
  // One dictionary per save received: the global IDs under "inserted",
  // "updated" and "deleted" (as the context listed its objects), and under
  // "values" the rows written, by global ID.
  KSMutableArray* _saves;
  KSMutableArray* _forgotten;  // global IDs, in the order editing contexts forgot them
  KSMutableArray* _locked;     // global IDs locked
  KSException* _saveFailure;   // raised, once, by the next save; nothing is recorded then
  KSException* _fetchFailure;  // raised, once, by the next fetch
  uint32_t _fires;             // faults completed, objects and arrays
  uint32_t _fetches;           // fetch specifications answered
  uint32_t _faultRequests;     // faultForGlobalID:editingContext: received
};

// Completes a fault of its store's object from the stored values.
struct InMemoryFaultHandler : OVFaultHandler {
  KS_CLASS_FACE(InMemoryFaultHandler)
  InMemoryStore* _store;  // retained
  OVGlobalID* _gid;       // retained
  OVEditingContext* _context;  // where the object is registered; not retained
};

// Completes an array fault of a to-many relationship: the destinations of
// the source's relationship, asked of the editing context that holds it.
struct InMemoryArrayFaultHandler : OVFaultHandler {
  KS_CLASS_FACE(InMemoryArrayFaultHandler)
  OVGlobalID* _sourceGID;      // retained
  KSString* _relationship;     // retained
  OVEditingContext* _context;  // not retained
};

InMemoryStore* makeInMemoryStore();  // autoreleased
// Keeps values (copied) as the row of gid, read back into objects of description.
void storeValues(InMemoryStore* store, OVGlobalID* gid, OVClassDescription* description, KSDictionary* values);
// The row of gid, nil when there is none.
KSDictionary* storedValues(InMemoryStore* store, OVGlobalID* gid);
// The save received last, nil before any.
KSDictionary* lastSave(InMemoryStore* store);
// The next save raises exception (retained until then) and records nothing.
void failNextSave(InMemoryStore* store, KSException* exception);
// The next fetch raises exception (retained until then).
void failNextFetch(InMemoryStore* store, KSException* exception);

// An autoreleased key global ID of entity with one integer key.
OVGlobalID* keyGlobalID(const char* entity, int key);
// An autoreleased record of description, not yet in any editing context.
StoredRecord* makeStoredRecord(OVClassDescription* description);
