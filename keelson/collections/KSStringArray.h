// KSStringArray, an immutable array of strings kept as one UTF-8 buffer:
// each string's bytes followed by a 0 byte, so the buffer's 0 bytes are the
// strings and its last byte is always 0. Elements are records of the
// private _KSUTF8String classes inside one block the array owns; they share
// the array's reference count. Vocabulary operations answer bit vectors
// (bit i of a KSData stands for index i, KSData+BitVector.cpp).
//
//   KSStringArray* words = KSStringArray::class_()->stringArrayWithComponents_separatedByString(text, comma);
//   KSData* hits = words->bitVectorMatchingString_option(pattern, ks::stringarray::contains);
#pragma once

#include <cstring>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSData.h"
#include "keelson/text/KSString.h"

namespace ks::stringarray {
// Matching options: the string equals the pattern, begins with it, or holds it.
enum : uint32_t { equals = 0, beginsWith = 1, contains = 2 };
// Case conversions of the word readers; any other value converts nothing.
enum : uint32_t { toLower = 1, toUpper = 2 };
// The count not yet taken from the buffer; an inline count that never changes.
constexpr uint32_t uncounted = 0xFFFFFFFF;
constexpr uint32_t permanent = 0xFFFFFFFF;
}  // namespace ks::stringarray

struct KSStringArray : KSArray {
  template <class Self>
  struct Meta : KSArray::Meta<Self> {
    // The shared empty string array, neither retained nor autoreleased.
    Self* stringArray() { return ks::send<Self*>(this, ks::sel<"stringArray">()); }
    // Autoreleased string arrays, whatever class receives them.
    Self* stringArrayWithUTF8Data(KSData* data) {
      return ks::send<Self*>(this, ks::sel<"stringArrayWithUTF8Data:">(), data);
    }
    Self* stringArrayWithArray(KSArray* array) {
      return ks::send<Self*>(this, ks::sel<"stringArrayWithArray:">(), array);
    }
    Self* stringArrayWithComponents_separatedByString(KSString* text, KSString* separator) {
      return ks::send<Self*>(this, ks::sel<"stringArrayWithComponents:separatedByString:">(), text, separator);
    }
  };
  KS_CLASS_FACE(KSStringArray)
  KS_INIT_AS_FACE(KSArray, initWithArray)

  uint32_t _count;          // ks::stringarray::uncounted until first asked for
  uint32_t _extraRefCount;  // references beyond the first; permanent never changes
  KSData* _data;            // the UTF-8 buffer, nil for an array without strings
  void* _strings;           // the element block, built on the first objectAtIndex:
  void* _reserved;

  KSStringArray* initWithUTF8Data(KSData* data) {
    return ks::send<KSStringArray*>(this, ks::sel<"initWithUTF8Data:">(), data);
  }
  KSStringArray* initWithComponents_separatedByString(KSString* text, KSString* separator) {
    return ks::send<KSStringArray*>(this, ks::sel<"initWithComponents:separatedByString:">(), text, separator);
  }
  // The distinct words of a text, each once, at its first occurrence.
  KSStringArray* initWithWordsOfString_convertCase_locale(KSString* text, uint32_t convertCase, id locale) {
    return ks::send<KSStringArray*>(this, ks::sel<"initWithWordsOfString:convertCase:locale:">(), text, convertCase,
                                    locale);
  }
  KSStringArray* initWithWordsOfData_convertCase_locale(KSData* data, uint32_t convertCase, id locale) {
    return ks::send<KSStringArray*>(this, ks::sel<"initWithWordsOfData:convertCase:locale:">(), data, convertCase,
                                    locale);
  }
  KSStringArray* initWithWordsOfRTFData_convertCase(KSData* data, uint32_t convertCase) {
    return ks::send<KSStringArray*>(this, ks::sel<"initWithWordsOfRTFData:convertCase:">(), data, convertCase);
  }
  KSStringArray* initWithWordsOfHTMLData_convertCase(KSData* data, uint32_t convertCase) {
    return ks::send<KSStringArray*>(this, ks::sel<"initWithWordsOfHTMLData:convertCase:">(), data, convertCase);
  }

  KSData* UTF8Data() { return ks::send<KSData*>(this, ks::sel<"UTF8Data">()); }

  // ---- Vocabulary operations (KSStringArray+Vocabulary.cpp).
  BOOL matchesString_option(KSString* pattern, uint32_t option) {
    return ks::send<BOOL>(this, ks::sel<"matchesString:option:">(), pattern, option);
  }
  // nil when no string matches.
  KSData* bitVectorMatchingString_option(KSString* pattern, uint32_t option) {
    return ks::send<KSData*>(this, ks::sel<"bitVectorMatchingString:option:">(), pattern, option);
  }
  BOOL matchesStringArray_option_eachMustBeMatched(KSStringArray* patterns, uint32_t option, BOOL each) {
    return ks::send<BOOL>(this, ks::sel<"matchesStringArray:option:eachMustBeMatched:">(), patterns, option, each);
  }
  KSData* bitVectorMatchingStringArray_option(KSStringArray* patterns, uint32_t option) {
    return ks::send<KSData*>(this, ks::sel<"bitVectorMatchingStringArray:option:">(), patterns, option);
  }
  KSStringArray* stringArrayByAppendingStringArray(KSStringArray* other) {
    return ks::send<KSStringArray*>(this, ks::sel<"stringArrayByAppendingStringArray:">(), other);
  }
  // The receiver's vocabulary with the new words of every array appended;
  // through vectors, when given, each array's words as a bit vector over it.
  KSStringArray* stringArrayByAppendingStringArrays_resultingBitVectors(KSArray* arrays, KSArray** vectors) {
    return ks::send<KSStringArray*>(this, ks::sel<"stringArrayByAppendingStringArrays:resultingBitVectors:">(),
                                    arrays, vectors);
  }
  // nil when the vector selects nothing.
  KSStringArray* stringArrayWithBitVector(KSData* vector) {
    return ks::send<KSStringArray*>(this, ks::sel<"stringArrayWithBitVector:">(), vector);
  }
};

// The element classes. A record is laid out as one of the two leaf classes
// and lives in its array's element block; it is never allocated alone.
struct _KSUTF8String : KSString {
  KS_CLASS_FACE(_KSUTF8String)
  KSStringArray* _array;
};

// A string whose bytes are all below 0x80, read in place from the buffer.
struct _KSUTF8ASCIIString : _KSUTF8String {
  KS_CLASS_FACE(_KSUTF8ASCIIString)
  const char* _bytes;
  uint32_t _length;
};

// Any other string, through a string the array owns.
struct _KSUTF8NonASCIIString : _KSUTF8String {
  KS_CLASS_FACE(_KSUTF8NonASCIIString)
  KSString* _realString;
  uint32_t _length;
};

extern "C" {
// Guards the inline reference counts of all string arrays while multithreaded.
extern uint32_t __KSStringArrayRetainLock;
}

namespace ks::stringarray {

// The hash of a 0-terminated byte string, sampled at five positions: 0 for
// the empty string.
uint32_t hashStr1(const char* bytes);

// The array's strings, walked in index order: visit(bytes, length, index)
// answers false to stop. The buffer is checked first (count raises on one
// not ending in 0).
template <class F>
void eachString(KSStringArray* array, F visit);

// Writes the string's UTF-8 form (at most three bytes per character) and
// answers the number of bytes; raises when the string has none.
uint32_t encodeStringAsUTF8(KSString* string, char* buffer);

// A new string array (retained) of a buffer whose last byte is 0.
KSStringArray* newWithBytes(const char* bytes, uint32_t length);

}  // namespace ks::stringarray

template <class F>
void ks::stringarray::eachString(KSStringArray* array, F visit) {
  if (!array->_data || array->count() == 0) return;
  const char* p = static_cast<const char*>(array->_data->bytes());
  const char* end = p + array->_data->length();
  for (uint32_t i = 0; p < end; i++) {
    uint32_t n = static_cast<uint32_t>(strlen(p));
    if (!visit(p, n, i)) return;
    p += n + 1;
  }
}
