// OVAdaptorOperation, one statement-level request to an adaptor channel:
// lock, insert, update or delete one row of one entity, or run one stored
// procedure. A plain record that owns every object field; setters retain the
// new value and autorelease the old one, so a value read just before it is
// replaced stays valid until the pool drains.
//
//   OVAdaptorOperation* op = OVAdaptorOperation::class_()->alloc()->initWithEntity(entity);
//   op->setAdaptorOperator(OVAdaptorUpdateOperator);
//   op->setQualifier(entity->qualifierForPrimaryKey(key));
//   op->setChangedValues(values);
#pragma once

#include "keelson/objects/KSObject.h"

struct KSArray;
struct KSDictionary;
struct KSException;
struct KSString;
struct OVEntity;
struct OVQualifier;
struct OVStoredProcedure;

// The kinds of statement; their numeric order is the order in which a save
// performs them.
enum OVAdaptorOperator : int32_t {
  OVAdaptorLockOperator = 0,
  OVAdaptorInsertOperator = 1,
  OVAdaptorUpdateOperator = 2,
  OVAdaptorDeleteOperator = 3,
  OVAdaptorStoredProcedureOperator = 4,
};

struct OVAdaptorOperation : KSObject {
  KS_CLASS_FACE(OVAdaptorOperation)

  OVAdaptorOperator _adaptorOperator;
  OVEntity* _entity;                    // retained; the table (or stored procedure) used
  OVQualifier* _qualifier;              // retained; selects the row of a lock, update or delete
  KSDictionary* _changedValues;         // retained; attribute name -> value
  KSArray* _attributes;                 // retained; what a lock reads back and compares
  OVStoredProcedure* _storedProcedure;  // retained
  KSException* _exception;              // retained; the failure met performing this operation
  uint32_t _refCount;                   // references beyond the first, kept here rather than in the side table

  OVAdaptorOperation* initWithEntity(OVEntity* entity) {
    return ks::send<OVAdaptorOperation*>(this, ks::sel<"initWithEntity:">(), entity);
  }
  OVAdaptorOperator adaptorOperator() { return ks::send<OVAdaptorOperator>(this, ks::sel<"adaptorOperator">()); }
  void setAdaptorOperator(OVAdaptorOperator op) { ks::send<void>(this, ks::sel<"setAdaptorOperator:">(), op); }
  OVEntity* entity() { return ks::send<OVEntity*>(this, ks::sel<"entity">()); }
  OVQualifier* qualifier() { return ks::send<OVQualifier*>(this, ks::sel<"qualifier">()); }
  void setQualifier(OVQualifier* qualifier) { ks::send<void>(this, ks::sel<"setQualifier:">(), qualifier); }
  KSDictionary* changedValues() { return ks::send<KSDictionary*>(this, ks::sel<"changedValues">()); }
  void setChangedValues(KSDictionary* values) { ks::send<void>(this, ks::sel<"setChangedValues:">(), values); }
  KSArray* attributes() { return ks::send<KSArray*>(this, ks::sel<"attributes">()); }
  void setAttributes(KSArray* attributes) { ks::send<void>(this, ks::sel<"setAttributes:">(), attributes); }
  OVStoredProcedure* storedProcedure() {
    return ks::send<OVStoredProcedure*>(this, ks::sel<"storedProcedure">());
  }
  void setStoredProcedure(OVStoredProcedure* procedure) {
    ks::send<void>(this, ks::sel<"setStoredProcedure:">(), procedure);
  }
  KSException* exception() { return ks::send<KSException*>(this, ks::sel<"exception">()); }
  void setException(KSException* exception) { ks::send<void>(this, ks::sel<"setException:">(), exception); }
  // -1, 0 or 1: by entity name first, then by operator (smaller first).
  int32_t compareAdaptorOperation(OVAdaptorOperation* other) {
    return ks::send<int32_t>(this, ks::sel<"compareAdaptorOperation:">(), other);
  }
};

namespace ov {
// Whether cls counts an adaptor operation's references as
// OVAdaptorOperation itself does: its retain and release are
// OVAdaptorOperation's own.
bool countsAdaptorOperationReferencesAsOwn(Class cls);
}  // namespace ov
