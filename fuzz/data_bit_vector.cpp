// Fuzz target for data objects read as bit vectors and serialized blocks:
// the input is a vector that may or may not be in the compressed form. For
// any input, the operations that accept a compressed argument must agree
// with the plain operations on its decompressed form, compressing and
// decompressing must give back the same set, and reading an aligned block's
// header at every cursor must either succeed within the bytes or raise.
// The input sits in a block of exactly its size, so any read past its end
// is caught.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz/fuzzing.h"
#include "keelson/collections/KSMutableData.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSHandler.h"

namespace {

using fuzzing::check;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
  if (size > 1 << 16) return 0;
  ks::AutoreleasePool pool;
  void* block = malloc(size ? size : 1);
  if (size) memcpy(block, input, size);
  KSData* vector = KSData::class_()->dataWithBytesNoCopy_length(block, uint32_t(size));
  KSData* plain = vector->_decompressIfNeeded();

  // A receiver made of the input's bytes in reverse, at most 300 of them.
  uint8_t reversed[300];
  uint32_t n = size < 300 ? uint32_t(size) : 300;
  for (uint32_t i = 0; i < n; i++) reversed[i] = input[size - 1 - i];
  KSData* receiver = KSData::class_()->dataWithBytes_length(reversed, n);
  check(receiver->_intersectsBitVectorMaybeCompressed(vector) == receiver->intersectsBitVector(plain));
  KSMutableData* viaCompressed = receiver->mutableCopy();
  viaCompressed->_unionBitVectorMaybeCompressed(vector);
  KSMutableData* viaPlain = receiver->mutableCopy();
  viaPlain->unionBitVector(plain);
  check(viaCompressed->isEqualToBitVector(viaPlain));
  viaCompressed->release();
  viaPlain->release();

  check(plain->_compressIfNeeded()->_decompressIfNeeded()->isEqualToBitVector(plain));

  for (uint32_t cursor = 0; cursor < size; cursor += 4) {
    uint32_t at = cursor;
    KS_DURING {
      uint32_t length = vector->deserializeAlignedBytesLengthAtCursor(&at);
      check(at <= size);
      (void)length;
    }
    KS_HANDLER {}
    KS_ENDHANDLER
  }
  return 0;
}
