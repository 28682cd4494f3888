// KSConnection's run loops and request modes: where its receive port is
// registered, and the threads that run it.
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSLibraryPrivate.h"
#include "keelson/objects/KSRange.h"
#include "keelson/os/KSConnectionPrivate.h"
#include "keelson/os/KSHeldLock.h"
#include "keelson/os/KSPort.h"
#include "keelson/os/KSRunLoop.h"
#include "keelson/os/KSThread.h"
#include "keelson/os/KSZone.h"
#include "keelson/text/KSString.h"

namespace {

// Applies change to the receive port for the reply mode and every request
// mode, last mode first.
template <class Change>
void forEachMode(KSConnection* self, Change change) {
  ks::HeldLock held(_KSConnectionModesLock);
  for (uint32_t i = self->requestModes_->count(); i > 0; i--) {
    change(ks::as<KSString>(self->requestModes_->objectAtIndex(i - 1)));
  }
  change(KSConnectionReplyMode);
}

void addPortsToRunLoop(KSConnection* self, SEL, KSRunLoop* runLoop) {
  forEachMode(self, [&](KSString* mode) { self->receivePort_->addConnection_toRunLoop_forMode(self, runLoop, mode); });
}

void removePortsFromRunLoop(KSConnection* self, SEL, KSRunLoop* runLoop) {
  forEachMode(self,
              [&](KSString* mode) { self->receivePort_->removeConnection_fromRunLoop_forMode(self, runLoop, mode); });
}

template <auto Each>
void forEachRunLoop(KSConnection* self, SEL) {
  ks::HeldLock held(_KSConnectionModesLock);
  uint32_t n = self->runLoops ? self->runLoops->count() : 0;
  for (uint32_t i = 0; i < n; i++) Each(self, nullptr, ks::as<KSRunLoop>(self->runLoops->objectAtIndex(i)));
}

void addRunLoop(KSConnection* self, SEL, KSRunLoop* runLoop) {
  ks::HeldLock held(_KSConnectionModesLock);
  if (!self->runLoops) self->runLoops = KSMutableArray::class_()->allocWithZone(KSZoneFromPointer(self))->init();
  if (ks::connection::serving(self)) addPortsToRunLoop(self, nullptr, runLoop);
  self->runLoops->addObject(runLoop);
  if (self->runLoops->count() > 1) ks::connection::setFlags(self, KSConnection::kMulti, true);
}

uint32_t indexOf(KSConnection* self, KSRunLoop* runLoop) {
  return self->runLoops ? self->runLoops->indexOfObjectIdenticalTo(runLoop) : KSNotFound;
}

void removeRunLoop(KSConnection* self, SEL, KSRunLoop* runLoop) {
  ks::HeldLock held(_KSConnectionModesLock);
  uint32_t at = indexOf(self, runLoop);
  if (at == KSNotFound) return;
  // The array's reference may be the run loop's last one here.
  KSRetain(runLoop);
  self->runLoops->removeObjectAtIndex(at);
  if (ks::connection::serving(self)) removePortsFromRunLoop(self, nullptr, runLoop);
  KSRelease(runLoop);
}

BOOL hasRunLoop(KSConnection* self, SEL, KSRunLoop* runLoop) {
  ks::HeldLock held(_KSConnectionModesLock);
  return indexOf(self, runLoop) != KSNotFound;
}

void addRequestMode(KSConnection* self, SEL, KSString* mode) {
  ks::HeldLock held(_KSConnectionModesLock);
  self->requestModes_->addObject(mode);
  uint32_t n = self->runLoops ? self->runLoops->count() : 0;
  for (uint32_t i = 0; i < n; i++) {
    self->receivePort_->addConnection_toRunLoop_forMode(self, ks::as<KSRunLoop>(self->runLoops->objectAtIndex(i)),
                                                        mode);
  }
}

void removeRequestMode(KSConnection* self, SEL, KSString* mode) {
  ks::HeldLock held(_KSConnectionModesLock);
  KSRetain(mode);
  self->requestModes_->removeObject(mode);
  uint32_t n = self->runLoops ? self->runLoops->count() : 0;
  for (uint32_t i = 0; i < n; i++) {
    self->receivePort_->removeConnection_fromRunLoop_forMode(
        self, ks::as<KSRunLoop>(self->runLoops->objectAtIndex(i)), mode);
  }
  KSRelease(mode);
}

void removeAllRequestModes(KSConnection* self, SEL) {
  ks::HeldLock held(_KSConnectionModesLock);
  while (self->requestModes_->count() != 0) self->removeRequestMode(ks::as<KSString>(self->requestModes_->lastObject()));
}

id requestModes(KSConnection* self, SEL) {
  ks::HeldLock held(_KSConnectionModesLock);
  return KSAutorelease(self->requestModes_->copy());
}

void enableMultipleThreads(KSConnection* self, SEL) {
  ks::HeldLock held(_KSConnectionModesLock);
  ks::connection::setFlags(self, KSConnection::kMulti, true);
}

BOOL multipleThreadsEnabled(KSConnection* self, SEL) { return (ks::connection::flagsOf(self) & KSConnection::kMulti) != 0; }

void run(KSConnection* self, SEL) {
  ks::AutoreleasePool pool;
  KSRunLoop* loop = KSRunLoop::class_()->currentRunLoop();
  self->addRunLoop(loop);
  while (self->isValid()) {
    KS_DURING
      loop->run();
    KS_HANDLER
    KS_ENDHANDLER
  }
}

void runInNewThread(KSConnection* self, SEL) {
  KSThread::class_()->detachNewThreadSelectorToTargetWithObject(ks::sel<"run">(), self, nil);
}

}  // namespace

namespace ks::connection {

bool serving(KSConnection* connection) {
  return connection->rootObject_ != nil || localProxyCount(connection) != 0;
}

void servingChanged(KSConnection* connection, bool wasServing) {
  bool now = serving(connection);
  if (now == wasServing) return;
  if (now) {
    forEachRunLoop<addPortsToRunLoop>(connection, nullptr);
  } else {
    forEachRunLoop<removePortsFromRunLoop>(connection, nullptr);
  }
}

}  // namespace ks::connection

KS_REGISTER_CATEGORY(KSConnection, RunLoops,
                     {
                         ks::method<addRunLoop>("addRunLoop:"),
                         ks::method<removeRunLoop>("removeRunLoop:"),
                         ks::method<hasRunLoop>("hasRunLoop:"),
                         ks::method<addPortsToRunLoop>("addPortsToRunLoop:"),
                         ks::method<removePortsFromRunLoop>("removePortsFromRunLoop:"),
                         ks::method<forEachRunLoop<addPortsToRunLoop>>("addPortsToAllRunLoops"),
                         ks::method<forEachRunLoop<removePortsFromRunLoop>>("removePortsFromAllRunLoops"),
                         ks::method<addRequestMode>("addRequestMode:"),
                         ks::method<removeRequestMode>("removeRequestMode:"),
                         ks::method<removeAllRequestModes>("removeAllRequestModes"),
                         ks::method<requestModes>("requestModes"),
                         ks::method<enableMultipleThreads>("enableMultipleThreads"),
                         ks::method<multipleThreadsEnabled>("multipleThreadsEnabled"),
                         ks::method<run>("run"),
                         ks::method<runInNewThread>("runInNewThread"),
                     });
