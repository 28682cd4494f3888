// The attribute text of static tags, read into a dictionary and written
// back, the quoting rule both use, and the text helpers of the rendering
// map.
#include <string>

#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSEnumerator.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableData.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSLogFormat.h"
#include "keelson/text/KSCharacterSet.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSMutableString.h"
#include "keelson/text/KSString.h"
#include "keelson/text/KSStringEncoding.h"
#include "velora/pages/templates/VLHTMLStaticElement.h"
#include "velora/pages/templates/VLHTMLStaticElementPrivate.h"

namespace {

using ks::str;

bool blank(unichar c) { return c == '\n' || c == '\t' || c == '\r' || c == ' '; }
bool needsQuote(unichar c) { return c == ',' || c == ' ' || c == '/' || c == ':' || c == '#' || c == '%'; }

KSString* substring(KSString* text, uint32_t from, uint32_t to) {
  return text->substringWithRange(KSRange{from, to - from});
}

// A quoted run from just after its opening quote to the closing quote (or
// the end); moves i past the closing quote.
KSString* quoted(KSString* text, uint32_t& i, uint32_t n) {
  uint32_t start = i;
  while (i < n && text->characterAtIndex(i) != '"') i++;
  KSString* run = substring(text, start, i);
  if (i < n) i++;
  return run;
}

KSDictionary* attributeDictionaryForString(Class, SEL, KSString* text) {
  if (!text) return nil;
  KSMutableDictionary* attributes = KSMutableDictionary::class_()->dictionaryWithCapacity(4);
  uint32_t n = text->length(), i = 0;
  while (true) {
    while (i < n && blank(text->characterAtIndex(i))) i++;
    if (i >= n) break;
    unichar c = text->characterAtIndex(i);
    if (c == '=') {  // a stray "=" where a key belongs
      i++;
      continue;
    }
    KSString* key;
    if (c == '"') {
      i++;
      key = quoted(text, i, n);
    } else {
      uint32_t start = i;
      while (i < n && !blank(text->characterAtIndex(i)) && text->characterAtIndex(i) != '=') i++;
      key = substring(text, start, i);
    }
    uint32_t afterKey = i;
    while (i < n && blank(text->characterAtIndex(i))) i++;
    KSString* value = str<"">();
    if (i < n && text->characterAtIndex(i) == '=') {
      i++;
      while (i < n && blank(text->characterAtIndex(i))) i++;
      if (i < n && text->characterAtIndex(i) == '"') {
        i++;
        value = quoted(text, i, n);
      } else {
        uint32_t start = i;
        while (i < n && !blank(text->characterAtIndex(i))) i++;
        value = substring(text, start, i);
      }
    } else {
      i = afterKey;
    }
    attributes->setObject_forKey(value, key->uppercaseString());
  }
  return attributes->count() ? attributes : nil;
}

KSString* stringForAttributeDictionary(Class, SEL, KSDictionary* attributes) {
  if (!attributes || !attributes->count()) return nil;
  KSMutableString* text = KSMutableString::class_()->stringWithCapacity(16 * attributes->count());
  KSEnumerator* keys = attributes->keyEnumerator();
  while (id key = keys->nextObject()) {
    KSString* name = ks::rootFace(key)->description();
    text->appendString(velora::templates::attributeText(name, attributes->objectForKey(key)));
  }
  return text;
}

id charactersNeedingQuotes(Class, SEL) {
  static KSCharacterSet* set =
      KSCharacterSet::class_()->characterSetWithCharactersInString(str<", /:#%">())->retain();
  return set;
}

}  // namespace

namespace velora::templates {

KSString* attributeText(KSString* key, id value) {
  KSString* valueText = ks::rootFace(value)->description();
  if (valueText->isEqualToString(str<"">())) return ks::format(" %@", key);
  if (need_quote(valueText)) return ks::format(" %@=\"%@\"", key, valueText);
  return ks::format(" %@=%@", key, valueText);
}

void appendPart(KSMutableData* map, KSMutableArray* strings, char code, KSString* text) {
  map->appendBytes_length(&code, 1);
  strings->addObject(text);
}

KSString* escapedString(KSString* text) {
  uint32_t n = text->length(), i = 0;
  while (i < n) {
    unichar c = text->characterAtIndex(i);
    if (c == '<' || c == '>' || c == '&') break;
    i++;
  }
  if (i == n) return text;
  KSMutableString* escaped = KSMutableString::class_()->stringWithCapacity(n + 16);
  escaped->appendString(substring(text, 0, i));
  uint32_t from = i;
  for (; i < n; i++) {
    unichar c = text->characterAtIndex(i);
    const char* entity = c == '<' ? "&lt;" : c == '>' ? "&gt;" : c == '&' ? "&amp;" : nullptr;
    if (!entity) continue;
    if (i > from) escaped->appendString(substring(text, from, i));
    escaped->appendString(KSString::class_()->stringWithCString(entity));
    from = i + 1;
  }
  if (n > from) escaped->appendString(substring(text, from, n));
  return escaped;
}

KSString* prepared(KSString* text) {
  if (text->_fastCStringContents() || !text->canBeConvertedToEncoding(KSASCIIStringEncoding))
    return KSAutorelease(text->copy());
  std::string bytes(text->length(), '\0');
  for (uint32_t i = 0; i < bytes.size(); i++) bytes[i] = static_cast<char>(text->characterAtIndex(i));
  return KSString::class_()->stringWithCString_length(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

}  // namespace velora::templates

extern "C" BOOL need_quote(KSString* value) {
  if (!value) return YES;
  uint32_t n = value->length();
  if (n && value->characterAtIndex(0) == '"' && value->characterAtIndex(n - 1) == '"') return NO;
  for (uint32_t i = 0; i < n; i++)
    if (needsQuote(value->characterAtIndex(i))) return YES;
  return NO;
}

KS_REGISTER_CATEGORY(VLHTMLStaticElement, VLAttributeDictionaryConversion, {},
                     {ks::method<attributeDictionaryForString>("attributeDictionaryForString:"),
                      ks::method<stringForAttributeDictionary>("stringForAttributeDictionary:")});
KS_REGISTER_CATEGORY(VLHTMLStaticElement, VLCharactersNeedingQuotes, {},
                     {ks::method<charactersNeedingQuotes>("charactersNeedingQuotes")});
