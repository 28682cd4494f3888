// KSParser's tokenizer and token interface: configuration, scanning, token
// strings made on demand and uniqued, hexadecimal data and the parse-error
// report. A pending token is either a slice of the input (_tokenInputPos,
// _tokenCount) or the characters in _tokenBuffer (8-bit while every
// character is below 128, else 16-bit); nothing is copied for slices.
#include "keelson/objects/KSParser.h"

#include <algorithm>

#include <cctype>
#include <cstring>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSHashTable.h"
#include "keelson/collections/KSMutableData.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSLibraryPrivate.h"
#include "keelson/objects/KSParserCaches.h"
#include "keelson/objects/KSParserStrings.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/os/KSZone.h"
#include "keelson/text/KSCharacterConversion.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSPlaceholderString.h"
#include "keelson/text/KSSimpleCString.h"
#include "keelson/text/KSString.h"

KS_DEFINE_CONSTANT_STRING(KSParseErrorException);

namespace {

using ks::sel;
using ks::parser::kTokenInBuffer;

// The bytes an 8-bit input is allocated with past its characters: its
// terminating zero and 7 more, so that 8 bytes can be read wherever a
// character stands.
constexpr size_t kInputPadding = 8;

inline void addToSet(uint32_t* set, uint32_t c) {
  if (c < 256) set[c >> 5] |= 1u << (c & 31);
}
inline bool inSet(const uint32_t* set, uint32_t c) { return c < 256 && (set[c >> 5] >> (c & 31)) & 1u; }

void fillSet(uint32_t* set, KSString* characters, BOOL lower, BOOL upper, BOOL digits) {
  memset(set, 0, 8 * sizeof(uint32_t));
  for (uint32_t c = 0; c < 26; c++) {
    if (lower) addToSet(set, 'a' + c);
    if (upper) addToSet(set, 'A' + c);
  }
  if (digits)
    for (uint32_t c = '0'; c <= '9'; c++) addToSet(set, c);
  if (characters)
    for (const char* p = characters->cString(); *p; p++) addToSet(set, static_cast<unsigned char>(*p));
}

inline uint32_t inputAt(KSParser* self, uint32_t pos) {
  return self->_inputIsASCII ? static_cast<const uint8_t*>(self->_input)[pos]
                             : static_cast<const unichar*>(self->_input)[pos];
}

// The pending token's character i.
inline uint32_t tokenAt(KSParser* self, uint32_t i) {
  if (self->_tokenInputPos != kTokenInBuffer) return inputAt(self, self->_tokenInputPos + i);
  return self->_tokenIsASCII ? static_cast<const uint8_t*>(self->_tokenBuffer)[i]
                             : static_cast<const unichar*>(self->_tokenBuffer)[i];
}

void appendToToken(KSParser* self, uint32_t c) {
  if (self->_tokenIsASCII && c > 127) {
    // The wide buffer holds what the narrow one's bytes held, and at least
    // the token so far: counting narrow capacity as wide characters would
    // double the buffer at each change of width.
    uint32_t max = std::max({16u, self->_tokenMax / 2, self->_tokenCount + 1});
    auto* wide = static_cast<unichar*>(KSZoneMalloc(self->_zone, size_t(max) * sizeof(unichar)));
    auto* narrow = static_cast<const uint8_t*>(self->_tokenBuffer);
    for (uint32_t i = 0; i < self->_tokenCount; i++) wide[i] = narrow[i];
    if (self->_tokenBuffer) KSZoneFree(self->_zone, self->_tokenBuffer);
    self->_tokenBuffer = wide;
    self->_tokenMax = max;
    self->_tokenIsASCII = NO;
  }
  size_t width = self->_tokenIsASCII ? 1 : sizeof(unichar);
  if (self->_tokenCount >= self->_tokenMax) {
    // A token never outgrows the input, whose length fits 32 bits.
    uint64_t max = 2 * uint64_t(self->_tokenMax) + 1;
    if (max > 0xFFFFFFFFu) max = 0xFFFFFFFFu;
    self->_tokenBuffer = KSZoneRealloc(self->_zone, self->_tokenBuffer, size_t(max) * width);
    self->_tokenMax = static_cast<uint32_t>(max);
  }
  if (self->_tokenIsASCII)
    static_cast<uint8_t*>(self->_tokenBuffer)[self->_tokenCount++] = static_cast<uint8_t>(c);
  else
    static_cast<unichar*>(self->_tokenBuffer)[self->_tokenCount++] = static_cast<unichar>(c);
}

inline bool isOctal(uint32_t c) { return c >= '0' && c <= '7'; }
inline int hexValue(uint32_t c) {
  if (c >= '0' && c <= '9') return int(c - '0');
  if (c >= 'a' && c <= 'f') return int(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return int(c - 'A' + 10);
  return -1;
}
inline bool isDigit(uint32_t c) { return c >= '0' && c <= '9'; }
inline uint32_t octetToCharacter(uint32_t byte) { return byte < 0x80 ? byte : KSTARVONAToPrecompUnicode(byte); }

void skipBlanksAndComments(KSParser* self) {
  for (;;) {
    uint32_t c = inputAt(self, self->_inputPos);
    if (c == 0) return;
    if (c == '\n') {
      self->_inputLine++;
      self->_inputPos++;
    } else if ((c >= 9 && c <= 13) || c == ' ') {
      self->_inputPos++;
    } else if (c == '/' && inputAt(self, self->_inputPos + 1) == '/') {
      self->_inputPos += 2;
      while ((c = inputAt(self, self->_inputPos)) != 0 && c != '\n') self->_inputPos++;
    } else if (c == '/' && inputAt(self, self->_inputPos + 1) == '*') {
      self->_inputPos += 2;
      for (;;) {
        c = inputAt(self, self->_inputPos);
        if (c == 0) return;
        self->_inputPos++;
        if (c == '\n') self->_inputLine++;
        if (c == '*' && inputAt(self, self->_inputPos) == '/') {
          self->_inputPos++;
          break;
        }
      }
    } else {
      return;
    }
  }
}

[[noreturn]] void raiseReport(KSParser* self, KSString* message);

void scanQuoted(KSParser* self, uint32_t quote) {
  self->_tokenType = KSQuotedStringToken;
  self->_inputPos++;
  for (;;) {
    uint32_t c = inputAt(self, self->_inputPos);
    if (c == 0) raiseReport(self, ks::str<"Unterminated string constant">());
    self->_inputPos++;
    if (c == quote) return;
    if (c == '\n') self->_inputLine++;
    if (c != '\\') {
      appendToToken(self, c);
      continue;
    }
    uint32_t e = inputAt(self, self->_inputPos);
    if (e == 0) raiseReport(self, ks::str<"Unterminated string constant">());
    self->_inputPos++;
    switch (e) {
      case 'a': appendToToken(self, 7); break;
      case 'b': appendToToken(self, 8); break;
      case 't': appendToToken(self, 9); break;
      case 'n': appendToToken(self, 10); break;
      case 'v': appendToToken(self, 11); break;
      case 'f': appendToToken(self, 12); break;
      case 'r': appendToToken(self, 13); break;
      case '\n':
        self->_inputLine++;
        appendToToken(self, '\n');
        break;
      case 'U': {
        uint32_t value = 0;
        for (int i = 0; i < 4; i++) {
          int digit = hexValue(inputAt(self, self->_inputPos));
          if (digit < 0) break;
          value = value * 16 + uint32_t(digit);
          self->_inputPos++;
        }
        appendToToken(self, value);
        break;
      }
      default:
        if (isOctal(e)) {
          uint32_t value = e - '0';
          for (int i = 0; i < 2 && isOctal(inputAt(self, self->_inputPos)); i++)
            value = value * 8 + (inputAt(self, self->_inputPos++) - '0');
          appendToToken(self, octetToCharacter(value & 0xFF));
        } else {
          appendToToken(self, e);
        }
    }
  }
}

// A number token at the cursor: answers whether one was taken.
bool scanNumber(KSParser* self) {
  KSTokenizationParameters* t = self->_tokenizationParameters;
  uint32_t start = self->_inputPos, p = start;
  uint32_t integerEnd = start, floatEnd = start;
  while (isDigit(inputAt(self, p))) p++;
  if (t->integerParsing) integerEnd = p;
  if (t->floatParsing) {
    bool digits = p > start;
    if (inputAt(self, p) == '.') {
      p++;
      while (isDigit(inputAt(self, p))) {
        p++;
        digits = true;
      }
    }
    if (digits) {
      uint32_t c = inputAt(self, p);
      if (c == 'e' || c == 'E') {
        uint32_t q = p + 1;
        if (inputAt(self, q) == '+' || inputAt(self, q) == '-') q++;
        if (isDigit(inputAt(self, q))) {
          while (isDigit(inputAt(self, q))) q++;
          p = q;
        }
      }
      floatEnd = p;
    }
  }
  if (floatEnd > integerEnd) {
    self->_tokenType = KSFloatToken;
    p = floatEnd;
  } else if (integerEnd > start) {
    self->_tokenType = KSIntegerToken;
    p = integerEnd;
  } else {
    return false;
  }
  self->_tokenInputPos = start;
  self->_tokenCount = p - start;
  self->_inputPos = p;
  return true;
}

bool scanMultiSeparator(KSParser* self, uint32_t c) {
  KSTokenizationParameters* t = self->_tokenizationParameters;
  if (!t->multiSeparators || !inSet(t->multiSeparatorFirst, c)) return false;
  uint32_t next = inputAt(self, self->_inputPos + 1);
  if (next == 0 || !inSet(t->multiSeparatorSecond, next)) return false;
  for (const char* s = t->multiSeparators; *s; s += strlen(s) + 1) {
    uint32_t n = static_cast<uint32_t>(strlen(s));
    if (n > self->_inputLength - self->_inputPos) continue;
    uint32_t i = 0;
    while (i < n && inputAt(self, self->_inputPos + i) == static_cast<unsigned char>(s[i])) i++;
    if (i < n) continue;
    self->_tokenType = KSSeparatorToken;
    self->_tokenInputPos = self->_inputPos;
    self->_tokenCount = n;
    self->_inputPos += n;
    return true;
  }
  return false;
}

void scanToken(KSParser* self) {
  KSTokenizationParameters* t = self->_tokenizationParameters;
  skipBlanksAndComments(self);
  self->_tokenBufferReady = YES;
  self->_tokenInputPos = kTokenInBuffer;
  self->_tokenCount = 0;
  if (!self->_tokenIsASCII) {
    // The same bytes hold twice as many 8-bit characters.
    self->_tokenMax = self->_tokenMax > 0x7FFFFFFF ? 0xFFFFFFFF : 2 * self->_tokenMax;
    self->_tokenIsASCII = YES;
  }
  uint32_t c = inputAt(self, self->_inputPos);
  if (c == 0) {
    self->_tokenType = KSEndOfInputToken;
    return;
  }
  if ((c == '"' && t->doubleQuote) || (c == '\'' && t->singleQuote)) {
    scanQuoted(self, c);
    return;
  }
  if ((t->integerParsing || t->floatParsing) && (isDigit(c) || (c == '.' && t->floatParsing)) && scanNumber(self))
    return;
  self->_tokenInputPos = self->_inputPos;
  if (inSet(t->unquotedStart, c)) {
    uint32_t p = self->_inputPos + 1;
    while (inSet(t->unquotedContinue, inputAt(self, p))) p++;
    self->_tokenType = KSUnquotedStringToken;
    self->_tokenCount = p - self->_inputPos;
    self->_inputPos = p;
    return;
  }
  if (scanMultiSeparator(self, c)) return;
  self->_tokenType = inSet(t->separators, c) ? KSSeparatorToken : KSOtherCharacterToken;
  self->_tokenCount = 1;
  self->_inputPos++;
}

void requireText(KSParser* self) {
  if (!self->_input)
    ks::raise(KSInvalidArgumentException, "%@: no text to parse", _KSMethodExceptionProem(self, sel<"nextToken">()));
}

inline void ensureToken(KSParser* self) {
  if (!self->_tokenBufferReady) {
    requireText(self);
    self->nextToken();
  }
}

// The token methods are asked at nearly every token, mostly with the token
// scanned already: each answers that case without a call, so that it
// saves no registers, and goes out of line to scan first.
[[gnu::noinline]] void scanPendingToken(KSParser* self) { ensureToken(self); }

// The pending token's characters when they are 8-bit, else false.
inline bool narrowToken(KSParser* self, const char** bytes) {
  if (self->_tokenInputPos != kTokenInBuffer) {
    if (!self->_inputIsASCII) return false;
    *bytes = static_cast<const char*>(self->_input) + self->_tokenInputPos;
    return true;
  }
  if (!self->_tokenIsASCII) return false;
  *bytes = static_cast<const char*>(self->_tokenBuffer);
  return true;
}

// Whether n bytes at a and b are the same. Tokens are a few characters
// long and compared at every peek: a loop kept inline costs less than the
// call to memcmp.
inline bool sameBytes(const char* a, const char* b, uint32_t n) {
  if (n > 16) return memcmp(a, b, n) == 0;
  for (uint32_t i = 0; i < n; i++)
    if (a[i] != b[i]) return false;
  return true;
}

// How a token's 8-bit characters are told, without hashing or comparing
// them byte by byte: up to 8 bytes by the word they make (zero past them),
// up to 16 by their first and last 8 bytes (which overlap below 16), so
// that one or two words compare the whole token; longer ones by a hash of
// every byte and a comparison with the string's own bytes.
struct TokenKey {
  uint64_t head, tail;
};

// Mask of the first n (at most 8) bytes of a word read from memory.
inline uint64_t firstBytes(uint32_t n) {
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  return n ? ~(~uint64_t(0) >> (8 * n)) : 0;
#else
  return n >= 8 ? ~uint64_t(0) : (uint64_t(1) << (8 * n)) - 1;
#endif
}

inline uint64_t loadWord(const char* bytes) {
  uint64_t word;
  memcpy(&word, bytes, 8);
  return word;
}

// The key of count 8-bit characters at bytes. Where 8 bytes can be read
// there, as in the input, which is padded past its end (setString), a short
// token is read as one word and the rest masked off; a short token
// elsewhere (a quoted string in the buffer) is copied byte by byte.
inline TokenKey tokenKey(const char* bytes, uint32_t count, bool eightReadable) {
  if (count > 8) return {loadWord(bytes), loadWord(bytes + count - 8)};
  if (eightReadable) return {loadWord(bytes) & firstBytes(count), 0};
  uint64_t word = 0;
  if (count) memcpy(&word, bytes, count);
  return {word, 0};
}

// The hash of the count bytes at bytes whose key is key: every byte of a
// short token's words reaches the top bits, which pick its slot.
inline uint64_t tokenHash(const char* bytes, uint32_t count, TokenKey key) {
  uint64_t mixed;
  if (count <= 16) {
    mixed = key.head + (key.tail ^ count) * 0xC2B2AE3D27D4EB4Fu;
  } else {
    mixed = 14695981039346656037u;  // FNV-1a: every byte counts
    for (uint32_t i = 0; i < count; i++) mixed = (mixed ^ static_cast<uint8_t>(bytes[i])) * 1099511628211u;
  }
  return mixed * 0x9E3779B97F4A7C15u;
}

inline KSParserCaches::TokenSlot* tokenSlot(KSParserCaches* caches, uint64_t hash) {
  return &caches->tokens[(hash >> 56) % KSParserCaches::kTokenSlots];
}
// The hash the table of token strings files a string under.
inline uint32_t tableHash(uint64_t hash) { return uint32_t(hash >> 32); }

// Whether slot holds the string of the count bytes at bytes, whose key is key.
inline bool slotHolds(const KSParserCaches::TokenSlot* slot, const char* bytes, uint32_t count, TokenKey key) {
  if (!slot->string || slot->length != count || slot->head != key.head || slot->tail != key.tail) return false;
  if (count <= 16) return true;
  const char* kept;
  uint32_t length;
  return ks::storedBytes(slot->string, &kept, &length) && length == count && memcmp(kept, bytes, count) == 0;
}

// Remembers found as the text of the pending token when that is read in
// place from the input.
inline KSString* placed(KSParser* self, KSString* found) {
  if (self->_tokenInputPos != kTokenInBuffer) {
    KSParserCaches* caches = ks::parser::caches(self);
    caches->placedString = found;
    caches->placedPos = self->_tokenInputPos;
    caches->placedCount = self->_tokenCount;
  }
  return found;
}

// The parser's sets of strings, made on first use for one string per 96
// characters of the text (the scripts measured hold one distinct token in
// 90 to 140), at most 4096, so that a long text does not grow them step by
// step; they grow past that. Each holds the parser's one reference to each
// of its strings (made or copied for it) without retaining it again, and
// dropStrings hands them to the pool: a string costs no retain and release
// of its own on the way in and out.
uint32_t expectedStrings(KSParser* self) { return std::clamp(self->_inputLength / 96, 32u, 4096u); }

KSHashTable* allStrings(KSParser* self) {
  if (!self->_allStrings)
    self->_allStrings = KSCreateHashTableWithZone(KSNonRetainedObjectHashCallBacks, expectedStrings(self), self->_zone);
  return self->_allStrings;
}

_KSParserStrings* tokenStrings(KSParser* self) {
  if (!self->_tokenStrings) self->_tokenStrings = ks::parser::newStrings(self->_zone, expectedStrings(self));
  return self->_tokenStrings;
}

KSString* asciiTokenString(KSParser* self, const char* bytes, uint32_t count, TokenKey key, uint64_t hash,
                           KSParserCaches::TokenSlot* slot);
KSString* tokenStringOtherwise(KSParser* self);

// The pending token's text, uniqued in the parser's sets of strings. A
// grammar peeks at a token several times before it takes it, and most
// words and separators recur, so an ASCII token whose string was handed
// out before is found by its characters, without making a string to look
// up. A token of at most 16 bytes in place in 8-bit input, the most common
// by far, is found here; every other goes out of line, so that this road
// needs no registers saved.
KSString* tokenString(KSParser* self) {
  KSParserCaches* memo = self->_caches;
  uint32_t pos = self->_tokenInputPos, count = self->_tokenCount;
  // A token in place holds at least one character.
  if (memo && pos != kTokenInBuffer && self->_inputIsASCII && count <= 16) {
    // The same place in the same input holds the same characters.
    if (memo->placedPos == pos && memo->placedCount == count && memo->placedString) return memo->placedString;
    const char* bytes = static_cast<const char*>(self->_input) + pos;
    TokenKey key = tokenKey(bytes, count, true);
    uint64_t hash = tokenHash(bytes, count, key);
    KSParserCaches::TokenSlot* slot = tokenSlot(memo, hash);
    if (slot->head != key.head || slot->tail != key.tail || slot->length != count || !slot->string)
      return asciiTokenString(self, bytes, count, key, hash, slot);
    memo->placedString = slot->string;
    memo->placedPos = pos;
    memo->placedCount = count;
    return slot->string;
  }
  return tokenStringOtherwise(self);
}

// The string of an ASCII token of count bytes at bytes that its slot does
// not hold, found in the table or made, and put in the slot. Out of line:
// the registers it needs would be saved at every token found.
[[gnu::noinline]] KSString* asciiTokenString(KSParser* self, const char* bytes, uint32_t count, TokenKey key,
                                             uint64_t hash, KSParserCaches::TokenSlot* slot) {
  _KSParserStrings* strings = tokenStrings(self);
  _KSParserStrings::Entry* entry = ks::parser::stringEntry(strings, bytes, count, tableHash(hash));
  KSString* found = entry->string;
  if (!found) {
    found = ks::parser::newString(strings, bytes, count);
    ks::parser::fillEntry(strings, entry, found, count, tableHash(hash));
  }
  *slot = {found, key.head, key.tail, count};
  return placed(self, found);
}

// The string of a token that tokenString does not find itself: one in the
// buffer (a quoted string), of 16-bit characters or longer than 16, or the
// first of a parser.
[[gnu::noinline]] KSString* tokenStringOtherwise(KSParser* self) {
  KSParserCaches* caches = ks::parser::caches(self);
  uint32_t count = self->_tokenCount;
  if (self->_tokenInputPos != kTokenInBuffer && caches->placedString && caches->placedPos == self->_tokenInputPos &&
      caches->placedCount == count)
    return caches->placedString;
  const char* bytes = nullptr;
  if (narrowToken(self, &bytes)) {
    TokenKey key = tokenKey(bytes, count, self->_tokenInputPos != kTokenInBuffer);
    uint64_t hash = tokenHash(bytes, count, key);
    KSParserCaches::TokenSlot* slot = tokenSlot(caches, hash);
    // An empty token may have no characters to point at: slotHolds reads none.
    if (slotHolds(slot, bytes, count, key)) return placed(self, slot->string);
    return asciiTokenString(self, bytes, count, key, hash, slot);
  }
  const unichar* characters = self->_tokenInputPos != kTokenInBuffer
                                  ? static_cast<const unichar*>(self->_input) + self->_tokenInputPos
                                  : static_cast<const unichar*>(self->_tokenBuffer);
  // 16-bit characters that are all ASCII are the same text as their bytes,
  // and get the same string.
  uint32_t i = 0;
  while (i < count && characters[i] < 0x80) i++;
  if (i == count) {
    char stack[64];
    char* narrowed = count <= sizeof stack ? stack : static_cast<char*>(KSZoneMalloc(self->_zone, count));
    for (i = 0; i < count; i++) narrowed[i] = static_cast<char>(characters[i]);
    TokenKey key = tokenKey(narrowed, count, false);
    uint64_t hash = tokenHash(narrowed, count, key);
    KSParserCaches::TokenSlot* slot = tokenSlot(caches, hash);
    KSString* found =
        slotHolds(slot, narrowed, count, key) ? slot->string : asciiTokenString(self, narrowed, count, key, hash, slot);
    if (narrowed != stack) KSZoneFree(self->_zone, narrowed);
    return placed(self, found);
  }
  // One look-up finds the string or puts the new one in, which holds the
  // parser's reference from then on.
  KSString* made = _KSNewInlineUnicodeString(characters, count, self->_zone);
  auto* found = static_cast<KSString*>(KSHashInsertIfAbsent(allStrings(self), made));
  if (found)
    made->release();
  else
    found = made;
  return placed(self, found);
}

KSString* uniqued(KSParser* self, KSString* text) {
  auto* found = static_cast<KSString*>(KSHashGet(allStrings(self), text));
  if (found) return found;
  KSString* copy = text->copyWithZone(self->_zone);
  KSHashInsert(self->_allStrings, copy);  // the parser's reference from now on
  return copy;
}

// Hands every uniqued string to the current pool and drops the set, so
// that strings already returned stay valid until the pool goes.
void dropStrings(KSParser* self) {
  if (self->_caches) {
    memset(self->_caches->tokens, 0, sizeof self->_caches->tokens);
    self->_caches->placedString = nullptr;
  }
  if (self->_tokenStrings) {
    self->_tokenStrings->autorelease();  // and the strings with it
    self->_tokenStrings = nullptr;
  }
  if (!self->_allStrings) return;
  KSHashEnumerator e = KSEnumerateHashTable(self->_allStrings);
  while (void* item = KSNextHashEnumeratorItem(&e)) static_cast<KSString*>(item)->autorelease();
  KSFreeHashTable(self->_allStrings);  // which releases nothing
  self->_allStrings = nullptr;
}

// The stack borrows its names (KSParser+Grammar.cpp): dropping them is
// forgetting them.
void dropUnits(KSParser* self) { self->_parseStackCount = 0; }

[[noreturn]] void raiseBaseReport(KSParser* self, KSString* message) {
  KSArray* units = KSArray::class_()->arrayWithObjects_count(reinterpret_cast<id*>(self->_parseStack),
                                                               self->_parseStackCount);
  KSString* next = self->_tokenBufferReady ? tokenString(self) : ks::str<"">();
  KSException::class_()->raise_format(
      KSParseErrorException,
      ks::str<"*** %@;\nParse error line %d (position %d) for units: %@;\nNext token is '%@'">(), message,
      int(self->_inputLine), int(self->_inputPos), units, next);
  __builtin_unreachable();
}

// Every parse error goes out through parseError:, so that a subclass that
// overrides it (the script parsers) reports the engine's errors in its own
// form too.
[[noreturn]] void raiseReport(KSParser* self, KSString* message) {
  self->parseError(ks::str<"%@">(), message);
  // An override that returned must not let the parse go on.
  raiseBaseReport(self, message);
}

// ---- Configuration

KSParser* initWithGrammar(KSParser* self, SEL, KSDictionary* grammar) {
  self = ks::sendSuper<KSParser*>(&KSParser::_obrt_class, self, sel<"init">());
  if (!self) return self;
  self->_zone = self->zone();
  self->_grammar = grammar ? grammar->copyWithZone(self->_zone) : nullptr;
  self->_tokenizationParameters =
      static_cast<KSTokenizationParameters*>(KSZoneCalloc(self->_zone, 1, sizeof(KSTokenizationParameters)));
  self->_tokenIsASCII = YES;
  self->setUnquotedStringStartCharacters_lowerCaseLetters_upperCaseLetters_digits(ks::str<"_$/:.">(), YES, YES, YES);
  self->setUnquotedStringCharacters_lowerCaseLetters_upperCaseLetters_digits(ks::str<"_$/:.">(), YES, YES, YES);
  self->setMonoCharacterSeparatorCharacters_usualPunctuation(nullptr, YES);
  self->_tokenizationParameters->doubleQuote = 1;
  return self;
}

void setStartCharacters(KSParser* self, SEL, KSString* characters, BOOL lower, BOOL upper, BOOL digits) {
  fillSet(self->_tokenizationParameters->unquotedStart, characters, lower, upper, digits);
}
void setContinueCharacters(KSParser* self, SEL, KSString* characters, BOOL lower, BOOL upper, BOOL digits) {
  fillSet(self->_tokenizationParameters->unquotedContinue, characters, lower, upper, digits);
}

void setSeparators(KSParser* self, SEL, KSString* characters, BOOL punctuation) {
  uint32_t* set = self->_tokenizationParameters->separators;
  fillSet(set, characters, NO, NO, NO);
  if (punctuation)
    for (uint32_t c = 0; c < 128; c++)
      if (ispunct(static_cast<int>(c))) addToSet(set, c);
}

void setMultipleSeparators(KSParser* self, SEL cmd, KSArray* separators) {
  KSTokenizationParameters* t = self->_tokenizationParameters;
  memset(t->multiSeparatorFirst, 0, sizeof t->multiSeparatorFirst);
  memset(t->multiSeparatorSecond, 0, sizeof t->multiSeparatorSecond);
  if (t->multiSeparators) KSZoneFree(self->_zone, t->multiSeparators);
  t->multiSeparators = nullptr;
  uint32_t n = separators ? separators->count() : 0;
  if (n == 0) return;
  KSArray* sorted = separators->sortedArrayUsingSelector(sel<"compare:">());
  size_t size = 1;
  for (uint32_t i = 0; i < n; i++) {
    KSString* s = ks::as<KSString>(sorted->objectAtIndex(i));
    size_t length = strlen(s->cString());
    if (length < 2)
      ks::raise(KSInvalidArgumentException, "%@: Separator strings expected to be at least 2 characters in length: %@",
                _KSMethodExceptionProem(self, cmd), s);
    size += length + 1;
  }
  char* list = static_cast<char*>(KSZoneMalloc(self->_zone, size));
  char* out = list;
  for (uint32_t i = n; i-- > 0;) {
    const char* bytes = ks::as<KSString>(sorted->objectAtIndex(i))->cString();
    addToSet(t->multiSeparatorFirst, static_cast<unsigned char>(bytes[0]));
    addToSet(t->multiSeparatorSecond, static_cast<unsigned char>(bytes[1]));
    size_t length = strlen(bytes) + 1;
    memcpy(out, bytes, length);
    out += length;
  }
  *out = 0;
  t->multiSeparators = list;
}

void setQuoting(KSParser* self, SEL, BOOL single, BOOL double_) {
  self->_tokenizationParameters->singleQuote = single ? 1 : 0;
  self->_tokenizationParameters->doubleQuote = double_ ? 1 : 0;
}
void setIntegers(KSParser* self, SEL, BOOL on) { self->_tokenizationParameters->integerParsing = on ? 1 : 0; }
void setFloats(KSParser* self, SEL, BOOL on) { self->_tokenizationParameters->floatParsing = on ? 1 : 0; }

// The text is copied as 8-bit characters when all of them are ASCII, else
// as 16-bit characters: bytes of an 8-bit encoding are never reinterpreted
// through a table of another one.
void setString(KSParser* self, SEL, KSString* text) {
  if (self->_input) KSZoneFree(self->_zone, self->_input);
  self->_input = nullptr;
  uint32_t length = text ? text->length() : 0;
  auto* characters = static_cast<unichar*>(KSZoneMalloc(self->_zone, (size_t(length) + 1) * sizeof(unichar)));
  if (length) text->getCharacters_range(characters, KSMakeRange(0, length));
  characters[length] = 0;
  bool ascii = true;
  for (uint32_t i = 0; i < length && ascii; i++) ascii = characters[i] < 0x80;
  if (ascii) {
    // Zeros past the end, so that a short token is read as one word
    // wherever it stands (tokenKey).
    auto* bytes = static_cast<uint8_t*>(KSZoneMalloc(self->_zone, size_t(length) + kInputPadding));
    for (uint32_t i = 0; i <= length; i++) bytes[i] = static_cast<uint8_t>(characters[i]);
    memset(bytes + length + 1, 0, kInputPadding - 1);
    KSZoneFree(self->_zone, characters);
    self->_input = bytes;
  } else {
    self->_input = characters;
  }
  self->_inputIsASCII = ascii ? YES : NO;
  self->_inputLength = length;
  self->_inputLine = 1;
  self->_inputPos = 0;
  self->_tokenBufferReady = NO;
  dropUnits(self);
  dropStrings(self);
}

void dealloc(KSParser* self, SEL) {
  if (self->_input) KSZoneFree(self->_zone, self->_input);
  if (self->_tokenBuffer) KSZoneFree(self->_zone, self->_tokenBuffer);
  if (self->_parseStack) KSZoneFree(self->_zone, self->_parseStack);
  if (self->_tokenizationParameters) {
    if (self->_tokenizationParameters->multiSeparators)
      KSZoneFree(self->_zone, self->_tokenizationParameters->multiSeparators);
    KSZoneFree(self->_zone, self->_tokenizationParameters);
  }
  if (self->_grammar) self->_grammar->release();
  dropStrings(self);
  if (self->_caches) {
    for (KSParserCaches::UnitSlot& slot : self->_caches->units) KSRelease(slot.unit);
    ks::parser::forgetFirstTokens(self->_caches);
    KSZoneFree(self->_zone, self->_caches);
  }
  ks::sendSuper<void>(&KSParser::_obrt_class, self, sel<"dealloc">());
}

// ---- Tokens

void nextToken(KSParser* self, SEL) {
  requireText(self);
  scanToken(self);
}

uint32_t peekTokenType(KSParser* self, SEL) {
  if (__builtin_expect(!self->_tokenBufferReady, 0)) scanPendingToken(self);
  return self->_tokenType;
}

inline KSString* peekedWithMask(KSParser* self, uint32_t mask) {
  return (self->_tokenType & mask) ? tokenString(self) : nullptr;
}

[[gnu::noinline]] KSString* peekScannedWithMask(KSParser* self, uint32_t mask) {
  ensureToken(self);
  return peekedWithMask(self, mask);
}

KSString* peekTokenWithMask(KSParser* self, SEL, uint32_t mask) {
  if (__builtin_expect(!self->_tokenBufferReady, 0)) return peekScannedWithMask(self, mask);
  return peekedWithMask(self, mask);
}

KSString* parseTokenWithMask(KSParser* self, SEL, uint32_t mask) {
  if (__builtin_expect(!self->_tokenBufferReady, 0)) scanPendingToken(self);
  if (!(self->_tokenType & mask)) return nullptr;
  KSString* text = tokenString(self);
  self->_tokenBufferReady = NO;
  return text;
}

// A word just peeked at is taken by the string the peek answered, which
// holds the token's own characters: true when text is that string and the
// token is taken.
inline bool takesPlacedString(KSParser* self, KSString* text) {
  KSParserCaches* memo = self->_caches;
  if (!memo || text != memo->placedString || memo->placedPos != self->_tokenInputPos ||
      memo->placedCount != self->_tokenCount || self->_tokenInputPos == kTokenInBuffer)
    return false;
  self->_tokenBufferReady = NO;
  return true;
}

// An 8-bit literal is compared with an 8-bit token byte for byte, as
// parseSeparatorEqualTo: does: grammars try many literals at each token,
// and most do not match. The usual case, a scanned 8-bit token against a
// short literal of the parser's own strings, is told without a call; the
// rest goes the whole way out of line.
[[gnu::noinline]] KSString* tokenEqualToOtherwise(KSParser* self, KSString* text, uint32_t mask) {
  ensureToken(self);
  if (!(self->_tokenType & mask) || !text) return nullptr;
  if (takesPlacedString(self, text)) return text;
  const char *token, *literal;
  uint32_t length;
  if (narrowToken(self, &token) && ks::storedBytes(text, &literal, &length)) {
    if (length != self->_tokenCount || !sameBytes(token, literal, length)) return nullptr;
  } else {
    KSString* uniquedLiteral = uniqued(self, text);
    bool narrow = self->_tokenInputPos != kTokenInBuffer ? self->_inputIsASCII : self->_tokenIsASCII;
    if (narrow && uniquedLiteral->length() != self->_tokenCount) return nullptr;
    if (!tokenString(self)->isEqualToString(uniquedLiteral)) return nullptr;
  }
  self->_tokenBufferReady = NO;
  return text;
}

KSString* parseTokenEqualTo(KSParser* self, SEL, KSString* text, uint32_t mask) {
  if (__builtin_expect(!self->_tokenBufferReady || !text, 0)) return tokenEqualToOtherwise(self, text, mask);
  if (!(self->_tokenType & mask)) return nullptr;
  if (takesPlacedString(self, text)) return text;
  // The literals are the grammar's (inline strings) or the subclasses'
  // constant ones.
  const char *token, *bytes;
  uint32_t length;
  if (text->isa == KSInlineCString::class_()) {
    bytes = static_cast<KSInlineCString*>(text)->inlineBytes();
    length = static_cast<KSInlineCString*>(text)->inlineLength();
  } else if (text->isa == &KSConstantString::_obrt_class) {
    bytes = static_cast<KSSimpleCString*>(text)->bytes;
    length = static_cast<KSSimpleCString*>(text)->numBytes;
  } else {
    return tokenEqualToOtherwise(self, text, mask);
  }
  if (length > 16 || !narrowToken(self, &token)) return tokenEqualToOtherwise(self, text, mask);
  if (length != self->_tokenCount) return nullptr;
  for (uint32_t i = 0; i < length; i++)
    if (token[i] != bytes[i]) return nullptr;
  self->_tokenBufferReady = NO;
  return text;
}

KSString* parseQuotedString(KSParser* self, SEL) { return self->parseTokenWithMask(KSQuotedStringToken); }
KSString* parseUnquotedString(KSParser* self, SEL) { return self->parseTokenWithMask(KSUnquotedStringToken); }
KSString* parseString(KSParser* self, SEL) {
  return self->parseTokenWithMask(KSQuotedStringToken | KSUnquotedStringToken);
}
KSString* parseNumber(KSParser* self, SEL) { return self->parseTokenWithMask(KSIntegerToken | KSFloatToken); }
KSString* parseSeparator(KSParser* self, SEL) { return self->parseTokenWithMask(KSSeparatorToken); }

// Grammars name their separators by constant strings, whose bytes are
// read in place rather than asked for; an 8-bit token is compared with
// them byte for byte. A token yet to scan, another kind of string, a long
// or 16-bit one are compared out of line.
[[gnu::noinline]] KSString* separatorEqualToOtherwise(KSParser* self, KSString* separator) {
  ensureToken(self);
  if (self->_tokenType != KSSeparatorToken || !separator) return nullptr;
  const char* bytes;
  uint32_t n;
  if (separator->isa == &KSConstantString::_obrt_class) {
    bytes = static_cast<KSSimpleCString*>(separator)->bytes;
    n = static_cast<KSSimpleCString*>(separator)->numBytes;
  } else {
    bytes = separator->cString();
    n = static_cast<uint32_t>(strlen(bytes));
  }
  if (n != self->_tokenCount) return nullptr;
  const char* token;
  if (narrowToken(self, &token)) {
    if (!sameBytes(token, bytes, n)) return nullptr;
  } else {
    for (uint32_t i = 0; i < n; i++)
      if (tokenAt(self, i) != static_cast<unsigned char>(bytes[i])) return nullptr;
  }
  self->_tokenBufferReady = NO;
  return separator;
}

KSString* parseSeparatorEqualTo(KSParser* self, SEL, KSString* separator) {
  const char* token;
  if (__builtin_expect(self->_tokenBufferReady && separator && separator->isa == &KSConstantString::_obrt_class, 1)) {
    if (self->_tokenType != KSSeparatorToken) return nullptr;
    uint32_t n = static_cast<KSSimpleCString*>(separator)->numBytes;
    if (n != self->_tokenCount) return nullptr;
    if (n <= 16 && narrowToken(self, &token)) {
      const char* bytes = static_cast<KSSimpleCString*>(separator)->bytes;
      for (uint32_t i = 0; i < n; i++)
        if (token[i] != bytes[i]) return nullptr;
      self->_tokenBufferReady = NO;
      return separator;
    }
  }
  return separatorEqualToOtherwise(self, separator);
}

KSString* expectSeparatorEqualTo(KSParser* self, SEL, KSString* separator) {
  KSString* found = self->parseSeparatorEqualTo(separator);
  if (!found) raiseReport(self, ks::format("Separator '%@' expected", separator));
  return found;
}

KSString* expectTokenEqualTo(KSParser* self, SEL, KSString* text, uint32_t mask) {
  KSString* found = self->parseTokenEqualTo_mask(text, mask);
  if (!found) raiseReport(self, ks::format("Token '%@' expected", text));
  return found;
}

void expectEndOfInput(KSParser* self, SEL) {
  if (self->peekTokenType() != KSEndOfInputToken) raiseReport(self, ks::str<"End of input expected">());
}

KSMutableData* parseData(KSParser* self, SEL) {
  if (!self->parseSeparatorEqualTo(ks::str<"<">())) return nullptr;
  KSMutableData* data = KSMutableData::class_()->allocWithZone(self->_zone)->initWithCapacity(0)->autorelease();
  while (self->peekTokenType() == KSUnquotedStringToken) {
    uint32_t n = self->_tokenCount;
    if (n % 2) {
      raiseReport(self, ks::format("Data representation should always contain an even number of hex digits: '%@'",
                                   tokenString(self)));
    }
    for (uint32_t i = 0; i < n; i += 2) {
      int high = hexValue(tokenAt(self, i)), low = hexValue(tokenAt(self, i + 1));
      if (high < 0 || low < 0) {
        uint32_t bad = high < 0 ? tokenAt(self, i) : tokenAt(self, i + 1);
        raiseReport(self, ks::format("Incorrect hex digit: %c", tolower(static_cast<int>(bad & 0x7F))));
      }
      uint8_t byte = static_cast<uint8_t>(high * 16 + low);
      data->appendBytes_length(&byte, 1);
    }
    self->_tokenBufferReady = NO;
  }
  self->expectSeparatorEqualTo(ks::str<">">());
  return data;
}

void parseError(KSParser* self, SEL, KSString* format, KSArgList arguments) {
  raiseBaseReport(self, KSString::class_()->alloc()->initWithFormat_arguments(format, arguments)->autorelease());
}

}  // namespace

namespace ks::parser {
// Shared with the grammar engine (KSParser+Grammar.cpp).
[[noreturn]] void raiseParseError(KSParser* self, KSString* message) { raiseReport(self, message); }

namespace {
// The character after the blanks and comments that skipBlanksAndComments
// would pass over from p, read without moving. A choice looks ahead so at
// many tokens, mostly over a line's end and the next line's indentation:
// the characters are read in place, for each width.
template <class C>
uint32_t afterBlanks(const C* p) {
  for (;;) {
    uint32_t c = *p;
    if (c == ' ' || (c >= 9 && c <= 13)) {
      p++;
    } else if (c == '/' && p[1] == '/') {
      p += 2;
      while (*p && *p != '\n') p++;
    } else if (c == '/' && p[1] == '*') {
      p += 2;
      for (;;) {
        uint32_t d = *p;
        if (d == 0) return 0;
        p++;
        if (d == '*' && *p == '/') {
          p++;
          break;
        }
      }
    } else {
      return c;
    }
  }
}
}  // namespace

bool scanningCannotRaise(KSParser* self) {
  if (!self->_input) return false;
  uint32_t c = self->_inputIsASCII ? afterBlanks(static_cast<const uint8_t*>(self->_input) + self->_inputPos)
                                   : afterBlanks(static_cast<const unichar*>(self->_input) + self->_inputPos);
  KSTokenizationParameters* t = self->_tokenizationParameters;
  return !((c == '"' && t->doubleQuote) || (c == '\'' && t->singleQuote));
}

namespace {
// A peek at a scanned token, as pendingToken answers it.
inline Pending pendingScanned(KSParser* self, uint32_t mask, const char** bytes, uint32_t* count) {
  if (!(self->_tokenType & mask)) return Pending::otherType;
  if (!::narrowToken(self, bytes)) return Pending::unknown;
  *count = self->_tokenCount;
  return Pending::bytes;
}

// pendingToken is asked at nearly every token, mostly with the token
// scanned and the class's peek known: that case takes no call, and
// everything else goes out of line.
[[gnu::noinline]] Pending pendingAfterScan(KSParser* self, uint32_t mask, const char** bytes, uint32_t* count) {
  ensureToken(self);  // as peekTokenWithMask: would, raising as it would
  return pendingScanned(self, mask, bytes, count);
}

// Asks again whether the class runs this engine's peek, and goes on as
// pendingToken does.
[[gnu::noinline]] Pending pendingAskedAgain(KSParser* self, KSParserCaches* memo, uint32_t now, uint32_t mask,
                                            const char** bytes, uint32_t* count) {
  Class cls = self->isa;
  memo->peekIsOwn = class_lookupMethod(cls, ks::sel<"peekTokenWithMask:">()) == reinterpret_cast<IMP>(&::peekTokenWithMask);
  memo->peekClass = cls;
  memo->peekGeneration = now;
  if (!memo->peekIsOwn) return Pending::unknown;
  return pendingAfterScan(self, mask, bytes, count);
}

[[gnu::noinline]] Pending pendingWithoutCaches(KSParser* self, uint32_t mask, const char** bytes, uint32_t* count) {
  makeCaches(self);
  return pendingToken(self, mask, bytes, count);
}
}  // namespace

Pending pendingToken(KSParser* self, uint32_t mask, const char** bytes, uint32_t* count) {
  KSParserCaches* memo = self->_caches;
  if (__builtin_expect(!memo, 0)) return pendingWithoutCaches(self, mask, bytes, count);
  uint32_t now = __atomic_load_n(&_obrt_dispatchGeneration, __ATOMIC_ACQUIRE);
  Class cls = self->isa;
  if (__builtin_expect(memo->peekClass != cls || memo->peekGeneration != now, 0))
    return pendingAskedAgain(self, memo, now, mask, bytes, count);
  if (!memo->peekIsOwn) return Pending::unknown;
  if (__builtin_expect(!self->_tokenBufferReady, 0)) return pendingAfterScan(self, mask, bytes, count);
  return pendingScanned(self, mask, bytes, count);
}

KSParserCaches* makeCaches(KSParser* self) {
  self->_caches = static_cast<KSParserCaches*>(KSZoneCalloc(self->_zone, 1, sizeof(KSParserCaches)));
  return self->_caches;
}
}  // namespace ks::parser

KS_CLASS_DEFINITION(KSParser, KSObject);
KS_REGISTER_CLASS(KSParser,
                  {
                      ks::method<initWithGrammar>("initWithGrammar:"),
                      ks::method<setStartCharacters>(
                          "setUnquotedStringStartCharacters:lowerCaseLetters:upperCaseLetters:digits:"),
                      ks::method<setContinueCharacters>(
                          "setUnquotedStringCharacters:lowerCaseLetters:upperCaseLetters:digits:"),
                      ks::method<setSeparators>("setMonoCharacterSeparatorCharacters:usualPunctuation:"),
                      ks::method<setMultipleSeparators>("setMultipleCharacterSeparators:"),
                      ks::method<setQuoting>("setQuotingWithSingleQuote:double:"),
                      ks::method<setIntegers>("setEnableIntegerParsing:"),
                      ks::method<setFloats>("setEnableFloatParsing:"),
                      ks::method<setString>("setString:"),
                      ks::method<dealloc>("dealloc"),
                      ks::method<nextToken>("nextToken"),
                      ks::method<peekTokenType>("peekTokenType"),
                      ks::method<peekTokenWithMask>("peekTokenWithMask:"),
                      ks::method<parseTokenWithMask>("parseTokenWithMask:"),
                      ks::method<parseTokenEqualTo>("parseTokenEqualTo:mask:"),
                      ks::method<parseQuotedString>("parseQuotedString"),
                      ks::method<parseUnquotedString>("parseUnquotedString"),
                      ks::method<parseString>("parseString"),
                      ks::method<parseNumber>("parseNumber"),
                      ks::method<parseSeparator>("parseSeparator"),
                      ks::method<parseSeparatorEqualTo>("parseSeparatorEqualTo:"),
                      ks::method<expectSeparatorEqualTo>("expectSeparatorEqualTo:"),
                      ks::method<expectTokenEqualTo>("expectTokenEqualTo:mask:"),
                      ks::method<expectEndOfInput>("expectEndOfInput"),
                      ks::method<parseData>("parseData"),
                      ks::method<parseError>("parseError:"),
                  },
                  {});

namespace {
using ks::parser::implementation;
const bool DeclaredStarts =
    ks::parser::declareActionStarts({
        {implementation<parseQuotedString>(), "@quoted"},
        {implementation<parseUnquotedString>(), "@word"},
        {implementation<parseString>(), "@quoted | @word"},
        {implementation<parseNumber>(), "@integer | @float"},
        {implementation<parseSeparator>(), "@separator"},
        {implementation<parseData>(), "\"<\""},
    }) &&
    ks::parser::declareTokenMethods({
        {"nextToken", implementation<nextToken>()},
        {"peekTokenType", implementation<peekTokenType>()},
        {"peekTokenWithMask:", implementation<peekTokenWithMask>()},
        {"parseTokenWithMask:", implementation<parseTokenWithMask>()},
        {"parseTokenEqualTo:mask:", implementation<parseTokenEqualTo>()},
        {"parseQuotedString", implementation<parseQuotedString>()},
        {"parseUnquotedString", implementation<parseUnquotedString>()},
        {"parseNumber", implementation<parseNumber>()},
        {"parseSeparatorEqualTo:", implementation<parseSeparatorEqualTo>()},
    });
}  // namespace
