// The category VLLocking of KSFormatter: one lock for every formatter, so
// that formatters whose state is shared (the cookie date formatter) are used
// by one thread at a time. +initVLLocking makes the lock; until then lock
// and unlock do nothing, as in a process with one thread.
#include <atomic>

#include "keelson/os/KSLock.h"
#include "keelson/text/KSFormatter.h"

namespace {

std::atomic<KSLock*> formatterLock{nullptr};

void initLocking(Class, SEL) {
  if (formatterLock.load(std::memory_order_acquire)) return;
  KSLock* lock = KSLock::class_()->alloc()->init();
  KSLock* expected = nullptr;
  if (!formatterLock.compare_exchange_strong(expected, lock, std::memory_order_acq_rel)) KSRelease(lock);
}

void lockFormatters(KSFormatter*, SEL) { formatterLock.load(std::memory_order_acquire)->lock(); }
void unlockFormatters(KSFormatter*, SEL) { formatterLock.load(std::memory_order_acquire)->unlock(); }

}  // namespace

KS_REGISTER_CATEGORY(KSFormatter, VLLocking,
                     {ks::method<lockFormatters>("lock"), ks::method<unlockFormatters>("unlock")},
                     {ks::method<initLocking>("initVLLocking")});
