// Data objects as bit vectors: bit i is bit i % 8 of byte i / 8, and bytes
// past a vector's end are zero bits. A sparse vector may be compressed: its
// literal bytes, then 3-byte entries (16-bit offset into the literals, 8-bit
// run of zero bytes to put back there), the entry count and a 0 marker. A
// vector ending in 0 is read as compressed only when its entries make sense
// (they fit, their offsets never decrease and none passes the literals);
// any other vector is read as plain, so no reader ever leaves its bytes.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "keelson/collections/KSConcreteData.h"
#include "keelson/objects/KSRaise.h"

namespace {

const uint8_t* bytesOf(KSData* data) { return static_cast<const uint8_t*>(data->bytes()); }

const uint8_t halfByteToNumberOfBits[16] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};

// The position after the last byte whose AND is nonzero; 0 when there is none.
uint32_t firstByteAfterIntersecting(const uint8_t* a, const uint8_t* b, uint32_t length) {
  for (uint32_t i = length; i > 0; i--)
    if (a[i - 1] & b[i - 1]) return i;
  return 0;
}

bool allZeros(const uint8_t* bytes, uint32_t length) {
  for (uint32_t i = 0; i < length; i++)
    if (bytes[i]) return false;
  return true;
}

KSData* adopted(uint8_t* buffer, uint32_t length) {
  return KSData::class_()->dataWithBytesNoCopy_length(buffer, length);
}

// A compressed vector read apart. Segments are walked in order: the
// literals from the previous offset up to each entry's offset, then that
// entry's run of zeros; the last segment runs to the end of the literals
// with no run after it.
struct Compressed {
  const uint8_t* literals;
  uint32_t literalLength;
  const uint8_t* entries;
  uint32_t count;

  uint32_t offset(uint32_t i) const {
    return i < count ? uint32_t(entries[3 * i] | entries[3 * i + 1] << 8) : literalLength;
  }
  uint32_t run(uint32_t i) const { return i < count ? entries[3 * i + 2] : 0; }

  // Calls visit(literal bytes, their count, the run after them, the
  // expanded position of the segment) for each segment; visit answers
  // false to stop.
  template <class F>
  void walk(F visit) const {
    uint32_t literal = 0;
    uint64_t expanded = 0;
    for (uint32_t i = 0; i <= count; i++) {
      uint32_t segment = offset(i) - literal;
      if (!visit(literals + literal, segment, run(i), expanded)) return;
      expanded += uint64_t(segment) + run(i);
      literal = offset(i);
    }
  }
};

// Whether the bytes are a well-formed compressed vector, read into *out.
bool readCompressed(const uint8_t* bytes, uint32_t length, Compressed* out) {
  if (length < 2 || bytes[length - 1] != 0) return false;
  uint32_t count = bytes[length - 2];
  if (3 * count + 2 > length) return false;
  Compressed c{bytes, length - (3 * count + 2), bytes + length - (3 * count + 2), count};
  uint32_t previous = 0;
  for (uint32_t i = 0; i < count; i++) {
    uint32_t offset = c.offset(i);
    if (offset < previous || offset > c.literalLength) return false;
    previous = offset;
  }
  *out = c;
  return true;
}

// ---- KSData.

BOOL isEqualToBitVector(KSData* self, SEL, KSData* other) {
  uint32_t mine = self->length(), theirs = other ? other->length() : 0;
  const uint8_t* a = mine ? bytesOf(self) : nullptr;
  const uint8_t* b = theirs ? bytesOf(other) : nullptr;
  uint32_t common = mine < theirs ? mine : theirs;
  if (common && memcmp(a, b, common) != 0) return NO;
  return mine > theirs ? allZeros(a + common, mine - common) : allZeros(b + common, theirs - common);
}

KSData* intersectionWithBitVector(KSData* self, SEL, KSData* other) {
  uint32_t mine = self->length(), theirs = other ? other->length() : 0;
  uint32_t common = mine < theirs ? mine : theirs;
  uint32_t cut = common ? firstByteAfterIntersecting(bytesOf(self), bytesOf(other), common) : 0;
  if (cut == 0) return adopted(nullptr, 0);
  auto* buffer = static_cast<uint8_t*>(malloc(cut));
  const uint8_t *a = bytesOf(self), *b = bytesOf(other);
  for (uint32_t i = 0; i < cut; i++) buffer[i] = a[i] & b[i];
  return adopted(buffer, cut);
}

KSData* unionWithBitVector(KSData* self, SEL, KSData* other) {
  uint32_t mine = self->length(), theirs = other ? other->length() : 0;
  KSData* longer = mine >= theirs ? self : other;
  uint32_t length = mine >= theirs ? mine : theirs, common = mine >= theirs ? theirs : mine;
  if (length == 0) return adopted(nullptr, 0);
  auto* buffer = static_cast<uint8_t*>(malloc(length));
  memcpy(buffer, bytesOf(longer), length);
  if (common) {
    const uint8_t* shorter = bytesOf(longer == self ? other : self);
    for (uint32_t i = 0; i < common; i++) buffer[i] |= shorter[i];
  }
  return adopted(buffer, length);
}

bool intersectsBytes(const uint8_t* a, const uint8_t* b, uint32_t length) {
  for (uint32_t i = 0; i < length; i++)
    if (a[i] & b[i]) return true;
  return false;
}

BOOL intersectsBitVector(KSData* self, SEL, KSData* other) {
  uint32_t mine = self->length(), theirs = other ? other->length() : 0;
  uint32_t common = mine < theirs ? mine : theirs;
  return common && intersectsBytes(bytesOf(self), bytesOf(other), common);
}

uint32_t numberOfSetBits(KSData* self, SEL) {
  uint32_t length = self->length(), bits = 0;
  const uint8_t* bytes = length ? bytesOf(self) : nullptr;
  for (uint32_t i = 0; i < length; i++)
    bits += halfByteToNumberOfBits[bytes[i] & 0xF] + halfByteToNumberOfBits[bytes[i] >> 4];
  return bits;
}

// Runs of 6 or more zero bytes (at most 255 each, at most 255 of them, none
// starting at or past 0xFFFF) are taken out; trailing zeros are dropped.
KSData* compressIfNeeded(KSData* self, SEL) {
  uint32_t length = self->length();
  const uint8_t* bytes = length ? bytesOf(self) : nullptr;
  bool trailing = length && bytes[length - 1] == 0;
  uint32_t L = length;
  while (L > 0 && bytes[L - 1] == 0) L--;
  if (L <= 5 && !trailing) return self;
  struct Entry {
    uint32_t position, offset, run;
  };
  std::vector<Entry> entries;
  uint32_t removed = 0;
  for (uint32_t p = 0; L > 6 && p < L - 6;) {
    if (bytes[p]) {
      p++;
      continue;
    }
    uint32_t run = 0;
    while (run < 255 && p + run < L && bytes[p + run] == 0) run++;
    if (run >= 6) {
      entries.push_back({p, p - removed, run});
      removed += run;
      if (entries.size() == 255 || p + run > 0xFFFE) break;
    }
    p += run;
  }
  if (entries.empty()) return trailing ? KSData::class_()->dataWithBytes_length(bytes, L) : self;
  uint32_t count = uint32_t(entries.size());
  uint32_t total = L - removed + 3 * count + 2;
  auto* buffer = static_cast<uint8_t*>(malloc(total));
  uint8_t* out = buffer;
  uint32_t from = 0;
  for (const Entry& e : entries) {
    memcpy(out, bytes + from, e.position - from);
    out += e.position - from;
    from = e.position + e.run;
  }
  memcpy(out, bytes + from, L - from);
  out += L - from;
  for (const Entry& e : entries) {
    *out++ = uint8_t(e.offset);
    *out++ = uint8_t(e.offset >> 8);
    *out++ = uint8_t(e.run);
  }
  *out++ = uint8_t(count);
  *out++ = 0;
  return adopted(buffer, total);
}

KSData* decompressIfNeeded(KSData* self, SEL) {
  uint32_t length = self->length();
  Compressed c;
  if (!length || !readCompressed(bytesOf(self), length, &c)) return self;
  KSMutableData* result = KSMutableData::class_()->dataWithCapacity(length <= 0x3FFFFFFF / 10 ? 10 * length : length);
  c.walk([&](const uint8_t* literals, uint32_t count, uint32_t run, uint64_t) {
    result->appendBytes_length(literals, count);
    result->increaseLengthBy(run);
    return true;
  });
  return result;
}

BOOL intersectsBitVectorMaybeCompressed(KSData* self, SEL, KSData* other) {
  uint32_t theirs = other ? other->length() : 0;
  if (theirs == 0) return NO;
  Compressed c;
  if (!readCompressed(bytesOf(other), theirs, &c)) return self->intersectsBitVector(other);
  uint32_t mine = self->length();
  const uint8_t* bytes = mine ? bytesOf(self) : nullptr;
  bool found = false;
  c.walk([&](const uint8_t* literals, uint32_t count, uint32_t, uint64_t expanded) {
    if (expanded >= mine) return false;
    uint64_t room = mine - expanded;
    found = intersectsBytes(bytes + expanded, literals, count < room ? count : uint32_t(room));
    return !found;
  });
  return found;
}

// ---- KSMutableData.

void intersectBitVector(KSMutableData* self, SEL, KSData* other) {
  uint32_t theirs = other ? other->length() : 0;
  if (theirs < self->length()) self->setLength(theirs);
  uint32_t length = self->length();
  if (length == 0) return;
  auto* mine = static_cast<uint8_t*>(self->mutableBytes());
  const uint8_t* b = bytesOf(other);
  for (uint32_t i = 0; i < length; i++) mine[i] &= b[i];
}

void orInto(KSMutableData* self, uint64_t at, const uint8_t* bytes, uint32_t count) {
  auto* mine = static_cast<uint8_t*>(self->mutableBytes()) + at;
  for (uint32_t i = 0; i < count; i++) mine[i] |= bytes[i];
}

void unionBitVector(KSMutableData* self, SEL, KSData* other) {
  uint32_t theirs = other ? other->length() : 0;
  if (theirs == 0) return;
  if (self->length() < theirs) self->setLength(theirs);
  orInto(self, 0, bytesOf(other), theirs);
}

void unionBitVectorMaybeCompressed(KSMutableData* self, SEL _cmd, KSData* other) {
  uint32_t theirs = other ? other->length() : 0;
  if (theirs == 0) return;
  Compressed c;
  if (!readCompressed(bytesOf(other), theirs, &c)) {
    self->unionBitVector(other);
    return;
  }
  c.walk([&](const uint8_t* literals, uint32_t count, uint32_t run, uint64_t expanded) {
    uint64_t needed = expanded + count + run;
    if (needed > KSDataMaximumLength) ks::data::raiseAbsurd(self, _cmd, "length", needed);
    if (self->length() < needed) self->setLength(uint32_t(needed));
    orInto(self, expanded, literals, count);
    return true;
  });
}

}  // namespace

KS_REGISTER_CATEGORY(KSData, BitVector,
                     {
                         ks::method<isEqualToBitVector>("isEqualToBitVector:"),
                         ks::method<intersectionWithBitVector>("intersectionWithBitVector:"),
                         ks::method<unionWithBitVector>("unionWithBitVector:"),
                         ks::method<intersectsBitVector>("intersectsBitVector:"),
                         ks::method<numberOfSetBits>("numberOfSetBits"),
                         ks::method<compressIfNeeded>("_compressIfNeeded"),
                         ks::method<decompressIfNeeded>("_decompressIfNeeded"),
                         ks::method<intersectsBitVectorMaybeCompressed>("_intersectsBitVectorMaybeCompressed:"),
                     });

KS_REGISTER_CATEGORY(KSMutableData, BitVector,
                     {
                         ks::method<intersectBitVector>("intersectBitVector:"),
                         ks::method<unionBitVector>("unionBitVector:"),
                         ks::method<unionBitVectorMaybeCompressed>("_unionBitVectorMaybeCompressed:"),
                     });
