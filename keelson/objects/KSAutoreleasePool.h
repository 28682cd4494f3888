// KSAutoreleasePool, whose instances stand for the levels of the calling
// thread's autorelease queue (KSAPData.h), _KSAutoreleasedMallocMemory for
// scratch C memory freed with the current level, and ks::AutoreleasePool,
// a C++ scope that opens a level and closes it at the end of the scope.
// A pool object lives from initWithCapacity: until its level is popped;
// up to four plain ones per thread are kept for reuse.
//
//   {
//     ks::AutoreleasePool pool;
//     makeTemporaries();        // autoreleased objects go with the scope
//   }
#pragma once

#include <exception>

#include "keelson/objects/KSAPData.h"
#include "keelson/objects/KSObject.h"

struct KSAutoreleasePool : KSObject {
  template <class Self>
  struct Meta : KSObject::Meta<Self> {
    void addObject(id object) { ks::send<void>(this, ks::sel<"addObject:">(), object); }
    void releaseAllPools() { ks::send<void>(this, ks::sel<"releaseAllPools">()); }
    void showPools() { ks::send<void>(this, ks::sel<"showPools">()); }
    uint32_t autoreleasedObjectCount() { return ks::send<uint32_t>(this, ks::sel<"autoreleasedObjectCount">()); }
    uint32_t topAutoreleasePoolCount() { return ks::send<uint32_t>(this, ks::sel<"topAutoreleasePoolCount">()); }
    BOOL autoreleasePoolExists() { return ks::send<BOOL>(this, ks::sel<"autoreleasePoolExists">()); }
    void enableRelease(BOOL enable) { ks::send<void>(this, ks::sel<"enableRelease:">(), enable); }
    void enableFreedObjectCheck(BOOL enable) { ks::send<void>(this, ks::sel<"enableFreedObjectCheck:">(), enable); }
    uint32_t poolCountHighWaterMark() { return ks::send<uint32_t>(this, ks::sel<"poolCountHighWaterMark">()); }
    void setPoolCountHighWaterMark(uint32_t count) {
      ks::send<void>(this, ks::sel<"setPoolCountHighWaterMark:">(), count);
    }
    uint32_t poolCountHighWaterResolution() {
      return ks::send<uint32_t>(this, ks::sel<"poolCountHighWaterResolution">());
    }
    void setPoolCountHighWaterResolution(uint32_t count) {
      ks::send<void>(this, ks::sel<"setPoolCountHighWaterResolution:">(), count);
    }
    uint32_t totalAutoreleasedObjects() { return ks::send<uint32_t>(this, ks::sel<"totalAutoreleasedObjects">()); }
    void resetTotalAutoreleasedObjects() { ks::send<void>(this, ks::sel<"resetTotalAutoreleasedObjects">()); }
  };
  KS_CLASS_FACE(KSAutoreleasePool)

  uint32_t _token;  // the index of the pool's level
  void* _reserved3;
  void* _reserved2;
  void* _reserved;

  KSAutoreleasePool* initWithCapacity(uint32_t capacity) {
    return ks::send<KSAutoreleasePool*>(this, ks::sel<"initWithCapacity:">(), capacity);
  }
  void addObject(id object) { ks::send<void>(this, ks::sel<"addObject:">(), object); }
};

// Scratch memory handed out in pieces from holders of 500 bytes (a larger
// request gets a holder of its own); a holder is autoreleased, so its memory
// is valid until the level that holds it is popped. No alignment.
struct _KSAutoreleasedMallocMemory : KSObject {
  template <class Self>
  struct Meta : KSObject::Meta<Self> {
    void* mallocMemoryWithCapacity(uint32_t size) {
      return ks::send<void*>(this, ks::sel<"mallocMemoryWithCapacity:">(), size);
    }
  };
  KS_CLASS_FACE(_KSAutoreleasedMallocMemory)

  char* mutableBytes;
  uint32_t length;  // bytes already handed out

  _KSAutoreleasedMallocMemory* initWithCapacity(uint32_t capacity) {
    return ks::send<_KSAutoreleasedMallocMemory*>(this, ks::sel<"initWithCapacity:">(), capacity);
  }
  uint32_t remainingCapacity() { return ks::send<uint32_t>(this, ks::sel<"remainingCapacity">()); }
  void* mallocMemoryWithCapacity(uint32_t size) {
    return ks::send<void*>(this, ks::sel<"mallocMemoryWithCapacity:">(), size);
  }
};

namespace ks {

// An autorelease level for the scope: opened on construction, popped (its
// objects released) when the scope ends normally. A raise or a C++
// exception leaving the scope leaves the level open, as a jump out of it
// would: the exception may be one of its objects, and the handler must get
// it alive. The enclosing level's pop closes it and releases its objects.
class AutoreleasePool {
 public:
  AutoreleasePool() : level_(KSPushAutoreleasePool(0)), unwinding_(std::uncaught_exceptions()) {}
  ~AutoreleasePool() {
    if (std::uncaught_exceptions() <= unwinding_) KSPopAutoreleasePool(level_);
  }
  AutoreleasePool(const AutoreleasePool&) = delete;
  AutoreleasePool& operator=(const AutoreleasePool&) = delete;

 private:
  uint32_t level_;
  int unwinding_;
};

}  // namespace ks
