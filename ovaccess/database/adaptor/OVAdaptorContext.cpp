// The methods of OVAdaptorContext. The nesting level counts every begin
// announced through transactionDidBegin and never goes below 0; the channel
// list holds one non-retaining KSValue per live channel, in registration
// order, because channels remove themselves when they are freed.
#include "ovaccess/database/adaptor/OVAdaptorContext.h"

#include <atomic>

#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSValue.h"
#include "keelson/os/KSNotificationCenter.h"
#include "keelson/os/KSUserDefaults.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSLogMessage.h"
#include "ovaccess/database/adaptor/OVAdaptorChannel.h"
#include "ovcontrol/OVGlobalLocks.h"

KS_DEFINE_CONSTANT_STRING(OVAdaptorContextBeginTransactionNotification);
KS_DEFINE_CONSTANT_STRING(OVAdaptorContextCommitTransactionNotification);
KS_DEFINE_CONSTANT_STRING(OVAdaptorContextRollbackTransactionNotification);

namespace {

using ks::sel;
using ks::str;

// The class-wide debug default: -1 while unset, else NO or YES. Any thread
// may create a context; reading the user default twice would be harmless,
// but the value kept must be one.
std::atomic<int8_t> debugDefault{-1};

template <class R, class... A>
R abstract(OVAdaptorContext* self, SEL cmd, A...) {
  _OVRequestConcreteImplementation(self, cmd, OVAdaptorContext::class_());
}

OVAdaptorChannel* channelAt(OVAdaptorContext* self, uint32_t i) {
  return ks::as<OVAdaptorChannel>(ks::as<KSValue>(self->_channels->objectAtIndex(i))->nonretainedObjectValue());
}

OVAdaptorContext* initWithAdaptor(OVAdaptorContext* self, SEL, OVAdaptor* adaptor) {
  self = ks::sendSuper<OVAdaptorContext*>(&OVAdaptorContext::_obrt_class, self, sel<"init">());
  if (!self) return nil;
  ks::send<void>(adaptor, sel<"_registerAdaptorContext:">(), self);
  self->_adaptor = KSRetain(adaptor);
  self->_channels = KSMutableArray::class_()->alloc()->init();
  self->_debug = ks::asClass<OVAdaptorContext>(self->getClass())->debugEnabledDefault();
  return self;
}

void dealloc(OVAdaptorContext* self, SEL) {
  ks::send<void>(self->_adaptor, sel<"_unregisterAdaptorContext:">(), self);
  KSRelease(self->_adaptor);
  KSRelease(self->_channels);
  ks::sendSuper<void>(&OVAdaptorContext::_obrt_class, self, sel<"dealloc">());
}

uint32_t transactionNestingLevel(OVAdaptorContext* self, SEL) { return self->_transactionNestingLevel; }

void announce(OVAdaptorContext* self, KSString* name, KSString* logLine) {
  KSNotificationCenter::class_()->defaultCenter()->postNotificationName_object(name, self);
  if (self->_debug) KSLog(logLine);
}

void transactionDidBegin(OVAdaptorContext* self, SEL) {
  self->_transactionNestingLevel++;
  announce(self, OVAdaptorContextBeginTransactionNotification, str<" === Begin Internal Transaction\n">());
}

void transactionDidCommit(OVAdaptorContext* self, SEL) {
  if (self->_transactionNestingLevel > 0) self->_transactionNestingLevel--;
  announce(self, OVAdaptorContextCommitTransactionNotification, str<" === Commit Internal Transaction\n">());
}

void transactionDidRollback(OVAdaptorContext* self, SEL) {
  if (self->_transactionNestingLevel > 0) self->_transactionNestingLevel--;
  announce(self, OVAdaptorContextRollbackTransactionNotification, str<" === Rollback Internal Transaction\n">());
}

BOOL hasBusyChannels(OVAdaptorContext* self, SEL) {
  for (uint32_t i = 0, n = self->_channels->count(); i < n; i++)
    if (channelAt(self, i)->isFetchInProgress()) return YES;
  return NO;
}

BOOL hasOpenChannels(OVAdaptorContext* self, SEL) {
  for (uint32_t i = 0, n = self->_channels->count(); i < n; i++)
    if (channelAt(self, i)->isOpen()) return YES;
  return NO;
}

KSArray* channels(OVAdaptorContext* self, SEL) {
  if (!self->_channels) return nil;
  uint32_t n = self->_channels->count();
  KSMutableArray* newestFirst = KSMutableArray::class_()->arrayWithCapacity(n);
  for (uint32_t i = n; i-- > 0;) newestFirst->addObject(channelAt(self, i));
  return newestFirst;
}

OVAdaptor* adaptor(OVAdaptorContext* self, SEL) { return self->_adaptor; }
id delegate(OVAdaptorContext* self, SEL) { return self->_delegate; }

uint32_t respondsTo(id delegate) {
  static constexpr const char* kOperations[] = {
      "adaptorContextShouldConnect:", "adaptorContextShouldBegin:",    "adaptorContextDidBegin:",
      "adaptorContextShouldCommit:",  "adaptorContextDidCommit:",      "adaptorContextShouldRollback:",
      "adaptorContextDidRollback:",
  };
  uint32_t flags = 0;
  if (!delegate) return flags;
  for (uint32_t bit = 0; bit < sizeof kOperations / sizeof kOperations[0]; bit++)
    if (ks::rootFace(delegate)->respondsToSelector(sel_registerName(kOperations[bit]))) flags |= 1u << bit;
  return flags;
}

void setDelegate(OVAdaptorContext* self, SEL, id delegate) {
  if (delegate == self->_delegate) return;
  self->_delegate = delegate;
  self->_delegateRespondsTo = respondsTo(delegate);
  for (uint32_t i = self->_channels->count(); i-- > 0;) channelAt(self, i)->setDelegate(delegate);
}

void setDebugEnabledDefault(Class, SEL, BOOL on) { debugDefault.store(on ? 1 : 0); }

BOOL debugEnabledDefault(Class, SEL) {
  int8_t value = debugDefault.load();
  if (value < 0) {
    BOOL read = KSUserDefaults::class_()->standardUserDefaults()->boolForKey(str<"OVAdaptorDebugEnabled">());
    int8_t expected = -1;
    // A concurrent setDebugEnabledDefault: wins over the default read here.
    debugDefault.compare_exchange_strong(expected, read ? 1 : 0);
    value = debugDefault.load();
  }
  return value ? YES : NO;
}

void setDebugEnabled(OVAdaptorContext* self, SEL, BOOL on) {
  if (on == self->_debug) return;
  self->_debug = on;
  for (uint32_t i = self->_channels->count(); i-- > 0;) channelAt(self, i)->setDebugEnabled(on);
}

BOOL isDebugEnabled(OVAdaptorContext* self, SEL) { return self->_debug; }

void registerAdaptorChannel(OVAdaptorContext* self, SEL, OVAdaptorChannel* channel) {
  self->_channels->addObject(KSValue::class_()->valueWithNonretainedObject(channel));
  channel->setDebugEnabled(self->_debug);
  channel->setDelegate(self->delegate());
}

void unregisterAdaptorChannel(OVAdaptorContext* self, SEL, OVAdaptorChannel* channel) {
  for (uint32_t i = self->_channels->count(); i-- > 0;)
    if (ks::as<KSValue>(self->_channels->objectAtIndex(i))->nonretainedObjectValue() == ks::toId(channel))
      self->_channels->removeObjectAtIndex(i);
}

}  // namespace

KS_CLASS_DEFINITION(OVAdaptorContext, KSObject);
KS_REGISTER_CLASS(OVAdaptorContext,
                  {
                      ks::method<initWithAdaptor>("initWithAdaptor:"),
                      ks::method<dealloc>("dealloc"),
                      ks::method<abstract<void>>("beginTransaction"),
                      ks::method<abstract<void>>("commitTransaction"),
                      ks::method<abstract<void>>("rollbackTransaction"),
                      ks::method<abstract<BOOL>>("canNestTransactions"),
                      ks::method<transactionNestingLevel>("transactionNestingLevel"),
                      ks::method<transactionDidBegin>("transactionDidBegin"),
                      ks::method<transactionDidCommit>("transactionDidCommit"),
                      ks::method<transactionDidRollback>("transactionDidRollback"),
                      ks::method<hasBusyChannels>("hasBusyChannels"),
                      ks::method<hasOpenChannels>("hasOpenChannels"),
                      ks::method<channels>("channels"),
                      ks::method<adaptor>("adaptor"),
                      ks::method<abstract<OVAdaptorChannel*>>("createAdaptorChannel"),
                      ks::method<delegate>("delegate"),
                      ks::method<setDelegate>("setDelegate:"),
                      ks::method<setDebugEnabled>("setDebugEnabled:"),
                      ks::method<isDebugEnabled>("isDebugEnabled"),
                  },
                  {
                      ks::method<setDebugEnabledDefault>("setDebugEnabledDefault:"),
                      ks::method<debugEnabledDefault>("debugEnabledDefault"),
                  },
                  {
                      ks::ivar<&OVAdaptorContext::_adaptor>("_adaptor"),
                      ks::ivar<&OVAdaptorContext::_channels>("_channels"),
                      ks::ivar<&OVAdaptorContext::_delegate>("_delegate"),
                      ks::ivar<&OVAdaptorContext::_transactionNestingLevel>("_transactionNestingLevel"),
                      ks::ivar<&OVAdaptorContext::_debug>("_debug"),
                      ks::ivar<&OVAdaptorContext::_delegateRespondsTo>("_delegateRespondsTo"),
                  });
KS_REGISTER_CATEGORY(OVAdaptorContext, OVPrivate,
                     {
                         ks::method<registerAdaptorChannel>("_registerAdaptorChannel:"),
                         ks::method<unregisterAdaptorChannel>("_unregisterAdaptorChannel:"),
                     });
