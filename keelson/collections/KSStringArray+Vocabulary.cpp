// The vocabulary operations of KSStringArray: which strings equal, begin
// with or hold a pattern (answered as bit vectors over the indexes),
// appending, merging new words into a vocabulary and selecting by a vector.
// Every operation reads the buffers in place; a bit vector answered is cut
// after its last byte holding a set bit.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "keelson/collections/KSMapTable.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableData.h"
#include "keelson/collections/KSStringArray.h"
#include "keelson/os/KSScratchBuffer.h"
#include "keelson/text/KSString.h"

namespace {

using namespace ks::stringarray;

// A pattern's UTF-8 bytes, on the stack for short patterns.
struct Pattern {
  ks::ScratchBuffer<char, 196> bytes;
  uint32_t length;
  explicit Pattern(KSString* string)
      : bytes(3 * size_t(string ? string->length() : 0) + 1),
        length(string ? encodeStringAsUTF8(string, bytes.data()) : 0) {}
};

// The bytes of one pattern. Searched inside strings, it builds a skip table
// (for one pattern run over many strings) or searches directly (for many
// patterns at once, which would each need a table of their own).
class Matcher {
 public:
  Matcher(const char* pattern, uint32_t length, uint32_t option, bool skipTable = true)
      : p_(pattern), n_(length), option_(option) {
    if (option_ != contains || !skipTable) return;
    skip_.assign(256, n_);
    for (uint32_t i = 0; i + 1 < n_; i++) skip_[static_cast<uint8_t>(p_[i])] = n_ - 1 - i;
  }

  bool matches(const char* s, uint32_t length) const {
    if (length < n_) return false;
    switch (option_) {
      case beginsWith:
        return memcmp(s, p_, n_) == 0;
      case contains:
        return n_ != 0 && search(s, length);
      default:
        return length == n_ && memcmp(s, p_, n_) == 0;
    }
  }

 private:
  bool search(const char* s, uint32_t length) const {
    if (skip_.empty()) return memmem(s, length, p_, n_) != nullptr;
    for (uint32_t i = n_ - 1; i < length; i += skip_[static_cast<uint8_t>(s[i])]) {
      uint32_t k = 0;
      while (k < n_ && s[i - k] == p_[n_ - 1 - k]) k++;
      if (k == n_) return true;
    }
    return false;
  }

  const char* p_;
  uint32_t n_;
  uint32_t option_;
  std::vector<uint32_t> skip_;
};

// Bits set in index order, answered as a vector of (last index + 8) / 8 bytes.
class BitCollector {
 public:
  void set(uint32_t index) {
    if (bytes_.size() <= index / 8) bytes_.resize(index / 8 + 1, 0);
    bytes_[index / 8] |= uint8_t(1u << (index % 8));
    last_ = std::max(last_, index);
    any_ = true;
  }
  bool any() const { return any_; }
  KSData* data() const { return KSData::class_()->dataWithBytes_length(bytes_.data(), last_ / 8 + 1); }

 private:
  std::vector<uint8_t> bytes_;
  uint32_t last_ = 0;
  bool any_ = false;
};

// Strings of the receiver matching the pattern; bits of them into out when given.
uint32_t findString(KSStringArray* self, KSString* pattern, uint32_t option, BitCollector* out) {
  if (!self->_data) return 0;
  Pattern bytes(pattern);
  Matcher matcher(bytes.bytes.data(), bytes.length, option);
  uint32_t found = 0;
  eachString(self, [&](const char* s, uint32_t n, uint32_t i) {
    if (!matcher.matches(s, n)) return true;
    found++;
    if (out) out->set(i);
    return true;
  });
  return found;
}

// One matcher per string of the patterns array.
std::vector<Matcher> matchersOf(KSStringArray* patterns, uint32_t option, bool skipTables) {
  std::vector<Matcher> matchers;
  eachString(patterns, [&](const char* s, uint32_t n, uint32_t) {
    matchers.emplace_back(s, n, option, skipTables);
    return true;
  });
  return matchers;
}

uint32_t findStringArray(KSStringArray* self, KSStringArray* patterns, uint32_t option, BitCollector* out) {
  if (!self->_data || !patterns || !patterns->_data) return 0;
  std::vector<Matcher> matchers = matchersOf(patterns, option, false);
  uint32_t found = 0;
  eachString(self, [&](const char* s, uint32_t n, uint32_t i) {
    for (const Matcher& m : matchers)
      if (m.matches(s, n)) {
        found++;
        if (out) out->set(i);
        break;
      }
    return true;
  });
  return found;
}

BOOL matchesString(KSStringArray* self, SEL, KSString* pattern, uint32_t option) {
  return findString(self, pattern, option, nullptr) ? YES : NO;
}

KSData* bitVectorMatchingString(KSStringArray* self, SEL, KSString* pattern, uint32_t option) {
  BitCollector bits;
  return findString(self, pattern, option, &bits) ? bits.data() : nil;
}

BOOL matchesStringArray(KSStringArray* self, SEL, KSStringArray* patterns, uint32_t option, BOOL each) {
  if (!each) return findStringArray(self, patterns, option, nullptr) ? YES : NO;
  if (!self->_data || !patterns || !patterns->_data || patterns->count() == 0) return NO;
  bool all = true;
  eachString(patterns, [&](const char* p, uint32_t length, uint32_t) {
    Matcher m(p, length, option);
    bool matched = false;
    eachString(self, [&](const char* s, uint32_t n, uint32_t) { return !(matched = m.matches(s, n)); });
    if (!matched) all = false;
    return all;
  });
  return all ? YES : NO;
}

KSData* bitVectorMatchingStringArray(KSStringArray* self, SEL, KSStringArray* patterns, uint32_t option) {
  BitCollector bits;
  return findStringArray(self, patterns, option, &bits) ? bits.data() : nil;
}

KSStringArray* appending(KSStringArray* self, SEL, KSStringArray* other) {
  KSMutableData* bytes =
      self->_data ? self->_data->mutableCopy() : KSMutableData::class_()->alloc()->initWithCapacity(128);
  if (other && other->_data) {
    other->count();  // a buffer not ending in 0 raises here rather than joining ours
    bytes->appendData(other->_data);
  }
  KSStringArray* answer = newWithBytes(static_cast<const char*>(bytes->bytes()), bytes->length());
  KSRelease(bytes);
  return answer->autorelease();
}

// ---- Merging vocabularies.

uint32_t hashKey(KSMapTable*, const void* key) { return hashStr1(static_cast<const char*>(key)); }
BOOL equalKeys(KSMapTable*, const void* a, const void* b) {
  return strcmp(static_cast<const char*>(a), static_cast<const char*>(b)) == 0 ? YES : NO;
}

struct MapTableOwner {
  KSMapTable* table;
  ~MapTableOwner() { KSFreeMapTable(table); }
};

KSStringArray* appendingArrays(KSStringArray* self, SEL, KSArray* arrays, KSArray** vectors) {
  uint32_t known = self->count();
  MapTableOwner words{KSCreateMapTable(KSMapTableKeyCallBacks{hashKey, equalKeys, nullptr, nullptr, nullptr, nullptr},
                                       KSIntMapValueCallBacks, known)};
  if (!self->_data) self->_data = KSData::class_()->alloc()->init();
  // The first occurrence of a word keeps its index.
  eachString(self, [&](const char* s, uint32_t, uint32_t i) {
    KSMapInsertIfAbsent(words.table, s, reinterpret_cast<const void*>(uintptr_t(i)));
    return true;
  });
  uint32_t n = arrays ? arrays->count() : 0;
  KSMutableArray* results = nullptr;
  if (vectors) *vectors = results = KSMutableArray::class_()->arrayWithCapacity(n);
  std::string added;
  uint32_t next = known;
  for (uint32_t a = 0; a < n; a++) {
    KSStringArray* document = ks::as<KSStringArray>(arrays->objectAtIndex(a));
    BitCollector bits;
    eachString(document, [&](const char* s, uint32_t length, uint32_t) {
      void* index = nullptr;
      // New words take the indexes after every string of the receiver, so
      // duplicates in the receiver never make two words share an index.
      if (!KSMapMember(words.table, s, nullptr, &index)) {
        index = reinterpret_cast<void*>(uintptr_t(next++));
        KSMapInsertKnownAbsent(words.table, s, index);
        added.append(s, length + 1);
      }
      bits.set(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(index)));
      return true;
    });
    if (results) results->addObject(bits.any() ? bits.data() : KSData::class_()->data());
  }
  if (added.empty()) return self;
  KSStringArray* tail = newWithBytes(added.data(), static_cast<uint32_t>(added.size()));
  KSStringArray* answer = self->stringArrayByAppendingStringArray(tail);
  KSRelease(tail);
  return answer;
}

// ---- Selecting.

KSStringArray* withBitVector(KSStringArray* self, SEL, KSData* vector) {
  uint32_t bytes = vector ? vector->length() : 0;
  if (bytes == 0) return nil;
  if (!self->_data) self->_data = KSData::class_()->alloc()->init();
  const uint8_t* bits = static_cast<const uint8_t*>(vector->bytes());
  std::string selected;
  eachString(self, [&](const char* s, uint32_t n, uint32_t i) {
    if (i / 8 >= bytes) return false;
    if (bits[i / 8] & (1u << (i % 8))) selected.append(s, n + 1);
    return true;
  });
  if (selected.empty()) return nil;
  return newWithBytes(selected.data(), static_cast<uint32_t>(selected.size()))->autorelease();
}

}  // namespace

uint32_t ks::stringarray::hashStr1(const char* bytes) {
  uint32_t n = static_cast<uint32_t>(strlen(bytes));
  if (n == 0) return 0;
  uint32_t h = n;
  for (uint32_t at : {0u, n / 4, n / 2, 3 * n / 4, n - 1}) {
    uint32_t c = static_cast<uint8_t>(bytes[at]);
    h = h + (h << 8) + (c << (c & 7));
  }
  return h;
}

KS_REGISTER_CATEGORY(KSStringArray, Vocabulary,
                     {
                         ks::method<matchesString>("matchesString:option:"),
                         ks::method<bitVectorMatchingString>("bitVectorMatchingString:option:"),
                         ks::method<matchesStringArray>("matchesStringArray:option:eachMustBeMatched:"),
                         ks::method<bitVectorMatchingStringArray>("bitVectorMatchingStringArray:option:"),
                         ks::method<appending>("stringArrayByAppendingStringArray:"),
                         ks::method<appendingArrays>("stringArrayByAppendingStringArrays:resultingBitVectors:"),
                         ks::method<withBitVector>("stringArrayWithBitVector:"),
                     });
