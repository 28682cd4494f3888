// Typed lookups and stores of the user defaults. The store keeps text, so
// the numeric and boolean lookups read strings only, and the typed stores
// write strings into the application domain.
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSData.h"
#include "keelson/collections/KSDecimalNumber.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/objects/KSLibraryPrivate.h"
#include "keelson/objects/KSLogFormat.h"
#include "keelson/os/KSUserDefaults.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"

namespace {

using ks::str;

// The value of key when it is of class cls, else nil.
template <class Face>
Face* valueOf(KSUserDefaults* self, KSString* key) {
  id value = self->objectForKey(key);
  return value && ks::rootFace(value)->isKindOfClass(Face::class_()) ? ks::as<Face>(value) : nullptr;
}

id stringForKey(KSUserDefaults* self, SEL, KSString* key) { return valueOf<KSString>(self, key); }
id arrayForKey(KSUserDefaults* self, SEL, KSString* key) { return valueOf<KSArray>(self, key); }
id dictionaryForKey(KSUserDefaults* self, SEL, KSString* key) { return valueOf<KSDictionary>(self, key); }
id dataForKey(KSUserDefaults* self, SEL, KSString* key) { return valueOf<KSData>(self, key); }

id stringArrayForKey(KSUserDefaults* self, SEL, KSString* key) {
  KSArray* array = valueOf<KSArray>(self, key);
  for (uint32_t i = 0, n = array ? array->count() : 0; i < n; i++)
    if (!ks::rootFace(array->objectAtIndex(i))->isKindOfClass(KSString::class_())) return nil;
  return array;
}

int integerForKey(KSUserDefaults* self, SEL, KSString* key) {
  KSString* text = valueOf<KSString>(self, key);
  return text ? text->intValue() : 0;
}
// A 64-bit value read as a decimal number, so digits beyond a double's
// precision are kept.
long longForKey(KSUserDefaults* self, SEL, KSString* key) {
  KSString* text = valueOf<KSString>(self, key);
  return text ? long(KSDecimalNumber::class_()->decimalNumberWithString_locale(text, nil)->longLongValue()) : 0;
}
float floatForKey(KSUserDefaults* self, SEL, KSString* key) {
  KSString* text = valueOf<KSString>(self, key);
  return text ? text->floatValue() : 0.0f;
}
double doubleForKey(KSUserDefaults* self, SEL, KSString* key) {
  KSString* text = valueOf<KSString>(self, key);
  return text ? text->doubleValue() : 0.0;
}
BOOL boolForKey(KSUserDefaults* self, SEL, KSString* key) {
  KSString* text = valueOf<KSString>(self, key);
  if (!text) return NO;
  return KSBOOLFromString(text) || text->intValue() != 0;
}

void setInteger(KSUserDefaults* self, SEL, int value, KSString* key) {
  self->setObject_forKey(ks::format("%d", value), key);
}
void setLong(KSUserDefaults* self, SEL, long value, KSString* key) {
  self->setObject_forKey(KSDecimalNumber::class_()->numberWithLongLong(value)->descriptionWithLocale(nil), key);
}
void setFloat(KSUserDefaults* self, SEL, float value, KSString* key) {
  self->setObject_forKey(ks::format("%f", double(value)), key);
}
void setDouble(KSUserDefaults* self, SEL, double value, KSString* key) {
  self->setObject_forKey(ks::format("%.16g", value), key);
}
void setBool(KSUserDefaults* self, SEL, BOOL value, KSString* key) {
  self->setObject_forKey(value ? str<"YES">() : str<"NO">(), key);
}

}  // namespace

KS_REGISTER_CATEGORY(KSUserDefaults, Typed,
                     {
                         ks::method<stringForKey>("stringForKey:"),
                         ks::method<arrayForKey>("arrayForKey:"),
                         ks::method<dictionaryForKey>("dictionaryForKey:"),
                         ks::method<dataForKey>("dataForKey:"),
                         ks::method<stringArrayForKey>("stringArrayForKey:"),
                         ks::method<integerForKey>("integerForKey:"),
                         ks::method<longForKey>("longForKey:"),
                         ks::method<floatForKey>("floatForKey:"),
                         ks::method<doubleForKey>("doubleForKey:"),
                         ks::method<boolForKey>("boolForKey:"),
                         ks::method<setInteger>("setInteger:forKey:"),
                         ks::method<setLong>("setLong:forKey:"),
                         ks::method<setFloat>("setFloat:forKey:"),
                         ks::method<setDouble>("setDouble:forKey:"),
                         ks::method<setBool>("setBool:forKey:"),
                     });
