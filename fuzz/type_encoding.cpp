// Fuzz target for type strings: any bytes as a type string are sized by
// KSGetSizeAndAlignment, and a type it can size (up to 64 KiB) is walked over
// a zeroed value of that size: encoded through the buffer writers, decoded
// back into a second value, then retained and released. It must end in an
// answer or an exception, never a loop, an overflow, unbounded recursion or
// a step outside the value or the stream; and decoding must give back the
// bytes encoded.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSTypeEncoding.h"
#include "keelson/objects/KSWalkData.h"
#include "keelson/os/KSZone.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 512) return 0;
  std::string type(reinterpret_cast<const char*>(data), size);
  type.resize(strlen(type.c_str()));
  ks::AutoreleasePool pool;
  uint32_t length = 0, alignment = 0;
  bool sized = false;
  KS_DURING
    const char* end = KSGetSizeAndAlignment(type.c_str(), &length, &alignment);
    if (end < type.c_str() || end > type.c_str() + type.size()) abort();
    sized = true;
  KS_HANDLER
  KS_ENDHANDLER
  if (!sized || length == 0 || length > 65536) return 0;

  std::vector<uint8_t> value(length), back(length);
  KSWalkCursor writer{};
  writer.primitives = &KSFastFuncList;
  bool encoded = false;
  KS_DURING
    _KSWalkData(KSWalkEncode, YES, &writer, value.data(), type.c_str());
    encoded = true;
  KS_HANDLER
  KS_ENDHANDLER
  if (encoded) {
    KSWalkCursor reader{};
    reader.start = reader.position = writer.start;
    reader.end = writer.position;
    KS_DURING
      _KSWalkData(KSWalkDecode, YES, &reader, back.data(), type.c_str());
      if (reader.position != writer.position) abort();  // every byte written is read back
      _KSParseAndRetain(type.c_str(), back.data());
      _KSParseAndRelease(type.c_str(), back.data());
    KS_HANDLER
    KS_ENDHANDLER
  }
  KSZoneFree(nullptr, writer.start);
  return 0;
}
