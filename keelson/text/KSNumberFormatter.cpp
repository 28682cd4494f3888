// The number formatter's state: set-up, the three parts and their
// normalizing and compiling, separators, limits, flags, copying and
// archives. Whenever a part is stored it is normalized and its pattern
// record recompiled, so the records always describe the stored parts.
#include "keelson/text/KSNumberFormatter.h"

#include "keelson/collections/KSDecimalNumber.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSCoder.h"
#include "keelson/os/KSZone.h"
#include "keelson/text/KSAttributedString.h"
#include "keelson/text/KSCharacterSet.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSLogMessage.h"
#include "keelson/text/KSMutableString.h"

namespace {

using ks::sel;
using namespace ks::numberformat;

// The registered red color; a copy, kept for the life of the process.
id defaultRedColor = nil;

KSString* defaultFormat() { return ks::str<"#,##0.00;0.00;-#,##0.00">(); }
KSString* colorKey() { return ks::str<"KSColor">(); }
KSCharacterSet* setOf(KSString* characters) {
  return KSCharacterSet::class_()->characterSetWithCharactersInString(characters);
}

// Stores a new value in a field, releasing the old one later.
template <class T>
void replaceField(T*& field, T* value) {
  T* old = field;
  field = value;
  KSAutorelease(old);
}

template <class T>
T* copied(T* value, KSZone* zone) {
  return value ? ks::as<T>(ks::send<id>(value, sel<"copyWithZone:">(), zone)) : nullptr;
}

bool flag(KSNumberFormatter* self, uint32_t bit) { return (self->_flags & bit) != 0; }
void setFlag(KSNumberFormatter* self, uint32_t bit, BOOL on) {
  self->_flags = on ? self->_flags | bit : self->_flags & ~bit;
}

KSAttributedString* attributed(KSString* text) {
  return KSAttributedString::class_()->alloc()->initWithString(text)->autorelease();
}

void freePattern(KSNumberFormatPattern& p) {
  for (unichar* buffer : {p.templateCharacters, p.integerPattern, p.fractionPattern})
    if (buffer) KSZoneFree(nullptr, buffer);
  p = KSNumberFormatPattern{};
}

// ---- Set-up and teardown.

void commonSetUp(KSNumberFormatter* self) {
  self->_negativeAttributes = self->_positiveAttributes = nil;
  self->_attributedStringForZero = nil;
  self->_attributedStringForNil = attributed(__KSEmptyString)->retain();
  self->_attributedStringForNotANumber = attributed(ks::str<"NaN">())->retain();
  self->_minimum = KSDecimalNumber::class_()->notANumber()->retain();
  self->_maximum = KSDecimalNumber::class_()->notANumber()->retain();
  self->_roundingBehavior = nil;
  self->_flags = thousandSeparators | allowsFloats;
  self->_decimalSeparator = ks::str<".">();
  self->_thousandSeparator = ks::str<",">();
  self->_negativeFormat = self->_positiveFormat = nil;
  self->_private = static_cast<KSNumberFormatPattern*>(KSZoneCalloc(nullptr, 2, sizeof(KSNumberFormatPattern)));
}

id init(KSNumberFormatter* self, SEL) {
  self = ks::sendSuper<KSNumberFormatter*>(&KSNumberFormatter::_obrt_class, self, sel<"init">());
  if (!self) return nil;
  commonSetUp(self);
  self->setFormat(defaultFormat());
  return self;
}

void dealloc(KSNumberFormatter* self, SEL) {
  for (id object : {id(self->_negativeFormat), id(self->_positiveFormat), id(self->_negativeAttributes),
                    id(self->_positiveAttributes), id(self->_attributedStringForZero),
                    id(self->_attributedStringForNil), id(self->_attributedStringForNotANumber), id(self->_minimum),
                    id(self->_maximum), self->_roundingBehavior, id(self->_decimalSeparator),
                    id(self->_thousandSeparator)})
    KSRelease(object);
  if (self->_private) {
    freePattern(self->_private[0]);
    freePattern(self->_private[1]);
    KSZoneFree(nullptr, self->_private);
  }
  ks::sendSuper<void>(&KSNumberFormatter::_obrt_class, self, sel<"dealloc">());
}

// ---- Parts.

KSString* joined(std::initializer_list<KSString*> parts) {
  KSMutableString* text = KSMutableString::class_()->string();
  for (KSString* part : parts) text->appendString(part);
  return text;
}

void setFormat(KSNumberFormatter* self, SEL, KSString* format) {
  KSArray* parts = format->_componentsSeparatedBySet(setOf(ks::str<";">()));
  auto part = [&](uint32_t i) { return ks::as<KSString>(parts->objectAtIndex(i)); };
  switch (parts->count()) {
    case 0:
    case 1:
      self->setAttributedStringForZero(nil);
      self->setPositiveFormat(format);
      self->setNegativeFormat(joined({ks::str<"-">(), format}));
      break;
    case 2:
      self->setAttributedStringForZero(nil);
      self->setPositiveFormat(part(0));
      self->setNegativeFormat(part(1));
      break;
    case 3:
      self->setAttributedStringForZero(attributed(part(1)));
      self->setPositiveFormat(part(0));
      self->setNegativeFormat(part(2));
      break;
    default:
      KSLog(ks::str<"Bad formatter string!">());
  }
}

KSString* format(KSNumberFormatter* self, SEL) {
  KSString* positive = self->positiveFormat();
  KSString* zero = self->_attributedStringForZero ? self->_attributedStringForZero->string() : positive;
  return joined({positive, ks::str<";">(), zero, ks::str<";">(), self->negativeFormat()});
}

void setPositiveFormat(KSNumberFormatter* self, SEL, KSString* format) {
  if (!format || (self->_positiveFormat && self->_positiveFormat->isEqualToString(format))) return;
  replaceField(self->_positiveFormat, format->copyWithZone(nullptr));
  setFlag(self, thousandSeparators, format->_containsString(ks::str<",">()));
  self->positiveFormat();
}

void setNegativeFormat(KSNumberFormatter* self, SEL, KSString* format) {
  if (!format || (self->_negativeFormat && self->_negativeFormat->isEqualToString(format))) return;
  KSMutableDictionary* attributes = self->_negativeAttributes ? self->_negativeAttributes->mutableCopy()
                                                              : KSMutableDictionary::class_()->alloc()->init();
  if (format->_containsString(ks::str<"Red">())) {
    if (defaultRedColor) attributes->setObject_forKey(defaultRedColor, colorKey());
  } else {
    attributes->removeObjectForKey(colorKey());
  }
  replaceField<KSDictionary>(self->_negativeAttributes, attributes);
  replaceField(self->_negativeFormat, format->copyWithZone(nullptr));
  setFlag(self, thousandSeparators, format->_containsString(ks::str<",">()));
  self->negativeFormat();
}

// A part taken apart: the text before the first pattern character, the
// number pattern, and the text after it.
struct Pieces {
  KSString* prefix;
  KSString* number;
  KSString* suffix;
};

Pieces split(KSString* part) {
  KSCharacterSet* patternCharacters = setOf(ks::str<",._#0123456789">());
  KSRange first = part->rangeOfCharacterFromSet(patternCharacters);
  if (first.location == KSNotFound) return {part, ks::str<"#,##0.00">(), __KSEmptyString};
  KSString* prefix = part->substringToIndex(first.location);
  KSString* rest = part->substringFromIndex(first.location);
  KSMutableString* suffix = rest->mutableCopy()->autorelease();
  suffix->_deleteAllCharactersFromSet(patternCharacters);
  KSMutableString* number = rest->mutableCopy()->autorelease();
  number->_replaceFirstAppearanceOfString_withString(suffix, __KSEmptyString);
  return {prefix, number, suffix};
}

void store(KSString* text, unichar** buffer, uint32_t* length) { text->_copyToUnicharBuffer_saveLength(buffer, length); }

// Normalizes a stored part and recompiles its record; answers the new text.
KSString* normalized(KSNumberFormatter* self, KSString*& field, KSNumberFormatPattern& record, bool negative) {
  if (!field) return nil;
  KSMutableString* part = field->mutableCopy()->autorelease();
  // Only the marker goes: deleting each of its characters wherever they
  // stand would turn a prefix such as "EUR" into "EU".
  part->_replaceAllAppearancesOfString_withString(ks::str<"[Red]">(), __KSEmptyString);
  Pieces pieces = split(part);
  KSMutableString* number = pieces.number->mutableCopy()->autorelease();
  number->_replaceAllAppearancesOfString_withString(ks::str<",">(), __KSEmptyString);
  KSRange point = number->rangeOfString_options(ks::str<".">(), KSBackwardsSearch);
  KSMutableString* integer =
      (point.location == KSNotFound ? number : number->substringToIndex(point.location))->mutableCopy()->autorelease();
  KSString* fraction = point.location == KSNotFound ? __KSEmptyString : number->substringFromIndex(point.location);
  bool grouping = flag(self, thousandSeparators);
  while (grouping && integer->length() < 4) integer->insertString_atIndex(ks::str<"#">(), 0);
  store(integer, &record.integerPattern, &record.integerLength);
  store(fraction, &record.fractionPattern, &record.fractionLength);
  store(joined({pieces.prefix, ks::str<"@">(), pieces.suffix}), &record.templateCharacters, &record.templateLength);

  KSString* shownInteger = grouping ? integer->_stringWithSeparator_atFrequency(',', 3) : integer;
  KSString* text = joined({negative && self->_negativeAttributes && self->_negativeAttributes->objectForKey(colorKey())
                               ? ks::str<"[Red]">()
                               : __KSEmptyString,
                           pieces.prefix, shownInteger, fraction, pieces.suffix});
  replaceField(field, text->copyWithZone(nullptr));
  return field;
}

KSString* positiveFormat(KSNumberFormatter* self, SEL) {
  return normalized(self, self->_positiveFormat, positivePattern(self), false);
}
KSString* negativeFormat(KSNumberFormatter* self, SEL) {
  return normalized(self, self->_negativeFormat, negativePattern(self), true);
}

// ---- Attributes, texts, limits and flags.

template <class T, T* KSNumberFormatter::*Field>
T* getter(KSNumberFormatter* self, SEL) {
  return self->*Field;
}
template <class T, T* KSNumberFormatter::*Field>
void copySetter(KSNumberFormatter* self, SEL, T* value) {
  replaceField(self->*Field, copied(value, KSZoneFromPointer(self)));
}

id roundingBehavior(KSNumberFormatter* self, SEL) { return self->_roundingBehavior; }
void setRoundingBehavior(KSNumberFormatter* self, SEL, id behavior) {
  replaceField(self->_roundingBehavior, KSRetain(behavior));
}

void setDecimalSeparator(KSNumberFormatter* self, SEL, KSString* separator) {
  if (separator && self->_thousandSeparator && separator->isEqualToString(self->_thousandSeparator))
    self->_setThousandSeparatorNoConsistencyCheck(self->_decimalSeparator);
  self->_setDecimalSeparatorNoConsistencyCheck(separator);
}
void setThousandSeparator(KSNumberFormatter* self, SEL, KSString* separator) {
  if (separator && self->_decimalSeparator && separator->isEqualToString(self->_decimalSeparator))
    self->_setDecimalSeparatorNoConsistencyCheck(self->_thousandSeparator);
  self->_setThousandSeparatorNoConsistencyCheck(separator);
}

template <uint32_t Bit>
BOOL flagGetter(KSNumberFormatter* self, SEL) {
  return flag(self, Bit) ? YES : NO;
}
template <uint32_t Bit>
void flagSetter(KSNumberFormatter* self, SEL, BOOL on) {
  setFlag(self, Bit, on);
}

void setDefaultRedColor(Class, SEL, id color) {
  id old = defaultRedColor;
  defaultRedColor = color ? ks::send<id>(color, sel<"copyWithZone:">(), static_cast<KSZone*>(nullptr)) : nil;
  KSRelease(old);
}

id defaultObjectValue(KSNumberFormatter*, SEL) {
  return KSDecimalNumber::class_()->decimalNumberWithString(ks::str<"0.0">());
}

void setFloatingPointFormat(KSNumberFormatter* self, SEL, BOOL flagged, uint32_t left, uint32_t right) {
  setFlag(self, thousandSeparators, NO);
  KSMutableString* text = KSMutableString::class_()->string();
  auto repeat = [&](const char* c, uint32_t n) {
    for (uint32_t i = 0; i < n; i++) text->appendString(KSString::class_()->stringWithCString(c));
  };
  if (left == 0) {
    text->appendString(ks::str<"0.">());
    repeat("0", right);
  } else if (flagged) {
    text->appendString(ks::str<"0.">());
    repeat("#", left + right);
  } else {
    repeat("_", left - 1);
    text->appendString(ks::str<"0.">());
    repeat("0", right);
  }
  self->setFormat(text);
}

// ---- Localization.

// The first "." (or "$") of the zero text becomes replacement.
void replaceInZeroText(KSNumberFormatter* self, KSString* target, KSString* replacement) {
  if (!self->_attributedStringForZero) return;
  KSMutableAttributedString* zero = self->_attributedStringForZero->mutableCopy()->autorelease();
  zero->mutableString()->_replaceFirstAppearanceOfString_withString(target, replacement);
  self->setAttributedStringForZero(zero);
}

// The user defaults come with a later layer: reached by name, and absent
// until then.
KSString* defaultsValue(KSString* key) {
  Class defaults = obrt_lookUpClass("KSUserDefaults");
  if (!defaults) return nil;
  id standard = ks::send<id>(defaults, sel<"standardUserDefaults">());
  id value = standard ? ks::send<id>(standard, sel<"objectForKey:">(), key) : nil;
  return value && ks::rootFace(value)->isKindOfClass(KSString::class_()) ? ks::asUnchecked<KSString>(value) : nil;
}

void setLocalizationFromDefaults(KSNumberFormatter* self, SEL) {
  if (!flag(self, localizesFormat)) {
    if (self->_decimalSeparator && !self->_decimalSeparator->isEqualToString(ks::str<".">()))
      replaceInZeroText(self, ks::str<".">(), self->_decimalSeparator);
    return;
  }
  KSString* decimal = defaultsValue(ks::str<"KSDecimalSeparator">());
  KSString* thousands = defaultsValue(ks::str<"KSThousandsSeparator">());
  KSString* currency = defaultsValue(ks::str<"KSCurrencySymbol">());
  if (decimal) self->setDecimalSeparator(decimal);
  if (thousands) self->setThousandSeparator(thousands);
  if (decimal && !decimal->isEqualToString(ks::str<".">())) replaceInZeroText(self, ks::str<".">(), decimal);
  if (currency) {
    for (KSString** field : {&self->_positiveFormat, &self->_negativeFormat}) {
      if (!*field) continue;
      KSMutableString* text = (*field)->mutableCopy()->autorelease();
      text->_replaceAllAppearancesOfString_withString(ks::str<"$">(), currency);
      replaceField(*field, text->copyWithZone(nullptr));
    }
    if (!currency->isEqualToString(ks::str<"$">())) replaceInZeroText(self, ks::str<"$">(), currency);
    // The stored formats changed under their compiled parts: compile them
    // again, or the formatter would go on showing "$".
    self->format();
  }
}

// ---- Copying and archiving.

id copyWithZone(KSNumberFormatter* self, SEL, KSZone* zone) {
  auto* copy = ks::as<KSNumberFormatter>(
      ks::send<id>(self->getClass(), sel<"allocWithZone:">(), zone))->init();
  copy->_setDecimalSeparatorNoConsistencyCheck(self->_decimalSeparator);
  copy->_setThousandSeparatorNoConsistencyCheck(self->_thousandSeparator);
  copy->setAttributedStringForNil(self->_attributedStringForNil);
  copy->setAttributedStringForNotANumber(self->_attributedStringForNotANumber);
  copy->setMinimum(self->_minimum);
  copy->setMaximum(self->_maximum);
  copy->_flags = self->_flags;
  copy->setRoundingBehavior(self->_roundingBehavior);
  copy->setFormat(self->format());
  // The middle part of format repeats the positive part when there is no
  // zero text; the copy keeps exactly the receiver's zero text.
  copy->setAttributedStringForZero(self->_attributedStringForZero);
  return copy;
}

void encodeWithCoder(KSNumberFormatter* self, SEL, KSCoder* coder) {
  ks::sendSuper<void>(&KSNumberFormatter::_obrt_class, self, sel<"encodeWithCoder:">(), coder);
  coder->encodeValuesOfObrtTypes("@@@@@@@", &self->_positiveFormat, &self->_negativeFormat,
                                 &self->_negativeAttributes, &self->_positiveAttributes,
                                 &self->_attributedStringForZero, &self->_attributedStringForNil,
                                 &self->_attributedStringForNotANumber);
  char flags[3] = {char(flag(self, thousandSeparators)), char(flag(self, localizesFormat)),
                   char(flag(self, allowsFloats))};
  coder->encodeValuesOfObrtTypes("@@@@@ccc", &self->_minimum, &self->_maximum, &self->_roundingBehavior,
                                 &self->_decimalSeparator, &self->_thousandSeparator, &flags[0], &flags[1],
                                 &flags[2]);
}

// Decoded objects are released by the guard until each is checked for its
// class and taken into its field, so a raise leaves nothing behind.
struct Decoded {
  id objects[7] = {};
  Decoded() = default;
  Decoded(const Decoded&) = delete;
  Decoded& operator=(const Decoded&) = delete;
  ~Decoded() {
    for (id object : objects) KSRelease(object);
  }
  template <class T>
  void take(T*& field, int i) {
    T* checked = ks::as<T>(objects[i]);
    KSRelease(field);
    field = checked;
    objects[i] = nil;
  }
};

id initWithCoder(KSNumberFormatter* self, SEL, KSCoder* coder) {
  self = ks::sendSuper<KSNumberFormatter*>(&KSNumberFormatter::_obrt_class, self, sel<"initWithCoder:">(), coder);
  commonSetUp(self);
  uint32_t version = coder->versionForClassName(ks::str<"KSNumberFormatter">());
  {
    Decoded d;
    id* o = d.objects;
    if (version <= 3) {
      // The positive format, three objects no longer kept, the negative format and one more.
      coder->decodeValuesOfObrtTypes("@@@@@@", &o[0], &o[2], &o[3], &o[4], &o[1], &o[5]);
    } else {
      coder->decodeValuesOfObrtTypes("@@@@@@@", &o[0], &o[1], &o[2], &o[3], &o[4], &o[5], &o[6]);
      d.take(self->_negativeAttributes, 2);
      d.take(self->_positiveAttributes, 3);
      d.take(self->_attributedStringForZero, 4);
      d.take(self->_attributedStringForNil, 5);
      d.take(self->_attributedStringForNotANumber, 6);
    }
    d.take(self->_positiveFormat, 0);
    d.take(self->_negativeFormat, 1);
  }
  if (version == 0) {
    for (KSString** field : {&self->_positiveFormat, &self->_negativeFormat}) {
      if (!*field) continue;
      KSMutableString* text = (*field)->mutableCopy()->autorelease();
      text->_replaceAllAppearancesOfString_withString(ks::str<"9">(), ks::str<"#">());
      replaceField(*field, text->copyWithZone(nullptr));
    }
  }
  if (version >= 1) {
    Decoded d;
    id* o = d.objects;
    char flags[3] = {};
    coder->decodeValuesOfObrtTypes("@@@@@ccc", &o[0], &o[1], &o[2], &o[3], &o[4], &flags[0], &flags[1], &flags[2]);
    d.take(self->_minimum, 0);
    d.take(self->_maximum, 1);
    d.take(self->_decimalSeparator, 3);
    d.take(self->_thousandSeparator, 4);
    KSRelease(self->_roundingBehavior);
    self->_roundingBehavior = o[2];
    o[2] = nil;
    self->_flags = (flags[0] ? uint32_t(thousandSeparators) : 0u) | (flags[1] ? uint32_t(localizesFormat) : 0u) |
                   (flags[2] ? uint32_t(allowsFloats) : 0u);
  }
  // Limits missing from the archive mean no limit.
  if (!self->_minimum) self->_minimum = KSDecimalNumber::class_()->notANumber()->retain();
  if (!self->_maximum) self->_maximum = KSDecimalNumber::class_()->notANumber()->retain();
  self->setLocalizationFromDefaults();
  self->format();
  return self;
}

}  // namespace

unichar ks::numberformat::separatorCharacter(KSString* separator, unichar fallback) {
  // The constant separators, a formatter's own until one is set, read as
  // they are without a send.
  if (separator == ks::str<".">()) return u'.';
  if (separator == ks::str<",">()) return u',';
  return separator && separator->length() ? separator->characterAtIndex(0) : fallback;
}

KS_CLASS_DEFINITION(KSNumberFormatter, KSFormatter);
KS_REGISTER_CLASS(
    KSNumberFormatter,
    {
        ks::method<init>("init"),
        ks::method<dealloc>("dealloc"),
        ks::method<format>("format"),
        ks::method<setFormat>("setFormat:"),
        ks::method<positiveFormat>("positiveFormat"),
        ks::method<negativeFormat>("negativeFormat"),
        ks::method<setPositiveFormat>("setPositiveFormat:"),
        ks::method<setNegativeFormat>("setNegativeFormat:"),
        ks::method<getter<KSDictionary, &KSNumberFormatter::_negativeAttributes>>("textAttributesForNegativeValues"),
        ks::method<getter<KSDictionary, &KSNumberFormatter::_positiveAttributes>>("textAttributesForPositiveValues"),
        ks::method<copySetter<KSDictionary, &KSNumberFormatter::_negativeAttributes>>(
            "setTextAttributesForNegativeValues:"),
        ks::method<copySetter<KSDictionary, &KSNumberFormatter::_positiveAttributes>>(
            "setTextAttributesForPositiveValues:"),
        ks::method<getter<KSAttributedString, &KSNumberFormatter::_attributedStringForZero>>(
            "attributedStringForZero"),
        ks::method<getter<KSAttributedString, &KSNumberFormatter::_attributedStringForNil>>("attributedStringForNil"),
        ks::method<getter<KSAttributedString, &KSNumberFormatter::_attributedStringForNotANumber>>(
            "attributedStringForNotANumber"),
        ks::method<copySetter<KSAttributedString, &KSNumberFormatter::_attributedStringForZero>>(
            "setAttributedStringForZero:"),
        ks::method<copySetter<KSAttributedString, &KSNumberFormatter::_attributedStringForNil>>(
            "setAttributedStringForNil:"),
        ks::method<copySetter<KSAttributedString, &KSNumberFormatter::_attributedStringForNotANumber>>(
            "setAttributedStringForNotANumber:"),
        ks::method<getter<KSDecimalNumber, &KSNumberFormatter::_minimum>>("minimum"),
        ks::method<getter<KSDecimalNumber, &KSNumberFormatter::_maximum>>("maximum"),
        ks::method<copySetter<KSDecimalNumber, &KSNumberFormatter::_minimum>>("setMinimum:"),
        ks::method<copySetter<KSDecimalNumber, &KSNumberFormatter::_maximum>>("setMaximum:"),
        ks::method<roundingBehavior>("roundingBehavior"),
        ks::method<setRoundingBehavior>("setRoundingBehavior:"),
        ks::method<getter<KSString, &KSNumberFormatter::_decimalSeparator>>("decimalSeparator"),
        ks::method<getter<KSString, &KSNumberFormatter::_thousandSeparator>>("thousandSeparator"),
        ks::method<setDecimalSeparator>("setDecimalSeparator:"),
        ks::method<setThousandSeparator>("setThousandSeparator:"),
        ks::method<copySetter<KSString, &KSNumberFormatter::_decimalSeparator>>(
            "_setDecimalSeparatorNoConsistencyCheck:"),
        ks::method<copySetter<KSString, &KSNumberFormatter::_thousandSeparator>>(
            "_setThousandSeparatorNoConsistencyCheck:"),
        ks::method<flagGetter<thousandSeparators>>("hasThousandSeparators"),
        ks::method<flagSetter<thousandSeparators>>("setHasThousandSeparators:"),
        ks::method<flagGetter<localizesFormat>>("localizesFormat"),
        ks::method<flagSetter<localizesFormat>>("setLocalizesFormat:"),
        ks::method<flagGetter<allowsFloats>>("allowsFloats"),
        ks::method<flagSetter<allowsFloats>>("setAllowsFloats:"),
        ks::method<setLocalizationFromDefaults>("setLocalizationFromDefaults"),
        ks::method<defaultObjectValue>("defaultObjectValue"),
        ks::method<setFloatingPointFormat>("_setFloatingPointFormat:left:right:"),
        ks::method<copyWithZone>("copyWithZone:"),
        ks::method<encodeWithCoder>("encodeWithCoder:"),
        ks::method<initWithCoder>("initWithCoder:"),
    },
    {ks::method<setDefaultRedColor>("_setDefaultRedColor:")},
    {
        ks::ivar<&KSNumberFormatter::_negativeFormat>("_negativeFormat"),
        ks::ivar<&KSNumberFormatter::_positiveFormat>("_positiveFormat"),
        ks::ivar<&KSNumberFormatter::_negativeAttributes>("_negativeAttributes"),
        ks::ivar<&KSNumberFormatter::_positiveAttributes>("_positiveAttributes"),
        ks::ivar<&KSNumberFormatter::_attributedStringForZero>("_attributedStringForZero"),
        ks::ivar<&KSNumberFormatter::_attributedStringForNil>("_attributedStringForNil"),
        ks::ivar<&KSNumberFormatter::_attributedStringForNotANumber>("_attributedStringForNotANumber"),
        ks::ivar<&KSNumberFormatter::_minimum>("_minimum"),
        ks::ivar<&KSNumberFormatter::_maximum>("_maximum"),
        ks::ivar<&KSNumberFormatter::_roundingBehavior>("_roundingBehavior"),
        ks::ivar<&KSNumberFormatter::_decimalSeparator>("_decimalSeparator"),
        ks::ivar<&KSNumberFormatter::_thousandSeparator>("_thousandSeparator"),
        ks::ivar<&KSNumberFormatter::_private>("_private"),
        ks::ivar<&KSNumberFormatter::_flags>("_flags"),
        ks::ivar<&KSNumberFormatter::_reserved>("_reserved"),
    });
