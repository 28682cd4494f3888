// Serialized integers and aligned blocks on any data object: 4-byte words,
// least significant byte first whatever the machine, and blocks of a page
// or more placed on a page boundary of the data. Indices and cursors come
// from files, so every read first checks that all it reads lies within the
// bytes, without wrapping, and raises KSRangeException otherwise.
#include <cstring>

#include "keelson/collections/KSConcreteData.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/os/KSMemoryPages.h"

namespace {

using namespace ks::data;

// ---- Reading (KSData).

void deserializeIntsCountAtIndex(KSData* self, SEL _cmd, uint32_t* values, uint32_t count, uint32_t index) {
  checkIntRead(self, _cmd, index, count, self->length());
  if (count == 0) return;
  auto* bytes = static_cast<const uint8_t*>(self->bytes()) + index;
  for (uint32_t i = 0; i < count; i++) values[i] = uint32_t(readInt(bytes + 4 * size_t(i)));
}

int32_t deserializeIntAtIndex(KSData* self, SEL _cmd, uint32_t index) {
  checkIntRead(self, _cmd, index, 1, self->length());
  return readInt(static_cast<const uint8_t*>(self->bytes()) + index);
}

int32_t deserializeIntAtCursor(KSData* self, SEL, uint32_t* cursor) {
  int32_t value = self->deserializeIntAtIndex(*cursor);
  *cursor += 4;
  return value;
}

void deserializeIntsCountAtCursor(KSData* self, SEL, uint32_t* values, uint32_t count, uint32_t* cursor) {
  self->deserializeInts_count_atIndex(values, count, *cursor);
  *cursor += 4 * count;
}

// After the marker: the real length and the padding count, then the
// padding, which must lie within the data too.
uint32_t deserializeAlignedBytesLengthAtCursor(KSData* self, SEL _cmd, uint32_t* cursor) {
  uint32_t value = uint32_t(self->deserializeIntAtCursor(cursor));
  if (value != alignedMarker) return value;
  uint32_t header[2];
  uint32_t length = self->length();
  checkIntRead(self, _cmd, *cursor, 2, length);
  self->deserializeInts_count_atIndex(header, 2, *cursor);
  uint32_t padding = *cursor + 8;
  if (!within(padding, header[1], length)) raiseRange(self, _cmd, KSRange{padding, header[1]}, length);
  *cursor = padding + header[1];
  return header[0];
}

void deserializeBytesLengthAtCursor(KSData* self, SEL _cmd, void* buffer, uint32_t count, uint32_t* cursor) {
  if (count == 0) return;
  uint32_t length = self->length();
  if (!within(*cursor, count, length)) raiseRange(self, _cmd, KSRange{*cursor, count}, length);
  self->getBytes_range(buffer, KSRange{*cursor, count});
  *cursor += count;
}

// ---- Writing (KSMutableData).

void serializeInt(KSMutableData* self, SEL, int32_t value) {
  uint8_t word[4];
  writeInt(word, uint32_t(value));
  self->appendBytes_length(word, 4);
}

void serializeInts(KSMutableData* self, SEL, const uint32_t* values, uint32_t count) {
  for (uint32_t i = 0; i < count; i++) self->serializeInt(int32_t(values[i]));
}

// Each word overwrites its 4 bytes through replaceBytesInRange:withBytes:,
// which lengthens the data when a word runs past its end; once the first
// index lies within the data, every later one does too.
void serializeIntsCountAtIndex(KSMutableData* self, SEL _cmd, const uint32_t* values, uint32_t count,
                               uint32_t index) {
  if (count == 0) return;
  uint32_t length = self->length();
  if (index > length) raiseLocation(self, _cmd, index, length);
  for (uint32_t i = 0; i < count; i++) {
    uint8_t word[4];
    writeInt(word, values[i]);
    uint64_t at = index + 4 * uint64_t(i);
    if (at + 4 > KSDataMaximumLength) raiseAbsurd(self, _cmd, "length", at + 4);
    self->replaceBytesInRange_withBytes(KSRange{uint32_t(at), 4}, word);
  }
}

void serializeIntAtIndex(KSMutableData* self, SEL, int32_t value, uint32_t index) {
  uint32_t word = uint32_t(value);
  self->serializeInts_count_atIndex(&word, 1, index);
}

// A block shorter than a page, or one that would start on a page boundary
// anyway, has just its length; otherwise the marker, the length and a
// padding count of zeros that put the block on the next page boundary (a
// whole page of them when the header itself ends on one).
void serializeAlignedBytesLength(KSMutableData* self, SEL, uint32_t count) {
  uint64_t page = KSPageSize();
  uint64_t length = self->length();
  if (count < page || (length + 4) % page == 0) {
    self->serializeInt(int32_t(count));
    return;
  }
  uint32_t padding = uint32_t(page - (length + 12) % page);
  uint32_t header[3] = {alignedMarker, count, padding};
  self->serializeInts_count(header, 3);
  self->increaseLengthBy(padding);
}

void serializeAlignedBytes(KSMutableData* self, SEL, const void* bytes, uint32_t count) {
  self->serializeAlignedBytesLength(count);
  self->appendBytes_length(bytes, count);
  if (uint32_t tail = (4 - count % 4) % 4) self->increaseLengthBy(tail);
}

}  // namespace

KS_REGISTER_CATEGORY(KSData, Serialization,
                     {
                         ks::method<deserializeIntAtIndex>("deserializeIntAtIndex:"),
                         ks::method<deserializeIntsCountAtIndex>("deserializeInts:count:atIndex:"),
                         ks::method<deserializeIntAtCursor>("deserializeIntAtCursor:"),
                         ks::method<deserializeIntsCountAtCursor>("deserializeInts:count:atCursor:"),
                         ks::method<deserializeAlignedBytesLengthAtCursor>("deserializeAlignedBytesLengthAtCursor:"),
                         ks::method<deserializeBytesLengthAtCursor>("deserializeBytes:length:atCursor:"),
                     });

KS_REGISTER_CATEGORY(KSMutableData, Serialization,
                     {
                         ks::method<serializeInt>("serializeInt:"),
                         ks::method<serializeInts>("serializeInts:count:"),
                         ks::method<serializeIntAtIndex>("serializeInt:atIndex:"),
                         ks::method<serializeIntsCountAtIndex>("serializeInts:count:atIndex:"),
                         ks::method<serializeAlignedBytesLength>("serializeAlignedBytesLength:"),
                         ks::method<serializeAlignedBytes>("serializeAlignedBytes:length:"),
                     });
