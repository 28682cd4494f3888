// The handles one handle class shares: one per key (a file handle's
// standardized path, an http handle's canonical URL), made on the first ask
// and kept for the process, so every load of one resource meets one cache.
#pragma once

#include <mutex>

#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSObject.h"

namespace ks {

class URLHandleCache {
 public:
  // The handle kept under key, else the one make() answers (owned by the
  // caller, as alloc/init answers it), kept from now on.
  template <class Make>
  id handleFor(id key, Make make) {
    std::lock_guard<std::mutex> held(lock_);
    id handle = handles_->objectForKey(key);
    if (!handle) {
      handle = make();
      handles_->setObject_forKey(handle, key);
      KSRelease(handle);
    }
    return handle;
  }

 private:
  std::mutex lock_;
  KSMutableDictionary* handles_ = KSMutableDictionary::class_()->alloc()->initWithCapacity(8);
};

}  // namespace ks
