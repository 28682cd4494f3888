// OVAdaptorContext, the abstract transaction scope of an adaptor: one
// connection's nesting level, its channels (held without retaining them),
// its debug switch and its delegate. A concrete adaptor's context begins,
// commits and rolls back; the base turns each into a notification.
//
//   OVAdaptorContext* context = adaptor->createAdaptorContext();
//   context->beginTransaction();   // a concrete context sends transactionDidBegin
//   context->transactionNestingLevel();  // 1
#pragma once

#include <cstdint>

#include "keelson/objects/KSObject.h"

struct KSArray;
struct KSMutableArray;
struct KSString;
struct OVAdaptor;
struct OVAdaptorChannel;

extern "C" {
// Posted to the default center with the context as object and no user info.
extern KSString* const OVAdaptorContextBeginTransactionNotification;
extern KSString* const OVAdaptorContextCommitTransactionNotification;
extern KSString* const OVAdaptorContextRollbackTransactionNotification;
}

struct OVAdaptorContext : KSObject {
  template <class Self>
  struct Meta : KSObject::Meta<Self> {
    // The debug setting of contexts created from now on.
    void setDebugEnabledDefault(BOOL on) { ks::send<void>(this, ks::sel<"setDebugEnabledDefault:">(), on); }
    // Read once from the user default "OVAdaptorDebugEnabled" while unset.
    BOOL debugEnabledDefault() { return ks::send<BOOL>(this, ks::sel<"debugEnabledDefault">()); }
  };
  KS_CLASS_FACE(OVAdaptorContext)

  // The bits of _delegateRespondsTo: which optional operations the delegate
  // answered when it was set. Concrete contexts test them before sending.
  enum : uint32_t {
    kDelegateShouldConnect = 1u << 0,   // adaptorContextShouldConnect:
    kDelegateShouldBegin = 1u << 1,     // adaptorContextShouldBegin:
    kDelegateDidBegin = 1u << 2,        // adaptorContextDidBegin:
    kDelegateShouldCommit = 1u << 3,    // adaptorContextShouldCommit:
    kDelegateDidCommit = 1u << 4,       // adaptorContextDidCommit:
    kDelegateShouldRollback = 1u << 5,  // adaptorContextShouldRollback:
    kDelegateDidRollback = 1u << 6,     // adaptorContextDidRollback:
  };

  OVAdaptor* _adaptor;                // retained
  KSMutableArray* _channels;          // KSValues holding the channels, not retained
  id _delegate;                       // not retained
  uint16_t _transactionNestingLevel;  // begun and not yet ended; never below 0
  BOOL _debug;
  uint32_t _delegateRespondsTo;  // the kDelegate bits; 7 to 31 zero

  OVAdaptorContext* initWithAdaptor(OVAdaptor* adaptor) {
    return ks::send<OVAdaptorContext*>(this, ks::sel<"initWithAdaptor:">(), adaptor);
  }
  // Abstract: a concrete context implements these four.
  void beginTransaction() { ks::send<void>(this, ks::sel<"beginTransaction">()); }
  void commitTransaction() { ks::send<void>(this, ks::sel<"commitTransaction">()); }
  void rollbackTransaction() { ks::send<void>(this, ks::sel<"rollbackTransaction">()); }
  BOOL canNestTransactions() { return ks::send<BOOL>(this, ks::sel<"canNestTransactions">()); }
  uint32_t transactionNestingLevel() { return ks::send<uint32_t>(this, ks::sel<"transactionNestingLevel">()); }
  // What a concrete context (or a channel opening an internal transaction)
  // sends once the database did it: the level moves and the notification goes.
  void transactionDidBegin() { ks::send<void>(this, ks::sel<"transactionDidBegin">()); }
  void transactionDidCommit() { ks::send<void>(this, ks::sel<"transactionDidCommit">()); }
  void transactionDidRollback() { ks::send<void>(this, ks::sel<"transactionDidRollback">()); }
  BOOL hasBusyChannels() { return ks::send<BOOL>(this, ks::sel<"hasBusyChannels">()); }
  BOOL hasOpenChannels() { return ks::send<BOOL>(this, ks::sel<"hasOpenChannels">()); }
  // A new array of the registered channels, newest first.
  KSArray* channels() { return ks::send<KSArray*>(this, ks::sel<"channels">()); }
  OVAdaptor* adaptor() { return ks::send<OVAdaptor*>(this, ks::sel<"adaptor">()); }
  // Abstract.
  OVAdaptorChannel* createAdaptorChannel() {
    return ks::send<OVAdaptorChannel*>(this, ks::sel<"createAdaptorChannel">());
  }
  id delegate() { return ks::send<id>(this, ks::sel<"delegate">()); }
  // A new delegate is handed to every channel, newest first.
  void setDelegate(id delegate) { ks::send<void>(this, ks::sel<"setDelegate:">(), delegate); }
  void setDebugEnabled(BOOL on) { ks::send<void>(this, ks::sel<"setDebugEnabled:">(), on); }
  BOOL isDebugEnabled() { return ks::send<BOOL>(this, ks::sel<"isDebugEnabled">()); }

  // From the category OVPrivate: what a channel's init and dealloc send.
  void _registerAdaptorChannel(OVAdaptorChannel* channel) {
    ks::send<void>(this, ks::sel<"_registerAdaptorChannel:">(), channel);
  }
  void _unregisterAdaptorChannel(OVAdaptorChannel* channel) {
    ks::send<void>(this, ks::sel<"_unregisterAdaptorChannel:">(), channel);
  }
};
