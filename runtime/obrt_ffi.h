// The runtime's own view of a signature: besides the public record, the
// libffi description of the call and how each value travels under the
// x86-64 System V convention (which registers, or the stack), which the
// forwarding entry needs to turn the registers of a call into a frame and a
// result back into registers. Shared by obrt_frame.cpp, obrt_forward.cpp and
// obrt_forward_entry.cpp; nobody outside the runtime includes it.
#pragma once

#include <ffi.h>

#include <cstring>
#include <deque>
#include <memory>
#include <vector>

#include "runtime/obrt_frame.h"

namespace obrt {

// The class of one eightbyte (or of a whole scalar) in the convention.
enum class Pass : uint8_t { None, Integer, SSE, Memory, X87 };

// How one value (an argument or the result) travels.
struct Passing {
  Pass kind = Pass::None;  // Integer / SSE: in registers (eightbytes below); Memory; X87; None: void
  uint8_t count = 0;       // eightbytes in registers when kind is Integer or SSE
  Pass eightbyte[2] = {Pass::None, Pass::None};
  bool isSigned = false;  // a signed integer scalar (widened when returned)
};

struct ValueLayout {
  uint32_t size = 0;
  uint32_t alignment = 1;
  bool aggregate = false;  // a structure, union or array (inside a structure)
  ffi_type* ffi = nullptr;
  Passing passing;
};

// One parsed type string. Immutable once made; never freed.
struct CallInfo {
  obrt_signature signature{};
  std::vector<obrt_argument_info> arguments;
  ValueLayout result;
  std::vector<ValueLayout> argumentLayouts;
  std::vector<ffi_type*> ffiArguments;
  ffi_cif cif{};
  // Storage for the structure descriptions the cif points at.
  std::deque<ffi_type> ffiTypes;
  std::deque<std::vector<ffi_type*>> ffiElements;
};

// The shared CallInfo of a type string, or null when it cannot be read.
const CallInfo* callInfoForTypes(const char* types);
// The CallInfo behind a public signature.
inline const CallInfo* callInfoOf(const obrt_signature* s) { return static_cast<const CallInfo*>(s->_private); }

// Writes the image of a register result (16 bytes at image) into ffi's
// return buffer for a closure, widening small integers as libffi expects.
void storeClosureResult(const ValueLayout& result, const void* image, void* ret);

// A zeroed frame of length bytes: on the stack when small.
class FrameBuffer {
 public:
  explicit FrameBuffer(uint32_t length) {
    if (length > sizeof small_) {
      big_.reset(new char[length]());
      data_ = big_.get();
    } else {
      memset(small_, 0, length);
      data_ = small_;
    }
  }
  FrameBuffer(const FrameBuffer&) = delete;
  FrameBuffer& operator=(const FrameBuffer&) = delete;
  char* data() { return data_; }

 private:
  alignas(16) char small_[256];
  std::unique_ptr<char[]> big_;
  char* data_;
};

// Reports a broken call and stops the process.
[[noreturn]] void fatal(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace obrt
