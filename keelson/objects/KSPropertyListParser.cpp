// The text property-list reader and its strings-file variant, the
// property-list test and the readers of data and strings files; also
// KSString's propertyList and propertyListFromStringsFileFormat. The
// shared grammar is published once and never freed or changed.
#include "keelson/objects/KSPropertyListParser.h"
#include "keelson/objects/KSSerializer.h"

#include <atomic>
#include <cstring>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSData.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSEnumerator.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSLogMessage.h"
#include "keelson/text/KSString+Encodings.h"
#include "keelson/text/KSString.h"
#include "keelson/text/KSStringEncoding.h"

namespace {

using ks::sel;

std::atomic<KSDictionary*> sharedGrammar{nullptr};

KSDictionary* propertyListGrammar(Class parserClass) {
  KSDictionary* grammar = sharedGrammar.load(std::memory_order_acquire);
  if (grammar) return grammar;
  KSDictionary* made =
      ks::asClass<KSParser>(parserClass)
          ->parsedGrammarForString(ks::str<"String = parseString; Array = parseArray; Dictionary = parseDictionary; "
                                           "Data = parseData; xObject = Dictionary | Array | Data | String;">())
          ->retain();
  // Two threads may both make one; the first published stays for good.
  if (sharedGrammar.compare_exchange_strong(grammar, made, std::memory_order_acq_rel)) return made;
  made->release();
  return grammar;
}

KSPropertyListParser* initWithString(KSPropertyListParser* self, SEL, KSString* text) {
  KSDictionary* grammar = propertyListGrammar(self->isa);
  self = ks::as<KSPropertyListParser>(self->initWithGrammar(grammar));
  if (self) self->setString(text);
  return self;
}

id parseArray(KSPropertyListParser* self, SEL) {
  if (!self->parseSeparatorEqualTo(ks::str<"(">())) return nil;
  KSArray* elements = self->parseSuite_separator_allowOmitLastSeparator(ks::str<"xObject">(), ks::str<",">(), YES);
  self->expectSeparatorEqualTo(ks::str<")">());
  return elements;
}

id parseDictionary(KSPropertyListParser* self, SEL) {
  return self->parseDictionaryOfKey_value(ks::str<"String">(), ks::str<"xObject">());
}

// ---- Strings files

id parseDictionaryBracketLess(_KSPListParserOldStyle* self, SEL) {
  KSMutableDictionary* pairs = KSMutableDictionary::class_()->dictionaryWithCapacity(40);
  while (id key = self->parse(ks::str<"String">())) {
    id value = self->parseSeparatorEqualTo(ks::str<"=">()) ? self->expect(ks::str<"xObject">()) : key;
    pairs->setObject_forKey(value, key);
    if (!self->parseSeparatorEqualTo(ks::str<";">())) break;
  }
  return pairs;
}

id bracedPairs(_KSPListParserOldStyle* self) {
  if (self->parseSeparatorEqualTo(ks::str<"}">())) return KSDictionary::class_()->dictionary();
  id pairs = self->parseDictionaryBracketLess();
  self->expectSeparatorEqualTo(ks::str<"}">());
  return pairs;
}

id parseOldStyleDictionary(_KSPListParserOldStyle* self, SEL) {
  if (!self->parseSeparatorEqualTo(ks::str<"{">())) return nil;
  return bracedPairs(self);
}

id parseOldOrNewStringsFile(_KSPListParserOldStyle* self, SEL) {
  if (self->parseSeparatorEqualTo(ks::str<"{">())) return bracedPairs(self);
  return self->parseDictionaryBracketLess();
}

// ---- KSString

// Parses self with a new parser of parserClass inside a pool of its own;
// the value, or the exception, reaches the caller's pool.
id parseText(KSString* self, Class parserClass, id (*read)(KSPropertyListParser*)) {
  KSAutoreleasePool* pool = KSAutoreleasePool::class_()->alloc()->init();
  KSPropertyListParser* parser = ks::asClass<KSPropertyListParser>(parserClass)->alloc()->initWithString(self);
  id value = nil;
  KS_DURING
    value = read(parser);
    parser->expectEndOfInput();
  KS_HANDLER
    parser->release();
    localException->retain();
    pool->release();
    localException->autorelease();
    localException->raise();
  KS_ENDHANDLER
  parser->release();
  ks::rootFace(value)->retain();
  pool->release();
  return ks::rootFace(value)->autorelease();
}

id propertyList(KSString* self, SEL) {
  return parseText(self, KSPropertyListParser::class_(),
                   [](KSPropertyListParser* p) { return p->expect(ks::str<"xObject">()); });
}

id propertyListFromStringsFileFormat(KSString* self, SEL) {
  return parseText(self, _KSPListParserOldStyle::class_(), [](KSPropertyListParser* p) {
    return ks::as<_KSPListParserOldStyle>(p)->parseOldOrNewStringsFile();
  });
}

// The first little-endian word of the binary form is below 32.
bool looksBinary(KSData* data) {
  uint32_t length = data->length();
  auto* bytes = static_cast<const uint8_t*>(data->bytes());
  return length >= 8 && length % 4 == 0 && bytes[0] <= 31 && bytes[1] == 0 && bytes[2] == 0 && bytes[3] == 0;
}

// The binary form read with immutable containers; a malformed one is nil,
// as bad text is.
id readBinary(KSData* data) {
  id result = nil;
  KS_DURING
    uint32_t cursor = 0;
    result = KSDeserializer::class_()->deserializePropertyListFromData_atCursor_mutableContainers(data, &cursor, NO);
  KS_HANDLER
    result = nil;
  KS_ENDHANDLER
  return result;
}

KSString* newTextOfData(KSData* data) {
  uint32_t length = data->length();
  auto* bytes = static_cast<const uint8_t*>(data->bytes());
  bool unicode = length >= 2 && length % 2 == 0 &&
                 ((bytes[0] == 0xFE && bytes[1] == 0xFF) || (bytes[0] == 0xFF && bytes[1] == 0xFE));
  KSStringEncoding encoding = unicode ? KSUnicodeStringEncoding : ks::defaultCStringEncoding();
  return KSString::class_()->alloc()->initWithData_encoding(data, encoding);
}

}  // namespace

extern "C" {

uint32_t _KSIsPList(id object, BOOL deep) {
  if (!object) return KSNotPList;
  KSObject* o = ks::rootFace(object);
  if (o->isKindOfClass(KSString::class_())) return KSPListString;
  if (o->isKindOfClass(KSData::class_())) return KSPListData;
  if (o->isKindOfClass(KSArray::class_())) {
    if (deep) {
      KSArray* array = ks::as<KSArray>(object);
      for (uint32_t i = 0, n = array->count(); i < n; i++)
        if (!_KSIsPList(array->objectAtIndex(i), YES)) return KSNotPList;
    }
    return KSPListArray;
  }
  if (o->isKindOfClass(KSDictionary::class_())) {
    if (deep) {
      KSDictionary* dictionary = ks::as<KSDictionary>(object);
      KSEnumerator* keys = dictionary->keyEnumerator();
      while (id key = keys->nextObject())
        if (!_KSIsPList(key, YES) || !_KSIsPList(dictionary->objectForKey(key), YES)) return KSNotPList;
    }
    return KSPListDictionary;
  }
  return KSNotPList;
}

id _KSParseObjectFromASCIIPropertyListOrSerialization(KSData* data) {
  if (!data) return nil;
  if (looksBinary(data)) return readBinary(data);
  KSString* text = newTextOfData(data);
  if (!text) return nil;
  id result = nil;
  KS_DURING
    result = text->propertyList();
  KS_HANDLER
    KS_DURING
      result = text->propertyListFromStringsFileFormat();
    KS_HANDLER
      result = nil;
    KS_ENDHANDLER
  KS_ENDHANDLER
  text->release();
  return result;
}

id _KSParseStringsFile(KSString* path, BOOL log) {
  KSData* data = KSData::class_()->alloc()->initWithContentsOfFile(path);
  if (!data) return nil;
  if (looksBinary(data)) {
    id result = readBinary(data);
    data->release();
    return result;
  }
  KSString* text = newTextOfData(data);
  id result = nil;
  KS_DURING
    result = text->propertyListFromStringsFileFormat();
  KS_HANDLER
    if (!localException->name()->isEqualToString(KSParseErrorException)) {
      text->release();
      data->release();
      localException->raise();
    }
    if (log) KSLog(ks::str<"Syntax error in strings file %@: %@">(), path, localException->reason());
    result = nil;
  KS_ENDHANDLER
  text->release();
  data->release();
  return result;
}
}

KS_CLASS_DEFINITION(KSPropertyListParser, KSParser);
KS_REGISTER_CLASS(KSPropertyListParser,
                  {ks::method<initWithString>("initWithString:"), ks::method<parseArray>("parseArray"),
                   ks::method<parseDictionary>("parseDictionary")},
                  {});

KS_CLASS_DEFINITION(_KSPListParserOldStyle, KSPropertyListParser);
KS_REGISTER_CLASS(_KSPListParserOldStyle,
                  {ks::method<parseDictionaryBracketLess>("parseDictionaryBracketLess"),
                   ks::method<parseOldStyleDictionary>("parseDictionary"),
                   ks::method<parseOldOrNewStringsFile>("parseOldOrNewStringsFile")},
                  {});

KS_REGISTER_CATEGORY(KSString, PropertyList,
                     {ks::method<propertyList>("propertyList"),
                      ks::method<propertyListFromStringsFileFormat>("propertyListFromStringsFileFormat")});
