// OVDatabaseOperation, the change of one row in one save: an inserted,
// updated or deleted object, or a row of a many-to-many join table, which has
// no object. It holds the row as last known (the snapshot, empty for an
// insert) and the row to be written, and collects the adaptor operations made
// from it. An insert never becomes a delete nor a delete an insert; the
// adaptor-operation list and the to-many snapshots are absent while empty.
//
//   OVDatabaseOperation* op = OVDatabaseOperation::class_()->alloc()->initWithGlobalID_object_entity(gid, object, entity);
//   op->setDatabaseOperator(OVDatabaseUpdateOperator);
//   KSDictionary* changed = op->rowDiffs();
#pragma once

#include "keelson/objects/KSObject.h"

struct KSArray;
struct KSDictionary;
struct KSMutableArray;
struct KSMutableDictionary;
struct KSString;
struct OVAdaptorOperation;
struct OVEntity;
struct OVGlobalID;

enum OVDatabaseOperator : int32_t {
  OVDatabaseNothingOperator = 0,
  OVDatabaseInsertOperator = 1,
  OVDatabaseUpdateOperator = 2,
  OVDatabaseDeleteOperator = 3,
};

struct OVDatabaseOperation : KSObject {
  KS_CLASS_FACE(OVDatabaseOperation)

  OVDatabaseOperator _databaseOperator;
  KSMutableDictionary* _newRow;           // retained; snapshot key -> value to write
  OVGlobalID* _globalID;                  // retained
  OVEntity* _entity;                      // retained; the join table's entity for a join row
  KSMutableArray* _adaptorOps;            // retained; nil while empty or while _soleAdaptorOp holds the only one
  OVAdaptorOperation* _soleAdaptorOp;     // retained; the only adaptor operation, until the list is asked for
  id _object;                             // retained; nil for a join-table row
  KSDictionary* _dbSnapshot;              // retained; empty for an inserted object
  KSMutableDictionary* _toManySnapshots;  // retained; nil until the first is recorded
  uint32_t _refCount;                     // references beyond the first, kept here rather than in the side table

  OVDatabaseOperation* initWithGlobalID_object_entity(OVGlobalID* globalID, id object, OVEntity* entity) {
    return ks::send<OVDatabaseOperation*>(this, ks::sel<"initWithGlobalID:object:entity:">(), globalID, object,
                                          entity);
  }
  KSDictionary* dbSnapshot() { return ks::send<KSDictionary*>(this, ks::sel<"dbSnapshot">()); }
  void setDBSnapshot(KSDictionary* snapshot) { ks::send<void>(this, ks::sel<"setDBSnapshot:">(), snapshot); }
  KSMutableDictionary* newRow() { return ks::send<KSMutableDictionary*>(this, ks::sel<"newRow">()); }
  void setNewRow(KSMutableDictionary* row) { ks::send<void>(this, ks::sel<"setNewRow:">(), row); }
  OVGlobalID* globalID() { return ks::send<OVGlobalID*>(this, ks::sel<"globalID">()); }
  id object() { return ks::send<id>(this, ks::sel<"object">()); }
  OVEntity* entity() { return ks::send<OVEntity*>(this, ks::sel<"entity">()); }
  OVDatabaseOperator databaseOperator() {
    return ks::send<OVDatabaseOperator>(this, ks::sel<"databaseOperator">());
  }
  // Nothing and update take any operator; an insert stays an insert and a
  // delete a delete, and switching between the two raises
  // KSInternalInconsistencyException.
  void setDatabaseOperator(OVDatabaseOperator op) { ks::send<void>(this, ks::sel<"setDatabaseOperator:">(), op); }
  // Key -> new value for every key of the new row whose value differs from
  // the snapshot's (a to-one relationship by identity); nil when none does.
  KSDictionary* rowDiffs() { return ks::send<KSDictionary*>(this, ks::sel<"rowDiffs">()); }
  // Snapshot key -> new value for the attributes whose values differ; nil
  // when none does. A key missing from either row raises
  // KSInternalInconsistencyException.
  KSDictionary* rowDiffsForAttributes(KSArray* attributes) {
    return ks::send<KSDictionary*>(this, ks::sel<"rowDiffsForAttributes:">(), attributes);
  }
  // The changed primary-key values of an update; nil for any other operator.
  KSDictionary* primaryKeyDiffs() { return ks::send<KSDictionary*>(this, ks::sel<"primaryKeyDiffs">()); }
  // Nil while empty. The same list is answered every time and holds
  // every operation added later.
  KSArray* adaptorOperations() { return ks::send<KSArray*>(this, ks::sel<"adaptorOperations">()); }
  void addAdaptorOperation(OVAdaptorOperation* op) { ks::send<void>(this, ks::sel<"addAdaptorOperation:">(), op); }
  void removeAdaptorOperation(OVAdaptorOperation* op) {
    ks::send<void>(this, ks::sel<"removeAdaptorOperation:">(), op);
  }
  // snapshot is a KSArray of destination global IDs, or the null object
  // while a destination has no permanent global ID yet.
  void recordToManySnapshot_relationshipName(id snapshot, KSString* name) {
    ks::send<void>(this, ks::sel<"recordToManySnapshot:relationshipName:">(), snapshot, name);
  }
  // Nil until the first is recorded.
  KSDictionary* toManySnapshots() { return ks::send<KSDictionary*>(this, ks::sel<"toManySnapshots">()); }
};

namespace ovdbc {

// A save's walks over its database operations read each one's adaptor
// operations. Most operations hold a single one, and OVDatabaseOperation
// makes the list of it only once it is asked for; a reader spares that
// list where the operation's class answers adaptorOperations with
// OVDatabaseOperation's own method, so nothing could tell. It looks at a
// class once, and again when the runtime's dispatch may have changed.
class AdaptorOperationsReader {
 public:
  // What op's adaptorOperations answers, or nil with the only operation in
  // *sole when the list is spared (*sole is nil otherwise).
  KSArray* read(OVDatabaseOperation* op, OVAdaptorOperation** sole);
  // Whether op's adaptorOperations answers a list.
  bool any(OVDatabaseOperation* op) {
    OVAdaptorOperation* sole = nullptr;
    return read(op, &sole) || sole;
  }

 private:
  bool answersOwn(Class cls);
  Class checked_ = nullptr;
  uint32_t checkedAt_ = 0;
  bool own_ = false;
};

// Adds made, which the caller holds a reference to, to op's adaptor
// operations and gives up that reference, as addAdaptorOperation: and a
// release of made would. The first operation of an OVDatabaseOperation
// takes the caller's reference as its own when both classes are the
// library's own and run its methods: nothing sees the retain and the
// release that cancel out.
void addAdaptorOperationMade(OVDatabaseOperation* op, OVAdaptorOperation* made);

}  // namespace ovdbc
