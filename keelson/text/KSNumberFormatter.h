// KSNumberFormatter writes numbers through picture formats such as
// "#,##0.00;0.00;-#,##0.00" (positive, zero and negative parts) and reads
// typed text back into decimal numbers. All arithmetic is decimal, so a
// value is rounded exactly to the fraction positions of its pattern. Each
// part is kept normalized, with its compiled pattern beside it.
//
//   KSNumberFormatter* f = KSNumberFormatter::class_()->alloc()->init();   // "#,##0.00;0.00;-#,##0.00"
//   KSString* text = f->stringForObjectValue(number);                      // "1,234.50"
#pragma once

#include "keelson/text/KSFormatter.h"
#include "keelson/text/KSString.h"

struct KSDecimalNumber;
struct KSDictionary;
struct KSAttributedString;

// One part compiled: the template (prefix, "@" for the number, suffix), the
// integer pattern without commas, and the fraction pattern from its point
// on (length 0 without a point). Buffers are in the default zone.
struct KSNumberFormatPattern {
  unichar* templateCharacters;
  uint32_t templateLength;
  unichar* integerPattern;
  uint32_t integerLength;
  unichar* fractionPattern;
  uint32_t fractionLength;
};
KS_ENCODE_STRUCT(KSNumberFormatPattern, "{KSNumberFormatPattern=^SI^SI^SI}");

namespace ks::numberformat {
enum : uint32_t { thousandSeparators = 1, localizesFormat = 2, allowsFloats = 4 };
}  // namespace ks::numberformat

struct KSNumberFormatter : KSFormatter {
  template <class Self>
  struct Meta : KSFormatter::Meta<Self> {
    // The color a "[Red]" negative part shows in; a copy is kept, nil turns the marker off.
    void _setDefaultRedColor(id color) { ks::send<void>(this, ks::sel<"_setDefaultRedColor:">(), color); }
  };
  KS_CLASS_FACE(KSNumberFormatter)

  KSString* _negativeFormat;
  KSString* _positiveFormat;
  KSDictionary* _negativeAttributes;
  KSDictionary* _positiveAttributes;
  KSAttributedString* _attributedStringForZero;  // nil: zero shows through the positive part
  KSAttributedString* _attributedStringForNil;
  KSAttributedString* _attributedStringForNotANumber;
  KSDecimalNumber* _minimum;  // not-a-number: no limit
  KSDecimalNumber* _maximum;
  id _roundingBehavior;
  KSString* _decimalSeparator;
  KSString* _thousandSeparator;
  KSNumberFormatPattern* _private;  // negative, then positive
  uint32_t _flags;                  // ks::numberformat bits
  void* _reserved;

  KSString* format() { return ks::send<KSString*>(this, ks::sel<"format">()); }
  void setFormat(KSString* format) { ks::send<void>(this, ks::sel<"setFormat:">(), format); }
  KSString* positiveFormat() { return ks::send<KSString*>(this, ks::sel<"positiveFormat">()); }
  KSString* negativeFormat() { return ks::send<KSString*>(this, ks::sel<"negativeFormat">()); }
  void setPositiveFormat(KSString* format) { ks::send<void>(this, ks::sel<"setPositiveFormat:">(), format); }
  void setNegativeFormat(KSString* format) { ks::send<void>(this, ks::sel<"setNegativeFormat:">(), format); }

  KSDictionary* textAttributesForNegativeValues() {
    return ks::send<KSDictionary*>(this, ks::sel<"textAttributesForNegativeValues">());
  }
  KSDictionary* textAttributesForPositiveValues() {
    return ks::send<KSDictionary*>(this, ks::sel<"textAttributesForPositiveValues">());
  }
  void setTextAttributesForNegativeValues(KSDictionary* attributes) {
    ks::send<void>(this, ks::sel<"setTextAttributesForNegativeValues:">(), attributes);
  }
  void setTextAttributesForPositiveValues(KSDictionary* attributes) {
    ks::send<void>(this, ks::sel<"setTextAttributesForPositiveValues:">(), attributes);
  }
  KSAttributedString* attributedStringForZero() {
    return ks::send<KSAttributedString*>(this, ks::sel<"attributedStringForZero">());
  }
  KSAttributedString* attributedStringForNil() {
    return ks::send<KSAttributedString*>(this, ks::sel<"attributedStringForNil">());
  }
  KSAttributedString* attributedStringForNotANumber() {
    return ks::send<KSAttributedString*>(this, ks::sel<"attributedStringForNotANumber">());
  }
  void setAttributedStringForZero(KSAttributedString* text) {
    ks::send<void>(this, ks::sel<"setAttributedStringForZero:">(), text);
  }
  void setAttributedStringForNil(KSAttributedString* text) {
    ks::send<void>(this, ks::sel<"setAttributedStringForNil:">(), text);
  }
  void setAttributedStringForNotANumber(KSAttributedString* text) {
    ks::send<void>(this, ks::sel<"setAttributedStringForNotANumber:">(), text);
  }

  KSDecimalNumber* minimum() { return ks::send<KSDecimalNumber*>(this, ks::sel<"minimum">()); }
  KSDecimalNumber* maximum() { return ks::send<KSDecimalNumber*>(this, ks::sel<"maximum">()); }
  void setMinimum(KSDecimalNumber* limit) { ks::send<void>(this, ks::sel<"setMinimum:">(), limit); }
  void setMaximum(KSDecimalNumber* limit) { ks::send<void>(this, ks::sel<"setMaximum:">(), limit); }
  id roundingBehavior() { return ks::send<id>(this, ks::sel<"roundingBehavior">()); }
  void setRoundingBehavior(id behavior) { ks::send<void>(this, ks::sel<"setRoundingBehavior:">(), behavior); }

  // Setting one separator to the other's value swaps the two.
  KSString* decimalSeparator() { return ks::send<KSString*>(this, ks::sel<"decimalSeparator">()); }
  KSString* thousandSeparator() { return ks::send<KSString*>(this, ks::sel<"thousandSeparator">()); }
  void setDecimalSeparator(KSString* separator) {
    ks::send<void>(this, ks::sel<"setDecimalSeparator:">(), separator);
  }
  void setThousandSeparator(KSString* separator) {
    ks::send<void>(this, ks::sel<"setThousandSeparator:">(), separator);
  }
  void _setDecimalSeparatorNoConsistencyCheck(KSString* separator) {
    ks::send<void>(this, ks::sel<"_setDecimalSeparatorNoConsistencyCheck:">(), separator);
  }
  void _setThousandSeparatorNoConsistencyCheck(KSString* separator) {
    ks::send<void>(this, ks::sel<"_setThousandSeparatorNoConsistencyCheck:">(), separator);
  }

  BOOL hasThousandSeparators() { return ks::send<BOOL>(this, ks::sel<"hasThousandSeparators">()); }
  void setHasThousandSeparators(BOOL flag) { ks::send<void>(this, ks::sel<"setHasThousandSeparators:">(), flag); }
  BOOL localizesFormat() { return ks::send<BOOL>(this, ks::sel<"localizesFormat">()); }
  void setLocalizesFormat(BOOL flag) { ks::send<void>(this, ks::sel<"setLocalizesFormat:">(), flag); }
  BOOL allowsFloats() { return ks::send<BOOL>(this, ks::sel<"allowsFloats">()); }
  void setAllowsFloats(BOOL flag) { ks::send<void>(this, ks::sel<"setAllowsFloats:">(), flag); }

  void setLocalizationFromDefaults() { ks::send<void>(this, ks::sel<"setLocalizationFromDefaults">()); }
  KSDecimalNumber* defaultObjectValue() { return ks::send<KSDecimalNumber*>(this, ks::sel<"defaultObjectValue">()); }
  // A one-part format of left and right digit positions; grouping goes off.
  void _setFloatingPointFormat_left_right(BOOL flag, uint32_t left, uint32_t right) {
    ks::send<void>(this, ks::sel<"_setFloatingPointFormat:left:right:">(), flag, left, right);
  }
  KSNumberFormatter* copyWithZone(KSZone* zone) {
    return ks::send<KSNumberFormatter*>(this, ks::sel<"copyWithZone:">(), zone);
  }
};

namespace ks::numberformat {
// The compiled parts of formatter.
inline KSNumberFormatPattern& negativePattern(KSNumberFormatter* formatter) { return formatter->_private[0]; }
inline KSNumberFormatPattern& positivePattern(KSNumberFormatter* formatter) { return formatter->_private[1]; }
// The first character of a separator, or its default when it is empty.
unichar separatorCharacter(KSString* separator, unichar fallback);
// Writes into bytes (of capacity bytes) the text that formatter's
// stringForObjectValue: answers for value, as ASCII bytes, and answers its
// length. -1 where that road does not serve, and what was written is then
// no text: a formatter of another class or method, a value that is no
// integer number of the cluster's own, a pattern other than a single "0"
// without fraction or grouping, a text for zero, a text that is not ASCII
// or longer than capacity or 64 bytes. The caller reads the formatter as
// stringForObjectValue: would: under the lock of its owner where it has one.
int integerTextBytes(KSFormatter* formatter, id value, char* bytes, uint32_t capacity);
}  // namespace ks::numberformat
