// KSMutableData, the byte buffer that can change: the public face of the
// mutable side of the data cluster. Subclasses outside the cluster supply
// initWithCapacity:, mutableBytes and setLength:; everything below is built
// on them. New bytes are always zero; a pointer from bytes or mutableBytes
// is valid until the next change of length. A mutable data object belongs
// to one thread at a time.
#pragma once

#include "keelson/collections/KSData.h"

struct KSMutableData : KSData {
  template <class Self>
  struct Meta : KSData::Meta<Self> {
    Self* dataWithCapacity(uint32_t capacity) {
      return ks::send<Self*>(this, ks::sel<"dataWithCapacity:">(), capacity);
    }
    Self* dataWithLength(uint32_t length) { return ks::send<Self*>(this, ks::sel<"dataWithLength:">(), length); }
  };
  KS_CLASS_FACE(KSMutableData)

  // Primitives.
  void* mutableBytes() { return ks::send<void*>(this, ks::sel<"mutableBytes">()); }
  void setLength(uint32_t length) { ks::send<void>(this, ks::sel<"setLength:">(), length); }
  KSMutableData* initWithCapacity(uint32_t capacity) {
    return ks::send<KSMutableData*>(this, ks::sel<"initWithCapacity:">(), capacity);
  }

  KSMutableData* initWithLength(uint32_t length) {
    return ks::send<KSMutableData*>(this, ks::sel<"initWithLength:">(), length);
  }
  // KSData's initializers, sent to a mutable data object, answer a mutable one.
  KS_INIT_AS_FACE(KSData, initWithBytes_length_copy_freeWhenDone_bytesAreVM)
  KS_INIT_AS_FACE(KSData, initWithBytes_length)
  KS_INIT_AS_FACE(KSData, initWithBytesNoCopy_length)
  KS_INIT_AS_FACE(KSData, initWithData)
  KS_INIT_AS_FACE(KSData, initWithContentsOfFile)
  KS_INIT_AS_FACE(KSData, initWithContentsOfURL)
  KS_INIT_AS_FACE(KSData, initWithContentsOfMappedFile)
  KS_INIT_AS_FACE(KSData, initWithCoder)

  // Changing the bytes. A location beyond the length raises
  // KSRangeException; a range running past the end lengthens the data.
  void appendBytes_length(const void* bytes, uint32_t length) {
    ks::send<void>(this, ks::sel<"appendBytes:length:">(), bytes, length);
  }
  void appendData(KSData* other) { ks::send<void>(this, ks::sel<"appendData:">(), other); }
  void increaseLengthBy(uint32_t extraLength) { ks::send<void>(this, ks::sel<"increaseLengthBy:">(), extraLength); }
  void replaceBytesInRange_withBytes(KSRange range, const void* bytes) {
    ks::send<void>(this, ks::sel<"replaceBytesInRange:withBytes:">(), range, bytes);
  }
  void resetBytesInRange(KSRange range) { ks::send<void>(this, ks::sel<"resetBytesInRange:">(), range); }
  void setData(KSData* other) { ks::send<void>(this, ks::sel<"setData:">(), other); }
  // From the web library's category VLSearching (velora/server): a C
  // string's bytes without its terminator, and one byte.
  void appendCString(const char* text) { ks::send<void>(this, ks::sel<"appendCString:">(), text); }
  void appendByte(char byte) { ks::send<void>(this, ks::sel<"appendByte:">(), byte); }
  // From the web library's category VLExtensions (velora/server): the
  // string HTML-escaped (as text, or as an attribute value), in encoding.
  void appendHTMLString_withEncoding(KSString* string, uint32_t encoding) {
    ks::send<void>(this, ks::sel<"appendHTMLString:withEncoding:">(), string, encoding);
  }
  void appendHTMLAttributeValue_withEncoding(KSString* string, uint32_t encoding) {
    ks::send<void>(this, ks::sel<"appendHTMLAttributeValue:withEncoding:">(), string, encoding);
  }

  // Serialized integers, 4 bytes each, least significant first.
  void serializeInt(int32_t value) { ks::send<void>(this, ks::sel<"serializeInt:">(), value); }
  void serializeInts_count(const uint32_t* values, uint32_t count) {
    ks::send<void>(this, ks::sel<"serializeInts:count:">(), values, count);
  }
  void serializeInt_atIndex(int32_t value, uint32_t index) {
    ks::send<void>(this, ks::sel<"serializeInt:atIndex:">(), value, index);
  }
  void serializeInts_count_atIndex(const uint32_t* values, uint32_t count, uint32_t index) {
    ks::send<void>(this, ks::sel<"serializeInts:count:atIndex:">(), values, count, index);
  }
  // The header of an aligned block: the length, or for a block of a page
  // or more the marker, the length and the padding that puts the block's
  // first byte on a page boundary.
  void serializeAlignedBytesLength(uint32_t length) {
    ks::send<void>(this, ks::sel<"serializeAlignedBytesLength:">(), length);
  }
  // The header, the bytes, and zeros up to a multiple of 4.
  void serializeAlignedBytes_length(const void* bytes, uint32_t length) {
    ks::send<void>(this, ks::sel<"serializeAlignedBytes:length:">(), bytes, length);
  }

  // Bit vectors, changed in place.
  void intersectBitVector(KSData* other) { ks::send<void>(this, ks::sel<"intersectBitVector:">(), other); }
  void unionBitVector(KSData* other) { ks::send<void>(this, ks::sel<"unionBitVector:">(), other); }
  void _unionBitVectorMaybeCompressed(KSData* other) {
    ks::send<void>(this, ks::sel<"_unionBitVectorMaybeCompressed:">(), other);
  }
};
