// Selectors: one unique C string per name. The table maps names to the
// string that is the selector; names are copied once, each at a 16-byte
// boundary of a block that lives for the process, so that selectors made
// one after another differ in the address bits a dispatch cache takes as
// their first bucket (obrt_cache_probe.h). Call sites cache their
// selectors, so the mutex is rarely taken.
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>
#include <unordered_set>

#include "runtime/obrt.h"
#include "runtime/obrt_private.h"

namespace {

struct SelectorTable {
  std::mutex lock;
  std::unordered_set<std::string_view> names;
  char* free = nullptr;  // the unused end of the newest block of names
  size_t room = 0;
};

constexpr size_t kNameSlot = 16;
constexpr size_t kPage = 4096;
constexpr size_t kNameBlock = 4 * kPage;

// A copy of name, called under the table's lock. A name takes an odd number
// of 16-byte slots, so names of one length made in a row step through every
// first bucket of a cache before any repeats; and a new block starts at the
// offset within its page where the last one ended, so the steps go on
// across blocks for caches of up to 256 buckets.
const char* storeName(SelectorTable& t, const char* name) {
  size_t length = strlen(name) + 1;
  size_t slots = (length + kNameSlot - 1) / kNameSlot;
  size_t size = (slots | 1) * kNameSlot;
  if (size > t.room) {
    size_t offset = reinterpret_cast<uintptr_t>(t.free) & (kPage - 1);
    size_t block = (offset + size + kPage - 1) & ~(kPage - 1);
    if (block < kNameBlock) block = kNameBlock;
    auto* base = static_cast<char*>(aligned_alloc(kPage, block));
    if (!base) abort();
    t.free = base + offset;
    t.room = block - offset;
  }
  char* stored = t.free;
  memcpy(stored, name, length);
  t.free += size;
  t.room -= size;
  return stored;
}

SelectorTable& table() {
  static auto* t = new SelectorTable();
  return *t;
}

// A selector is its unique C string: the same address seen as either.
SEL selectorAt(const char* name) { return reinterpret_cast<SEL>(name); }
const char* nameAt(SEL sel) { return reinterpret_cast<const char*>(sel); }

}  // namespace

SEL _obrt_registerName(const char* name, bool copy) {
  if (!name) return nullptr;
  SelectorTable& t = table();
  std::lock_guard<std::mutex> g(t.lock);
  auto it = t.names.find(std::string_view(name));
  if (it != t.names.end()) return selectorAt(it->data());
  const char* stored = copy ? storeName(t, name) : name;
  t.names.insert(std::string_view(stored));
  return selectorAt(stored);
}

extern "C" {

SEL sel_registerName(const char* name) { return _obrt_registerName(name, true); }

SEL sel_getUid(const char* name) { return _obrt_registerName(name, true); }

SEL sel_lookupName(const char* name) {
  if (!name) return nullptr;
  SelectorTable& t = table();
  std::lock_guard<std::mutex> g(t.lock);
  auto it = t.names.find(std::string_view(name));
  return it != t.names.end() ? selectorAt(it->data()) : nullptr;
}

const char* sel_getName(SEL sel) { return nameAt(sel); }

BOOL sel_isMapped(SEL sel) {
  if (!sel) return NO;
  SelectorTable& t = table();
  std::lock_guard<std::mutex> g(t.lock);
  auto it = t.names.find(std::string_view(nameAt(sel)));
  return it != t.names.end() && it->data() == nameAt(sel);
}

}  // extern "C"
