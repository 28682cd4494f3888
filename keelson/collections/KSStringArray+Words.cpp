// The word readers of KSStringArray: the distinct words of a string, of
// plain bytes, of RTF and of HTML, each word once at its first occurrence.
// The byte readers never leave the input: every word they write ends with
// a 0 byte inside an output block sized for the worst case.
#include <vector>

#include "keelson/collections/KSHashTable.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSStringArray.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/text/KSCharacterSet.h"
#include "keelson/text/KSScanner.h"
#include "keelson/text/KSString+Encodings.h"
#include "keelson/text/KSString.h"

namespace {

using namespace ks::stringarray;

enum class Mode { plain, rtf, html };

bool isLetter(uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isDigit(uint8_t c) { return c >= '0' && c <= '9'; }

uint8_t converted(uint8_t c, uint32_t convertCase) {
  if (convertCase == toLower && c >= 'A' && c <= 'Z') return c + ('a' - 'A');
  if (convertCase == toUpper && c >= 'a' && c <= 'z') return c - ('a' - 'A');
  return c;
}

uint32_t hashWord(KSHashTable*, const void* word) { return hashStr1(static_cast<const char*>(word)); }
BOOL equalWords(KSHashTable*, const void* a, const void* b) {
  return strcmp(static_cast<const char*>(a), static_cast<const char*>(b)) == 0 ? YES : NO;
}

struct HashTableOwner {
  KSHashTable* table;
  ~HashTableOwner() { KSFreeHashTable(table); }
};

// The distinct words of the bytes, each followed by a 0 byte. A word is a
// letter or "_" followed by letters and digits, so every word takes at
// least one input byte and the output never needs more than twice the
// input.
std::vector<char> appendWords(const uint8_t* bytes, uint32_t length, Mode mode, uint32_t convertCase) {
  std::vector<char> out(2 * size_t(length) + 1);
  HashTableOwner seen{KSCreateHashTable(KSHashTableCallBacks{hashWord, equalWords, nullptr, nullptr, nullptr},
                                        length / 8)};
  size_t filled = 0;
  uint32_t i = 0;
  while (i < length) {
    uint8_t c = bytes[i];
    if (mode == Mode::rtf && c == '\\') {
      for (i++; i < length && (isLetter(bytes[i]) || isDigit(bytes[i]));) i++;
      continue;
    }
    if (mode == Mode::html && c == '<') {
      while (i < length && bytes[i] != '>') i++;
      i++;
      continue;
    }
    if (!isLetter(c) && c != '_') {
      i++;
      continue;
    }
    size_t start = filled;
    out[filled++] = static_cast<char>(converted(c, convertCase));
    for (i++; i < length && (isLetter(bytes[i]) || isDigit(bytes[i])); i++)
      out[filled++] = static_cast<char>(converted(bytes[i], convertCase));
    out[filled++] = 0;
    if (KSHashInsertIfAbsent(seen.table, out.data() + start)) filled = start;
  }
  out.resize(filled);
  return out;
}

KSStringArray* initWithWords(KSStringArray* self, const std::vector<char>& words) {
  if (words.empty()) return self->init();
  KSData* data = KSData::class_()->alloc()->initWithBytes_length(words.data(), static_cast<uint32_t>(words.size()));
  KSStringArray* answer = self->initWithUTF8Data(data);
  KSRelease(data);
  return answer;
}

KSStringArray* initWithByteWords(KSStringArray* self, KSData* data, Mode mode, uint32_t convertCase) {
  uint32_t n = data ? data->length() : 0;
  const auto* bytes = n ? static_cast<const uint8_t*>(data->bytes()) : nullptr;
  return initWithWords(self, appendWords(bytes, n, mode, convertCase));
}

id initWithWordsOfString(KSStringArray* self, SEL, KSString* text, uint32_t convertCase, id locale) {
  if (!text) return self->init();
  ks::AutoreleasePool pool;
  KSCharacterSet* separators = KSCharacterSet::class_()->alphanumericCharacterSet()->invertedSet();
  KSCharacterSet* letters = KSCharacterSet::class_()->letterCharacterSet();
  KSScanner* scanner = KSScanner::class_()->scannerWithString(text);
  scanner->setCharactersToBeSkipped(separators);
  if (locale) scanner->setLocale(locale);
  HashTableOwner words{KSCreateHashTable(KSNonRetainedObjectHashCallBacks, text->length() / 8)};
  std::vector<id> order;
  KSString* word = nil;
  while (!scanner->isAtEnd()) {
    if (!scanner->scanUpToCharactersFromSet_intoString(separators, &word)) break;
    if (!word || word->length() == 0 || !letters->characterIsMember(word->characterAtIndex(0))) continue;
    if (convertCase == toLower) word = word->lowercaseString();
    if (convertCase == toUpper) word = word->uppercaseString();
    if (!KSHashInsertIfAbsent(words.table, word)) order.push_back(word);
  }
  // The words in the order they were first seen.
  KSArray* array = KSArray::class_()->arrayWithObjects_count(order.data(), static_cast<uint32_t>(order.size()));
  return self->initWithArray(array);
}

id initWithWordsOfData(KSStringArray* self, SEL, KSData* data, uint32_t convertCase, id locale) {
  uint32_t n = data ? data->length() : 0;
  const auto* bytes = n ? static_cast<const uint8_t*>(data->bytes()) : nullptr;
  for (uint32_t i = 0; i < n; i++)
    if (bytes[i] >= 0x80) {
      KSString* text = KSString::class_()->alloc()->initWithData_encoding(data, ks::defaultCStringEncoding());
      id answer = self->initWithWordsOfString_convertCase_locale(text, convertCase, locale);
      KSRelease(text);
      return answer;
    }
  return initWithByteWords(self, data, Mode::plain, convertCase);
}

id initWithWordsOfRTFData(KSStringArray* self, SEL, KSData* data, uint32_t convertCase) {
  return initWithByteWords(self, data, Mode::rtf, convertCase);
}

id initWithWordsOfHTMLData(KSStringArray* self, SEL, KSData* data, uint32_t convertCase) {
  return initWithByteWords(self, data, Mode::html, convertCase);
}

}  // namespace

KS_REGISTER_CATEGORY(KSStringArray, Words,
                     {
                         ks::method<initWithWordsOfString>("initWithWordsOfString:convertCase:locale:"),
                         ks::method<initWithWordsOfData>("initWithWordsOfData:convertCase:locale:"),
                         ks::method<initWithWordsOfRTFData>("initWithWordsOfRTFData:convertCase:"),
                         ks::method<initWithWordsOfHTMLData>("initWithWordsOfHTMLData:convertCase:"),
                     });
