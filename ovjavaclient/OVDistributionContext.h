// OVDistributionContext, the server end of one desktop client session: it
// owns the session's coder, answers each posted message on its editing
// context inside one undo grouping, decides which calls a client may make,
// sends server objects as proxies (in full once, then by reference until
// the server changes them) and queues the change notifications the client
// fetches.
//
//   OVDistributionContext* dc = OVDistributionContext::class_()->alloc()->initWithEditingContext(ec);
//   KSMutableData* reply = dc->responseToClientMessage(body);
//
// A client is outside input: a message names only classes the class
// mapping registers, key paths and selectors pass the permission rules
// before anything runs, a global ID it names must be one this context sent
// it, and a body the coder cannot read ends the session (every later
// message is refused), since the two sides' tables would no longer agree.
#pragma once

#include <mutex>
#include <thread>

#include "keelson/objects/KSObject.h"

struct KSData;
struct KSInvocation;
struct KSMapTable;
struct KSMutableArray;
struct KSMutableData;
struct KSMutableSet;
struct KSString;
struct OVEditingContext;
struct OVGlobalID;
struct OVReferenceRecordingCoder;

struct OVDistributionContext : KSObject {
  template <class Self>
  struct Meta : KSObject::Meta<Self> {
    // The process's mapper from the library's "ClassMapping.plist"; nil
    // (and logged once) when the resource is missing.
    id _classMapper() { return ks::send<id>(this, ks::sel<"_classMapper">()); }
  };
  KS_CLASS_FACE(OVDistributionContext)

  id _delegate;                              // not retained
  id _invocationTarget;                      // not retained
  OVReferenceRecordingCoder* _coder;         // parity YES, owned
  KSMapTable* _byGlobalIDReplacement;        // global ID -> the OVReferenceProxy sent for it
  KSMutableArray* _notificationsToReplay;    // copies waiting for the client
  KSMutableArray* _awake;                    // proxies to apply after decoding; nil when none
  OVEditingContext* _editingContext;         // retained
  KSMutableSet* _lockedGids;                 // changed on the server during this message
  uint8_t _delegateRespondsTo;               // kFollowKeyPath | kAllowInvocation | kAllowJavaInvocation | kFetch
  // Beyond the context's own state: the lock over the queue, the
  // replacement table and the changed and sent global IDs (notifications
  // arrive on the thread of whatever save posts them); the global IDs this
  // context has sent; the session's state.
  std::mutex* _lock;
  KSMutableSet* _sentGids;
  KSMutableArray* _replacedThisReply;       // global IDs entered into the table by the reply being written
  id _deferredRefusal;                       // a proxy's refusal met while reading, raised once the body is read
  BOOL _coderBroken;                         // a body could not be read: the session must start again
  BOOL _groupingOpen;                        // the message's undo grouping is open
  uint32_t _queuedAtStart;                   // the queue's length when the message began
  // Sent global IDs whose objects changed on the server since they last
  // went out in full, by anything but this client's own messages: a
  // saving proxy for one would overwrite a change the client never saw.
  KSMutableSet* _staleGids;
  KSMutableArray* _refreshedThisReply;       // stale global IDs the reply being written sends in full
  std::thread::id _answeringThread;          // the thread answering a message; none between messages
  KSMutableArray* _madeThisMessage;          // objects saving proxies made and recorded in this message

  static constexpr uint8_t kFollowKeyPath = 1, kAllowInvocation = 2, kAllowJavaInvocation = 4, kFetch = 8;

  OVDistributionContext* initWithEditingContext(OVEditingContext* ec) {
    return ks::send<OVDistributionContext*>(this, ks::sel<"initWithEditingContext:">(), ec);
  }
  KSMutableData* responseToClientMessage(KSData* body) {
    return ks::send<KSMutableData*>(this, ks::sel<"responseToClientMessage:">(), body);
  }
  KSMutableData* _responseUsingTransientCoderWithObjects(id root) {
    return ks::send<KSMutableData*>(this, ks::sel<"_responseUsingTransientCoderWithObjects:">(), root);
  }
  OVEditingContext* editingContext() { return ks::send<OVEditingContext*>(this, ks::sel<"editingContext">()); }
  id delegate() { return ks::send<id>(this, ks::sel<"delegate">()); }
  void setDelegate(id delegate) { ks::send<void>(this, ks::sel<"setDelegate:">(), delegate); }
  id invocationTarget() { return ks::send<id>(this, ks::sel<"invocationTarget">()); }
  void setInvocationTarget(id target) { ks::send<void>(this, ks::sel<"setInvocationTarget:">(), target); }
  id _serverOVWithGlobalID(OVGlobalID* gid) { return ks::send<id>(this, ks::sel<"_serverOVWithGlobalID:">(), gid); }
  BOOL _optimisticLockingFailureWithGlobalID(OVGlobalID* gid) {
    return ks::send<BOOL>(this, ks::sel<"_optimisticLockingFailureWithGlobalID:">(), gid);
  }
  // The global ID when this context sent it to the client (temporary ones
  // go out when handed out), else the security exception.
  OVGlobalID* _globalIDFromClient(OVGlobalID* gid) {
    return ks::send<OVGlobalID*>(this, ks::sel<"_globalIDFromClient:">(), gid);
  }
  // A saving proxy made and recorded object: a failed message forgets it
  // unless it is inserted.
  void _madeObjectForClient(id object) { ks::send<void>(this, ks::sel<"_madeObjectForClient:">(), object); }
  BOOL _shouldFollowKeyPath(KSString* path) { return ks::send<BOOL>(this, ks::sel<"_shouldFollowKeyPath:">(), path); }
  BOOL _shouldAllowInvocation(KSInvocation* invocation) {
    return ks::send<BOOL>(this, ks::sel<"_shouldAllowInvocation:">(), invocation);
  }
};
