// KSArray's text form (its description) and its property-list files:
// writing the text with a final newline, reading files back through the
// property-list reader. A read answers a collection of the receiver's side
// of the cluster, or nil; the receiver is freed in every case.
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSData.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSPropertyListText.h"
#include "keelson/objects/KSPropertyListParser.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSMutableString.h"

namespace {

using ks::sel;

KSString* descriptionWithLocaleIndent(KSArray* self, SEL, id locale, uint32_t level) {
  ks::plist::TwoForms text("(", level);
  for (uint32_t i = 0, n = self->count(); i < n; i++) {
    text.startEntry();
    text.add(ks::plist::elementText(self->objectAtIndex(i), locale, level));
    text.endEntry(i + 1 < n ? ", " : "", i + 1 < n ? ", \n" : "\n");
  }
  return text.finish(")", ")");
}

KSString* descriptionWithLocale(KSArray* self, SEL, id locale) { return self->descriptionWithLocale_indent(locale, 0); }
KSString* description(KSArray* self, SEL) { return self->descriptionWithLocale_indent(nil, 0); }

KSString* stringToWrite(KSArray* self, SEL) {
  KSString* text = self->descriptionWithLocale_indent(nil, 0);
  if (text->hasSuffix(ks::str<"\n">())) return text;
  if (text->isKindOfClass(KSMutableString::class_())) {
    ks::as<KSMutableString>(text)->appendString(ks::str<"\n">());
    return text;
  }
  return text->stringByAppendingString(ks::str<"\n">());
}

BOOL writeToFile(KSArray* self, SEL, KSString* path, BOOL atomically) {
  return self->_stringToWrite()->writeToFile_atomically(path, atomically);
}
BOOL writeToURL(KSArray* self, SEL, id url, BOOL atomically) {
  return self->_stringToWrite()->writeToURL_atomically(url, atomically);
}

// The parsed array, copied mutable or not into the receiver's zone.
id initWithData(KSArray* self, KSData* data, bool mutableResult) {
  KSZone* zone = self->zone();
  self->dealloc();
  id parsed = data ? _KSParseObjectFromASCIIPropertyListOrSerialization(data) : nil;
  if (!parsed || !ks::rootFace(parsed)->isKindOfClass(KSArray::class_())) return nil;
  KSArray* array = ks::as<KSArray>(parsed);
  return mutableResult ? id(array->mutableCopyWithZone(zone)) : id(array->copyWithZone(zone));
}

id privateInitWithData(KSArray* self, SEL, KSData* data) { return initWithData(self, data, false); }

id initWithContentsOfFile(KSArray* self, SEL, KSString* path) {
  KSData* data = KSData::class_()->alloc()->initWithContentsOfFile(path);
  id result = self->_initWithData(data);
  data->release();
  return result;
}

id initWithContentsOfURL(KSArray* self, SEL, id url) {
  KSData* data = KSData::class_()->alloc()->initWithContentsOfURL(url);
  id result = self->_initWithData(data);
  data->release();
  return result;
}

id mutableInitWithContentsOfFile(KSMutableArray* self, SEL, KSString* path) {
  KSData* data = KSData::class_()->alloc()->initWithContentsOfFile(path);
  id result = initWithData(self, data, true);
  data->release();
  return result;
}

id mutableInitWithContentsOfURL(KSMutableArray* self, SEL, id url) {
  KSData* data = KSData::class_()->alloc()->initWithContentsOfURL(url);
  id result = initWithData(self, data, true);
  data->release();
  return result;
}

id arrayWithContentsOfFile(Class self, SEL, KSString* path) {
  return ks::rootFace(ks::asClass<KSArray>(self)->alloc()->initWithContentsOfFile(path))->autorelease();
}
id arrayWithContentsOfURL(Class self, SEL, id url) {
  return ks::rootFace(ks::asClass<KSArray>(self)->alloc()->initWithContentsOfURL(url))->autorelease();
}

}  // namespace

KS_REGISTER_CATEGORY(KSArray, PropertyList,
                     {
                         ks::method<descriptionWithLocaleIndent>("descriptionWithLocale:indent:"),
                         ks::method<descriptionWithLocale>("descriptionWithLocale:"),
                         ks::method<description>("description"),
                         ks::method<stringToWrite>("_stringToWrite"),
                         ks::method<writeToFile>("writeToFile:atomically:"),
                         ks::method<writeToURL>("writeToURL:atomically:"),
                         ks::method<privateInitWithData>("_initWithData:"),
                         ks::method<initWithContentsOfFile>("initWithContentsOfFile:"),
                         ks::method<initWithContentsOfURL>("initWithContentsOfURL:"),
                     },
                     {
                         ks::method<arrayWithContentsOfFile>("arrayWithContentsOfFile:"),
                         ks::method<arrayWithContentsOfURL>("arrayWithContentsOfURL:"),
                     });

KS_REGISTER_CATEGORY(KSMutableArray, PropertyList,
                     {
                         ks::method<mutableInitWithContentsOfFile>("initWithContentsOfFile:"),
                         ks::method<mutableInitWithContentsOfURL>("initWithContentsOfURL:"),
                     });
