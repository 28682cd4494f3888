// Key-value coding of dictionaries (categories of KSDictionary and
// KSMutableDictionary): a key is an entry, never an unknown key; a key
// path is first looked up whole, so a dictionary may hold keys with dots.
// Only a mutable dictionary can be written.
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/_OVKeyBindings.h"

namespace {

using ks::sel;

id valueForKey(KSDictionary* self, SEL, KSString* key) { return self->objectForKey(key); }

id valueForKeyPath(KSDictionary* self, SEL _cmd, KSString* path) {
  if (id whole = self->objectForKey(path)) return whole;
  return ks::sendSuper<id>(&KSDictionary::_obrt_class, self, _cmd, path);
}

void takeValueForKey(KSDictionary* self, SEL, id, KSString*) {
  self->doesNotRecognizeSelector(sel<"takeValue:forKey:">());
}

void takeStoredValueForKey(KSDictionary* self, SEL, id value, KSString* key) {
  self->takeValue_forKey(value, key);
}

void mutableTakeValueForKey(KSMutableDictionary* self, SEL, id value, KSString* key) {
  if (value)
    self->setObject_forKey(value, key);
  else
    self->removeObjectForKey(key);
}

}  // namespace

bool ov::readsKeysAsDictionary(Class cls) {
  return class_lookupMethod(cls, sel<"valueForKey:">()) == reinterpret_cast<IMP>(valueForKey) &&
         class_lookupMethod(cls, sel<"valueForKeyPath:">()) == reinterpret_cast<IMP>(valueForKeyPath);
}

KS_REGISTER_CATEGORY(KSDictionary, OVKeyValueCoding,
                     {
                         ks::method<valueForKey>("valueForKey:"),
                         ks::method<valueForKey>("storedValueForKey:"),
                         ks::method<valueForKeyPath>("valueForKeyPath:"),
                         ks::method<takeValueForKey>("takeValue:forKey:"),
                         ks::method<takeStoredValueForKey>("takeStoredValue:forKey:"),
                     });
KS_REGISTER_CATEGORY(KSMutableDictionary, OVKeyValueCoding,
                     {
                         ks::method<mutableTakeValueForKey>("takeValue:forKey:"),
                         ks::method<mutableTakeValueForKey>("takeStoredValue:forKey:"),
                     });
