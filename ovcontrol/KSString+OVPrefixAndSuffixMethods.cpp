// The category OVPrefixAndSuffixMethods of KSString: the parts of a string
// around a delimiter (nil when the delimiter does not occur, never the whole
// string), words marked at upper-case transitions, quoting with
// backslashes, and repetition. Every answer is a new autoreleased string.
#include <vector>

#include "keelson/text/KSCharacterSet.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSMutableString.h"
#include "keelson/text/KSString.h"

namespace {

std::vector<unichar> charactersOf(KSString* string) {
  std::vector<unichar> characters(string->length());
  if (!characters.empty()) string->getCharacters(characters.data());
  return characters;
}

KSString* stringOf(const std::vector<unichar>& characters) {
  return KSString::class_()->stringWithCharacters_length(characters.data(), static_cast<uint32_t>(characters.size()));
}

// Made once and shared; character sets never change.
KSCharacterSet* notWhiteSpace() {
  static KSCharacterSet* set =
      KSRetain(KSCharacterSet::class_()->whitespaceAndNewlineCharacterSet()->invertedSet());
  return set;
}

BOOL containsOnlyWhiteSpaceAndNewLines(KSString* self, SEL) {
  return self->rangeOfCharacterFromSet(notWhiteSpace()).length == 0;
}

id stringByDeletingSuffixWithDelimiter(KSString* self, SEL, KSString* delimiter) {
  KSRange found = self->rangeOfString_options(delimiter, KSBackwardsSearch);
  return found.length ? self->substringToIndex(found.location) : nil;
}

id prefixWithDelimiter(KSString* self, SEL, KSString* delimiter) {
  KSRange found = self->rangeOfString(delimiter);
  return found.length ? self->substringToIndex(found.location) : nil;
}

// One past the start of the last occurrence: the delimiter is one character.
id suffixWithDelimiter(KSString* self, SEL, KSString* delimiter) {
  KSRange found = self->rangeOfString_options(delimiter, KSBackwardsSearch);
  return found.length ? self->substringFromIndex(found.location + 1) : nil;
}

id stringMarkingUpcaseTransitionsWithDelimiter(KSString* self, SEL, KSString* delimiter) {
  KSCharacterSet* upper = KSCharacterSet::class_()->uppercaseLetterCharacterSet();
  std::vector<unichar> in = charactersOf(self);
  std::vector<unichar> mark = charactersOf(delimiter);
  std::vector<unichar> out;
  out.reserve(in.size() * 2);
  for (size_t i = 0; i < in.size(); i++) {
    if (i > 0 && upper->characterIsMember(in[i]) && !upper->characterIsMember(in[i - 1])) {
      out.insert(out.end(), mark.begin(), mark.end());
    }
    out.push_back(in[i]);
  }
  return stringOf(out);
}

id quotedStringWithQuote(KSString* self, SEL, KSString* quote) {
  std::vector<unichar> in = charactersOf(self);
  std::vector<unichar> marks = charactersOf(quote);
  std::vector<unichar> out(marks);
  for (unichar c : in) {
    bool special = c == '\\';
    for (unichar m : marks) special = special || c == m;
    if (special) out.push_back('\\');
    out.push_back(c);
  }
  out.insert(out.end(), marks.begin(), marks.end());
  return stringOf(out);
}

id stringRepeatedTimes(KSString* self, SEL, uint32_t count) {
  KSMutableString* result = KSMutableString::class_()->stringWithCapacity(self->length() * count);
  for (uint32_t i = 0; i < count; i++) result->appendString(self);
  return result;
}

}  // namespace

KS_REGISTER_CATEGORY(KSString, OVPrefixAndSuffixMethods,
                     {ks::method<containsOnlyWhiteSpaceAndNewLines>("containsOnlyWhiteSpaceAndNewLines"),
                      ks::method<stringByDeletingSuffixWithDelimiter>("stringByDeletingSuffixWithDelimiter:"),
                      ks::method<prefixWithDelimiter>("prefixWithDelimiter:"),
                      ks::method<suffixWithDelimiter>("suffixWithDelimiter:"),
                      ks::method<stringMarkingUpcaseTransitionsWithDelimiter>(
                          "stringMarkingUpcaseTransitionsWithDelimiter:"),
                      ks::method<quotedStringWithQuote>("quotedStringWithQuote:"),
                      ks::method<stringRepeatedTimes>("stringRepeatedTimes:")});
