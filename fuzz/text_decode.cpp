// Fuzz target for the decoders of outside bytes: the single-sequence UTF-8
// decoder and the decoder from bytes in any encoding to characters. The
// first input byte picks the encoding and whether characters are forced;
// the rest is the data. Beyond memory safety it checks what must hold for
// any input: UTF-8 that decodes encodes back to the same bytes, non-lossy
// ASCII that decodes survives a round trip, a Japanese text holds no
// U+0000 that its bytes did not, and a refusal leaves nothing.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/fuzzing.h"
#include "keelson/text/KSStringEncoding.h"

namespace {

const KSStringEncoding kEncodings[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 21, 30, 65536, 99};

using fuzzing::check;

// The characters through a converter, 32 at a time as the encoder's stream
// hands them over; a pair is never split between two fills.
std::vector<unsigned char> encodeAll(const unichar* characters, uint32_t count, KSUnicodeToBytesFunction convert) {
  std::vector<unsigned char> bytes;
  for (uint32_t start = 0; start < count;) {
    uint32_t n = count - start < 32 ? count - start : 32;
    if (n == 32 && start + n < count && characters[start + n - 1] >= 0xD800 && characters[start + n - 1] <= 0xDBFF)
      n--;
    KSUnicharStream stream{};
    stream.count = n;
    stream.end = n;
    memcpy(stream.buffer, characters + start, n * sizeof(unichar));
    stream.index = 1;
    stream.current = stream.buffer[0];
    while (KSUnicharStreamHasCurrent(&stream)) {
      unsigned char out[40];
      uint32_t written = convert(&stream, out);
      check(written > 0 && written <= 4);
      bytes.insert(bytes.end(), out, out + written);
    }
    start += n;
  }
  return bytes;
}

void fuzzSequences(const unsigned char* data, uint32_t size) {
  const unsigned char* cursor = data;
  const unsigned char* end = data + size;
  while (cursor < end) {
    const unsigned char* before = cursor;
    unichar out[2];
    uint32_t n = KSUTF8ToUnicode(&cursor, static_cast<uint32_t>(end - cursor), out);
    if (n == 0) {
      check(cursor == before);
      cursor++;  // step over the byte that was refused
    } else {
      check(n <= 2 && cursor > before && cursor <= end);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > (1u << 20)) return 0;
  KSStringEncoding encoding = kEncodings[data[0] % (sizeof kEncodings / sizeof kEncodings[0])];
  BOOL forceUnicode = (data[0] & 0x80) != 0;
  // The data in a block of its own, so that reading past it is caught.
  uint32_t length = static_cast<uint32_t>(size - 1);
  std::vector<unsigned char> bytes(data + 1, data + size);
  const unsigned char* input = bytes.empty() ? nullptr : bytes.data();

  fuzzSequences(input, length);

  KSConvertedCharactersBuffer buffer;
  KSConvertedCharacters* result = &buffer.record;
  BOOL ok = _KSConvertToASCIIorUnicode2(input, length, encoding, forceUnicode, result, nullptr);
  if (!ok) {
    check(!result->isMalloced && !result->bytes && !result->characters && result->count == 0);
    return 0;
  }
  if (result->isASCII) {
    check(!forceUnicode && result->count == length);
    for (uint32_t i = 0; i < result->count; i++) check(result->bytes[i] < 0x80 && result->bytes[i] == input[i]);
  } else if (encoding == KSUTF8StringEncoding) {
    check(encodeAll(result->characters, result->count, KSUnicodeToUTF8) == bytes);
  } else if (encoding == KSJapaneseEUCStringEncoding || encoding == KSShiftJISStringEncoding ||
             encoding == KSISO2022JPStringEncoding) {
    // A code the tables lack is U+FFFD: a NUL would end the text's C strings.
    if (length && !memchr(input, 0, length))
      for (uint32_t i = 0; i < result->count; i++) check(result->characters[i] != 0);
  } else if (encoding == KSNonLossyASCIIStringEncoding) {
    std::vector<unsigned char> escaped;
    for (uint32_t i = 0; i < result->count; i++) {
      unsigned char out[6];
      uint32_t n = ks::nonLossyASCIIBytes(result->characters[i], out);
      escaped.insert(escaped.end(), out, out + n);
    }
    KSConvertedCharactersBuffer again;
    check(_KSConvertToASCIIorUnicode2(escaped.data(), static_cast<uint32_t>(escaped.size()), encoding, YES,
                                      &again.record, nullptr));
    check(again.record.count == result->count &&
          (result->count == 0 ||
           memcmp(again.record.characters, result->characters, result->count * sizeof(unichar)) == 0));
    if (again.record.isMalloced) KSZoneFree(nullptr, again.record.characters);
  }
  if (result->isMalloced)
    KSZoneFree(nullptr, result->isASCII ? static_cast<void*>(result->bytes) : static_cast<void*>(result->characters));
  return 0;
}
