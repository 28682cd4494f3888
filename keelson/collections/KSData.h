// KSData, the immutable byte buffer: the public face of a class cluster
// whose instances are the private concrete classes of KSConcreteData.h. A
// data object holds length bytes at bytes, both fixed for its life and
// valid while it lives; lengths never pass 0x3FFFFFFF. Subclasses outside
// the cluster supply the primitives length and bytes; everything else is
// built on them. The mutable side is KSMutableData.h.
//
//   KSData* d = KSData::class_()->dataWithBytes_length("abc", 3);   // autoreleased
//   uint32_t n = d->length();
#pragma once

#include "keelson/objects/KSRange.h"
#include "keelson/objects/KSObject.h"

struct KSArray;
struct KSMutableData;

struct KSData : KSObject {
  // Constructors: each answers an autoreleased data object (nil where a file
  // cannot be read); sent to KSMutableData they answer mutable ones.
  template <class Self>
  struct Meta : KSObject::Meta<Self> {
    Self* data() { return ks::send<Self*>(this, ks::sel<"data">()); }
    Self* dataWithBytes_length(const void* bytes, uint32_t length) {
      return ks::send<Self*>(this, ks::sel<"dataWithBytes:length:">(), bytes, length);
    }
    // Takes over bytes, a block of the C heap, and frees it when done.
    Self* dataWithBytesNoCopy_length(void* bytes, uint32_t length) {
      return ks::send<Self*>(this, ks::sel<"dataWithBytesNoCopy:length:">(), bytes, length);
    }
    Self* dataWithData(KSData* other) { return ks::send<Self*>(this, ks::sel<"dataWithData:">(), other); }
    Self* dataWithContentsOfFile(KSString* path) {
      return ks::send<Self*>(this, ks::sel<"dataWithContentsOfFile:">(), path);
    }
    // url answers isFileURL and path, or resourceDataUsingCache:.
    Self* dataWithContentsOfURL(id url) { return ks::send<Self*>(this, ks::sel<"dataWithContentsOfURL:">(), url); }
    Self* dataWithContentsOfMappedFile(KSString* path) {
      return ks::send<Self*>(this, ks::sel<"dataWithContentsOfMappedFile:">(), path);
    }
  };
  KS_CLASS_FACE(KSData)

  // A copy is immutable and a mutable copy mutable, from either side of the cluster.
  KSData* copy() { return ks::send<KSData*>(this, ks::sel<"copy">()); }
  KSMutableData* mutableCopy() { return ks::send<KSMutableData*>(this, ks::sel<"mutableCopy">()); }
  KSData* copyWithZone(KSZone* zone) { return ks::send<KSData*>(this, ks::sel<"copyWithZone:">(), zone); }
  KSMutableData* mutableCopyWithZone(KSZone* zone) {
    return ks::send<KSMutableData*>(this, ks::sel<"mutableCopyWithZone:">(), zone);
  }

  // Primitives.
  uint32_t length() { return ks::send<uint32_t>(this, ks::sel<"length">()); }
  const void* bytes() { return ks::send<const void*>(this, ks::sel<"bytes">()); }

  // Initializers (sent to an allocated data object; each answers the object
  // that stands in for the receiver, which the caller owns, or nil). The
  // designated one: copy copies the bytes; without it freeWhenDone hands the
  // buffer over, to be freed as whole pages when bytesAreVM is set.
  KSData* initWithBytes_length_copy_freeWhenDone_bytesAreVM(const void* bytes, uint32_t length, BOOL copy,
                                                             BOOL freeWhenDone, BOOL bytesAreVM) {
    return ks::send<KSData*>(this, ks::sel<"initWithBytes:length:copy:freeWhenDone:bytesAreVM:">(), bytes, length,
                             copy, freeWhenDone, bytesAreVM);
  }
  KSData* initWithBytes_length(const void* bytes, uint32_t length) {
    return ks::send<KSData*>(this, ks::sel<"initWithBytes:length:">(), bytes, length);
  }
  KSData* initWithBytesNoCopy_length(void* bytes, uint32_t length) {
    return ks::send<KSData*>(this, ks::sel<"initWithBytesNoCopy:length:">(), bytes, length);
  }
  KSData* initWithData(KSData* other) { return ks::send<KSData*>(this, ks::sel<"initWithData:">(), other); }
  KSData* initWithContentsOfFile(KSString* path) {
    return ks::send<KSData*>(this, ks::sel<"initWithContentsOfFile:">(), path);
  }
  KSData* initWithContentsOfURL(id url) { return ks::send<KSData*>(this, ks::sel<"initWithContentsOfURL:">(), url); }
  KSData* initWithContentsOfMappedFile(KSString* path) {
    return ks::send<KSData*>(this, ks::sel<"initWithContentsOfMappedFile:">(), path);
  }

  // Comparison and access.
  BOOL isEqualToData(KSData* other) { return ks::send<BOOL>(this, ks::sel<"isEqualToData:">(), other); }
  void getBytes(void* buffer) { ks::send<void>(this, ks::sel<"getBytes:">(), buffer); }
  void getBytes_length(void* buffer, uint32_t length) {
    ks::send<void>(this, ks::sel<"getBytes:length:">(), buffer, length);
  }
  void getBytes_range(void* buffer, KSRange range) { ks::send<void>(this, ks::sel<"getBytes:range:">(), buffer, range); }
  KSData* subdataWithRange(KSRange range) { return ks::send<KSData*>(this, ks::sel<"subdataWithRange:">(), range); }
  BOOL _bytesAreVM() { return ks::send<BOOL>(this, ks::sel<"_bytesAreVM">()); }

  // Files and URLs: YES when every byte was written.
  BOOL writeToFile_atomically(KSString* path, BOOL atomically) {
    return ks::send<BOOL>(this, ks::sel<"writeToFile:atomically:">(), path, atomically);
  }
  BOOL writeToURL_atomically(id url, BOOL atomically) {
    return ks::send<BOOL>(this, ks::sel<"writeToURL:atomically:">(), url, atomically);
  }

  // Archiving.
  void encodeWithCoder(KSCoder* coder) { ks::send<void>(this, ks::sel<"encodeWithCoder:">(), coder); }
  KSData* initWithCoder(KSCoder* coder) { return ks::send<KSData*>(this, ks::sel<"initWithCoder:">(), coder); }
  id replacementObjectForPortCoder(KSCoder* coder) {
    return ks::send<id>(this, ks::sel<"replacementObjectForPortCoder:">(), coder);
  }

  // Serialized integers: 4 bytes each, least significant first. Cursors are
  // byte offsets, advanced past what was read. A read that does not lie
  // within the bytes raises KSRangeException.
  int32_t deserializeIntAtIndex(uint32_t index) {
    return ks::send<int32_t>(this, ks::sel<"deserializeIntAtIndex:">(), index);
  }
  void deserializeInts_count_atIndex(uint32_t* values, uint32_t count, uint32_t index) {
    ks::send<void>(this, ks::sel<"deserializeInts:count:atIndex:">(), values, count, index);
  }
  int32_t deserializeIntAtCursor(uint32_t* cursor) {
    return ks::send<int32_t>(this, ks::sel<"deserializeIntAtCursor:">(), cursor);
  }
  void deserializeInts_count_atCursor(uint32_t* values, uint32_t count, uint32_t* cursor) {
    ks::send<void>(this, ks::sel<"deserializeInts:count:atCursor:">(), values, count, cursor);
  }
  // The length of an aligned block, the cursor moved to its first byte.
  uint32_t deserializeAlignedBytesLengthAtCursor(uint32_t* cursor) {
    return ks::send<uint32_t>(this, ks::sel<"deserializeAlignedBytesLengthAtCursor:">(), cursor);
  }
  void deserializeBytes_length_atCursor(void* buffer, uint32_t length, uint32_t* cursor) {
    ks::send<void>(this, ks::sel<"deserializeBytes:length:atCursor:">(), buffer, length, cursor);
  }

  // Bit vectors: bit i is bit i % 8 of byte i / 8; missing bytes are zero
  // bits. The results are autoreleased.
  BOOL isEqualToBitVector(KSData* other) { return ks::send<BOOL>(this, ks::sel<"isEqualToBitVector:">(), other); }
  KSData* intersectionWithBitVector(KSData* other) {
    return ks::send<KSData*>(this, ks::sel<"intersectionWithBitVector:">(), other);
  }
  KSData* unionWithBitVector(KSData* other) {
    return ks::send<KSData*>(this, ks::sel<"unionWithBitVector:">(), other);
  }
  BOOL intersectsBitVector(KSData* other) { return ks::send<BOOL>(this, ks::sel<"intersectsBitVector:">(), other); }
  uint32_t numberOfSetBits() { return ks::send<uint32_t>(this, ks::sel<"numberOfSetBits">()); }
  // The compressed form of a sparse vector, or the receiver when that gains nothing.
  KSData* _compressIfNeeded() { return ks::send<KSData*>(this, ks::sel<"_compressIfNeeded">()); }
  // The plain form of a compressed vector, or the receiver when it is plain.
  KSData* _decompressIfNeeded() { return ks::send<KSData*>(this, ks::sel<"_decompressIfNeeded">()); }
  BOOL _intersectsBitVectorMaybeCompressed(KSData* other) {
    return ks::send<BOOL>(this, ks::sel<"_intersectsBitVectorMaybeCompressed:">(), other);
  }

  // From the category VLEncodingDetection (velora/server/VLEncodingDetector.cpp):
  // the shared encoding detector's guess for the bytes, with defaultEncoding
  // as the fallback of this guess alone.
  uint32_t detectEncodingWithDefaultEncoding(uint32_t defaultEncoding) {
    return ks::send<uint32_t>(this, ks::sel<"detectEncodingWithDefaultEncoding:">(), defaultEncoding);
  }

  // From the category VLSearching (velora/server/KSData+VLSearching.cpp):
  // byte searches with the options of velora/server/VLByteSearch.h,
  // answering {KSNotFound, 0} when nothing matches; a range reaching past
  // the bytes raises KSRangeException "<class> <selector>:Out of bounds".
  KSData* subdataToIndex(uint32_t index) { return ks::send<KSData*>(this, ks::sel<"subdataToIndex:">(), index); }
  KSData* subdataFromIndex(uint32_t index) { return ks::send<KSData*>(this, ks::sel<"subdataFromIndex:">(), index); }
  KSRange rangeOfCString(const char* text) { return ks::send<KSRange>(this, ks::sel<"rangeOfCString:">(), text); }
  KSRange rangeOfCString_options(const char* text, uint32_t options) {
    return ks::send<KSRange>(this, ks::sel<"rangeOfCString:options:">(), text, options);
  }
  KSRange rangeOfCString_options_range(const char* text, uint32_t options, KSRange range) {
    return ks::send<KSRange>(this, ks::sel<"rangeOfCString:options:range:">(), text, options, range);
  }
  KSRange rangeOfData(KSData* pattern) { return ks::send<KSRange>(this, ks::sel<"rangeOfData:">(), pattern); }
  KSRange rangeOfData_options(KSData* pattern, uint32_t options) {
    return ks::send<KSRange>(this, ks::sel<"rangeOfData:options:">(), pattern, options);
  }
  KSRange rangeOfData_options_range(KSData* pattern, uint32_t options, KSRange range) {
    return ks::send<KSRange>(this, ks::sel<"rangeOfData:options:range:">(), pattern, options, range);
  }
  KSRange rangeOfBytes_length_options_range(const void* bytes, uint32_t length, uint32_t options, KSRange range) {
    return ks::send<KSRange>(this, ks::sel<"rangeOfBytes:length:options:range:">(), bytes, length, options, range);
  }
  // The pieces between occurrences of separator: a leading separator gives
  // an empty first piece, a trailing one no empty last piece.
  KSArray* componentsSeparatedByData(KSData* separator) {
    return ks::send<KSArray*>(this, ks::sel<"componentsSeparatedByData:">(), separator);
  }

  // From the categories OVSQLFormatting and OVSQLExtras (ovaccess): the bytes
  // as upper-case hexadecimal, two digits a byte, high half first, without
  // prefix or separator; sqlString answers the same text.
  KSString* hexString() { return ks::send<KSString*>(this, ks::sel<"hexString">()); }
  KSString* sqlString() { return ks::send<KSString*>(this, ks::sel<"sqlString">()); }
};

// The largest length or capacity of a data object.
enum : uint32_t { KSDataMaximumLength = 0x3FFFFFFF };
