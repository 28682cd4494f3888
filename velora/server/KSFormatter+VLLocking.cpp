// The category VLLocking of KSFormatter: one lock for every formatter, so
// that formatters whose state is shared (the cookie date formatter) are used
// by one thread at a time. +initVLLocking switches the lock on; until then
// lock and unlock do nothing, as in a process with one thread. A formatter
// is locked and unlocked by the thread that formats, around every value a
// page writes, so the lock is a plain mutex: a KSLock's own mutex and
// condition cost twice its price for every value.
#include <atomic>
#include <mutex>

#include "keelson/text/KSFormatter.h"

namespace {

constinit std::mutex formatterLock;
std::atomic<bool> locking{false};

void initLocking(Class, SEL) { locking.store(true, std::memory_order_release); }

void lockFormatters(KSFormatter*, SEL) {
  if (locking.load(std::memory_order_acquire)) formatterLock.lock();
}
void unlockFormatters(KSFormatter*, SEL) {
  if (locking.load(std::memory_order_acquire)) formatterLock.unlock();
}

}  // namespace

KS_REGISTER_CATEGORY(KSFormatter, VLLocking,
                     {ks::method<lockFormatters>("lock"), ks::method<unlockFormatters>("unlock")},
                     {ks::method<initLocking>("initVLLocking")});
