// The methods of OVAdaptorChannel that every database shares: registration
// with the context, the abstract primitives, the one-row checks, locking a
// row against its snapshot and the delegate's flag bits. The channel stays
// registered with its context from init to dealloc, and _rawDictionaryInitializer
// is always made for the names of _rawAttributesCache (both nil together).
#include "ovaccess/database/adaptor/OVAdaptorChannel.h"

#include <string>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/database/adaptor/OVAdaptorContext.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/OVEntity.h"
#include "ovcontrol/OVFetch.h"
#include "ovcontrol/OVGlobalLocks.h"
#include "ovcontrol/_OVMutableKnownKeyDictionary.h"

KS_DEFINE_CONSTANT_STRING(OVGeneralAdaptorException);
KS_DEFINE_CONSTANT_STRING(OVAdaptorFailureKey);
KS_DEFINE_CONSTANT_STRING(OVAdaptorOptimisticLockingFailure);
KS_DEFINE_CONSTANT_STRING(OVAdaptorOperationsKey);
KS_DEFINE_CONSTANT_STRING(OVFailedAdaptorOperationKey);

namespace {

using ks::sel;

template <class R, class... A>
R abstract(OVAdaptorChannel* self, SEL cmd, A...) {
  _OVRequestConcreteImplementation(self, cmd, OVAdaptorChannel::class_());
}

template <class R, class... A>
R nothing(OVAdaptorChannel*, SEL, A...) {
  if constexpr (!std::is_void_v<R>) return R{};
}

// A message of the adaptor interface: "<selector> -- <class> 0x<address>: "
// and then rest filled with args.
template <class... A>
KSString* message(OVAdaptorChannel* self, SEL cmd, const char* rest, A... args) {
  std::string format = std::string("%@ -- %@ 0x%x: ") + rest;
  return ks::format(format.c_str(), KSStringFromSelector(cmd), KSStringFromClass(self->isa), self, args...);
}

OVAdaptorChannel* initWithAdaptorContext(OVAdaptorChannel* self, SEL, OVAdaptorContext* context) {
  self = ks::sendSuper<OVAdaptorChannel*>(&OVAdaptorChannel::_obrt_class, self, sel<"init">());
  if (!self) return nil;
  context->_registerAdaptorChannel(self);
  self->_context = KSRetain(context);
  return self;
}

void dealloc(OVAdaptorChannel* self, SEL) {
  self->_context->_unregisterAdaptorChannel(self);
  KSRelease(self->_context);
  KSRelease(self->_rawAttributesCache);
  KSRelease(self->_rawDictionaryInitializer);
  KSRelease(self->_rowEntity);
  KSRelease(self->_rowFetchList);
  KSRelease(self->_rowInitializer);
  ks::sendSuper<void>(&OVAdaptorChannel::_obrt_class, self, sel<"dealloc">());
}

OVAdaptorContext* adaptorContext(OVAdaptorChannel* self, SEL) { return self->_context; }

void updateValuesInRow(OVAdaptorChannel* self, SEL cmd, KSDictionary* values, OVQualifier* qualifier,
                       OVEntity* entity) {
  uint32_t count = self->updateValues_inRowsDescribedByQualifier_entity(values, qualifier, entity);
  if (count == 1) return;
  if (count > 1)
    ks::raiseReason(OVGeneralAdaptorException,
                    message(self, cmd, "method updated %d rows, it is only permitted to update 1 row", int(count)));
  self->_raiseOptimisticLockingExceptionWithReason(message(self, cmd, "method failed to update row in database"));
}

void deleteRow(OVAdaptorChannel* self, SEL cmd, OVQualifier* qualifier, OVEntity* entity) {
  uint32_t count = self->deleteRowsDescribedByQualifier_entity(qualifier, entity);
  if (count == 1) return;
  if (count > 1)
    ks::raiseReason(OVGeneralAdaptorException,
                    message(self, cmd, "method deleted %d rows, it is only permitted to update 1 row", int(count)));
  self->_raiseOptimisticLockingExceptionWithReason(message(self, cmd, "method failed to delete row in database"));
}

void lockRow(OVAdaptorChannel* self, SEL cmd, KSArray* attributes, OVEntity* entity, OVQualifier* qualifier,
             KSDictionary* snapshot) {
  OVAdaptorContext* context = self->_context;
  if (context->transactionNestingLevel() == 0) context->beginTransaction();
  OVFetchSpecification* fetch =
      OVFetchSpecification::class_()->fetchSpecificationWithEntityName_qualifier_sortOrderings(entity->name(),
                                                                                              qualifier, nil);
  if (!attributes) attributes = entity->primaryKeyAttributes();
  self->selectAttributes_fetchSpecification_lock_entity(attributes, fetch, YES, entity);
  KSZone* zone = self->zone();
  KSDictionary* row = self->fetchRowWithZone(zone);
  if (!row)
    self->_raiseOptimisticLockingExceptionWithReason(message(self, cmd, "lock operation failed to select any rows"));
  if (self->fetchRowWithZone(zone)) {
    self->cancelFetch();
    ks::raiseReason(OVGeneralAdaptorException, message(self, cmd, "lock operation locked more than one row"));
  }
  for (uint32_t i = attributes->count(); i-- > 0;) {
    KSString* name = ks::as<OVAttribute>(attributes->objectAtIndex(i))->name();
    id fetched = row->objectForKey(name);
    id held = snapshot->objectForKey(entity->snapshotKeyForAttributeName(name));
    if (!ks::rootFace(fetched)->isEqual(held))
      self->_raiseOptimisticLockingExceptionWithReason(
          message(self, cmd, "lock operation fetched row with different values than snapshot"));
  }
}

void setDebugEnabled(OVAdaptorChannel* self, SEL, BOOL on) { self->_debug = on; }
BOOL isDebugEnabled(OVAdaptorChannel* self, SEL) { return self->_debug; }
id delegate(OVAdaptorChannel* self, SEL) { return self->_delegate; }

void setDelegate(OVAdaptorChannel* self, SEL, id delegate) {
  // In the order of the kDelegate bits.
  static constexpr const char* kOperations[] = {
      "adaptorChannel:willPerformOperations:",
      "adaptorChannel:didPerformOperations:exception:",
      "adaptorChannel:shouldSelectAttributes:fetchSpecification:lock:entity:",
      "adaptorChannel:didSelectAttributes:fetchSpecification:lock:entity:",
      "adaptorChannelWillFetchRow:",
      "adaptorChannel:didFetchRow:",
      "adaptorChannelDidChangeResultSet:",
      "adaptorChannelDidFinishFetching:",
      "adaptorChannel:shouldEvaluateExpression:",
      "adaptorChannel:didEvaluateExpression:",
      "adaptorChannel:shouldExecuteStoredProcedure:withValues:",
      "adaptorChannel:didExecuteStoredProcedure:withValues:",
      "adaptorChannelShouldConstructStoredProcedureReturnValues:",
      "adaptorChannel:shouldReturnValuesForStoredProcedure:",
  };
  self->_delegate = delegate;
  uint32_t flags = 0;
  if (delegate)
    for (uint32_t bit = 0; bit < sizeof kOperations / sizeof kOperations[0]; bit++)
      if (ks::rootFace(delegate)->respondsToSelector(sel_registerName(kOperations[bit]))) flags |= 1u << bit;
  self->_delegateRespondsTo = flags;
}

void raiseOptimisticLockingException(OVAdaptorChannel*, SEL, KSString* reason) {
  KSDictionary* info =
      KSDictionary::class_()->dictionaryWithObject_forKey(OVAdaptorOptimisticLockingFailure, OVAdaptorFailureKey);
  KSException::class_()->exceptionWithName_reason_userInfo(OVGeneralAdaptorException, reason, info)->raise();
}

// The row whole: a channel reads its key columns first only where it says so.
KSMutableDictionary* fetchRowKnownRowProbe(OVAdaptorChannel* self, SEL, KSZone* zone, OVKnownRowProbe* probe) {
  if (probe) probe->skipped = false;
  return self->fetchRowWithZone(zone);
}

}  // namespace

KS_CLASS_DEFINITION(OVAdaptorChannel, KSObject);
KS_REGISTER_CLASS(
    OVAdaptorChannel,
    {
        ks::method<initWithAdaptorContext>("initWithAdaptorContext:"),
        ks::method<dealloc>("dealloc"),
        ks::method<abstract<BOOL>>("isOpen"),
        ks::method<abstract<void>>("openChannel"),
        ks::method<abstract<void>>("closeChannel"),
        ks::method<adaptorContext>("adaptorContext"),
        ks::method<abstract<void, KSDictionary*, OVEntity*>>("insertRow:forEntity:"),
        ks::method<updateValuesInRow>("updateValues:inRowDescribedByQualifier:entity:"),
        ks::method<abstract<uint32_t, KSDictionary*, OVQualifier*, OVEntity*>>(
            "updateValues:inRowsDescribedByQualifier:entity:"),
        ks::method<deleteRow>("deleteRowDescribedByQualifier:entity:"),
        ks::method<abstract<uint32_t, OVQualifier*, OVEntity*>>("deleteRowsDescribedByQualifier:entity:"),
        ks::method<abstract<void, KSArray*, OVFetchSpecification*, BOOL, OVEntity*>>(
            "selectAttributes:fetchSpecification:lock:entity:"),
        ks::method<lockRow>("lockRowComparingAttributes:entity:qualifier:snapshot:"),
        ks::method<abstract<void, OVSQLExpression*>>("evaluateExpression:"),
        ks::method<abstract<BOOL>>("isFetchInProgress"),
        ks::method<abstract<KSArray*>>("describeResults"),
        ks::method<abstract<KSMutableDictionary*, KSZone*>>("fetchRowWithZone:"),
        ks::method<fetchRowKnownRowProbe>("fetchRowWithZone:knownRowProbe:"),
        ks::method<abstract<void, KSArray*>>("setAttributesToFetch:"),
        ks::method<abstract<KSArray*>>("attributesToFetch"),
        ks::method<abstract<void>>("cancelFetch"),
        ks::method<nothing<KSDictionary*, OVEntity*>>("primaryKeyForNewRowWithEntity:"),
        ks::method<nothing<KSArray*>>("describeStoredProcedureNames"),
        ks::method<nothing<void, KSArray*, OVModel*>>("addStoredProceduresNamed:toModel:"),
        ks::method<nothing<KSArray*>>("describeTableNames"),
        ks::method<nothing<void, OVModel*>>("describeStoredProceduresForModel:"),
        ks::method<nothing<OVModel*, KSArray*>>("describeModelWithTableNames:"),
        ks::method<setDebugEnabled>("setDebugEnabled:"),
        ks::method<isDebugEnabled>("isDebugEnabled"),
        ks::method<delegate>("delegate"),
        ks::method<setDelegate>("setDelegate:"),
    },
    {},
    {
        ks::ivar<&OVAdaptorChannel::_debug>("_debug"),
        ks::ivar<&OVAdaptorChannel::_context>("_context"),
        ks::ivar<&OVAdaptorChannel::_delegate>("_delegate"),
        ks::ivar<&OVAdaptorChannel::_rawAttributesCache>("_rawAttributesCache"),
        ks::ivar<&OVAdaptorChannel::_rawDictionaryInitializer>("_rawDictionaryInitializer"),
        ks::ivar<&OVAdaptorChannel::_rowEntity>("_rowEntity"),
        ks::ivar<&OVAdaptorChannel::_rowFetchList>("_rowFetchList"),
        ks::ivar<&OVAdaptorChannel::_rowInitializer>("_rowInitializer"),
        ks::ivar<&OVAdaptorChannel::_delegateRespondsTo>("_delegateRespondsTo"),
    });
KS_REGISTER_CATEGORY(OVAdaptorChannel, OVStoredProcedures,
                     {
                         ks::method<abstract<void, OVStoredProcedure*, KSDictionary*>>(
                             "executeStoredProcedure:withValues:"),
                         ks::method<abstract<KSDictionary*>>("returnValuesForLastStoredProcedureInvocation"),
                     });
KS_REGISTER_CATEGORY(OVAdaptorChannel, OVPrivateToClass,
                     {ks::method<raiseOptimisticLockingException>("_raiseOptimisticLockingExceptionWithReason:")});
