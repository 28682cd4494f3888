// HTML escaping: the two tables (text, attribute value), the escaping of a
// string into data in a given encoding, and escaped copies of strings. The
// attribute table also escapes the apostrophe, so a value written inside
// single quotes cannot end its attribute. Escaped text never goes through
// a lossy conversion: its best fit for a character the encoding lacks may
// be a reserved one ("<" for "«"), which would then stand unescaped, so
// such characters are written as numeric character references. The
// character sets of the tables are made once, under the HTML utilities
// lock, and then only read.
#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>

#include "keelson/collections/KSConcreteData.h"
#include "keelson/collections/KSData.h"
#include "keelson/collections/KSMutableData.h"
#include "keelson/objects/KSLibraryPrivate.h"
#include "keelson/os/KSHeldLock.h"
#include "keelson/os/KSLock.h"
#include "keelson/text/KSCharacterSet.h"
#include "keelson/text/KSMutableString.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "keelson/text/KSStringEncoding.h"
#include "velora/server/VLKeelsonExtensions.h"

namespace vl {
extern std::atomic<KSLock*> htmlUtilitiesLock;
}

namespace {

using ks::str;

// The escape of an ASCII character in one table, or null when it stays.
constexpr const char* escapeOf(unsigned c, bool attribute) {
  switch (c) {
    case '&': return "&amp;";
    case '"': return "&quot;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    case '\t': return attribute ? "&#9;" : nullptr;
    case '\n': return attribute ? "&#10;" : nullptr;
    case '\r': return attribute ? "&#13;" : nullptr;
    case '\'': return attribute ? "&#39;" : nullptr;
    default: return nullptr;
  }
}

// Which bytes each table escapes (bit 0 the text's, bit 1 the attribute
// value's), so that the runs between escapes are found by one look-up a
// byte rather than by the switch above.
struct EscapedBytes {
  unsigned char flags[256] = {};
  constexpr EscapedBytes() {
    for (unsigned c = 0; c < 128; c++)
      flags[c] = (escapeOf(c, false) ? 1 : 0) | (escapeOf(c, true) ? 2 : 0);
  }
};
constexpr EscapedBytes escapedBytes;

bool escapes(unsigned char c, unsigned char mask) { return escapedBytes.flags[c] & mask; }

constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t kHighs = 0x8080808080808080ull;

// Nonzero when a byte of word is below n (n at most 0x80), so when one is
// zero for n = 1.
constexpr uint64_t byteBelow(uint64_t word, unsigned n) { return (word - kOnes * n) & ~word & kHighs; }

// Whether eight bytes may hold one that the table escapes: never NO when
// one does, so the bytes of a word answered YES are then looked up one by
// one. Each test matches the characters that differ from c only in the
// bits of set: '<' and '>' at once, and in attribute values '&' and '\''.
bool mayEscape(uint64_t word, bool attribute) {
  auto matches = [word](unsigned char c, unsigned char set) { return byteBelow((word | kOnes * set) ^ (kOnes * c), 1); };
  uint64_t found = matches('"', 0) | matches('>', 2);
  if (!attribute) return found | matches('&', 0);
  return found | matches('\'', 1) | byteBelow(word, '\r' + 1);  // also '\t' and '\n'
}

std::atomic<KSCharacterSet*> escapedSets[2];

KSCharacterSet* escapedSet(bool attribute) {
  std::atomic<KSCharacterSet*>& slot = escapedSets[attribute ? 1 : 0];
  KSCharacterSet* set = slot.load(std::memory_order_acquire);
  if (set) return set;
  ks::HeldLock held(vl::htmlUtilitiesLock.load(std::memory_order_acquire));
  set = slot.load(std::memory_order_acquire);
  if (set) return set;
  KSString* members = attribute ? str<"&\"<>\t\n\r'">() : str<"&\"<>">();
  KSCharacterSet* made = KSRetain(KSCharacterSet::class_()->characterSetWithCharactersInString(members));
  KSCharacterSet* expected = nullptr;
  if (!slot.compare_exchange_strong(expected, made, std::memory_order_acq_rel)) {
    KSRelease(made);
    return expected;
  }
  return made;
}

void appendBytes(KSMutableData* data, KSData* bytes, uint32_t encoding) {
  const unsigned char* start = static_cast<const unsigned char*>(bytes->bytes());
  uint32_t length = bytes->length();
  if (encoding == KSUnicodeStringEncoding && length >= 2 && start[0] == 0xFF && start[1] == 0xFE) {
    start += 2;
    length -= 2;
  }
  data->appendBytes_length(start, length);
}

bool isHighSurrogate(unichar c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLowSurrogate(unichar c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Text free of reserved characters, in encoding where it holds it, the
// rest as references ("&#171;"), one per character.
void appendTextExactly(KSMutableData* data, KSString* text, uint32_t encoding) {
  if (KSData* exact = text->dataUsingEncoding_allowLossyConversion(encoding, NO)) {
    appendBytes(data, exact, encoding);
    return;
  }
  uint32_t length = text->length();
  for (uint32_t i = 0; i < length;) {
    unichar c = text->characterAtIndex(i);
    uint32_t width = 1;
    uint32_t codePoint = c;
    if (isHighSurrogate(c) && i + 1 < length) {
      unichar low = text->characterAtIndex(i + 1);
      if (isLowSurrogate(low)) {
        width = 2;
        codePoint = 0x10000 + ((c - 0xD800u) << 10) + (low - 0xDC00u);
      }
    }
    KSData* one = text->substringWithRange(KSRange{i, width})->dataUsingEncoding_allowLossyConversion(encoding, NO);
    if (one) {
      appendBytes(data, one, encoding);
    } else {
      std::string reference = "&#" + std::to_string(codePoint) + ";";
      vl::appendStringInEncoding(data, KSString::class_()->stringWithCString(reference.c_str()), encoding);
    }
    i += width;
  }
}

void appendHTML(KSMutableData* data, KSString* string, uint32_t encoding, bool attribute) {
  if (!string) return;
  if (string->canBeConvertedToEncoding(KSASCIIStringEncoding)) {
    vl::appendEscapedASCII(data, string->cString(), string->cStringLength(), attribute);
    return;
  }
  // Text up to each reserved character in the content's encoding, then
  // that character's escape, in the same encoding.
  KSCharacterSet* set = escapedSet(attribute);
  uint32_t length = string->length();
  uint32_t position = 0;
  while (position < length) {
    KSRange found = string->rangeOfCharacterFromSet_options_range(set, 0, KSRange{position, length - position});
    uint32_t end = found.length ? found.location : length;
    if (end > position)
      appendTextExactly(data, string->substringWithRange(KSRange{position, end - position}), encoding);
    if (!found.length) break;
    const char* escape = escapeOf(string->characterAtIndex(end), attribute);
    vl::appendStringInEncoding(data, KSString::class_()->stringWithCString(escape), encoding);
    position = end + 1;
  }
}

void appendHTMLString(KSMutableData* self, SEL, KSString* string, uint32_t encoding) {
  appendHTML(self, string, encoding, false);
}
void appendHTMLAttributeValue(KSMutableData* self, SEL, KSString* string, uint32_t encoding) {
  appendHTML(self, string, encoding, true);
}

KSString* escapeHTML(KSString* self, SEL) { return vl::stringByEscapingHTML(self, false); }
KSString* escapeHTMLAttributeValue(KSString* self, SEL) { return vl::stringByEscapingHTML(self, true); }

}  // namespace

namespace vl {

namespace {

// Appends a run as the data's own append does, straight into its bytes
// while it is the concrete kind and has room: most runs are a few bytes,
// for which the send costs more than the copy.
void appendRun(KSMutableData* data, const void* bytes, uint32_t length) {
  if (data->isa == __KSConcreteMutableDataClass) {
    auto* fields = reinterpret_cast<KSConcreteMutableData*>(data);
    uint64_t end = uint64_t(fields->_length) + length;
    if (fields->_bytes && end <= fields->_capacity) {
      memcpy(static_cast<char*>(fields->_bytes) + fields->_length, bytes, length);
      fields->_length = uint32_t(end);
      return;
    }
  }
  data->appendBytes_length(bytes, length);
}

}  // namespace

// Copied in runs between the characters replaced.
void appendEscapedASCII(KSMutableData* data, const char* bytes, uint32_t length, bool attribute) {
  unsigned char mask = attribute ? 2 : 1;
  uint32_t start = 0;
  uint32_t i = 0;
  while (i < length) {
    if (length - i >= 8) {
      uint64_t word;
      memcpy(&word, bytes + i, 8);
      if (!mayEscape(word, attribute)) {
        i += 8;
        continue;
      }
    }
    for (uint32_t end = length - i >= 8 ? i + 8 : length; i < end; i++) {
      if (!escapes(static_cast<unsigned char>(bytes[i]), mask)) continue;
      const char* escape = escapeOf(static_cast<unsigned char>(bytes[i]), attribute);
      if (i > start) appendRun(data, bytes + start, i - start);
      appendRun(data, escape, static_cast<uint32_t>(strlen(escape)));
      start = i + 1;
    }
  }
  if (length > start) appendRun(data, bytes + start, length - start);
}

void appendStringInEncoding(KSMutableData* data, KSString* string, uint32_t encoding) {
  appendBytes(data, string->dataUsingEncoding_allowLossyConversion(encoding, YES), encoding);
}

bool needsHTMLEscaping(KSString* string, bool attribute) {
  if (!string) return false;
  if (string->canBeConvertedToEncoding(KSASCIIStringEncoding)) {
    const char* bytes = string->cString();
    uint32_t length = string->cStringLength();
    unsigned char mask = attribute ? 2 : 1;
    for (uint32_t i = 0; i < length; i++)
      if (escapes(static_cast<unsigned char>(bytes[i]), mask)) return true;
    return false;
  }
  return string->rangeOfCharacterFromSet(escapedSet(attribute)).length != 0;
}

KSString* stringByEscapingHTML(KSString* string, bool attribute) {
  if (!needsHTMLEscaping(string, attribute)) return string;
  KSStringEncoding encoding =
      string->canBeConvertedToEncoding(KSASCIIStringEncoding) ? KSASCIIStringEncoding : KSUTF8StringEncoding;
  KSMutableData* scratch = KSMutableData::class_()->dataWithCapacity(string->length() + 16);
  appendHTML(scratch, string, encoding, attribute);
  return KSString::class_()->alloc()->initWithData_encoding(scratch, encoding)->autorelease();
}

}  // namespace vl

KS_REGISTER_CATEGORY(KSMutableData, VLExtensions,
                     {ks::method<appendHTMLString>("appendHTMLString:withEncoding:"),
                      ks::method<appendHTMLAttributeValue>("appendHTMLAttributeValue:withEncoding:")});
KS_REGISTER_CATEGORY(KSString, VLHTMLEscaping,
                     {ks::method<escapeHTML>("escapeHTML"),
                      ks::method<escapeHTMLAttributeValue>("escapeHTMLAttributeValue")});
