// KSString, the abstract immutable string of 16-bit characters (UTF-16 code
// units taken as they are), and the face every string class shares. A
// concrete class supplies length and characterAtIndex: (and usually a faster
// getCharacters:range:); everything else answers the same results from those
// alone, so a concrete override may only be faster, never different.
// Allocating KSString itself yields its zone's placeholder, whose
// initializers pick the concrete class (KSPlaceholderString.h).
#pragma once

#include "keelson/objects/KSDecimal.h"
#include "keelson/objects/KSRange.h"
#include "keelson/objects/KSLogFormat.h"
#include "keelson/objects/KSObject.h"
#include "runtime/ks_arglist.h"

typedef uint16_t unichar;

// -1 when the receiver orders first, 0 when equal, 1 when it orders last.
typedef int32_t KSComparisonResult;
enum : KSComparisonResult { KSOrderedAscending = -1, KSOrderedSame = 0, KSOrderedDescending = 1 };

// Option bits of comparison and search. Without a locale, comparison and
// search are always character by character: the literal bit changes nothing.
typedef uint32_t KSStringCompareOptions;
enum : KSStringCompareOptions {
  KSCaseInsensitiveSearch = 1,
  KSLiteralSearch = 2,
  KSBackwardsSearch = 4,
  KSAnchoredSearch = 8,
};

typedef uint32_t KSStringEncoding;

// A character mapping of the case operations: writes the mapped form of
// character (one to three characters) into out and answers how many.
typedef uint32_t (*KSCharacterMapping)(unichar character, unichar* out, uint32_t flags);

struct KSCharacterSet;
struct KSMutableDictionary;
struct KSMutableArray;
struct KSMutableString;
struct KSData;
struct KSDate;

struct KSString : KSObject {
  // Constructors: each answers an autoreleased string. Those that go through
  // the placeholder make a string of the class its content calls for,
  // whichever class receives them; KSMutableString answers mutable ones.
  template <class Self>
  struct Meta : KSObject::Meta<Self> {
    Self* string() { return ks::send<Self*>(this, ks::sel<"string">()); }
    Self* stringWithString(KSString* string) {
      return ks::send<Self*>(this, ks::sel<"stringWithString:">(), string);
    }
    Self* stringWithCharacters_length(const unichar* characters, uint32_t length) {
      return ks::send<Self*>(this, ks::sel<"stringWithCharacters:length:">(), characters, length);
    }
    Self* stringWithCString(const char* bytes) {
      return ks::send<Self*>(this, ks::sel<"stringWithCString:">(), bytes);
    }
    Self* stringWithCString_length(const char* bytes, uint32_t length) {
      return ks::send<Self*>(this, ks::sel<"stringWithCString:length:">(), bytes, length);
    }
    Self* stringWithUTF8String(const char* bytes) {
      return ks::send<Self*>(this, ks::sel<"stringWithUTF8String:">(), bytes);
    }
    template <class... A>
    Self* stringWithFormat(KSString* format, A... args) {
      return ks::send<Self*>(this, ks::sel<"stringWithFormat:">(), format, ks::FormatArgs<A...>(args...).list());
    }
    // locale: nil or a dictionary of the locale keys.
    template <class... A>
    Self* stringWithFormat_locale(KSString* format, id locale, A... args) {
      return ks::send<Self*>(this, ks::sel<"stringWithFormat:locale:">(), format, locale,
                                 ks::FormatArgs<A...>(args...).list());
    }
    template <class... A>
    Self* localizedStringWithFormat(KSString* format, A... args) {
      return ks::send<Self*>(this, ks::sel<"localizedStringWithFormat:">(), format,
                                 ks::FormatArgs<A...>(args...).list());
    }
    // nil when the file cannot be read or its bytes do not decode.
    Self* stringWithContentsOfFile(KSString* path) {
      return ks::send<Self*>(this, ks::sel<"stringWithContentsOfFile:">(), path);
    }
    // From the category KSPathUtilities (keelson/files): the components
    // joined by "/", normalised; nil when they make more than a path holds.
    KSString* pathWithComponents(KSArray* components) {
      return ks::send<KSString*>(this, ks::sel<"pathWithComponents:">(), components);
    }
    // From the web library's category VLExtensions (velora/server): a new
    // string of the given strings up to the first nil (the face adds it).
    template <class... T>
    KSString* _stringWithStrings(KSString* first, T... rest) {
      return ks::send<KSString*>(this, ks::sel<"_stringWithStrings:">(), first,
                                 ks::ArgPack<T..., id>(rest..., id(nil)).list());
    }
    KSString* _stringWithUnsigned(uint32_t value) {
      return ks::send<KSString*>(this, ks::sel<"_stringWithUnsigned:">(), value);
    }
    // (Category VLFileCacheManager) Makes the process-wide read stamps; a
    // second call keeps the first's.
    void _initVLFileCacheManager() { ks::send<void>(this, ks::sel<"_initVLFileCacheManager">()); }
    // The shared decimal string for 0 to 511, a new one above.
    KSString* _sharedUnsignedInt(uint32_t value) {
      return ks::send<KSString*>(this, ks::sel<"_sharedUnsignedInt:">(), value);
    }
    // From the category OVDatabaseNameConversion (ovaccess): a database
    // name such as ORDER_LINE as OrderLine (initialCaps) or orderLine, and
    // back as ORDER_LINE (useAllCaps) or order_line.
    KSString* nameForExternalName_separatorString_initialCaps(KSString* name, KSString* separator, BOOL initialCaps) {
      return ks::send<KSString*>(this, ks::sel<"nameForExternalName:separatorString:initialCaps:">(), name, separator,
                                 initialCaps);
    }
    KSString* externalNameForInternalName_separatorString_useAllCaps(KSString* name, KSString* separator,
                                                                     BOOL useAllCaps) {
      return ks::send<KSString*>(this, ks::sel<"externalNameForInternalName:separatorString:useAllCaps:">(), name,
                                 separator, useAllCaps);
    }
  };
  KS_CLASS_FACE(KSString)

  // A copy is immutable and a mutable copy mutable, from either side of the cluster.
  KSString* copy() { return ks::send<KSString*>(this, ks::sel<"copy">()); }
  KSMutableString* mutableCopy() { return ks::send<KSMutableString*>(this, ks::sel<"mutableCopy">()); }
  KSString* copyWithZone(KSZone* zone) { return ks::send<KSString*>(this, ks::sel<"copyWithZone:">(), zone); }
  KSMutableString* mutableCopyWithZone(KSZone* zone) {
    return ks::send<KSMutableString*>(this, ks::sel<"mutableCopyWithZone:">(), zone);
  }

  // Primitives.
  uint32_t length() { return ks::send<uint32_t>(this, ks::sel<"length">()); }
  unichar characterAtIndex(uint32_t index) { return ks::send<unichar>(this, ks::sel<"characterAtIndex:">(), index); }
  void getCharacters_range(unichar* buffer, KSRange range) {
    ks::send<void>(this, ks::sel<"getCharacters:range:">(), buffer, range);
  }
  void getCharacters(unichar* buffer) { ks::send<void>(this, ks::sel<"getCharacters:">(), buffer); }

  // Equality and comparison.
  BOOL isEqualToString(KSString* other) { return ks::send<BOOL>(this, ks::sel<"isEqualToString:">(), other); }
  KSComparisonResult compare(KSString* other) {
    return ks::send<KSComparisonResult>(this, ks::sel<"compare:">(), other);
  }
  KSComparisonResult caseInsensitiveCompare(KSString* other) {
    return ks::send<KSComparisonResult>(this, ks::sel<"caseInsensitiveCompare:">(), other);
  }
  KSComparisonResult compare_options(KSString* other, KSStringCompareOptions options) {
    return ks::send<KSComparisonResult>(this, ks::sel<"compare:options:">(), other, options);
  }
  KSComparisonResult compare_options_range(KSString* other, KSStringCompareOptions options, KSRange range) {
    return ks::send<KSComparisonResult>(this, ks::sel<"compare:options:range:">(), other, options, range);
  }
  // With a locale (a dictionary; any one gives the same order) by the
  // collation order, KSCompareStringsWithLocale; with nil as above.
  KSComparisonResult compare_options_range_locale(KSString* other, KSStringCompareOptions options, KSRange range,
                                                  id locale) {
    return ks::send<KSComparisonResult>(this, ks::sel<"compare:options:range:locale:">(), other, options, range,
                                        locale);
  }
  // The collation order under the user's defaults as the locale.
  KSComparisonResult localizedCompare(KSString* other) {
    return ks::send<KSComparisonResult>(this, ks::sel<"localizedCompare:">(), other);
  }
  KSComparisonResult localizedCaseInsensitiveCompare(KSString* other) {
    return ks::send<KSComparisonResult>(this, ks::sel<"localizedCaseInsensitiveCompare:">(), other);
  }

  // Searching.
  KSRange rangeOfString(KSString* pattern) { return ks::send<KSRange>(this, ks::sel<"rangeOfString:">(), pattern); }
  KSRange rangeOfString_options(KSString* pattern, KSStringCompareOptions options) {
    return ks::send<KSRange>(this, ks::sel<"rangeOfString:options:">(), pattern, options);
  }
  KSRange rangeOfString_options_range(KSString* pattern, KSStringCompareOptions options, KSRange range) {
    return ks::send<KSRange>(this, ks::sel<"rangeOfString:options:range:">(), pattern, options, range);
  }
  // ---- Character sets and composed character sequences.
  // The first (option 4: last; option 8: only the first tried) index of
  // range whose character is in set, as {index, 1}; {KSNotFound, 0} else.
  KSRange rangeOfCharacterFromSet_options_range(KSCharacterSet* set, KSStringCompareOptions options, KSRange range) {
    return ks::send<KSRange>(this, ks::sel<"rangeOfCharacterFromSet:options:range:">(), set, options, range);
  }
  KSRange rangeOfCharacterFromSet_options(KSCharacterSet* set, KSStringCompareOptions options) {
    return ks::send<KSRange>(this, ks::sel<"rangeOfCharacterFromSet:options:">(), set, options);
  }
  KSRange rangeOfCharacterFromSet(KSCharacterSet* set) {
    return ks::send<KSRange>(this, ks::sel<"rangeOfCharacterFromSet:">(), set);
  }
  // The base character, its non-base characters and surrogate pairs
  // around index.
  KSRange rangeOfComposedCharacterSequenceAtIndex(uint32_t index) {
    return ks::send<KSRange>(this, ks::sel<"rangeOfComposedCharacterSequenceAtIndex:">(), index);
  }
  // The longest prefix of whole sequences that other begins with.
  KSString* commonPrefixWithString_options(KSString* other, KSStringCompareOptions options) {
    return ks::send<KSString*>(this, ks::sel<"commonPrefixWithString:options:">(), other, options);
  }

  // The pieces between occurrences of separator (the receiver alone when it
  // does not occur), empty pieces included.
  KSArray* componentsSeparatedByString(KSString* separator) {
    return ks::send<KSArray*>(this, ks::sel<"componentsSeparatedByString:">(), separator);
  }
  BOOL hasPrefix(KSString* prefix) { return ks::send<BOOL>(this, ks::sel<"hasPrefix:">(), prefix); }
  BOOL hasSuffix(KSString* suffix) { return ks::send<BOOL>(this, ks::sel<"hasSuffix:">(), suffix); }

  // Initializers (sent to an allocated string; each answers the object that
  // stands in for the receiver, which the caller owns, or nil).
  KSString* initWithCharactersNoCopy_length_freeWhenDone(unichar* characters, uint32_t length, BOOL freeWhenDone) {
    return ks::send<KSString*>(this, ks::sel<"initWithCharactersNoCopy:length:freeWhenDone:">(), characters, length,
                        freeWhenDone);
  }
  KSString* initWithCharacters_length(const unichar* characters, uint32_t length) {
    return ks::send<KSString*>(this, ks::sel<"initWithCharacters:length:">(), characters, length);
  }
  KSString* initWithCStringNoCopy_length_freeWhenDone(char* bytes, uint32_t length, BOOL freeWhenDone) {
    return ks::send<KSString*>(this, ks::sel<"initWithCStringNoCopy:length:freeWhenDone:">(), bytes, length,
                               freeWhenDone);
  }
  KSString* initWithCString_length(const char* bytes, uint32_t length) {
    return ks::send<KSString*>(this, ks::sel<"initWithCString:length:">(), bytes, length);
  }
  KSString* initWithCString(const char* bytes) {
    return ks::send<KSString*>(this, ks::sel<"initWithCString:">(), bytes);
  }
  KSString* initWithString(KSString* string) { return ks::send<KSString*>(this, ks::sel<"initWithString:">(), string); }
  KSString* initWithBytes_length_encoding(const void* bytes, uint32_t length, KSStringEncoding encoding) {
    return ks::send<KSString*>(this, ks::sel<"initWithBytes:length:encoding:">(), bytes, length, encoding);
  }
  KSString* initWithUTF8String(const char* bytes) {
    return ks::send<KSString*>(this, ks::sel<"initWithUTF8String:">(), bytes);
  }
  KSString* initWithContentsOfFile(KSString* path) {
    return ks::send<KSString*>(this, ks::sel<"initWithContentsOfFile:">(), path);
  }
  template <class... A>
  KSString* initWithFormat(KSString* format, A... args) {
    return ks::send<KSString*>(this, ks::sel<"initWithFormat:">(), format, ks::FormatArgs<A...>(args...).list());
  }
  template <class... A>
  KSString* initWithFormat_locale(KSString* format, id locale, A... args) {
    return ks::send<KSString*>(this, ks::sel<"initWithFormat:locale:">(), format, locale,
                        ks::FormatArgs<A...>(args...).list());
  }
  KSString* initWithFormat_arguments(KSString* format, KSArgList arguments) {
    return ks::send<KSString*>(this, ks::sel<"initWithFormat:arguments:">(), format, arguments);
  }
  KSString* initWithFormat_locale_arguments(KSString* format, id locale, KSArgList arguments) {
    return ks::send<KSString*>(this, ks::sel<"initWithFormat:locale:arguments:">(), format, locale, arguments);
  }

  // Substrings and appending.
  KSString* _newSubstringWithRange_zone(KSRange range, KSZone* zone) {
    return ks::send<KSString*>(this, ks::sel<"_newSubstringWithRange:zone:">(), range, zone);
  }
  KSString* substringWithRange(KSRange range) {
    return ks::send<KSString*>(this, ks::sel<"substringWithRange:">(), range);
  }
  KSString* _newSubstringFromRange_zone(KSRange range, KSZone* zone) {
    return ks::send<KSString*>(this, ks::sel<"_newSubstringFromRange:zone:">(), range, zone);
  }
  KSString* substringFromIndex(uint32_t index) {
    return ks::send<KSString*>(this, ks::sel<"substringFromIndex:">(), index);
  }
  KSString* substringToIndex(uint32_t index) {
    return ks::send<KSString*>(this, ks::sel<"substringToIndex:">(), index);
  }
  KSString* stringByAppendingString(KSString* string) {
    return ks::send<KSString*>(this, ks::sel<"stringByAppendingString:">(), string);
  }
  template <class... A>
  KSString* stringByAppendingFormat(KSString* format, A... args) {
    return ks::send<KSString*>(this, ks::sel<"stringByAppendingFormat:">(), format,
                               ks::FormatArgs<A...>(args...).list());
  }

  // From the category OVKeyPaths (ovcontrol): the split of a key path at its
  // first dot (NO without one), and the same path kept pre-split.
  BOOL _dotPrefix_suffix(KSString** prefix, KSString** suffix) {
    return ks::send<BOOL>(this, ks::sel<"_dotPrefix:suffix:">(), prefix, suffix);
  }
  KSString* _fastDotPathString() { return ks::send<KSString*>(this, ks::sel<"_fastDotPathString">()); }

  // Case, numeric values and lines.
  KSString* uppercaseString() { return ks::send<KSString*>(this, ks::sel<"uppercaseString">()); }
  KSString* lowercaseString() { return ks::send<KSString*>(this, ks::sel<"lowercaseString">()); }
  KSString* capitalizedString() { return ks::send<KSString*>(this, ks::sel<"capitalizedString">()); }
  // mapping for every character, wordStart (or null) for a character that
  // begins a word; flags pass to the mappings.
  KSString* _caseCopyAux__flags(KSCharacterMapping mapping, KSCharacterMapping wordStart, uint32_t flags) {
    return ks::send<KSString*>(this, ks::sel<"_caseCopyAux::flags:">(), mapping, wordStart, flags);
  }
  int intValue() { return ks::send<int>(this, ks::sel<"intValue">()); }
  double doubleValue() { return ks::send<double>(this, ks::sel<"doubleValue">()); }
  float floatValue() { return ks::send<float>(this, ks::sel<"floatValue">()); }
  // The decimal number at the start (blanks skipped), else not-a-number.
  KSDecimal decimalValue() { return ks::send<KSDecimal>(this, ks::sel<"decimalValue">()); }
  void getLineStart_end_contentsEnd_forRange(uint32_t* start, uint32_t* end, uint32_t* contentsEnd, KSRange range) {
    ks::send<void>(this, ks::sel<"getLineStart:end:contentsEnd:forRange:">(), start, end, contentsEnd, range);
  }
  KSRange lineRangeForRange(KSRange range) {
    return ks::send<KSRange>(this, ks::sel<"lineRangeForRange:">(), range);
  }

  // Files and archiving. Files are read and written through data objects;
  // url answers what KSData asks of a URL (KSData.h).
  BOOL writeToFile_atomically(KSString* path, BOOL atomically) {
    return ks::send<BOOL>(this, ks::sel<"writeToFile:atomically:">(), path, atomically);
  }
  BOOL writeToURL_atomically(id url, BOOL atomically) {
    return ks::send<BOOL>(this, ks::sel<"writeToURL:atomically:">(), url, atomically);
  }
  KSString* initWithContentsOfURL(id url) {
    return ks::send<KSString*>(this, ks::sel<"initWithContentsOfURL:">(), url);
  }

  // Data objects: the bytes in an encoding (nil when a character has no
  // form in it and the conversion may not lose it), and strings made from them.
  KSData* dataUsingEncoding(KSStringEncoding encoding) {
    return ks::send<KSData*>(this, ks::sel<"dataUsingEncoding:">(), encoding);
  }
  KSData* dataUsingEncoding_allowLossyConversion(KSStringEncoding encoding, BOOL lossy) {
    return ks::send<KSData*>(this, ks::sel<"dataUsingEncoding:allowLossyConversion:">(), encoding, lossy);
  }
  KSString* initWithData_encoding(KSData* data, KSStringEncoding encoding) {
    return ks::send<KSString*>(this, ks::sel<"initWithData:encoding:">(), data, encoding);
  }
  // Unicode after a byte-order mark on an even number of bytes, else the
  // default C-string encoding; nil for nil data.
  KSString* _initWithDataOfUnknownEncoding(KSData* data) {
    return ks::send<KSString*>(this, ks::sel<"_initWithDataOfUnknownEncoding:">(), data);
  }
  void encodeWithCoder(KSCoder* coder) { ks::send<void>(this, ks::sel<"encodeWithCoder:">(), coder); }
  KSString* initWithCoder(KSCoder* coder) { return ks::send<KSString*>(this, ks::sel<"initWithCoder:">(), coder); }
  id replacementObjectForPortCoder(id coder) {
    return ks::send<id>(this, ks::sel<"replacementObjectForPortCoder:">(), coder);
  }

  // Quoted and displayable forms.
  KSString* _stringRepresentation() { return ks::send<KSString*>(this, ks::sel<"_stringRepresentation">()); }
  KSString* quotedStringRepresentation() {
    return ks::send<KSString*>(this, ks::sel<"quotedStringRepresentation">());
  }
  KSString* displayableString() { return ks::send<KSString*>(this, ks::sel<"displayableString">()); }

  // The text property list the receiver denotes, autoreleased; both raise
  // KSParseErrorException (keelson/objects/KSPropertyListParser.cpp).
  id propertyList() { return ks::send<id>(this, ks::sel<"propertyList">()); }
  id propertyListFromStringsFileFormat() { return ks::send<id>(this, ks::sel<"propertyListFromStringsFileFormat">()); }

  // Bytes and encodings.
  // The bytes of an 8-bit string in the internal encoding, or NULL.
  const char* _fastCStringContents() { return ks::send<const char*>(this, ks::sel<"_fastCStringContents">()); }
  // A zero-terminated 8-bit form, valid as long as the current autorelease level.
  const char* cString() { return ks::send<const char*>(this, ks::sel<"cString">()); }
  const char* lossyCString() { return ks::send<const char*>(this, ks::sel<"lossyCString">()); }
  const char* UTF8String() { return ks::send<const char*>(this, ks::sel<"UTF8String">()); }
  uint32_t cStringLength() { return ks::send<uint32_t>(this, ks::sel<"cStringLength">()); }
  KSStringEncoding fastestEncoding() { return ks::send<KSStringEncoding>(this, ks::sel<"fastestEncoding">()); }
  KSStringEncoding smallestEncoding() { return ks::send<KSStringEncoding>(this, ks::sel<"smallestEncoding">()); }
  BOOL canBeConvertedToEncoding(KSStringEncoding encoding) {
    return ks::send<BOOL>(this, ks::sel<"canBeConvertedToEncoding:">(), encoding);
  }
  BOOL getBytes_maxLength_filledLength_encoding_allowLossyConversion_range_remainingRange(
      void* buffer, uint32_t maxLength, uint32_t* filledLength, KSStringEncoding encoding, BOOL lossy, KSRange range,
      KSRange* remainingRange) {
    return ks::send<BOOL>(this, ks::sel<"getBytes:maxLength:filledLength:encoding:allowLossyConversion:range:remainingRange:">(),
                          buffer, maxLength, filledLength, encoding, lossy, range, remainingRange);
  }
  void getCString_maxLength_range_remainingRange(char* buffer, uint32_t maxLength, KSRange range,
                                                 KSRange* remainingRange) {
    ks::send<void>(this, ks::sel<"getCString:maxLength:range:remainingRange:">(), buffer, maxLength, range,
                   remainingRange);
  }

  // ---- Search extras (KSString+SearchMethods.cpp).
  BOOL _containsString(KSString* string) { return ks::send<BOOL>(this, ks::sel<"_containsString:">(), string); }
  // The NUL character is never found.
  BOOL _containsChar(char c) { return ks::send<BOOL>(this, ks::sel<"_containsChar:">(), c); }
  BOOL _containsCharFromSet(KSCharacterSet* set) {
    return ks::send<BOOL>(this, ks::sel<"_containsCharFromSet:">(), set);
  }
  // The parts between characters of the set; a trailing separator adds no empty part.
  KSMutableArray* _componentsSeparatedBySet(KSCharacterSet* set) {
    return ks::send<KSMutableArray*>(this, ks::sel<"_componentsSeparatedBySet:">(), set);
  }
  // separator between groups of frequency characters, counted from the end.
  KSString* _stringWithSeparator_atFrequency(unichar separator, uint32_t frequency) {
    return ks::send<KSString*>(this, ks::sel<"_stringWithSeparator:atFrequency:">(), separator, frequency);
  }
  // The characters into a new block of the default zone (null when empty),
  // freeing the block *buffer held.
  void _copyToUnicharBuffer_saveLength(unichar** buffer, uint32_t* length) {
    ks::send<void>(this, ks::sel<"_copyToUnicharBuffer:saveLength:">(), buffer, length);
  }

  // ---- From the web library's category VLExtensions (velora/server,
  // libVelora): tests, searches, CGI encoding and form values.
  // Compares case-blind when caseInsensitive is YES (the flag's sense is the
  // opposite of its name, as callers rely on), exactly when NO.
  BOOL _hasPrefix_caseSensitive(KSString* prefix, BOOL caseInsensitive) {
    return ks::send<BOOL>(this, ks::sel<"_hasPrefix:caseSensitive:">(), prefix, caseInsensitive);
  }
  BOOL _hasSuffix_caseSensitive(KSString* suffix, BOOL caseInsensitive) {
    return ks::send<BOOL>(this, ks::sel<"_hasSuffix:caseSensitive:">(), suffix, caseInsensitive);
  }
  // Always searched without regard to case, whatever the flag.
  BOOL _containsString_caseSensitive(KSString* string, BOOL flag) {
    return ks::send<BOOL>(this, ks::sel<"_containsString:caseSensitive:">(), string, flag);
  }
  // KSNotFound when absent.
  uint32_t _indexOfString(KSString* string) { return ks::send<uint32_t>(this, ks::sel<"_indexOfString:">(), string); }
  uint32_t _indexOfString_fromIndex(KSString* string, uint32_t index) {
    return ks::send<uint32_t>(this, ks::sel<"_indexOfString:fromIndex:">(), string, index);
  }
  KSString* _stringByRemovingExtension() { return ks::send<KSString*>(this, ks::sel<"_stringByRemovingExtension">()); }
  KSString* _replaceOccurrencesOfChar_withChar(char from, char to) {
    return ks::send<KSString*>(this, ks::sel<"_replaceOccurrencesOfChar:withChar:">(), from, to);
  }
  KSString* _stringByReplacingOccurencesOf_with(KSString* from, KSString* to) {
    return ks::send<KSString*>(this, ks::sel<"_stringByReplacingOccurencesOf:with:">(), from, to);
  }
  // The non-empty pieces between characters of the set.
  KSArray* _componentsSeparatedByCharacterSet(KSCharacterSet* set) {
    return ks::send<KSArray*>(this, ks::sel<"_componentsSeparatedByCharacterSet:">(), set);
  }
  KSArray* _componentsSeparatedByCharactersInString(KSString* characters) {
    return ks::send<KSArray*>(this, ks::sel<"_componentsSeparatedByCharactersInString:">(), characters);
  }
  KSString* _encodeWithCharacter(char escape) {
    return ks::send<KSString*>(this, ks::sel<"_encodeWithCharacter:">(), escape);
  }
  KSString* _asCGIEncodedString() { return ks::send<KSString*>(this, ks::sel<"_asCGIEncodedString">()); }
  // Raises "CGIEncoding" for a receiver longer than 1023 characters.
  KSString* _decodeForCharacter(char escape) {
    return ks::send<KSString*>(this, ks::sel<"_decodeForCharacter:">(), escape);
  }
  KSString* _decodeURLEncodedString() { return ks::send<KSString*>(this, ks::sel<"_decodeURLEncodedString">()); }
  // Form values: "a.b=1&a=2" into nested mutable dictionaries, repeated keys into arrays.
  KSMutableDictionary* _scanFormValues() { return ks::send<KSMutableDictionary*>(this, ks::sel<"_scanFormValues">()); }
  BOOL _isInteger() { return ks::send<BOOL>(this, ks::sel<"_isInteger">()); }
  // HTML text and attribute escaping; the receiver itself when nothing needs it.
  KSString* escapeHTML() { return ks::send<KSString*>(this, ks::sel<"escapeHTML">()); }
  KSString* escapeHTMLAttributeValue() { return ks::send<KSString*>(this, ks::sel<"escapeHTMLAttributeValue">()); }
  // The receiver read as a dynamic URL of the web library (categories
  // VLDynamicURLComponentParsing and VLStaticURLCompletion): its parts, nil
  // when absent (the instance number -1); checkURL raises when the parts do
  // not form a valid URL.
  void checkURL() { ks::send<void>(this, ks::sel<"checkURL">()); }
  KSString* urlPrefix() { return ks::send<KSString*>(this, ks::sel<"urlPrefix">()); }
  KSString* urlApplicationName() { return ks::send<KSString*>(this, ks::sel<"urlApplicationName">()); }
  int urlApplicationNumber() { return ks::send<int>(this, ks::sel<"urlApplicationNumber">()); }
  KSString* urlRequestHandlerKey() { return ks::send<KSString*>(this, ks::sel<"urlRequestHandlerKey">()); }
  KSString* urlQueryString() { return ks::send<KSString*>(this, ks::sel<"urlQueryString">()); }
  KSString* urlRequestHandlerPath() { return ks::send<KSString*>(this, ks::sel<"urlRequestHandlerPath">()); }
  BOOL isFragmentURL() { return ks::send<BOOL>(this, ks::sel<"isFragmentURL">()); }
  BOOL isRelativeURL() { return ks::send<BOOL>(this, ks::sel<"isRelativeURL">()); }
  // The receiver read as a file path (category VLFileCacheManager): records
  // the file's modification date for reader (nothing when the file is
  // missing); modified is NO only while a recorded date equals the file's.
  void pathWasReadBy(id reader) { ks::send<void>(this, ks::sel<"pathWasReadBy:">(), reader); }
  BOOL hasPathBeenModifiedSinceReadBy(id reader) {
    return ks::send<BOOL>(this, ks::sel<"hasPathBeenModifiedSinceReadBy:">(), reader);
  }
  KSMutableDictionary* getPathTimeStampDictionary() {
    return ks::send<KSMutableDictionary*>(this, ks::sel<"getPathTimeStampDictionary">());
  }
  KSDate* getPathTimeStamp() { return ks::send<KSDate*>(this, ks::sel<"getPathTimeStamp">()); }
  KSDate* getPathTimeStampForReader(id reader) {
    return ks::send<KSDate*>(this, ks::sel<"getPathTimeStampForReader:">(), reader);
  }
  void resetPathTimeStampForReader(id reader) {
    ks::send<void>(this, ks::sel<"resetPathTimeStampForReader:">(), reader);
  }
  // (Category PathComparisons) Equal once both are standardized; case counts.
  BOOL pathIsEqualToString(KSString* path) { return ks::send<BOOL>(this, ks::sel<"pathIsEqualToString:">(), path); }

  // ---- Paths, from the category KSPathUtilities (keelson/files/KSString+PathUtilities.cpp).
  // POSIX rules: "/" separates, "/" or "~" begins an absolute path. Every
  // path answered is a KSPathStore2; an operation that rewrites a path
  // refuses (answers the receiver) rather than cut one longer than 4095
  // characters.
  KSArray* pathComponents() { return ks::send<KSArray*>(this, ks::sel<"pathComponents">()); }
  BOOL isAbsolutePath() { return ks::send<BOOL>(this, ks::sel<"isAbsolutePath">()); }
  KSString* lastPathComponent() { return ks::send<KSString*>(this, ks::sel<"lastPathComponent">()); }
  KSString* stringByDeletingLastPathComponent() {
    return ks::send<KSString*>(this, ks::sel<"stringByDeletingLastPathComponent">());
  }
  KSString* stringByAppendingPathComponent(KSString* component) {
    return ks::send<KSString*>(this, ks::sel<"stringByAppendingPathComponent:">(), component);
  }
  KSString* pathExtension() { return ks::send<KSString*>(this, ks::sel<"pathExtension">()); }
  KSString* stringByDeletingPathExtension() {
    return ks::send<KSString*>(this, ks::sel<"stringByDeletingPathExtension">());
  }
  KSString* stringByAppendingPathExtension(KSString* extension) {
    return ks::send<KSString*>(this, ks::sel<"stringByAppendingPathExtension:">(), extension);
  }
  KSString* stringByAbbreviatingWithTildeInPath() {
    return ks::send<KSString*>(this, ks::sel<"stringByAbbreviatingWithTildeInPath">());
  }
  KSString* stringByExpandingTildeInPath() {
    return ks::send<KSString*>(this, ks::sel<"stringByExpandingTildeInPath">());
  }
  KSString* stringByStandardizingPath() { return ks::send<KSString*>(this, ks::sel<"stringByStandardizingPath">()); }
  KSString* stringByResolvingSymlinksInPath() {
    return ks::send<KSString*>(this, ks::sel<"stringByResolvingSymlinksInPath">());
  }
  KSArray* stringsByAppendingPaths(KSArray* paths) {
    return ks::send<KSArray*>(this, ks::sel<"stringsByAppendingPaths:">(), paths);
  }
  // The file-system form (keelson/files/KSFileManager.h), valid as long as
  // the current autorelease level; raises for nil, empty or unconvertible paths.
  const char* fileSystemRepresentation() {
    return ks::send<const char*>(this, ks::sel<"fileSystemRepresentation">());
  }
  BOOL getFileSystemRepresentation_maxLength(char* buffer, uint32_t maxLength) {
    return ks::send<BOOL>(this, ks::sel<"getFileSystemRepresentation:maxLength:">(), buffer, maxLength);
  }
  // The number of paths that complete the receiver; the longest text they
  // share and the paths themselves when asked.
  uint32_t completePathIntoString_caseSensitive_matchesIntoArray_filterTypes(KSString** completed, BOOL caseSensitive,
                                                                           KSArray** matches, KSArray* filterTypes) {
    return ks::send<uint32_t>(this, ks::sel<"completePathIntoString:caseSensitive:matchesIntoArray:filterTypes:">(),
                              completed, caseSensitive, matches, filterTypes);
  }
  // /a/b <-> file://localhost/a/b; nil for a URL that is not a local file's.
  KSString* stringByConvertingPathToURL() {
    return ks::send<KSString*>(this, ks::sel<"stringByConvertingPathToURL">());
  }
  KSString* stringByConvertingURLToPath() {
    return ks::send<KSString*>(this, ks::sel<"stringByConvertingURLToPath">());
  }

  // From the category KSURLPathUtilities (keelson/os): percent escapes over
  // the file-system form (nil when the string has none), native path <->
  // URL path, and URL path operations.
  KSString* stringByAddingPercentEscapes() {
    return ks::send<KSString*>(this, ks::sel<"stringByAddingPercentEscapes">());
  }
  KSString* stringByRemovingPercentEscapes() {
    return ks::send<KSString*>(this, ks::sel<"stringByRemovingPercentEscapes">());
  }
  KSString* standardizedURLPath() { return ks::send<KSString*>(this, ks::sel<"standardizedURLPath">()); }
  // Nil when a component would decode to "/" or NUL.
  KSString* standardizedNativePath() { return ks::send<KSString*>(this, ks::sel<"standardizedNativePath">()); }
  KSString* urlPathRelativeToPath(KSString* base) {
    return ks::send<KSString*>(this, ks::sel<"urlPathRelativeToPath:">(), base);
  }
  KSString* urlPathByAppendingComponent(KSString* component) {
    return ks::send<KSString*>(this, ks::sel<"urlPathByAppendingComponent:">(), component);
  }
  KSString* urlPathByDeletingLastComponent() {
    return ks::send<KSString*>(this, ks::sel<"urlPathByDeletingLastComponent">());
  }

  // ---- From the control layer's categories (ovcontrol):
  // OVPrefixAndSuffixMethods (parts around a delimiter, nil when it does not
  // occur), OVPointerBasedManipulation (relationship paths split at ".") and
  // OVCustomValueMethods (text attributes of custom types).
  BOOL containsOnlyWhiteSpaceAndNewLines() {
    return ks::send<BOOL>(this, ks::sel<"containsOnlyWhiteSpaceAndNewLines">());
  }
  KSString* stringByDeletingSuffixWithDelimiter(KSString* delimiter) {
    return ks::send<KSString*>(this, ks::sel<"stringByDeletingSuffixWithDelimiter:">(), delimiter);
  }
  KSString* prefixWithDelimiter(KSString* delimiter) {
    return ks::send<KSString*>(this, ks::sel<"prefixWithDelimiter:">(), delimiter);
  }
  KSString* suffixWithDelimiter(KSString* delimiter) {
    return ks::send<KSString*>(this, ks::sel<"suffixWithDelimiter:">(), delimiter);
  }
  KSString* stringMarkingUpcaseTransitionsWithDelimiter(KSString* delimiter) {
    return ks::send<KSString*>(this, ks::sel<"stringMarkingUpcaseTransitionsWithDelimiter:">(), delimiter);
  }
  KSString* quotedStringWithQuote(KSString* quote) {
    return ks::send<KSString*>(this, ks::sel<"quotedStringWithQuote:">(), quote);
  }
  KSString* stringRepeatedTimes(uint32_t count) {
    return ks::send<KSString*>(this, ks::sel<"stringRepeatedTimes:">(), count);
  }
  KSString* relationshipPathByDeletingLastComponent() {
    return ks::send<KSString*>(this, ks::sel<"relationshipPathByDeletingLastComponent">());
  }
  KSString* lastComponentFromRelationshipPath() {
    return ks::send<KSString*>(this, ks::sel<"lastComponentFromRelationshipPath">());
  }
  KSString* relationshipPathByDeletingFirstComponent() {
    return ks::send<KSString*>(this, ks::sel<"relationshipPathByDeletingFirstComponent">());
  }
  KSString* firstComponentFromRelationshipPath() {
    return ks::send<KSString*>(this, ks::sel<"firstComponentFromRelationshipPath">());
  }
  BOOL relationshipPathIsMultiHop() { return ks::send<BOOL>(this, ks::sel<"relationshipPathIsMultiHop">()); }
  KSString* initWithString_type(KSString* string, id type) {
    return ks::send<KSString*>(this, ks::sel<"initWithString:type:">(), string, type);
  }
  KSString* stringForType(id type) { return ks::send<KSString*>(this, ks::sel<"stringForType:">(), type); }
  // From the category OVLikeMatching: whether the whole receiver matches the
  // whole shell-style pattern (stars, question marks, bracket expressions,
  // backslash escapes); a bracket never closed raises when it is reached.
  BOOL matchesPattern_caseInsensitive(KSString* pattern, BOOL caseInsensitive) {
    return ks::send<BOOL>(this, ks::sel<"matchesPattern:caseInsensitive:">(), pattern, caseInsensitive);
  }
  BOOL matchesPattern(KSString* pattern) { return ks::send<BOOL>(this, ks::sel<"matchesPattern:">(), pattern); }

  // ---- From the scripting library's category LXSLineRanges (lexorin): the
  // receiver's lines, each ending after its "\n", and conversions between
  // character ranges and line ranges (lines counted from 0);
  // {KSNotFound, 0} where no line answers.
  void fillLineRanges(KSRangeArray* lines) { ks::send<void>(this, ks::sel<"fillLineRanges:">(), lines); }
  KSRange lineRangeForCharRange(KSRange range) {
    return ks::send<KSRange>(this, ks::sel<"lineRangeForCharRange:">(), range);
  }
  KSRange charRangeForLineRange(KSRange lines) {
    return ks::send<KSRange>(this, ks::sel<"charRangeForLineRange:">(), lines);
  }
};

extern "C" {

// The string hash: h starts as the count; each character used (all of them
// up to 16, else the first 8 and the last 8) makes h = h * 257 + c; finally
// h += h << (count mod 32), all in wrapping 32-bit arithmetic.
uint32_t KSHashCharacters(const unichar* characters, uint32_t count);
// The same over bytes of the internal 8-bit encoding, each widened to its
// character first, so that equal strings hash equally whatever their storage.
uint32_t KSHashCString(const char* bytes, uint32_t count);
// The same over a string object (nil hashes as the empty string, to 0).
uint32_t KSHashString(KSString* string);

// Orders two character buffers: the first differing position decides by
// unsigned value, after folding 'a'-'z' to capitals on both sides when
// options has KSCaseInsensitiveSearch (no other character folds); with
// every compared position equal, the shorter buffer orders first.
KSComparisonResult KSCompareCharacters(const unichar* a, const unichar* b, uint32_t countA, uint32_t countB,
                                       KSStringCompareOptions options);
// The same over bytes of the internal 8-bit encoding, each widened first.
KSComparisonResult KSCompareCString(const char* a, const char* b, uint32_t countA, uint32_t countB,
                                    KSStringCompareOptions options);
// Bytes of the internal 8-bit encoding (widened) against characters.
KSComparisonResult KSCompareCStringWithCharacters(const char* a, const unichar* b, uint32_t countA, uint32_t countB,
                                                  KSStringCompareOptions options);
// Orders range of a against the whole of b by the collation order: letters
// first, then accents, then case (unless options has
// KSCaseInsensitiveSearch), then ignorable characters such as spaces and
// most punctuation; ligatures and compatibility characters count as the
// letters they stand for. A character without collation data orders after
// every character with data, and by code point among its kind. The locale
// must be non-nil and is not read. A range past the end of a raises
// KSRangeException.
KSComparisonResult KSCompareStringsWithLocale(KSString* a, KSString* b, KSStringCompareOptions options, KSRange range,
                                              id locale);
}

extern "C" {
// Maps a byte of the internal 8-bit encoding from 0x80 on to its character;
// other libraries read it to widen 8-bit string bytes.
// The argument is the byte, widened.
extern unichar (*_KSCStringCharToUnichar)(uint32_t byte);
}

namespace ks {

// A byte of the internal 8-bit encoding as its 16-bit character: bytes
// below 0x80 stand for themselves.
inline unichar widenInternalByte(unsigned char byte) { return byte < 0x80 ? byte : _KSCStringCharToUnichar(byte); }

}  // namespace ks
