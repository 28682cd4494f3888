// KSDictionary's text forms (its description, with keys sorted when they
// all answer compare:, and the strings-file form) and its property-list
// files. A read answers a dictionary of the receiver's side of the
// cluster, or nil; the receiver is freed in every case.
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSData.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSEnumerator.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSPropertyListText.h"
#include "keelson/objects/KSPropertyListParser.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSMutableString.h"

namespace {

using ks::sel;

KSArray* keysInWritingOrder(KSDictionary* self) {
  KSArray* keys = self->allKeys();
  SEL compare = sel<"compare:">();
  for (uint32_t i = 0, n = keys->count(); i < n; i++)
    if (!ks::rootFace(keys->objectAtIndex(i))->respondsToSelector(compare)) return keys;
  return keys->sortedArrayUsingSelector(compare);
}

KSString* descriptionWithLocaleIndent(KSDictionary* self, SEL, id locale, uint32_t level) {
  ks::plist::TwoForms text("{", level);
  KSArray* keys = keysInWritingOrder(self);
  for (uint32_t i = 0, n = keys->count(); i < n; i++) {
    id key = keys->objectAtIndex(i);
    KSString* k = ks::plist::elementText(key, locale, level);
    KSString* v = ks::plist::elementText(self->objectForKey(key), locale, level);
    text.startEntry();
    text.add(k);
    text.add(ks::str<" = ">());
    text.add(v);
    text.endEntry("; ", "; \n");
  }
  return text.finish("}", "}");
}

KSString* descriptionWithLocale(KSDictionary* self, SEL, id locale) {
  return self->descriptionWithLocale_indent(locale, 0);
}
KSString* description(KSDictionary* self, SEL) { return self->descriptionWithLocale_indent(nil, 0); }

KSString* descriptionInStringsFileFormat(KSDictionary* self, SEL) {
  KSMutableString* text = KSMutableString::class_()->stringWithCapacity(64);
  KSEnumerator* keys = self->keyEnumerator();
  while (id key = keys->nextObject()) {
    id value = self->objectForKey(key);
    text->appendString(ks::as<KSString>(key)->quotedStringRepresentation());
    text->appendString(ks::str<" = ">());
    KSObject* v = ks::rootFace(value);
    text->appendString(v->isKindOfClass(KSString::class_()) ? ks::as<KSString>(value)->quotedStringRepresentation()
                                                            : v->description());
    text->appendString(ks::str<";\n">());
  }
  return text;
}

KSString* stringToWrite(KSDictionary* self, SEL) {
  KSString* text = self->descriptionWithLocale_indent(nil, 0);
  uint32_t length = text->length();
  if (length && text->characterAtIndex(length - 1) == '\n') return text;
  if (text->isKindOfClass(KSMutableString::class_())) {
    ks::as<KSMutableString>(text)->appendString(ks::str<"\n">());
    return text;
  }
  return text->stringByAppendingString(ks::str<"\n">());
}

BOOL writeToFile(KSDictionary* self, SEL, KSString* path, BOOL atomically) {
  return self->_stringToWrite()->writeToFile_atomically(path, atomically);
}
BOOL writeToURL(KSDictionary* self, SEL, id url, BOOL atomically) {
  return self->_stringToWrite()->writeToURL_atomically(url, atomically);
}

id initWithData(KSDictionary* self, KSData* data, bool mutableResult) {
  KSZone* zone = self->zone();
  self->dealloc();
  id parsed = data ? _KSParseObjectFromASCIIPropertyListOrSerialization(data) : nil;
  if (!parsed || !ks::rootFace(parsed)->isKindOfClass(KSDictionary::class_())) return nil;
  KSDictionary* dictionary = ks::as<KSDictionary>(parsed);
  return mutableResult ? id(dictionary->mutableCopyWithZone(zone)) : id(dictionary->copyWithZone(zone));
}

id privateInitWithData(KSDictionary* self, SEL, KSData* data) { return initWithData(self, data, false); }

template <bool Mutable, class Load>
id readWith(KSDictionary* self, Load load) {
  KSData* data = load(KSData::class_()->alloc());
  id result = Mutable ? initWithData(self, data, true) : self->_initWithData(data);
  data->release();
  return result;
}

id initWithContentsOfFile(KSDictionary* self, SEL, KSString* path) {
  return readWith<false>(self, [path](KSData* d) { return d->initWithContentsOfFile(path); });
}
id initWithContentsOfURL(KSDictionary* self, SEL, id url) {
  return readWith<false>(self, [url](KSData* d) { return d->initWithContentsOfURL(url); });
}
id mutableInitWithContentsOfFile(KSMutableDictionary* self, SEL, KSString* path) {
  return readWith<true>(self, [path](KSData* d) { return d->initWithContentsOfFile(path); });
}
id mutableInitWithContentsOfURL(KSMutableDictionary* self, SEL, id url) {
  return readWith<true>(self, [url](KSData* d) { return d->initWithContentsOfURL(url); });
}

id dictionaryWithContentsOfFile(Class self, SEL, KSString* path) {
  return ks::rootFace(ks::asClass<KSDictionary>(self)->alloc()->initWithContentsOfFile(path))->autorelease();
}
id dictionaryWithContentsOfURL(Class self, SEL, id url) {
  return ks::rootFace(ks::asClass<KSDictionary>(self)->alloc()->initWithContentsOfURL(url))->autorelease();
}

}  // namespace

KS_REGISTER_CATEGORY(KSDictionary, PropertyList,
                     {
                         ks::method<descriptionWithLocaleIndent>("descriptionWithLocale:indent:"),
                         ks::method<descriptionWithLocale>("descriptionWithLocale:"),
                         ks::method<description>("description"),
                         ks::method<descriptionInStringsFileFormat>("descriptionInStringsFileFormat"),
                         ks::method<stringToWrite>("_stringToWrite"),
                         ks::method<writeToFile>("writeToFile:atomically:"),
                         ks::method<writeToURL>("writeToURL:atomically:"),
                         ks::method<privateInitWithData>("_initWithData:"),
                         ks::method<initWithContentsOfFile>("initWithContentsOfFile:"),
                         ks::method<initWithContentsOfURL>("initWithContentsOfURL:"),
                     },
                     {
                         ks::method<dictionaryWithContentsOfFile>("dictionaryWithContentsOfFile:"),
                         ks::method<dictionaryWithContentsOfURL>("dictionaryWithContentsOfURL:"),
                     });

KS_REGISTER_CATEGORY(KSMutableDictionary, PropertyList,
                     {
                         ks::method<mutableInitWithContentsOfFile>("initWithContentsOfFile:"),
                         ks::method<mutableInitWithContentsOfURL>("initWithContentsOfURL:"),
                     });
