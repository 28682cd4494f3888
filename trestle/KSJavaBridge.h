// KSJavaBridge: the bridge's services that other libraries reach by class
// name, without linking the bridge. The web application's timer sends
// +_purgeObjectsQueuedForRelease once a second when the class exists.
#pragma once

#include "keelson/objects/KSObject.h"

struct KSJavaBridge : KSObject {
  template <class Self>
  struct Meta : KSObject::Meta<Self> {
    // Releases what Java finalization queued, when sent on the reaper
    // thread (the thread that started the bridge); elsewhere nothing.
    void _purgeObjectsQueuedForRelease() { ks::send<void>(this, ks::sel<"_purgeObjectsQueuedForRelease">()); }
    // The symbol's address in the loaded library the path names, or null.
    void* _addressOfSymbol_inLibrary(const char* symbol, const char* library) {
      return ks::send<void*>(this, ks::sel<"_addressOfSymbol:inLibrary:">(), symbol, library);
    }
  };
  KS_CLASS_FACE(KSJavaBridge)
};
