// The adaptor operation: a record of retained fields with plain accessors,
// an order of entity name then operator, and a description. A setter retains
// the new value before it autoreleases the old one, so setting the value a
// field already holds keeps it alive. An operation counts its own
// references: a save retains and releases each one several times, and the
// runtime's side table is the dear way.
#include "ovaccess/database/adaptor/OVAdaptorOperation.h"

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSException.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVStoredProcedure.h"
#include "ovaccess/model/_OVOwnedFields.h"
#include "ovcontrol/OVGlobalLocks.h"
#include "ovcontrol/OVQualifier.h"
#include "ovcontrol/_OVInternallyRefCountedObject.h"
#include "runtime/obrt.h"

namespace {

using ks::sel;
using ks::str;

OVAdaptorOperation* initWithEntity(OVAdaptorOperation* self, SEL, OVEntity* entity) {
  self = ks::sendSuper<OVAdaptorOperation*>(&OVAdaptorOperation::_obrt_class, self, sel<"init">());
  if (self) self->_entity = entity ? entity->retain() : nullptr;
  return self;
}

void initialize(Class, SEL) { _OVInitGlobalRetainLock(); }

constexpr auto kCount = &OVAdaptorOperation::_refCount;
constexpr auto retain = ov::countedRetain<kCount>;
constexpr auto release = ov::countedRelease<kCount>;
constexpr auto retainCount = ov::countedRetainCount<kCount>;

void dealloc(OVAdaptorOperation* self, SEL) {
  ov::releaseField(self->_entity);
  ov::releaseField(self->_qualifier);
  ov::releaseField(self->_changedValues);
  ov::releaseField(self->_attributes);
  ov::releaseField(self->_storedProcedure);
  ov::releaseField(self->_exception);
  ks::sendSuper<void>(&OVAdaptorOperation::_obrt_class, self, sel<"dealloc">());
}

OVAdaptorOperator adaptorOperator(OVAdaptorOperation* self, SEL) { return self->_adaptorOperator; }
void setAdaptorOperator(OVAdaptorOperation* self, SEL, OVAdaptorOperator op) { self->_adaptorOperator = op; }
OVEntity* entity(OVAdaptorOperation* self, SEL) { return self->_entity; }
OVQualifier* qualifier(OVAdaptorOperation* self, SEL) { return self->_qualifier; }
void setQualifier(OVAdaptorOperation* self, SEL, OVQualifier* q) { ov::replaceRetained(self->_qualifier, q); }
KSDictionary* changedValues(OVAdaptorOperation* self, SEL) { return self->_changedValues; }
void setChangedValues(OVAdaptorOperation* self, SEL, KSDictionary* v) { ov::replaceRetained(self->_changedValues, v); }
KSArray* attributes(OVAdaptorOperation* self, SEL) { return self->_attributes; }
void setAttributes(OVAdaptorOperation* self, SEL, KSArray* a) { ov::replaceRetained(self->_attributes, a); }
OVStoredProcedure* storedProcedure(OVAdaptorOperation* self, SEL) { return self->_storedProcedure; }
void setStoredProcedure(OVAdaptorOperation* self, SEL, OVStoredProcedure* p) { ov::replaceRetained(self->_storedProcedure, p); }
KSException* exception(OVAdaptorOperation* self, SEL) { return self->_exception; }
void setException(OVAdaptorOperation* self, SEL, KSException* e) { ov::replaceRetained(self->_exception, e); }

int32_t compareAdaptorOperation(OVAdaptorOperation* self, SEL, OVAdaptorOperation* other) {
  KSString* mine = self->_entity ? self->_entity->name() : nullptr;
  KSString* theirs = other && other->_entity ? other->_entity->name() : nullptr;
  // A nameless side sorts first, so the order stays total.
  if (mine != theirs) {
    if (!mine) return -1;
    if (!theirs) return 1;
    int32_t byName = mine->compare(theirs);
    if (byName != 0) return byName < 0 ? -1 : 1;
  }
  OVAdaptorOperator a = self->_adaptorOperator;
  OVAdaptorOperator b = other ? other->_adaptorOperator : OVAdaptorLockOperator;
  return a < b ? -1 : a > b ? 1 : 0;
}

// The stored-procedure operator has no name of its own here.
KSString* operatorName(OVAdaptorOperator op) {
  switch (op) {
    case OVAdaptorLockOperator: return str<"OVAdaptorLockOperator">();
    case OVAdaptorInsertOperator: return str<"OVAdaptorInsertOperator">();
    case OVAdaptorUpdateOperator: return str<"OVAdaptorUpdateOperator">();
    case OVAdaptorDeleteOperator: return str<"OVAdaptorDeleteOperator">();
    default: return str<"<unrecognized value>">();
  }
}

KSString* description(OVAdaptorOperation* self, SEL) {
  KSMutableDictionary* d = KSMutableDictionary::class_()->dictionaryWithCapacity(5);
  d->setObject_forKey(operatorName(self->_adaptorOperator), str<"_adaptorOperator">());
  if (self->_entity) d->setObject_forKey(self->_entity->name(), str<"_entity">());
  if (self->_qualifier) d->setObject_forKey(self->_qualifier->description(), str<"_qualifier">());
  if (self->_changedValues) d->setObject_forKey(self->_changedValues, str<"_changedValues">());
  if (self->_exception) d->setObject_forKey(self->_exception, str<"_exception">());
  return d->description();
}

}  // namespace

bool ov::countsAdaptorOperationReferencesAsOwn(Class cls) {
  return class_lookupMethod(cls, sel<"retain">()) == reinterpret_cast<IMP>(retain) &&
         class_lookupMethod(cls, sel<"release">()) == reinterpret_cast<IMP>(release);
}

KS_CLASS_DEFINITION(OVAdaptorOperation, KSObject);
KS_REGISTER_CLASS(OVAdaptorOperation,
                  {
                      ks::method<initWithEntity>("initWithEntity:"),
                      ks::method<dealloc>("dealloc"),
                      ks::method<adaptorOperator>("adaptorOperator"),
                      ks::method<setAdaptorOperator>("setAdaptorOperator:"),
                      ks::method<entity>("entity"),
                      ks::method<qualifier>("qualifier"),
                      ks::method<setQualifier>("setQualifier:"),
                      ks::method<changedValues>("changedValues"),
                      ks::method<setChangedValues>("setChangedValues:"),
                      ks::method<attributes>("attributes"),
                      ks::method<setAttributes>("setAttributes:"),
                      ks::method<storedProcedure>("storedProcedure"),
                      ks::method<setStoredProcedure>("setStoredProcedure:"),
                      ks::method<exception>("exception"),
                      ks::method<setException>("setException:"),
                      ks::method<compareAdaptorOperation>("compareAdaptorOperation:"),
                      ks::method<description>("description"),
                      ks::method<retain>("retain"),
                      ks::method<release>("release"),
                      ks::method<retainCount>("retainCount"),
                  },
                  {ks::method<initialize>("initialize")},
                  {});
