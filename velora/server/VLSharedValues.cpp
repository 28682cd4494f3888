// The utilities lock and the values made under it: 512 shared numbers and
// 512 shared decimal strings for 0 to 511, made on first use and never
// freed. A pointer once published is never replaced, so readers take no lock.
#include <atomic>
#include <charconv>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/os/KSHeldLock.h"
#include "keelson/os/KSLock.h"
#include "keelson/text/KSString.h"
#include "velora/server/VLKeelsonExtensions.h"

namespace {

using ks::sel;

constexpr uint32_t kSharedCount = 512;

std::atomic<KSLock*> utilitiesLock{nullptr};
std::atomic<KSArray*> sharedNumbers{nullptr};
std::atomic<KSArray*> sharedStrings{nullptr};

// Makes the table once: under the utilities lock when it exists, and
// published so that a racing maker without the lock loses harmlessly.
template <class Make>
KSArray* sharedTable(std::atomic<KSArray*>& slot, Make make) {
  KSArray* table = slot.load(std::memory_order_acquire);
  if (table) return table;
  ks::HeldLock held(utilitiesLock.load(std::memory_order_acquire));
  table = slot.load(std::memory_order_acquire);
  if (table) return table;
  id objects[kSharedCount];
  for (uint32_t i = 0; i < kSharedCount; i++) objects[i] = make(i);
  KSArray* made = KSArray::class_()->alloc()->initWithObjects_count(objects, kSharedCount);
  for (uint32_t i = 0; i < kSharedCount; i++) KSRelease(objects[i]);
  KSArray* expected = nullptr;
  if (!slot.compare_exchange_strong(expected, made, std::memory_order_acq_rel)) {
    KSRelease(made);
    return expected;
  }
  return made;
}

// Every response's content length comes here, where a formatted print
// cost more than the string it makes.
KSString* newDecimalString(uint32_t value) {
  char text[10];
  char* end = std::to_chars(text, text + sizeof text, value).ptr;
  return KSString::class_()->alloc()->initWithCString_length(text, static_cast<uint32_t>(end - text));
}

KSString* stringWithUnsigned(Class, SEL, uint32_t value) { return KSAutorelease(newDecimalString(value)); }

KSString* sharedString(Class self, SEL _cmd, uint32_t value) {
  if (value >= kSharedCount) return stringWithUnsigned(self, _cmd, value);
  KSArray* table = sharedTable(sharedStrings, [](uint32_t i) -> id { return newDecimalString(i); });
  return ks::as<KSString>(table->objectAtIndex(value));
}

KSNumber* sharedNumber(Class, SEL, uint32_t value) {
  if (value >= kSharedCount) return KSNumber::class_()->numberWithUnsignedInt(value);
  KSArray* table = sharedTable(sharedNumbers, [](uint32_t i) -> id {
    return KSNumber::class_()->alloc()->initWithUnsignedInt(i);
  });
  return ks::as<KSNumber>(table->objectAtIndex(value));
}

void makeLock(std::atomic<KSLock*>& slot) {
  if (slot.load(std::memory_order_acquire)) return;
  KSLock* lock = KSLock::class_()->alloc()->init();
  KSLock* expected = nullptr;
  if (!slot.compare_exchange_strong(expected, lock, std::memory_order_acq_rel)) KSRelease(lock);
}

}  // namespace

namespace vl {
// The HTML utilities lock lives beside the utilities lock; VLHTMLEscaping.cpp takes it.
std::atomic<KSLock*> htmlUtilitiesLock{nullptr};
}  // namespace vl

extern "C" void _VLKeelsonExtensionsInit(void) { makeLock(utilitiesLock); }
extern "C" void _VLHTMLUtilitiesInit(void) { makeLock(vl::htmlUtilitiesLock); }

KS_REGISTER_CATEGORY(KSString, VLSharedValues, {},
                     {ks::method<stringWithUnsigned>("_stringWithUnsigned:"),
                      ks::method<sharedString>("_sharedUnsignedInt:")});
KS_REGISTER_CATEGORY(KSNumber, VLSharedValues, {}, {ks::method<sharedNumber>("_sharedUnsignedInt:")});
