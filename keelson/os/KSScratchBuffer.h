// Scratch room that lives on the stack up to a fixed count of elements and
// in the default zone beyond: what the library's operations use for
// temporary C arrays. Raises unwind as C++ exceptions, so the heap block is
// freed however the scope is left.
#pragma once

#include <cstddef>

#include "keelson/os/KSZone.h"

namespace ks {

// Room for count elements of T; the contents start undefined.
template <class T, size_t OnStack>
class ScratchBuffer {
 public:
  static constexpr size_t kOnStack = OnStack;

  explicit ScratchBuffer(size_t count)
      : data_(count <= OnStack ? stack_ : static_cast<T*>(KSZoneMalloc(nullptr, count * sizeof(T)))) {}
  ~ScratchBuffer() {
    if (data_ != stack_) KSZoneFree(nullptr, data_);
  }
  ScratchBuffer(const ScratchBuffer&) = delete;
  ScratchBuffer& operator=(const ScratchBuffer&) = delete;

  T* data() { return data_; }
  T& operator[](size_t index) { return data_[index]; }

 private:
  T stack_[OnStack];
  T* data_;
};

}  // namespace ks
