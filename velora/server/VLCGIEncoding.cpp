// CGI encoding and decoding of form values: the escape of reserved bytes,
// the decoding of escapes, the scanning of "key.path=value&..." text into
// nested dictionaries, and the encoding of objects, arrays and dictionaries
// as form items. The decoder never reads past the receiver's bytes.
#include <string>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSEnumerator.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSException.h"
#include "keelson/text/KSMutableString.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"

namespace {

using ks::sel;
using ks::str;

constexpr uint32_t kLongestDecodable = 1023;

bool isReserved(unsigned char c) {
  switch (c) {
    case ' ': case '"': case ';': case ',': case '/': case '?': case ':': case '@': case '=':
    case '&': case '+': case '#': case '!': case '%': case '<': case '>': case '{': case '}':
    case '[': case ']': case '`': case '\'': case '|': case '\\': case '^': case '~': case '-':
    case '\t': case '\n': case '\r':
      return true;
    default:
      return false;
  }
}

KSString* stringOfBytes(const std::string& bytes) {
  return KSString::class_()->stringWithCString_length(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

KSString* encodeWithCharacter(KSString* self, SEL, char escape) {
  static const char digits[] = "0123456789ABCDEF";
  const char* bytes = self->cString();
  uint32_t length = self->cStringLength();
  std::string out;
  out.reserve(length);
  for (uint32_t i = 0; i < length; i++) {
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (!isReserved(c)) {
      out.push_back(static_cast<char>(c));
      continue;
    }
    out.push_back(escape);
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return stringOfBytes(out);
}

KSString* asCGIEncodedString(KSString* self, SEL _cmd) { return encodeWithCharacter(self, _cmd, '%'); }

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// An escape followed by fewer than two characters is copied as it stands.
std::string decodedBytes(KSString* self, char escape) {
  if (self->length() > kLongestDecodable)
    KSException::class_()->raise_format(str<"CGIEncoding">(), str<"String too long to decode.">());
  const char* bytes = self->cString();
  uint32_t length = self->cStringLength();
  std::string out;
  out.reserve(length);
  for (uint32_t i = 0; i < length; i++) {
    if (bytes[i] == escape && length - i > 2) {
      int value = hexValue(bytes[i + 1]) * 16 + hexValue(bytes[i + 2]);
      out.push_back(static_cast<char>(value & 0xFF));
      i += 2;
    } else {
      out.push_back(bytes[i]);
    }
  }
  return out;
}

KSString* decodeForCharacter(KSString* self, SEL, char escape) { return stringOfBytes(decodedBytes(self, escape)); }

// "+" stands for a space only where the sender wrote it; an escaped plus
// ("%2B") stays a plus, so encoding and decoding give the text back.
KSString* decodeURLEncodedString(KSString* self, SEL) {
  std::string text(self->cString(), self->cStringLength());
  for (char& c : text)
    if (c == '+') c = ' ';
  return stringOfBytes(decodedBytes(stringOfBytes(text), '%'));
}

void storeFormValue(KSMutableDictionary* into, KSString* key, KSString* value) {
  id existing = into->objectForKey(key);
  if (!existing) {
    into->setObject_forKey(value, key);
  } else if (ks::rootFace(existing)->isKindOfClass(KSMutableArray::class_())) {
    ks::as<KSMutableArray>(existing)->addObject(value);
  } else {
    into->setObject_forKey(KSMutableArray::class_()->arrayWithObjects(existing, value), key);
  }
}

KSMutableDictionary* scanFormValues(KSString* self, SEL) {
  KSMutableDictionary* values = KSMutableDictionary::class_()->dictionary();
  KSArray* items = self->componentsSeparatedByString(str<"&">());
  uint32_t itemCount = items->count();
  for (uint32_t i = 0; i < itemCount; i++) {
    KSString* item = ks::as<KSString>(items->objectAtIndex(i));
    KSArray* halves = item->componentsSeparatedByString(str<"=">());
    KSString* keyText = ks::as<KSString>(halves->objectAtIndex(0));
    halves->objectAtIndex(1);  // an item without "=" raises here, index out of range
    KSString* value = item->substringFromIndex(keyText->length() + 1)->_decodeURLEncodedString();
    KSArray* path = keyText->componentsSeparatedByString(str<".">());
    KSMutableDictionary* level = values;
    uint32_t depth = path->count();
    for (uint32_t d = 0; d + 1 < depth; d++) {
      KSString* component = ks::as<KSString>(path->objectAtIndex(d))->_decodeURLEncodedString();
      id next = level->objectForKey(component);
      if (!next || !ks::rootFace(next)->isKindOfClass(KSMutableDictionary::class_())) {
        next = KSMutableDictionary::class_()->dictionary();
        level->setObject_forKey(next, component);
      }
      level = ks::as<KSMutableDictionary>(next);
    }
    storeFormValue(level, ks::as<KSString>(path->objectAtIndex(depth - 1))->_decodeURLEncodedString(), value);
  }
  return values;
}

// ---- Form items of objects, arrays and dictionaries.

KSArray* objectFormValues(id self, SEL, KSString* key) {
  KSString* value = ks::rootFace(self)->description()->_asCGIEncodedString();
  return KSArray::class_()->arrayWithObject(KSString::class_()->_stringWithStrings(key, str<"=">(), value));
}

KSArray* arrayFormValues(KSArray* self, SEL, KSString* key) {
  KSMutableArray* items = KSMutableArray::class_()->array();
  uint32_t count = self->count();
  for (uint32_t i = 0; i < count; i++)
    items->addObjectsFromArray(ks::rootFace(self->objectAtIndex(i))->_encodeAsCGIFormValuesForKey(key));
  return items;
}

KSArray* dictionaryFormValues(KSDictionary* self, SEL, KSString* prefix) {
  KSMutableArray* items = KSMutableArray::class_()->array();
  KSEnumerator* keys = self->keyEnumerator();
  while (id key = keys->nextObject()) {
    KSString* encoded = ks::rootFace(key)->description()->_asCGIEncodedString();
    KSString* fullKey = prefix ? KSString::class_()->stringWithFormat(str<"%@.%@">(), prefix, encoded) : encoded;
    items->addObjectsFromArray(ks::rootFace(self->objectForKey(key))->_encodeAsCGIFormValuesForKey(fullKey));
  }
  return items;
}

KSString* dictionaryFormText(KSDictionary* self, SEL _cmd) {
  return dictionaryFormValues(self, _cmd, nil)->componentsJoinedByString(str<"&">());
}

}  // namespace

KS_REGISTER_CATEGORY(KSString, VLCGIEncoding,
                     {ks::method<encodeWithCharacter>("_encodeWithCharacter:"),
                      ks::method<asCGIEncodedString>("_asCGIEncodedString"),
                      ks::method<decodeForCharacter>("_decodeForCharacter:"),
                      ks::method<decodeURLEncodedString>("_decodeURLEncodedString"),
                      ks::method<scanFormValues>("_scanFormValues")});
KS_REGISTER_CATEGORY(KSObject, VLCGIEncoding, {ks::method<objectFormValues>("_encodeAsCGIFormValuesForKey:")});
KS_REGISTER_CATEGORY(KSArray, VLCGIEncoding, {ks::method<arrayFormValues>("_encodeAsCGIFormValuesForKey:")});
KS_REGISTER_CATEGORY(KSDictionary, VLCGIEncoding,
                     {ks::method<dictionaryFormValues>("_encodeAsCGIFormValuesForKey:"),
                      ks::method<dictionaryFormText>("_encodeAsCGIFormValues")});
