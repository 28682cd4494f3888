// The abstract pipe, which hands out the concrete one, and the concrete pipe
// over pipe2: both handles exist from init until the pipe is freed, or init
// answers nil with nothing left open.
#include "keelson/os/KSPipe.h"

#include <fcntl.h>
#include <unistd.h>

#include "keelson/objects/KSLibraryPrivate.h"
#include "keelson/os/KSFileHandle.h"

namespace {

id allocWithZone(Class self, SEL, KSZone* zone) {
  Class cls = self == &KSPipe::_obrt_class ? &KSConcretePipe::_obrt_class : self;
  return KSAllocateObject(cls, 0, zone);
}

id newPipe(Class cls, SEL) { return KSAutorelease(ks::asClass<KSPipe>(cls)->alloc()->init()); }

template <class Result>
Result abstract(KSPipe* self, SEL cmd) {
  KSRequestConcreteImplementation(self, cmd, KSPipe::class_());
}

id init(KSConcretePipe* self, SEL) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) {
    KSRelease(self);
    return nil;
  }
  self->_readHandle = KSFileHandle::class_()->alloc()->initWithFileDescriptor_closeOnDealloc(ends[0], YES);
  self->_writeHandle = KSFileHandle::class_()->alloc()->initWithFileDescriptor_closeOnDealloc(ends[1], YES);
  return self;
}

id readHandle(KSConcretePipe* self, SEL) { return self->_readHandle; }
id writeHandle(KSConcretePipe* self, SEL) { return self->_writeHandle; }
id copyWithZone(KSConcretePipe* self, SEL, KSZone*) { return KSRetain(self); }

void dealloc(KSConcretePipe* self, SEL _cmd) {
  KSRelease(self->_readHandle);
  KSRelease(self->_writeHandle);
  ks::sendSuper<void>(&KSConcretePipe::_obrt_class, self, _cmd);
}

}  // namespace

KS_CLASS_DEFINITION(KSPipe, KSObject);
KS_REGISTER_CLASS(KSPipe,
                  {
                      ks::method<abstract<id>>("fileHandleForReading"),
                      ks::method<abstract<id>>("fileHandleForWriting"),
                  },
                  {
                      ks::method<allocWithZone>("allocWithZone:"),
                      ks::method<newPipe>("pipe"),
                  });

KS_CLASS_DEFINITION(KSConcretePipe, KSPipe);
KS_REGISTER_CLASS(KSConcretePipe,
                  {
                      ks::method<init>("init"),
                      ks::method<readHandle>("fileHandleForReading"),
                      ks::method<writeHandle>("fileHandleForWriting"),
                      ks::method<copyWithZone>("copyWithZone:"),
                      ks::method<dealloc>("dealloc"),
                  },
                  {},
                  {
                      ks::ivar<&KSConcretePipe::_readHandle>("_readHandle"),
                      ks::ivar<&KSConcretePipe::_writeHandle>("_writeHandle"),
                  });
