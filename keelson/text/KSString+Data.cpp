// The category Data on KSString: a string's bytes in an encoding as a data
// object, strings made from data objects (of a named encoding, or of one
// told by a byte-order mark), and files and URLs read and written through
// data objects. The placeholder makes strings of the internal encoding from
// data without decoding them when their bytes are already internal ones.
#include <cstring>

#include "keelson/collections/KSMutableData.h"
#include "keelson/objects/KSLibraryPrivate.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/os/KSZone.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSLogMessage.h"
#include "keelson/text/KSPlaceholderString.h"
#include "keelson/text/KSString+Creation.h"
#include "keelson/text/KSString+Encodings.h"

namespace {

using ks::sel;

constexpr uint32_t kUnbounded = 0x7FFFFFFE;
// The most bytes dataUsingEncoding: encodes on the stack.
constexpr uint32_t kStackRoom = 2048;

// The room the encoder may need for n characters in encoding (0 for an
// unknown encoding, which *known clears), computed without wrapping.
uint64_t roomFor(KSStringEncoding encoding, uint64_t n, BOOL lossy, bool* known) {
  *known = true;
  switch (encoding) {
    case 0:
    case KSUnicodeStringEncoding:
      return 2 * n + 2;
    case 1:
      return lossy ? 4 * n : n;
    case 2: case 5: case 6: case 9: case 11: case 12: case 13: case 14: case 15: case 30:
      return n;
    case 3:
    case 8:
      return 2 * n;
    case 4:
    case 7:
    case 65536:
      return 6 * n;
    case 21:
      return 12 * n;
    default:
      *known = false;
      return 0;
  }
}

KSData* dataUsingEncodingLossy(KSString* self, SEL _cmd, KSStringEncoding encoding, BOOL lossy) {
  bool known;
  uint64_t room = roomFor(encoding, self->length(), lossy, &known);
  if (!known) {
    KSLog(ks::str<"Unknown encoding %d">(), int(encoding));
    return nullptr;
  }
  // More room than a data object holds: the encoder stops at what there is.
  uint32_t capacity = room > KSDataMaximumLength ? KSDataMaximumLength : uint32_t(room);
  // Texts are encoded into scratch room (on the stack when it is short)
  // and copied into a data object of their size, which spares clearing,
  // and past a page mapping, the room the longest encoding could take, and
  // keeping that room for the data's life. A zero byte still follows the
  // text in the data's storage, as it did in the cleared room: drivers
  // handed the bytes with their length have been seen to read up to a zero.
  unsigned char stack[kStackRoom];
  struct Scratch {
    void* block = nullptr;
    ~Scratch() { KSZoneFree(nullptr, block); }
  } heap;
  unsigned char* scratch = stack;
  if (capacity > kStackRoom) scratch = static_cast<unsigned char*>(heap.block = KSZoneMalloc(nullptr, capacity));
  uint32_t filled = 0;
  if (capacity) {
    KSRange remaining{0, 0};
    if (!self->getBytes_maxLength_filledLength_encoding_allowLossyConversion_range_remainingRange(
            scratch, capacity, &filled, encoding, lossy, KSMakeRange(0, self->length()), &remaining))
      return nullptr;
    if (remaining.length)
      ks::raise(KSInternalInconsistencyException, "%@: didn't convert all characters",
                _KSMethodExceptionProem(self, _cmd));
  }
  KSMutableData* data = KSMutableData::class_()->alloc()->initWithLength(filled + 1);
  memcpy(data->mutableBytes(), scratch, filled);
  data->setLength(filled);
  return data->autorelease();
}

KSData* dataUsingEncoding(KSString* self, SEL, KSStringEncoding encoding) {
  return self->dataUsingEncoding_allowLossyConversion(encoding, NO);
}

KSString* initWithDataEncoding(KSString* self, SEL, KSData* data, KSStringEncoding encoding) {
  return self->initWithBytes_length_encoding(data ? data->bytes() : nullptr, data ? data->length() : 0, encoding);
}

// A byte-order mark on an even number of bytes says Unicode; anything else
// is taken to be in the default C-string encoding.
KSString* initWithDataOfUnknownEncoding(KSString* self, SEL, KSData* data) {
  if (!data) {
    self->release();
    return nullptr;
  }
  uint32_t length = data->length();
  auto* bytes = static_cast<const uint8_t*>(data->bytes());
  bool marked = length >= 2 && length % 2 == 0 &&
                ((bytes[0] == 0xFE && bytes[1] == 0xFF) || (bytes[0] == 0xFF && bytes[1] == 0xFE));
  return self->initWithData_encoding(data, marked ? KSUnicodeStringEncoding : _KSDefaultCStringEncoding());
}

// The receiver from a data object read by read (nil: the receiver is
// released and nil answered).
template <class Read>
KSString* initFromData(KSString* self, Read read) {
  KSData* data = read(KSData::class_()->allocWithZone(nullptr));
  if (!data) {
    self->release();
    return nullptr;
  }
  KSString* result = self->_initWithDataOfUnknownEncoding(data);
  data->release();
  return result;
}

KSString* initWithContentsOfFile(KSString* self, SEL, KSString* path) {
  return initFromData(self, [path](KSData* data) { return data->initWithContentsOfFile(path); });
}

KSString* initWithContentsOfURL(KSString* self, SEL, id url) {
  return initFromData(self, [url](KSData* data) { return data->initWithContentsOfURL(url); });
}

// The whole text in the default C-string encoding, or else as Unicode (a
// byte-order mark and little-endian units), as a data object the caller
// owns; nil when neither holds it.
KSData* newDataForWriting(KSString* self) {
  KSRange whole = KSMakeRange(0, self->length());
  auto measure = [&](KSStringEncoding encoding, uint32_t* needed) {
    KSRange remaining{0, 0};
    return self->getBytes_maxLength_filledLength_encoding_allowLossyConversion_range_remainingRange(
               nullptr, kUnbounded, needed, encoding, NO, whole, &remaining) &&
           remaining.length == 0;
  };
  KSStringEncoding encoding = _KSDefaultCStringEncoding();
  uint32_t needed = 0;
  if (!measure(encoding, &needed)) {
    encoding = KSUnicodeStringEncoding;
    if (!measure(encoding, &needed)) return nullptr;
  }
  if (needed > KSDataMaximumLength) return nullptr;
  auto* block = static_cast<char*>(KSZoneMalloc(nullptr, size_t(needed) + 4));
  uint32_t filled = 0;
  if (!self->getBytes_maxLength_filledLength_encoding_allowLossyConversion_range_remainingRange(
          block, needed, &filled, encoding, NO, whole, nullptr)) {
    KSZoneFree(nullptr, block);
    return nullptr;
  }
  return KSData::class_()->allocWithZone(nullptr)->initWithBytesNoCopy_length(block, filled);
}

BOOL writeToURL(KSString* self, SEL, id url, BOOL atomically) {
  KSData* data = newDataForWriting(self);
  BOOL written = data && data->writeToURL_atomically(url, atomically);
  KSRelease(data);
  return written;
}

BOOL writeToFile(KSString* self, SEL, KSString* path, BOOL atomically) {
  KSData* data = newDataForWriting(self);
  BOOL written = data && data->writeToFile_atomically(path, atomically);
  KSRelease(data);
  return written;
}

// ---- The placeholder.

KSString* placeholderInitWithDataEncoding(KSPlaceholderString* self, SEL, KSData* data, KSStringEncoding encoding) {
  uint32_t length = data ? data->length() : 0;
  auto* bytes = static_cast<const char*>(length ? data->bytes() : nullptr);
  if (encoding == KSNorvikRomanStringEncoding && ks::keepsCStringBytes(bytes, length))
    return _KSNewInlineCString(bytes, length, self->zoneForString);
  return self->initWithBytes_length_encoding(bytes, length, encoding);
}

}  // namespace

KS_REGISTER_CATEGORY(KSString, Data,
                     {
                         ks::method<dataUsingEncoding>("dataUsingEncoding:"),
                         ks::method<dataUsingEncodingLossy>("dataUsingEncoding:allowLossyConversion:"),
                         ks::method<initWithDataEncoding>("initWithData:encoding:"),
                         ks::method<initWithDataOfUnknownEncoding>("_initWithDataOfUnknownEncoding:"),
                         ks::method<initWithContentsOfFile>("initWithContentsOfFile:"),
                         ks::method<initWithContentsOfURL>("initWithContentsOfURL:"),
                         ks::method<writeToFile>("writeToFile:atomically:"),
                         ks::method<writeToURL>("writeToURL:atomically:"),
                     });

KS_REGISTER_CATEGORY(KSPlaceholderString, Data,
                     {
                         ks::method<placeholderInitWithDataEncoding>("initWithData:encoding:"),
                     });
