// KSPipe: an anonymous pipe with a file handle for each end, each closing
// its descriptor when freed. Neither descriptor is inherited by child
// processes.
#pragma once

#include "keelson/objects/KSObject.h"

struct KSFileHandle;

struct KSPipe : KSObject {
  template <class Self>
  struct Meta : KSObject::Meta<Self> {
    // A new autoreleased pipe; nil when the system has no descriptors left.
    Self* pipe() { return ks::send<Self*>(this, ks::sel<"pipe">()); }
  };
  KS_CLASS_FACE(KSPipe)

  KSFileHandle* fileHandleForReading() { return ks::send<KSFileHandle*>(this, ks::sel<"fileHandleForReading">()); }
  KSFileHandle* fileHandleForWriting() { return ks::send<KSFileHandle*>(this, ks::sel<"fileHandleForWriting">()); }
};

struct KSConcretePipe : KSPipe {
  KSFileHandle* _readHandle;
  KSFileHandle* _writeHandle;
  KS_CLASS_FACE(KSConcretePipe)
};
