// KSDictionary's text forms (its description, with keys sorted when they
// all answer compare:, and the strings-file form) and its property-list
// files. A read answers a dictionary of the receiver's side of the
// cluster, or nil; the receiver is freed in every case.
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSEnumerator.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSPropertyListText.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSMutableString.h"

namespace {

KSArray* keysInWritingOrder(KSDictionary* self) {
  KSArray* keys = self->allKeys();
  SEL compare = ks::sel<"compare:">();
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

}  // namespace

KS_REGISTER_CATEGORY(KSDictionary, PropertyList,
                     {
                         ks::method<descriptionWithLocaleIndent>("descriptionWithLocale:indent:"),
                         ks::method<ks::plist::descriptionWithLocale<KSDictionary>>("descriptionWithLocale:"),
                         ks::method<ks::plist::description<KSDictionary>>("description"),
                         ks::method<descriptionInStringsFileFormat>("descriptionInStringsFileFormat"),
                         ks::method<ks::plist::stringToWrite<KSDictionary>>("_stringToWrite"),
                         ks::method<ks::plist::writeToFile<KSDictionary>>("writeToFile:atomically:"),
                         ks::method<ks::plist::writeToURL<KSDictionary>>("writeToURL:atomically:"),
                         ks::method<ks::plist::initWithData<KSDictionary>>("_initWithData:"),
                         ks::method<ks::plist::initWithContentsOfFile<KSDictionary, false>>("initWithContentsOfFile:"),
                         ks::method<ks::plist::initWithContentsOfURL<KSDictionary, false>>("initWithContentsOfURL:"),
                     },
                     {
                         ks::method<ks::plist::withContentsOfFile<KSDictionary>>("dictionaryWithContentsOfFile:"),
                         ks::method<ks::plist::withContentsOfURL<KSDictionary>>("dictionaryWithContentsOfURL:"),
                     });

// Only the top level of what a mutable reader answers is mutable.
KS_REGISTER_CATEGORY(KSMutableDictionary, PropertyList,
                     {
                         ks::method<ks::plist::initWithContentsOfFile<KSDictionary, true>>("initWithContentsOfFile:"),
                         ks::method<ks::plist::initWithContentsOfURL<KSDictionary, true>>("initWithContentsOfURL:"),
                     });
