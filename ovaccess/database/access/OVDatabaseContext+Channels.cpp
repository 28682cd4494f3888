// OVDatabaseContext's channels: registration, the choice of a free channel
// (asking observers for one when all are busy), opening one through the
// adaptor's login panel when the connection dictionary fails, and dropping
// them all. The registered list holds each channel once, and every channel in
// it belongs to this context and has the context's delegate.
#include <cstdint>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/os/KSNotificationCenter.h"
#include "keelson/text/KSConstantString.h"
#include "ovaccess/database/access/OVDatabase.h"
#include "ovaccess/database/access/OVDatabaseChannel.h"
#include "ovaccess/database/access/OVDatabaseContext.h"
#include "ovaccess/database/adaptor/OVAdaptor.h"
#include "ovaccess/database/adaptor/OVAdaptorChannel.h"
#include "ovaccess/database/adaptor/OVAdaptorContext.h"
#include "ovcontrol/OVGlobalLocks.h"

namespace {

using ks::sel;
using M = OVDatabaseContext;
using Channel = OVDatabaseChannel;

void registerChannel(M* self, SEL _cmd, Channel* channel) {
  _OVDatabaseContextCheckAccess(self, _cmd);
  if (channel->databaseContext() != self)
    ks::raise(KSInternalInconsistencyException,
              "%s: databaseChannel:0x%x attempted to register with databaseContext:0x%x that is not its parent",
              sel_getName(_cmd), channel, self);
  if (self->_registeredChannels->indexOfObjectIdenticalTo(channel) != KSNotFound)
    ks::raise(KSInternalInconsistencyException, "Attempt to register databaseChannel:0x%x twice with databaseContext:0x%x",
              channel, self);
  self->_registeredChannels->addObject(channel);
  channel->setDelegate(self->_delegate);
}

void unregisterChannel(M* self, SEL _cmd, Channel* channel) {
  _OVDatabaseContextCheckAccess(self, _cmd);
  uint32_t index = self->_registeredChannels->indexOfObjectIdenticalTo(channel);
  if (index == KSNotFound)
    ks::raise(KSInternalInconsistencyException,
              "Attempt to unregister unknown databaseChannel:0x%x with databaseContext:0x%x", channel, self);
  self->_registeredChannels->removeObjectAtIndex(index);
}

Channel* availableFromRegistered(M* self, SEL) {
  KSArray* channels = self->_registeredChannels;
  for (uint32_t i = channels->count(); i-- > 0;) {
    Channel* channel = ks::as<Channel>(channels->objectAtIndex(i));
    if (!channel->isFetchInProgress()) return channel;
  }
  return nullptr;
}

Channel* availableChannelInternal(M* self, SEL _cmd) {
  _OVDatabaseContextCheckAccess(self, _cmd);
  if (Channel* channel = self->_availableChannelFromRegisteredChannels()) return channel;
  KSNotificationCenter::class_()->defaultCenter()->postNotificationName_object(OVDatabaseChannelNeededNotification,
                                                                               self);
  if (Channel* channel = self->_availableChannelFromRegisteredChannels()) return channel;
  // Busy channels are not multiplied here; only the first one is made.
  if (self->_registeredChannels->count() != 0) return nullptr;
  Channel* channel = Channel::class_()->allocWithZone(self->zone())->initWithDatabaseContext(self);
  self->registerChannel(channel);
  KSRelease(channel);
  return channel;
}

Channel* availableChannel(M* self, SEL) {
  Channel* channel = self->_availableChannel();
  channel->_openChannel();
  return channel;
}

Channel* obtainOpenChannel(M* self, SEL _cmd) {
  Channel* channel = self->_availableChannel();
  if (!channel)
    ks::raise(KSInternalInconsistencyException, "%@ -- %@ 0x%x: no database channel is available",
              KSStringFromSelector(_cmd), KSStringFromClass(self->isa), self);
  if (!self->_openChannelWithLoginPanel(channel))
    ks::raise(KSInternalInconsistencyException, "%@ -- %@ 0x%x: failed to open database channel",
              KSStringFromSelector(_cmd), KSStringFromClass(self->isa), self);
  return channel;
}

// Tries openChannel once; an adaptor failure is answered (retained), any
// other exception passes on.
KSException* tryOpen(OVAdaptorChannel* adaptorChannel) {
  KSException* failure = nullptr;
  KS_DURING
    adaptorChannel->openChannel();
  KS_HANDLER
    if (!localException->name()->isEqual(OVGeneralAdaptorException)) localException->raise();
    failure = localException->retain();
  KS_ENDHANDLER
  return failure;
}

// The adaptor's first reason is kept until the login panel was tried, so a
// refused panel reports why the model's own dictionary failed.
BOOL openChannelWithLoginPanel(M* self, SEL _cmd, Channel* channel) {
  _OVDatabaseContextCheckAccess(self, _cmd);
  OVAdaptorChannel* adaptorChannel = channel->adaptorChannel();
  if (adaptorChannel->isOpen()) return YES;
  KSException* kept = tryOpen(adaptorChannel);
  if (!adaptorChannel->isOpen()) {
    bool panelAllowed = !(self->_delegateRespondsTo & M::kDelegateWillRunLoginPanel) ||
                        ks::send<BOOL>(self->_delegate, sel<"databaseContext:willRunLoginPanelToOpenDatabaseChannel:">(),
                                       self, channel);
    if (panelAllowed && self->_database->adaptor()->runLoginPanelAndValidateConnectionDictionary()) {
      if (KSException* again = tryOpen(adaptorChannel)) {
        KSRelease(kept);
        kept = again;
      }
    }
  }
  if (!adaptorChannel->isOpen() && kept) KSAutorelease(kept)->raise();
  KSRelease(kept);
  return adaptorChannel->isOpen();
}

// Every single failure is ignored: the point is to be disconnected afterwards.
void forceDisconnect(M* self, SEL _cmd) {
  _OVDatabaseContextCheckAccess(self, _cmd);
  KSArray* adaptorChannels = self->_adaptorContext->channels();
  for (uint32_t i = 0, n = adaptorChannels->count(); i < n; i++) {
    KS_DURING
      ks::as<OVAdaptorChannel>(adaptorChannels->objectAtIndex(i))->closeChannel();
    KS_HANDLER
    KS_ENDHANDLER
  }
  // A copy: unregistering changes the list being walked.
  KSArray* channels = KSArray::class_()->arrayWithArray(self->_registeredChannels);
  for (uint32_t i = 0, n = channels->count(); i < n; i++) {
    KS_DURING
      self->unregisterChannel(ks::as<Channel>(channels->objectAtIndex(i)));
    KS_HANDLER
    KS_ENDHANDLER
  }
}

}  // namespace

KS_REGISTER_CATEGORY(OVDatabaseContext, Channels,
                     {
                         ks::method<registerChannel>("registerChannel:"),
                         ks::method<unregisterChannel>("unregisterChannel:"),
                         ks::method<availableFromRegistered>("_availableChannelFromRegisteredChannels"),
                         ks::method<availableChannelInternal>("_availableChannel"),
                         ks::method<availableChannel>("availableChannel"),
                         ks::method<obtainOpenChannel>("_obtainOpenChannel"),
                         ks::method<openChannelWithLoginPanel>("_openChannelWithLoginPanel:"),
                         ks::method<forceDisconnect>("_forceDisconnect"),
                     });
