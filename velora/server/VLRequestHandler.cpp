// VLRequestHandler's methods. The only state is _selfLock, made by init and
// released by dealloc; a copy is a new handler of the same class that
// shares nothing with the original.
#include "velora/server/VLRequestHandler.h"

#include "keelson/os/KSLock.h"

namespace {

using Handler = VLRequestHandler;

id handler(Class self, SEL) { return ks::asClass<Handler>(self)->alloc()->init()->autorelease(); }

id init(Handler* self, SEL _cmd) {
  self = ks::sendSuper<Handler*>(&Handler::_obrt_class, self, _cmd);
  if (self) self->_selfLock = KSRecursiveLock::class_()->alloc()->init();
  return self;
}

void dealloc(Handler* self, SEL _cmd) {
  KSRelease(self->_selfLock);
  self->_selfLock = nil;
  ks::sendSuper<void>(&Handler::_obrt_class, self, _cmd);
}

void lock(Handler* self, SEL) { self->_selfLock->lock(); }
void unlock(Handler* self, SEL) { self->_selfLock->unlock(); }

id copyWithZone(Handler* self, SEL, KSZone* zone) {
  return ks::asClass<Handler>(self->getClass())->allocWithZone(zone)->init();
}

VLResponse* handleRequest(Handler* self, SEL _cmd, VLRequest*) {
  self->_subclassResponsibility(_cmd);
  return nil;
}

}  // namespace

KS_CLASS_DEFINITION(VLRequestHandler, KSObject);
KS_REGISTER_CLASS(VLRequestHandler,
                  {ks::method<init>("init"), ks::method<dealloc>("dealloc"), ks::method<lock>("lock"),
                   ks::method<unlock>("unlock"), ks::method<copyWithZone>("copyWithZone:"),
                   ks::method<handleRequest>("handleRequest:")},
                  {ks::method<handler>("handler")});
