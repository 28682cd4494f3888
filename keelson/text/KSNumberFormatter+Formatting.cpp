// The number formatter's conversions: numbers laid over the compiled
// patterns (plain and attributed) and typed text read back into decimal
// numbers. The text of a number is built in a string sized to it, however
// many digits the largest decimal number has.
#include <algorithm>
#include <charconv>
#include <string>

#include "keelson/collections/KSConcreteNumber.h"
#include "keelson/collections/KSDecimalNumber.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/objects/KSClassAnswer.h"
#include "keelson/text/KSAttributedString.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSMutableString.h"
#include "keelson/text/KSNumberFormatter.h"

namespace {

using namespace ks::numberformat;

std::u16string charactersOf(KSString* s) {
  std::u16string text(s ? s->length() : 0, u'\0');
  if (!text.empty()) s->getCharacters_range(reinterpret_cast<unichar*>(text.data()), KSMakeRange(0, s->length()));
  return text;
}

std::u16string_view viewOf(const unichar* p, uint32_t n) {
  return n ? std::u16string_view(reinterpret_cast<const char16_t*>(p), n) : std::u16string_view();
}

// Text of ASCII characters alone (digits, separators and most prefixes) is
// kept as bytes, which a response takes without looking at each character.
KSString* stringOf(const std::u16string& text) {
  if (std::all_of(text.begin(), text.end(), [](char16_t c) { return c < 0x80; })) {
    char shortText[64];
    std::string longText;
    char* bytes = shortText;
    if (text.size() > sizeof shortText) {
      longText.resize(text.size());
      bytes = longText.data();
    }
    std::copy(text.begin(), text.end(), bytes);
    return KSString::class_()->stringWithCString_length(bytes, static_cast<uint32_t>(text.size()));
  }
  return KSString::class_()->stringWithCharacters_length(reinterpret_cast<const unichar*>(text.data()),
                                                         static_cast<uint32_t>(text.size()));
}

bool isNaN(const KSDecimal& d) { return d._length == 0 && d._isNegative; }
bool isZero(const KSDecimal& d) { return d._length == 0 && !d._isNegative; }

// The value as a decimal number, nil for anything that is not a number.
KSDecimalNumber* decimalOf(id value) {
  if (!value || !ks::rootFace(value)->isKindOfClass(KSNumber::class_())) return nil;
  if (ks::rootFace(value)->isKindOfClass(KSDecimalNumber::class_())) return ks::asUnchecked<KSDecimalNumber>(value);
  return KSDecimalNumber::class_()->decimalNumberWithString(ks::asUnchecked<KSNumber>(value)->stringValue());
}

// The type of an integer number class of the cluster's own whose objects
// integerOf reads from their field: the class runs the cluster's own getter,
// type and text methods for it. Those write the plain digits that decimalOf
// reads back, and rounding an integer at a scale of zero or more leaves its
// digits alone. 0 for any other class, whose values take the decimal road.
char ownIntegerType(Class cls) {
  auto runs = [cls](SEL sel, IMP imp) { return imp && class_lookupMethod(cls, sel) == imp; };
  auto texts = [&] {
    return runs(ks::sel<"stringValue">(), ks::numberStringValueMethod()) &&
           runs(ks::sel<"descriptionWithLocale:">(), ks::numberDescriptionMethod());
  };
  auto own = [&](char type, SEL getter) {
    return runs(getter, ks::concreteNumberGetterMethod(type)) &&
           runs(ks::sel<"obrtType">(), ks::concreteNumberTypeMethod(type)) && texts();
  };
  if (cls == KSintNumber::class_()) return own('i', ks::sel<"intValue">()) ? 'i' : 0;
  if (cls == KSlongLongNumber::class_()) return own('q', ks::sel<"longLongValue">()) ? 'q' : 0;
  if (cls == KSshortNumber::class_()) return own('s', ks::sel<"shortValue">()) ? 's' : 0;
  if (cls == KSunsignedShortNumber::class_()) return own('S', ks::sel<"unsignedShortValue">()) ? 'S' : 0;
  if (cls == KSunsignedIntNumber::class_()) return own('I', ks::sel<"unsignedIntValue">()) ? 'I' : 0;
  // The text of an unsigned 64-bit number goes through longLongValue.
  if (cls == KSunsignedLongLongNumber::class_())
    return own('Q', ks::sel<"unsignedLongLongValue">()) &&
                   runs(ks::sel<"longLongValue">(), ks::numberConvertingGetterMethod('q'))
               ? 'Q'
               : 0;
  return 0;
}

// The value of an integer number of such a class. The class's type is
// found once per class on each thread while the runtime's dispatch is
// unchanged: a page formats value after value of one class.
bool integerOf(id value, bool* negative, unsigned long long* magnitude) {
  if (!value) return false;
  thread_local constinit ks::RecentClassAnswers<char, 4> types;
  auto take = [&](long long v) {
    *negative = v < 0;
    *magnitude = v < 0 ? 0 - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
    return true;
  };
  switch (types(value->isa, ownIntegerType)) {
    case 'i': return take(ks::asUnchecked<KSintNumber>(value)->value);
    case 'q': return take(ks::asUnchecked<KSlongLongNumber>(value)->value);
    case 's': return take(ks::asUnchecked<KSshortNumber>(value)->value);
    case 'S': return take(ks::asUnchecked<KSunsignedShortNumber>(value)->value);
    case 'I': return take(ks::asUnchecked<KSunsignedIntNumber>(value)->value);
    case 'Q':
      *negative = false;
      *magnitude = ks::asUnchecked<KSunsignedLongLongNumber>(value)->value;
      return true;
    default: return false;
  }
}

std::u16string digitsOf(unsigned long long magnitude) {
  char16_t reversed[20];
  size_t n = 0;
  do {
    reversed[n++] = char16_t(u'0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude);
  return std::u16string(std::make_reverse_iterator(reversed + n), std::make_reverse_iterator(reversed));
}

// The digits of a rounded value laid over a compiled pattern.
std::u16string layOver(KSNumberFormatter* self, const KSNumberFormatPattern& pattern, std::u16string digits,
                       bool negative) {
  bool grouping = (self->_flags & thousandSeparators) != 0;
  unichar decimal = separatorCharacter(self->_decimalSeparator, '.');
  unichar thousand = grouping ? separatorCharacter(self->_thousandSeparator, ',') : u',';
  if (!digits.empty() && digits[0] == u'-') digits.erase(0, 1);
  size_t point = digits.find(u'.');
  std::u16string whole = digits.substr(0, point);
  std::u16string fractionDigits = point == std::u16string::npos ? u"" : digits.substr(point);
  bool belowOne = !negative && whole == u"0";

  // The integer part, written from the right and reversed at the end.
  std::u16string integer;
  std::u16string_view ip = viewOf(pattern.integerPattern, pattern.integerLength);
  size_t remaining = whole.size(), position = 0;
  auto nextDigit = [&] { return whole[--remaining]; };
  for (size_t k = ip.size(); k-- > 0; position++) {
    char16_t p = ip[k];
    if (grouping && position && position % 3 == 0) {
      if (remaining) {
        integer.push_back(thousand);
      } else if (p == u'0') {
        integer.push_back(thousand);
      } else if (p == u'_') {
        integer.push_back(u' ');
      }
    }
    if (remaining) {
      char16_t digit = nextDigit();
      if (belowOne && digit == u'0' && p == u'#') continue;
      integer.push_back(belowOne && digit == u'0' && p == u'_' ? u' ' : digit);
    } else if (p == u'_') {
      integer.push_back(u' ');
    } else if (p != u'#') {
      integer.push_back(p);
    }
  }
  while (remaining) {
    if (grouping && position && position % 3 == 0) integer.push_back(thousand);
    integer.push_back(nextDigit());
    position++;
  }
  std::u16string text(integer.rbegin(), integer.rend());

  std::u16string_view fp = viewOf(pattern.fractionPattern, pattern.fractionLength);
  for (size_t j = 0; j < fp.size(); j++) {
    if (j < fractionDigits.size()) {
      text.push_back(fractionDigits[j] == u'.' ? decimal : fractionDigits[j]);
    } else if (fp[j] == u'0') {
      text.push_back(u'0');
    } else if (fp[j] == u'_') {
      text.push_back(u' ');
    } else if (fp[j] == u'.') {
      text.push_back(decimal);
    }
  }
  if (!text.empty() && text.back() == decimal) text.pop_back();

  std::u16string result;
  for (char16_t c : viewOf(pattern.templateCharacters, pattern.templateLength)) {
    if (c == u'@')
      result += text;
    else
      result.push_back(c);
  }
  return result;
}

// The longest text taken that road: longer ones are laid out the general way.
constexpr uint32_t kPlainIntegerBytes = 64;

// What layOver and stringOf answer for an integer's digits when the
// pattern's integer part is a single '0', without a fraction or grouping
// (the format "0" and its prefixes and suffixes): the digits put into the
// template, short of a last one equal to the decimal separator, as bytes
// written into out (of capacity bytes), and their count. -1 where that
// does not hold or the text is no ASCII text that fits.
int plainIntegerBytes(KSNumberFormatter* self, const KSNumberFormatPattern& pattern, unsigned long long magnitude,
                      char* out, size_t capacity) {
  if (pattern.integerLength != 1 || pattern.integerPattern[0] != u'0' || pattern.fractionLength ||
      (self->_flags & thousandSeparators))
    return -1;
  char digits[20];
  const char* first = digits;
  size_t count = static_cast<size_t>(std::to_chars(digits, digits + sizeof digits, magnitude).ptr - digits);
  if (unichar(first[count - 1]) == separatorCharacter(self->_decimalSeparator, '.')) count--;
  size_t length = 0;
  for (char16_t c : viewOf(pattern.templateCharacters, pattern.templateLength)) {
    if (c == u'@') {
      if (count > capacity - length) return -1;
      std::copy(first, first + count, out + length);
      length += count;
    } else {
      if (c >= 0x80 || length == capacity) return -1;
      out[length++] = char(c);
    }
  }
  return static_cast<int>(length);
}

// The same as a string, false where plainIntegerBytes answers -1.
bool plainIntegerText(KSNumberFormatter* self, const KSNumberFormatPattern& pattern, unsigned long long magnitude,
                      KSString** text) {
  char bytes[kPlainIntegerBytes];
  int length = plainIntegerBytes(self, pattern, magnitude, bytes, sizeof bytes);
  if (length < 0) return false;
  *text = KSString::class_()->stringWithCString_length(bytes, static_cast<uint32_t>(length));
  return true;
}

KSString* stringForObjectValue(KSNumberFormatter* self, SEL, id value) {
  bool integerNegative = false;
  unsigned long long magnitude = 0;
  if (integerOf(value, &integerNegative, &magnitude)) {
    if (!magnitude && self->_attributedStringForZero) return self->_attributedStringForZero->string();
    const KSNumberFormatPattern& pattern = integerNegative ? negativePattern(self) : positivePattern(self);
    KSString* text;
    if (plainIntegerText(self, pattern, magnitude, &text)) return text;
    return stringOf(layOver(self, pattern, digitsOf(magnitude), integerNegative));
  }
  KSDecimalNumber* number = decimalOf(value);
  if (!number) return nil;
  KSDecimal d = number->decimalValue();
  if (isNaN(d)) return self->_attributedStringForNotANumber->string();
  if (isZero(d) && self->_attributedStringForZero) return self->_attributedStringForZero->string();
  bool negative = d._isNegative;
  const KSNumberFormatPattern& pattern = negative ? negativePattern(self) : positivePattern(self);
  KSRoundingMode mode =
      self->_roundingBehavior ? ks::send<KSRoundingMode>(self->_roundingBehavior, ks::sel<"roundingMode">()) : KSRoundPlain;
  // A decimal has at most 128 digits after its point: more positions round nothing.
  short scale = short(pattern.fractionLength ? std::min<uint32_t>(pattern.fractionLength - 1, 128) : 0);
  auto* handler = KSDecimalNumberHandler::class_()
                      ->decimalNumberHandlerWithRoundingMode_scale_raiseOnExactness_raiseOnOverflow_raiseOnUnderflow_raiseOnDivideByZero(
                          mode, scale, NO, YES, YES, YES);
  KSString* digits = number->decimalNumberByRoundingAccordingToBehavior(handler)->stringValue();
  if (digits->_containsString(ks::str<"NaN">())) digits = ks::str<"0">();
  return stringOf(layOver(self, pattern, charactersOf(digits), negative));
}

KSAttributedString* attributedString(KSNumberFormatter* self, SEL, id value, KSDictionary* defaults) {
  KSDecimalNumber* number = decimalOf(value);
  auto weakly = [&](KSAttributedString* text) { return text->attributedStringByWeaklyAddingAttributes(defaults); };
  if (!number) return weakly(self->_attributedStringForNil);
  KSDecimal d = number->decimalValue();
  if (isNaN(d)) return weakly(self->_attributedStringForNotANumber);
  if (isZero(d) && self->_attributedStringForZero) return weakly(self->_attributedStringForZero);
  KSMutableAttributedString* text = KSMutableAttributedString::class_()->alloc()->initWithString_attributes(
      self->stringForObjectValue(number), defaults);
  KSDictionary* own = d._isNegative ? self->_negativeAttributes : self->_positiveAttributes;
  if (own && own->count()) text->addAttributes_range(own, KSMakeRange(0, text->length()));
  return text->autorelease();
}

// ---- Reading.

BOOL fail(KSString** error, KSString* reason) {
  if (error) *error = ks::formatterMessage(reason);
  return NO;
}

BOOL getObjectValue(KSNumberFormatter* self, SEL, id* result, KSString* string, KSString** error) {
  auto isText = [&](KSAttributedString* text) { return text && string->isEqualToString(text->string()); };
  auto answer = [&](id value) {
    if (result) *result = value;
    return YES;
  };
  if (isText(self->_attributedStringForZero)) return answer(KSDecimalNumber::class_()->zero());
  if (isText(self->_attributedStringForNil)) return answer(nil);
  if (isText(self->_attributedStringForNotANumber)) return answer(KSDecimalNumber::class_()->notANumber());

  std::u16string positive = charactersOf(self->_positiveFormat), negative = charactersOf(self->_negativeFormat);
  std::u16string zero = charactersOf(self->_attributedStringForZero ? self->_attributedStringForZero->string() : nil);
  unichar decimal = separatorCharacter(self->_decimalSeparator, '.');
  bool blanks = positive.find(u'_') != std::u16string::npos || negative.find(u'_') != std::u16string::npos;
  auto in = [](const std::u16string& s, char16_t c) { return s.find(c) != std::u16string::npos; };
  auto allowed = [&](char16_t c) {
    return (c >= u'0' && c <= u'9') || c == decimal || in(positive, c) || in(negative, c) || in(zero, c) ||
           c == u'-' || (blanks && c == u' ');
  };
  auto marksNegative = [&](char16_t c) { return c == u'-' || (in(negative, c) && !in(positive, c) && !in(zero, c)); };

  bool isNegative = false;
  std::u16string kept;
  for (char16_t c : charactersOf(string)) {
    if (!allowed(c)) return fail(error, ks::str<"Invalid number">());
    if (marksNegative(c)) isNegative = true;
    if ((c >= u'0' && c <= u'9') || c == decimal) kept.push_back(c == decimal ? u'.' : c);
  }
  // Two separators ("1.2.3") would read as the number before the second.
  size_t point = kept.find(u'.');
  if (point != std::u16string::npos && kept.find(u'.', point + 1) != std::u16string::npos)
    return fail(error, ks::str<"Invalid number">());
  if (!result) return YES;
  if (kept.empty()) return answer(nil);
  if (isNegative) kept.insert(0, 1, u'-');
  KSDecimalNumber* number = KSDecimalNumber::class_()->decimalNumberWithString_locale(stringOf(kept), nil);
  KSDecimal d = number->decimalValue();
  // A lone separator reads as not-a-number, which is no number typed.
  if (isNaN(d)) return fail(error, ks::str<"Invalid number">());
  KSDecimal limit = self->_minimum->decimalValue();
  if (self->_minimum && !isNaN(limit) && KSDecimalCompare(&d, &limit) < 0)
    return fail(error, ks::str<"Fell short of minimum">());
  limit = self->_maximum->decimalValue();
  if (self->_maximum && !isNaN(limit) && KSDecimalCompare(&d, &limit) > 0)
    return fail(error, ks::str<"Maximum exceeded">());
  if (!(self->_flags & allowsFloats)) {
    point = kept.find(u'.');
    if (point != std::u16string::npos && point + 1 < kept.size())
      return fail(error, ks::str<"Floating Point not allowed">());
  }
  return answer(number);
}

// Whether KSNumberFormatter formats values with the method above.
ks::KeptClassCheck formatsHere;

}  // namespace

int ks::numberformat::integerTextBytes(KSFormatter* formatter, id value, char* bytes, uint32_t capacity) {
  Class cls = KSNumberFormatter::class_();
  if (!formatter || formatter->isa != cls) return -1;
  if (!formatsHere([cls] {
        return ks::answersWith(cls, {{ks::sel<"stringForObjectValue:">(), reinterpret_cast<IMP>(&stringForObjectValue)}});
      }))
    return -1;
  auto* self = ks::asUnchecked<KSNumberFormatter>(formatter);
  bool negative = false;
  unsigned long long magnitude = 0;
  if (!integerOf(value, &negative, &magnitude) || (!magnitude && self->_attributedStringForZero)) return -1;
  return plainIntegerBytes(self, negative ? negativePattern(self) : positivePattern(self), magnitude, bytes,
                           std::min(capacity, kPlainIntegerBytes));
}

KS_REGISTER_CATEGORY(KSNumberFormatter, Formatting,
                     {
                         ks::method<stringForObjectValue>("stringForObjectValue:"),
                         ks::method<attributedString>("attributedStringForObjectValue:withDefaultAttributes:"),
                         ks::method<getObjectValue>("getObjectValue:forString:errorDescription:"),
                     });
