// The distribution context's life and its road through one message:
// grouping, reading (refusals of well-formed objects held until the whole
// body is read; a body that cannot be read ends the session), applying
// the saving proxies, performing each call, ending the grouping, writing
// the answers; on a failure the message's changes are undone, what the
// failed reply gave out is withdrawn, the notifications queued during it
// are dropped, and one "ServerRaise: %@:%@" answer goes back.
#include "ovjavaclient/OVDistributionContext.h"

#include <mutex>
#include <thread>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSData.h"
#include "keelson/collections/KSMapTable.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableData.h"
#include "keelson/collections/KSMutableSet.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSLogFormat.h"
#include "keelson/objects/KSObject.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSRange.h"
#include "keelson/objects/KSUndoManager.h"
#include "keelson/os/KSBundle.h"
#include "keelson/os/KSNotificationCenter.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/OVEditingContext.h"
#include "ovcontrol/OVGlobalID.h"
#include "ovcontrol/OVObjectStore.h"
#include "ovjavaclient/OVClassMapper.h"
#include "ovjavaclient/OVProxies.h"
#include "ovjavaclient/OVReferenceRecordingCoder.h"
#include "ovjavaclient/OVServerInvocation.h"
#include "ovjavaclient/OVServerReturnValue.h"

namespace {

using ks::sel;
using DC = OVDistributionContext;

std::once_flag mapperOnce;
OVClassMapper* sharedMapper = nil;

id classMapper(Class, SEL) {
  std::call_once(mapperOnce, [] {
    KSBundle* bundle = KSBundle::class_()->bundleForClass(DC::class_());
    KSString* path = bundle ? bundle->pathForResource_ofType(ks::str<"ClassMapping">(), ks::str<"plist">()) : nil;
    if (!path) {
      ks::log("ClassMapping.plist not found");
      return;
    }
    sharedMapper = OVClassMapper::class_()->alloc()->initWithContentsOfFile(path);
  });
  return sharedMapper;
}

bool isKind(id object, Class cls) { return object && ks::send<BOOL>(object, sel<"isKindOfClass:">(), cls); }

DC* initWithEditingContext(DC* self, SEL, OVEditingContext* ec) {
  self = ks::sendSuper<DC*>(&DC::_obrt_class, self, sel<"init">());
  if (!self) return nil;
  if (!ec) {
    self->release();
    ks::raise(KSInternalInconsistencyException, "OVDistributionContext needs an editing context to be initialized");
  }
  self->_lock = new std::mutex;
  self->_editingContext = KSRetain(ec);
  self->_notificationsToReplay = KSMutableArray::class_()->alloc()->init();
  self->_coder = OVReferenceRecordingCoder::class_()->alloc()->initWithCodingParity_classMapper(
      YES, classMapper(nil, nullptr));
  self->_coder->setDelegate(self);
  self->_byGlobalIDReplacement =
      KSCreateMapTableWithZone(KSObjectMapKeyCallBacks, KSObjectMapValueCallBacks, 1024, nullptr);
  self->_lockedGids = KSMutableSet::class_()->alloc()->init();
  self->_sentGids = KSMutableSet::class_()->alloc()->init();
  self->_replacedThisReply = KSMutableArray::class_()->alloc()->init();
  self->_staleGids = KSMutableSet::class_()->alloc()->init();
  self->_refreshedThisReply = KSMutableArray::class_()->alloc()->init();
  self->_madeThisMessage = KSMutableArray::class_()->alloc()->init();
  KSNotificationCenter* center = KSNotificationCenter::class_()->defaultCenter();
  center->addObserver_selector_name_object(self, sel<"_objectsChangedInStore:">(), OVObjectsChangedInStoreNotification,
                                           ec);
  center->addObserver_selector_name_object(self, sel<"_invalidatedAllObjectsInStore:">(),
                                           OVInvalidatedAllObjectsInStoreNotification, ec);
  center->addObserver_selector_name_object(self, sel<"_globalIDChanged:">(), OVGlobalIDChangedNotification, nil);
  return self;
}

void dealloc(DC* self, SEL) {
  KSNotificationCenter::class_()->defaultCenter()->removeObserver(self);
  KSRelease(self->_editingContext);
  KSRelease(self->_coder);
  if (self->_byGlobalIDReplacement) KSFreeMapTable(self->_byGlobalIDReplacement);
  KSRelease(self->_notificationsToReplay);
  KSRelease(self->_awake);
  KSRelease(self->_lockedGids);
  KSRelease(self->_sentGids);
  KSRelease(self->_replacedThisReply);
  KSRelease(self->_staleGids);
  KSRelease(self->_refreshedThisReply);
  KSRelease(self->_madeThisMessage);
  KSRelease(self->_deferredRefusal);
  delete self->_lock;
  ks::sendSuper<void>(&DC::_obrt_class, self, sel<"dealloc">());
}

OVEditingContext* editingContext(DC* self, SEL) { return self->_editingContext; }
id delegate(DC* self, SEL) { return self->_delegate; }
id invocationTarget(DC* self, SEL) { return self->_invocationTarget; }
void setInvocationTarget(DC* self, SEL, id target) { self->_invocationTarget = target; }

void setDelegate(DC* self, SEL, id delegate) {
  self->_delegate = delegate;
  auto answers = [&](SEL s) { return delegate && ks::send<BOOL>(delegate, sel<"respondsToSelector:">(), s); };
  self->_delegateRespondsTo = uint8_t((answers(sel<"distributionContext:shouldFollowKeyPath:">()) ? DC::kFollowKeyPath : 0) |
                                      (answers(sel<"distributionContext:shouldAllowInvocation:">()) ? DC::kAllowInvocation : 0) |
                                      (answers(sel<"distributionContext:shouldAllowInvocationWithObject:selector:arguments:">())
                                           ? DC::kAllowJavaInvocation
                                           : 0) |
                                      (answers(sel<"distributionContext:shouldFetchObjectsWithFetchSpecification:">())
                                           ? DC::kFetch
                                           : 0));
}

// ---- The coder's delegate.

id replacementForEncoded(DC* self, SEL, id object) {
  if (isKind(object, OVGlobalID::class_())) {
    std::lock_guard<std::mutex> held(*self->_lock);
    self->_sentGids->addObject(object);
    return object;
  }
  OVGlobalID* gid = self->_editingContext->globalIDForObject(object);
  if (!gid) return object;
  std::lock_guard<std::mutex> held(*self->_lock);
  self->_sentGids->addObject(gid);
  // The table's reference is not the coder's: a change notice on another
  // thread may drop the proxy from the table while the coder still writes
  // it, so the reply being written holds one of its own, taken under the lock.
  if (id proxy = static_cast<id>(KSMapGet(self->_byGlobalIDReplacement, gid))) return KSAutorelease(KSRetain(proxy));
  OVReferenceProxy* reference = OVReferenceProxy::class_()->alloc()->initWithGlobalID(gid);
  KSMapInsert(self->_byGlobalIDReplacement, gid, reference);
  reference->release();
  self->_replacedThisReply->addObject(gid);
  // In full again: the client now sees the server's change.
  if (self->_staleGids->containsObject(gid)) {
    self->_staleGids->removeObject(gid);
    self->_refreshedThisReply->addObject(gid);
  }
  return OVCompleteProxy::class_()->alloc()->initWithGlobalID_orventObject(gid, object)->autorelease();
}

// A proxy stands for its server object. A refusal of a well-formed proxy
// is held until the body is read, so that the coder records the proxy's
// number as the client did; the message then fails as a whole.
id replacementForDecoded(DC* self, SEL, id object) {
  if (!object || !ks::send<BOOL>(object, sel<"respondsToSelector:">(), sel<"isOVProxy">()) ||
      !ks::send<BOOL>(object, sel<"isOVProxy">()))
    return object;
  if (self->_deferredRefusal) return object;
  id replacement = object;
  KS_DURING
    replacement = ks::send<id>(object, sel<"replacementOVInEditingContext:data:">(), self->_editingContext, self);
    if (ks::send<BOOL>(object, sel<"respondsToSelector:">(), sel<"awakeOVInEditingContext:">())) {
      if (!self->_awake) self->_awake = KSMutableArray::class_()->alloc()->init();
      self->_awake->addObject(object);
    }
  KS_HANDLER
    self->_deferredRefusal = KSRetain(localException);
    replacement = object;
  KS_ENDHANDLER
  return replacement;
}

// ---- The message.

KSString* failureText(KSException* exception) {
  return KSString::class_()->stringWithFormat(ks::str<"ServerRaise: %@:%@">(), exception->name(), exception->reason());
}

// The one-answer failure reply. Once the session's tables have parted,
// its class numbers mean nothing to the client: the reply then names its
// classes afresh, as the first message of a new session would.
KSMutableData* failureReply(DC* self, KSString* text) {
  KSArray* answers =
      KSArray::class_()->arrayWithObject(OVServerReturnValue::class_()->returnValueWithResult_raise(nil, text));
  if (self->_coderBroken) return self->_responseUsingTransientCoderWithObjects(answers);
  KSMutableData* data = KSMutableData::class_()->data();
  self->_coder->prepareForWritingWithMutableData(data);
  self->_coder->encodeObject(answers);
  return data;
}

void closeGroupingAndUndo(DC* self, KSUndoManager* undo) {
  if (!self->_groupingOpen) return;
  self->_groupingOpen = NO;
  self->_editingContext->processRecentChanges();
  undo->endUndoGrouping();
  if (undo->groupingLevel() > 0)
    undo->undoNestedGroup();
  else
    undo->undo();
}

// What the failed reply gave out: reference proxies the client never saw,
// and (through the coder) class numbers and persistent references.
void withdrawReplyAdditions(DC* self) {
  std::lock_guard<std::mutex> held(*self->_lock);
  for (uint32_t i = 0, n = self->_replacedThisReply->count(); i < n; i++)
    KSMapRemove(self->_byGlobalIDReplacement, self->_replacedThisReply->objectAtIndex(i));
  self->_replacedThisReply->removeAllObjects();
  for (uint32_t i = 0, n = self->_refreshedThisReply->count(); i < n; i++)
    self->_staleGids->addObject(self->_refreshedThisReply->objectAtIndex(i));
  self->_refreshedThisReply->removeAllObjects();
}

// What the client's proxies made for a failed message: an object the undo
// left uninserted stays out of the registry, so nothing of the message
// remains.
void forgetMadeThisMessage(DC* self) {
  KSArray* inserted = self->_editingContext->insertedObjects();
  for (uint32_t i = 0, n = self->_madeThisMessage->count(); i < n; i++) {
    id object = self->_madeThisMessage->objectAtIndex(i);
    if (self->_editingContext->globalIDForObject(object) && (!inserted || inserted->indexOfObjectIdenticalTo(object) == KSNotFound))
      self->_editingContext->forgetObject(object);
  }
  self->_madeThisMessage->removeAllObjects();
}

void madeObjectForClient(DC* self, SEL, id object) { self->_madeThisMessage->addObject(object); }

void dropQueuedDuringMessage(DC* self) {
  std::lock_guard<std::mutex> held(*self->_lock);
  uint32_t count = self->_notificationsToReplay->count();
  if (count > self->_queuedAtStart)
    self->_notificationsToReplay->removeObjectsInRange(KSRange{self->_queuedAtStart, count - self->_queuedAtStart});
}

KSMutableData* responseToClientMessage(DC* self, SEL, KSData* body) {
  KSUndoManager* undo = self->_editingContext->undoManager();
  KSMutableData* reply = nil;
  {
    std::lock_guard<std::mutex> held(*self->_lock);
    self->_queuedAtStart = self->_notificationsToReplay->count();
    self->_replacedThisReply->removeAllObjects();
    self->_refreshedThisReply->removeAllObjects();
    self->_answeringThread = std::this_thread::get_id();
  }
  if (self->_coderBroken) {
    reply = failureReply(
        self, ks::str<"ServerRaise: KSGenericException:the desktop client session must start again: an earlier "
                      "message could not be read">());
    std::lock_guard<std::mutex> held(*self->_lock);
    self->_lockedGids->removeAllObjects();
    self->_answeringThread = std::thread::id();
    return reply;
  }
  bool writing = false;
  OVReferenceRecordingCoder::Mark mark{};
  KS_DURING
    undo->beginUndoGrouping();
    self->_groupingOpen = YES;
    self->_coder->prepareForReadingWithData(body);
    id request = nil;
    KS_DURING
      request = self->_coder->decodeObject();
    KS_HANDLER
      // The client numbered all it wrote; the unread rest may hold numbers
      // this side never recorded, so no later body can be read in step.
      self->_coderBroken = YES;
      ks::raise(KSGenericException, "the desktop client session must start again: a message could not be read (%@)",
                localException->reason());
    KS_ENDHANDLER
    if (self->_deferredRefusal) {
      KSException* refusal = ks::as<KSException>(self->_deferredRefusal);
      self->_deferredRefusal = nil;
      refusal->autorelease()->raise();
    }
    if (!isKind(request, KSArray::class_()))
      ks::raise(KSGenericException, "*** OVDistributionContext: a request is an array of invocations, not %@", request);
    KSArray* invocations = static_cast<KSArray*>(request);
    for (uint32_t i = 0, n = invocations->count(); i < n; i++)
      if (!isKind(invocations->objectAtIndex(i), OVServerInvocation::class_()))
        ks::raise(KSGenericException, "*** OVDistributionContext: request element %u is not an invocation", i);
    if (KSMutableArray* awake = self->_awake) {
      // Autoreleased: a proxy that refuses while applied raises from here.
      self->_awake = nil;
      awake->autorelease();
      for (uint32_t i = 0, n = awake->count(); i < n; i++)
        ks::send<void>(awake->objectAtIndex(i), sel<"awakeOVInEditingContext:">(), self->_editingContext);
    }
    KSMutableArray* answers = KSMutableArray::class_()->array();
    for (uint32_t i = 0, n = invocations->count(); i < n; i++)
      answers->addObject(ks::send<id>(invocations->objectAtIndex(i), sel<"doInvokeWithTarget:">(), self));
    self->_editingContext->processRecentChanges();
    self->_groupingOpen = NO;
    undo->endUndoGrouping();
    writing = true;
    mark = self->_coder->_markAdditions();
    reply = KSMutableData::class_()->data();
    self->_coder->prepareForWritingWithMutableData(reply);
    self->_coder->encodeObject(answers);
  KS_HANDLER
    closeGroupingAndUndo(self, undo);
    forgetMadeThisMessage(self);
    if (writing) self->_coder->_withdrawAdditions(mark);
    withdrawReplyAdditions(self);
    dropQueuedDuringMessage(self);
    KSRelease(self->_awake);
    self->_awake = nil;
    KSRelease(self->_deferredRefusal);
    self->_deferredRefusal = nil;
    reply = failureReply(self, failureText(localException));
  KS_ENDHANDLER
  std::lock_guard<std::mutex> held(*self->_lock);
  self->_lockedGids->removeAllObjects();
  self->_replacedThisReply->removeAllObjects();
  self->_refreshedThisReply->removeAllObjects();
  self->_madeThisMessage->removeAllObjects();
  self->_answeringThread = std::thread::id();
  return reply;
}

KSMutableData* transientResponse(DC* self, SEL, id root) {
  OVReferenceRecordingCoder* coder =
      OVReferenceRecordingCoder::class_()->alloc()->initWithCodingParity_classMapper(YES, classMapper(nil, nullptr));
  coder->setDelegate(self);
  KSMutableData* data = KSMutableData::class_()->data();
  KS_DURING
    coder->prepareForWritingWithMutableData(data);
    coder->encodeObject(root);
  KS_HANDLER
    coder->release();
    localException->raise();
  KS_ENDHANDLER
  coder->release();
  return data;
}

// ---- What the proxies and invocations ask.

id serverOVWithGlobalID(DC* self, SEL, OVGlobalID* gid) {
  id object = gid ? self->_editingContext->faultForGlobalID_editingContext(gid, self->_editingContext) : nil;
  if (!object)
    ks::raise(KSInternalInconsistencyException, "_serverOVWithGlobalID cannot be called with an unknown globalID %@",
              gid);
  return object;
}

// Changed earlier in this message, or since it last went out by anything
// but this client's messages.
BOOL optimisticLockingFailure(DC* self, SEL, OVGlobalID* gid) {
  std::lock_guard<std::mutex> held(*self->_lock);
  return gid && (self->_lockedGids->containsObject(gid) || self->_staleGids->containsObject(gid)) ? YES : NO;
}

// A client cannot name a row it was never given: every global ID the coder
// writes is recorded, the temporary ones handed out included.
OVGlobalID* globalIDFromClient(DC* self, SEL, OVGlobalID* gid) {
  bool sent = false;
  if (isKind(gid, OVGlobalID::class_())) {
    std::lock_guard<std::mutex> held(*self->_lock);
    sent = self->_sentGids->containsObject(gid);
  }
  if (!sent)
    ks::raise(KSGenericException,
              "Security exception: this client attempted to use the globalID %@, which was never sent to it.", gid);
  return gid;
}

}  // namespace

KS_CLASS_DEFINITION(OVDistributionContext, KSObject);
KS_REGISTER_CLASS(OVDistributionContext,
                  {ks::method<initWithEditingContext>("initWithEditingContext:"), ks::method<dealloc>("dealloc"),
                   ks::method<editingContext>("editingContext"), ks::method<delegate>("delegate"),
                   ks::method<setDelegate>("setDelegate:"), ks::method<invocationTarget>("invocationTarget"),
                   ks::method<setInvocationTarget>("setInvocationTarget:"),
                   ks::method<replacementForEncoded>("replacementObjectForEncodedObject:"),
                   ks::method<replacementForDecoded>("replacementObjectForDecodedObject:"),
                   ks::method<responseToClientMessage>("responseToClientMessage:"),
                   ks::method<transientResponse>("_responseUsingTransientCoderWithObjects:"),
                   ks::method<serverOVWithGlobalID>("_serverOVWithGlobalID:"),
                   ks::method<optimisticLockingFailure>("_optimisticLockingFailureWithGlobalID:"),
                   ks::method<globalIDFromClient>("_globalIDFromClient:"),
                   ks::method<madeObjectForClient>("_madeObjectForClient:")},
                  {ks::method<classMapper>("_classMapper")});
