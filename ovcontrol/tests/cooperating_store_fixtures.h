// Cooperating stores for the coordinator tests: each one claims the global
// IDs, objects and entities a test gives it, answers faults from objects kept
// by global ID, records every call in a log shared by all stores of a test
// ("<index> <operation>"), and raises on demand from any call that can fail
// in a save.
//
//   CallLog log;
//   TestCooperatingStore* store = makeCooperatingStore(0, &log);
//   failOn(store, StoreCall::kCommit);  // its commitChanges raises
#pragma once

#include <string>
#include <vector>

#include "ovcontrol/OVCooperatingObjectStore.h"

struct KSMutableArray;
struct KSMutableDictionary;
struct KSMutableSet;

using CallLog = std::vector<std::string>;

enum class StoreCall : uint32_t { kLock, kUnlock, kPrepare, kRecord, kPerform, kCommit, kRollback };

struct TestCooperatingStore : OVCooperatingObjectStore {
  KS_CLASS_FACE(TestCooperatingStore)
  int _index;
  CallLog* _calls;               // not owned; nil records nothing
  uint32_t _failing;             // bits by StoreCall: those calls raise
  KSMutableSet* _gids;           // owned: global IDs it owns
  KSMutableArray* _objects;      // owned: objects it owns (identity)
  KSMutableSet* _entities;       // owned: entity names it fetches
  KSMutableDictionary* _faults;  // owned: global ID -> the object faultForGlobalID: answers
};

// An autoreleased store numbered index logging into calls (may be nullptr).
TestCooperatingStore* makeCooperatingStore(int index, CallLog* calls);
void failOn(TestCooperatingStore* store, StoreCall call);
void ownGlobalID(TestCooperatingStore* store, OVGlobalID* gid, id fault);
void ownObject(TestCooperatingStore* store, id object);
void handleEntity(TestCooperatingStore* store, const char* entityName);
// The log as one line, entries joined by ", ".
std::string joined(const CallLog& calls);
