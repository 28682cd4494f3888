// Values as OVSQLExpression writes them into SQL: the choice between a bind
// variable and a literal, the base class's literals, string literals and the
// read and write formats that wrap a column or a value. A literal of the base
// class can never change the statement it stands in: strings are quoted with
// inner quotes doubled, NUL is refused, and numbers and NULL are plain words.
#include <cstring>
#include <vector>

#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSMutableString.h"
#include "ovaccess/database/adaptor/OVSQLExpression.h"
#include "ovaccess/database/adaptor/_OVSQLExpressionSupport.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/OVEntity.h"
#include "ovcontrol/OVNull.h"

namespace {

using ks::str;

bool isNull(id value) { return !value || value == OVNull::class_()->null(); }

KSMutableString* formatStringValue(Class, SEL _cmd, KSString* string) {
  if (!string) ks::raise(KSInternalInconsistencyException, "%@ -- invoked with nil value", KSStringFromSelector(_cmd));
  uint32_t length = string->length();
  std::vector<unichar> in(length);
  if (length) string->getCharacters(in.data());
  std::vector<unichar> out;
  out.reserve(static_cast<size_t>(length) + 2);
  out.push_back('\'');
  for (unichar c : in) {
    // A NUL ends the text for many database clients, which would read what
    // follows it as statement text.
    if (c == 0)
      ks::raise(KSInvalidArgumentException, "%@ -- invoked with a value holding a NUL character",
                KSStringFromSelector(_cmd));
    out.push_back(c);
    if (c == '\'') out.push_back('\'');
  }
  out.push_back('\'');
  return KSMutableString::class_()->stringWithCharacters_length(out.data(), static_cast<uint32_t>(out.size()));
}

KSString* sqlStringForStringInsideQuote(OVSQLExpression* self, SEL, KSString* string, unichar quote) {
  auto* cls = ks::asClass<OVSQLExpression>(self->getClass());
  if (!quote) return cls->formatStringValue(string);
  uint32_t length = string->length();
  std::vector<unichar> in(length);
  if (length) string->getCharacters(in.data());
  std::vector<unichar> out;
  out.reserve(static_cast<size_t>(length) + 2);
  for (unichar c : in) {
    out.push_back(c);
    if (c == quote) out.push_back(c);
  }
  return KSString::class_()->stringWithCharacters_length(out.data(), static_cast<uint32_t>(out.size()));
}

// The base literal: the word NULL, a number's digits, anything else quoted as
// a string. Concrete expression classes write their database's own forms.
id formatValueForAttribute(Class self, SEL, id value, OVAttribute*) {
  if (isNull(value)) return str<"NULL">();
  KSObject* object = ks::rootFace(value);
  if (object->isKindOfClass(KSNumber::class_())) return ks::as<KSNumber>(value)->stringValue();
  KSString* text = object->isKindOfClass(KSString::class_()) ? ks::as<KSString>(value) : object->description();
  return ks::asClass<OVSQLExpression>(self)->formatStringValue(text);
}

KSString* formatSQLStringFormat(Class, SEL _cmd, KSString* string, KSString* format) {
  if (!format || format->containsOnlyWhiteSpaceAndNewLines()) return string;
  uint32_t length = format->length();
  std::vector<unichar> chars(length);
  format->getCharacters(chars.data());
  KSMutableString* result = KSMutableString::class_()->stringWithCapacity(length + (string ? string->length() : 0));
  uint32_t copied = 0;  // start of the format text not yet copied
  auto copyUpTo = [&](uint32_t end) {
    if (end > copied) result->appendString(KSString::class_()->stringWithCharacters_length(&chars[copied], end - copied));
    copied = end;
  };
  for (uint32_t i = 0; i < length; i++) {
    if (chars[i] != '%') continue;
    if (i + 1 == length) break;  // a lone "%" at the end is copied with the rest
    copyUpTo(i);
    unichar conversion = chars[i + 1];
    if (conversion == '%') {
      result->appendString(str<"%">());
    } else if (conversion == 'P' || conversion == 'V') {
      result->appendString(string);
    } else {
      ks::raise(KSInvalidArgumentException, "%s: invalid conversion directive: %@\n", sel_getName(_cmd),
                KSString::class_()->stringWithCharacters_length(&chars[i], 2));
    }
    i++;
    copied = i + 1;
  }
  copyUpTo(length);
  return result;
}

// What sqlStringForValue:attributeNamed: answers once it has its attribute.
KSString* valueSQLForAttribute(OVSQLExpression* self, id value, OVAttribute* attribute) {
  auto* cls = ks::asClass<OVSQLExpression>(self->getClass());
  id text;
  if (isNull(value)) {
    text = cls->formatValue_forAttribute(OVNull::class_()->null(), attribute);
  } else if ((cls->useBindVariables() && self->shouldUseBindVariableForAttribute(attribute)) ||
             self->mustUseBindVariableForAttribute(attribute)) {
    KSMutableDictionary* binding = self->bindVariableDictionaryForAttribute_value(attribute, value);
    self->addBindVariableDictionary(binding);
    text = binding->objectForKey(OVBindVariablePlaceHolderKey);
  } else {
    text = cls->formatValue_forAttribute(value, attribute);
  }
  if (!text || ks::rootFace(text)->isKindOfClass(KSString::class_())) return ks::as<KSString>(text);
  return ks::rootFace(text)->description();
}

KSString* sqlStringForValueAttributeNamed(OVSQLExpression* self, SEL, id value, KSString* name) {
  return valueSQLForAttribute(self, value, self->entity()->attributeForPath(name));
}

// The search runs for every value of every row written: an 8-bit name, the
// usual kind, is searched in its bytes, where '.' is itself.
bool holdsDot(KSString* name) {
  if (const char* bytes = name->_fastCStringContents()) return std::memchr(bytes, '.', name->length()) != nullptr;
  return name->rangeOfString(ks::str<".">()).length != 0;
}

}  // namespace

KSString* ov::sqlStringForValueOfAttribute(OVSQLExpression* self, id value, OVAttribute* attribute) {
  SEL hook = ks::sel<"sqlStringForValue:attributeNamed:">();
  KSString* name = attribute->name();
  // The hook's look-up of a plain name in the expression's entity finds the
  // attribute itself, as an entity refuses two attributes of one name.
  if (class_lookupMethod(self->isa, hook) != reinterpret_cast<IMP>(sqlStringForValueAttributeNamed) ||
      attribute->entity() != self->entity() || holdsDot(name))
    return self->sqlStringForValue_attributeNamed(value, name);
  return valueSQLForAttribute(self, value, attribute);
}

KS_REGISTER_CATEGORY(OVSQLExpression, Values,
                     {
                         ks::method<sqlStringForValueAttributeNamed>("sqlStringForValue:attributeNamed:"),
                         ks::method<sqlStringForStringInsideQuote>("sqlStringForString:insideQuote:"),
                     },
                     {
                         ks::method<formatStringValue>("formatStringValue:"),
                         ks::method<formatValueForAttribute>("formatValue:forAttribute:"),
                         ks::method<formatSQLStringFormat>("formatSQLString:format:"),
                     });
