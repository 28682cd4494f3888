// Variable arguments gathered one by one into a KSArgList, for callers
// that know the types only at run time (the interpreter, an invocation);
// runtime/ks_arglist.h gives the form, docs/variadic.md the rules. Kept
// apart from the form, which every file reads, as only these callers need
// its growing storage.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "runtime/ks_arglist.h"

namespace ks {

// Variable arguments gathered one by one, for callers that know the types
// only at run time. Values are copied (larger than 16 bytes too).
class ArgListBuilder {
 public:
  // Adds a value of the given encoding and size.
  void add(const char* type, const void* value, uint32_t size) {
    KSArg a{};
    a.type = type;
    a.size = size;
    if (size <= sizeof(a.value)) {
      std::memcpy(a.value, value, size);
    } else {
      big_.emplace_back(static_cast<const unsigned char*>(value), static_cast<const unsigned char*>(value) + size);
      a.flags = KSArgIndirect;
    }
    slots_.push_back(a);
  }
  template <class T>
  void add(const T& value) {
    KSArg a = makeArg(value);
    add(a.type, &value, a.size);
  }
  // Valid until the builder changes or goes.
  KSArgList list() {
    size_t k = 0;
    for (KSArg& a : slots_)
      if (a.flags & KSArgIndirect) {
        const void* p = big_[k++].data();
        std::memcpy(a.value, &p, sizeof p);
      }
    return KSArgList{slots_.data(), static_cast<uint32_t>(slots_.size())};
  }

 private:
  std::vector<KSArg> slots_;
  std::vector<std::vector<unsigned char>> big_;
};

}  // namespace ks
