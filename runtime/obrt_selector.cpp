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

}  // namespace

SEL _obrt_registerName(const char* name, bool copy) {
  if (!name) return nullptr;
  SelectorTable& t = table();
  std::lock_guard<std::mutex> g(t.lock);
  auto it = t.names.find(std::string_view(name));
  // A selector is its unique C string.
  if (it != t.names.end()) return reinterpret_cast<SEL>(it->data());
  const char* stored = copy ? strdup(name) : name;
  t.names.insert(std::string_view(stored));
  return reinterpret_cast<SEL>(stored);
}

extern "C" {

SEL sel_registerName(const char* name) { return _obrt_registerName(name, true); }

SEL sel_getUid(const char* name) { return _obrt_registerName(name, true); }

const char* sel_getName(SEL sel) { return reinterpret_cast<const char*>(sel); }

BOOL sel_isMapped(SEL sel) {
  if (!sel) return NO;
  SelectorTable& t = table();
  std::lock_guard<std::mutex> g(t.lock);
  auto it = t.names.find(std::string_view(reinterpret_cast<const char*>(sel)));
  return it != t.names.end() && it->data() == reinterpret_cast<const char*>(sel);
}

}  // extern "C"
