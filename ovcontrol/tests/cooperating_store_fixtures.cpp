// The coordinator tests' cooperating stores. A call that fails raises
// KSGenericException "<index> <operation> failed" after it was logged, so the
// log shows every call that was made, failing or not.
#include "cooperating_store_fixtures.h"

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSMutableSet.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/os/KSNotificationCenter.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/OVFetch.h"
#include "ovcontrol/OVGlobalID.h"

namespace {

using S = TestCooperatingStore;

void logCall(S* self, const char* operation) {
  if (self->_calls) self->_calls->push_back(std::to_string(self->_index) + " " + operation);
}

void saveCall(S* self, StoreCall call, const char* operation) {
  logCall(self, operation);
  if (self->_failing & (1u << static_cast<uint32_t>(call)))
    ks::raise(KSGenericException, "%d %s failed", self->_index, operation);
}

template <StoreCall call>
constexpr const char* callName() {
  constexpr const char* names[] = {"lock", "unlock", "prepare", "record", "perform", "commit", "rollback"};
  return names[static_cast<uint32_t>(call)];
}

template <StoreCall call>
void phase(S* self, SEL) {
  saveCall(self, call, callName<call>());
}

void prepare(S* self, SEL, OVObjectStore*, OVEditingContext*) { saveCall(self, StoreCall::kPrepare, "prepare"); }

BOOL ownsGlobalID(S* self, SEL, OVGlobalID* gid) { return self->_gids->containsObject(gid); }
BOOL ownsObject(S* self, SEL, id object) { return self->_objects->indexOfObjectIdenticalTo(object) != KSNotFound; }
BOOL handles(S* self, SEL, OVFetchSpecification* query) {
  KSString* name = query->entityName();
  return name && self->_entities->containsObject(name);
}

id fault(S* self, SEL, OVGlobalID* gid, OVEditingContext*) {
  logCall(self, "fault");
  return self->_faults->objectForKey(gid);
}

KSArray* fetch(S* self, SEL, OVFetchSpecification*, OVEditingContext*) {
  logCall(self, "fetch");
  return KSArray::class_()->array();
}

void recordUpdate(S* self, SEL, id, KSDictionary*) { logCall(self, "update"); }
KSDictionary* values(S* self, SEL, KSArray*, id) {
  logCall(self, "values");
  return KSDictionary::class_()->dictionary();
}
void invalidate(S* self, SEL, KSArray*) { logCall(self, "invalidate"); }
void invalidateAll(S* self, SEL) {
  logCall(self, "invalidateAll");
  KSNotificationCenter::class_()->defaultCenter()->postNotificationName_object(
      OVInvalidatedAllObjectsInStoreNotification, self);
}

void dealloc(S* self, SEL cmd) {
  KSRelease(self->_gids);
  KSRelease(self->_objects);
  KSRelease(self->_entities);
  KSRelease(self->_faults);
  ks::sendSuper<void>(&S::_obrt_class, self, cmd);
}

}  // namespace

TestCooperatingStore* makeCooperatingStore(int index, CallLog* calls) {
  S* store = S::class_()->new_()->autorelease();
  store->_index = index;
  store->_calls = calls;
  store->_gids = KSMutableSet::class_()->alloc()->init();
  store->_objects = KSMutableArray::class_()->alloc()->init();
  store->_entities = KSMutableSet::class_()->alloc()->init();
  store->_faults = KSMutableDictionary::class_()->alloc()->init();
  return store;
}

void failOn(TestCooperatingStore* store, StoreCall call) { store->_failing |= 1u << static_cast<uint32_t>(call); }
void ownGlobalID(TestCooperatingStore* store, OVGlobalID* gid, id fault) {
  store->_gids->addObject(gid);
  if (fault) store->_faults->setObject_forKey(fault, gid);
}
void ownObject(TestCooperatingStore* store, id object) { store->_objects->addObject(object); }
void handleEntity(TestCooperatingStore* store, const char* entityName) {
  store->_entities->addObject(KSString::class_()->stringWithUTF8String(entityName));
}

std::string joined(const CallLog& calls) {
  std::string line;
  for (const std::string& call : calls) line += (line.empty() ? "" : ", ") + call;
  return line;
}

KS_CLASS_DEFINITION(TestCooperatingStore, OVCooperatingObjectStore);
KS_REGISTER_CLASS(TestCooperatingStore, {
                                            ks::method<phase<StoreCall::kLock>>("lock"),
                                            ks::method<phase<StoreCall::kUnlock>>("unlock"),
                                            ks::method<prepare>("prepareForSaveWithCoordinator:editingContext:"),
                                            ks::method<phase<StoreCall::kRecord>>("recordChangesInEditingContext"),
                                            ks::method<phase<StoreCall::kPerform>>("performChanges"),
                                            ks::method<phase<StoreCall::kCommit>>("commitChanges"),
                                            ks::method<phase<StoreCall::kRollback>>("rollbackChanges"),
                                            ks::method<ownsGlobalID>("ownsGlobalID:"),
                                            ks::method<ownsObject>("ownsObject:"),
                                            ks::method<handles>("handlesFetchSpecification:"),
                                            ks::method<fault>("faultForGlobalID:editingContext:"),
                                            ks::method<fetch>("objectsWithFetchSpecification:editingContext:"),
                                            ks::method<recordUpdate>("recordUpdateForObject:changes:"),
                                            ks::method<values>("valuesForKeys:object:"),
                                            ks::method<invalidate>("invalidateObjectsWithGlobalIDs:"),
                                            ks::method<invalidateAll>("invalidateAllObjects"),
                                            ks::method<dealloc>("dealloc"),
                                        });
