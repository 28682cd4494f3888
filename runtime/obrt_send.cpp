// The cold path of a typed send that nobody implements (ks::send and the
// rest of runtime/obrt_send.h): the argument frame and the method type
// string are made here from each value's encoding and size, so that a send
// compiles without working out, per signature, a frame layout and a type
// string that only forwarding reads.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "runtime/obrt_encoding.h"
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

// Writes one value into its slot, padding included, with moves of known
// sizes: this code is cold, and a copy or fill of a size known only at run
// time would become a string move, slower than the forwarding it serves.
void storeSlot(char* slot, const void* value, uint32_t size) {
  uint64_t words[2] = {0, 0};
  switch (size) {
    case 1:
      std::memcpy(words, value, 1);
      break;
    case 2:
      std::memcpy(words, value, 2);
      break;
    case 4:
      std::memcpy(words, value, 4);
      break;
    case 8:
      std::memcpy(words, value, 8);
      break;
    case 16:
      std::memcpy(words, value, 16);
      break;
    default: {
      size_t slotSize = ks::frameSlotSize(size);
      std::memcpy(slot, value, size);
      std::memset(slot + size, 0, slotSize - size);
      return;
    }
  }
  std::memcpy(slot, words, 8);
  if (size == 16) std::memcpy(slot + 8, words + 1, 8);
}

}  // namespace

namespace ks::detail {

void forwardValues(const char* resultEncoding, bool resultInMemory, const char** typesSlot, const ForwardPiece* pieces,
                   const void* const* values, uint32_t count, void* result) {
  uint32_t start = resultInMemory ? 8 : 0;
  uint32_t length = start;
  for (uint32_t i = 0; i < count; i++) length += static_cast<uint32_t>(frameSlotSize(pieces[i].size));
  // Every byte of the frame is written below, so it needs no clearing first.
  alignas(16) char small[256];
  std::unique_ptr<char[]> big(length > sizeof small ? new char[length] : nullptr);
  char* frame = big ? big.get() : small;
  if (resultInMemory) std::memcpy(frame, &result, sizeof(result));
  uint32_t offset = start;
  for (uint32_t i = 0; i < count; i++) {
    storeSlot(frame + offset, values[i], pieces[i].size);
    offset += static_cast<uint32_t>(frameSlotSize(pieces[i].size));
  }
  id receiver;
  SEL sel;
  std::memcpy(&receiver, values[0], sizeof(receiver));
  std::memcpy(&sel, values[1], sizeof(sel));
  const char* types = typesFor(typesSlot, resultEncoding, start, pieces, count, length);
  _obrt_forwardHandler(receiver, sel, types, frame, length, result);
}

}  // namespace ks::detail
