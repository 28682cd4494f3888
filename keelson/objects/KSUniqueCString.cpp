// The unique C-string table. It is made on first use under its mutex and
// read and changed only under it; its entries are copies that nothing ever
// frees, so a pointer handed out stays valid for the process.
#include "keelson/objects/KSUniqueCString.h"

#include <cstring>
#include <mutex>

#include "keelson/collections/KSHashTable.h"
#include "keelson/os/KSZone.h"
#include "keelson/text/KSString.h"

namespace {

uint32_t hashCString(KSHashTable*, const void* element) {
  const char* s = static_cast<const char*>(element);
  return KSHashCString(s, static_cast<uint32_t>(strlen(s)));
}

BOOL equalCStrings(KSHashTable*, const void* stored, const void* probe) {
  return strcmp(static_cast<const char*>(stored), static_cast<const char*>(probe)) == 0;
}

const KSHashTableCallBacks kUniqueCStringCallBacks = {hashCString, equalCStrings, nullptr, nullptr, nullptr};

// A mutex rather than the library's lock object, which exists only once the
// process is multithreaded: the table's creation must not race either.
std::mutex& uniqueLock() {
  static std::mutex lock;
  return lock;
}

}  // namespace

extern "C" const char* _KSUniqueCString(const char* string) {
  if (!string) return nullptr;
  static KSHashTable* table = nullptr;
  std::lock_guard<std::mutex> hold(uniqueLock());
  if (!table) table = KSCreateHashTable(kUniqueCStringCallBacks, 27);
  if (void* found = KSHashGet(table, string)) return static_cast<const char*>(found);
  size_t length = strlen(string) + 1;
  auto* copy = static_cast<char*>(KSZoneMalloc(nullptr, length));
  memcpy(copy, string, length);
  KSHashInsertKnownAbsent(table, copy);
  return copy;
}
