// The cold path of a typed send that nobody implements (ks::send and the
// rest of runtime/obrt_send.h): the argument frame and the method type
// string are made here from each value's encoding and size, so that a send
// compiles without working out, per signature, a frame layout and a type
// string that only forwarding reads.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "runtime/obrt_encoding.h"
#include "runtime/obrt_ffi.h"
#include "runtime/obrt_send.h"

namespace {

void appendDecimal(std::string& out, uint32_t value) {
  char digits[16];
  snprintf(digits, sizeof digits, "%u", value);
  out += digits;
}

// The string MethodTypes gives for the same signature: the result's
// encoding and the frame length, then each value's encoding and offset.
const char* buildTypes(const char* resultEncoding, uint32_t start, const ks::detail::ForwardPiece* pieces,
                       uint32_t count, uint32_t length) {
  std::string types = resultEncoding;
  appendDecimal(types, length);
  uint32_t offset = start;
  for (uint32_t i = 0; i < count; i++) {
    types += pieces[i].encoding;
    appendDecimal(types, offset);
    offset += static_cast<uint32_t>(ks::frameSlotSize(pieces[i].size));
  }
  return strdup(types.c_str());
}

// The signature's type string, built once: threads that race each build
// one, the first stored is kept and the others freed.
const char* typesFor(const char** slot, const char* resultEncoding, uint32_t start,
                     const ks::detail::ForwardPiece* pieces, uint32_t count, uint32_t length) {
  const char* types = __atomic_load_n(slot, __ATOMIC_ACQUIRE);
  if (types) return types;
  const char* built = buildTypes(resultEncoding, start, pieces, count, length);
  const char* expected = nullptr;
  if (__atomic_compare_exchange_n(slot, &expected, built, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE)) return built;
  free(const_cast<char*>(built));
  return expected;
}

}  // namespace

namespace ks::detail {

void forwardValues(const char* resultEncoding, bool resultInMemory, const char** typesSlot, const ForwardPiece* pieces,
                   const void* const* values, uint32_t count, void* result) {
  uint32_t start = resultInMemory ? 8 : 0;
  uint32_t length = start;
  for (uint32_t i = 0; i < count; i++) length += static_cast<uint32_t>(frameSlotSize(pieces[i].size));
  obrt::FrameBuffer frame(length);
  if (resultInMemory) std::memcpy(frame.data(), &result, sizeof(result));
  uint32_t offset = start;
  for (uint32_t i = 0; i < count; i++) {
    std::memcpy(frame.data() + offset, values[i], pieces[i].size);
    offset += static_cast<uint32_t>(frameSlotSize(pieces[i].size));
  }
  id receiver;
  SEL sel;
  std::memcpy(&receiver, values[0], sizeof(receiver));
  std::memcpy(&sel, values[1], sizeof(sel));
  const char* types = typesFor(typesSlot, resultEncoding, start, pieces, count, length);
  _obrt_forwardHandler(receiver, sel, types, frame.data(), length, result);
}

}  // namespace ks::detail
