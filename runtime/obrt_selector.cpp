// Selectors: one unique C string per name. The table maps names to the
// string that is the selector; names are copied once and live for the
// process. Call sites cache their selectors, so the mutex is rarely taken.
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
};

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
  const char* stored = copy ? strdup(name) : name;
  t.names.insert(std::string_view(stored));
  return selectorAt(stored);
}

extern "C" {

SEL sel_registerName(const char* name) { return _obrt_registerName(name, true); }

SEL sel_getUid(const char* name) { return _obrt_registerName(name, true); }

const char* sel_getName(SEL sel) { return nameAt(sel); }

BOOL sel_isMapped(SEL sel) {
  if (!sel) return NO;
  SelectorTable& t = table();
  std::lock_guard<std::mutex> g(t.lock);
  auto it = t.names.find(std::string_view(nameAt(sel)));
  return it != t.names.end() && it->data() == nameAt(sel);
}

}  // extern "C"
