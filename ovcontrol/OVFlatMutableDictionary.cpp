// The methods of OVFlatMutableDictionary: the dictionary primitives forward
// to _dict, made by every initializer, and the key-path write keeps the
// path whole. Reading by key path is the dictionary rule of the key-path
// category, which looks the whole path up first.
#include "ovcontrol/OVFlatMutableDictionary.h"

#include "keelson/collections/KSEnumerator.h"
#include "keelson/text/KSString.h"

namespace {

using ks::sel;

OVFlatMutableDictionary* initWithCapacity(OVFlatMutableDictionary* self, SEL, uint32_t capacity) {
  if (!self->_dict) self->_dict = KSMutableDictionary::class_()->alloc()->initWithCapacity(capacity);
  return self;
}

OVFlatMutableDictionary* init(OVFlatMutableDictionary* self, SEL) { return self->initWithCapacity(0); }

uint32_t count(OVFlatMutableDictionary* self, SEL) { return self->_dict->count(); }
id objectForKey(OVFlatMutableDictionary* self, SEL, id key) { return self->_dict->objectForKey(key); }
KSEnumerator* keyEnumerator(OVFlatMutableDictionary* self, SEL) { return self->_dict->keyEnumerator(); }
void setObjectForKey(OVFlatMutableDictionary* self, SEL, id object, id key) {
  self->_dict->setObject_forKey(object, key);
}
void removeObjectForKey(OVFlatMutableDictionary* self, SEL, id key) { self->_dict->removeObjectForKey(key); }

void takeValueForKeyPath(OVFlatMutableDictionary* self, SEL, id value, KSString* path) {
  if (value)
    self->setObject_forKey(value, path);
  else
    self->removeObjectForKey(path);
}

id validateTakeValueForKeyPath(OVFlatMutableDictionary* self, SEL, id value, KSString* path) {
  takeValueForKeyPath(self, nullptr, value, path);
  return value;
}

void dealloc(OVFlatMutableDictionary* self, SEL) {
  KSRelease(self->_dict);
  ks::sendSuper<void>(&OVFlatMutableDictionary::_obrt_class, self, sel<"dealloc">());
}

}  // namespace

KS_CLASS_DEFINITION(OVFlatMutableDictionary, KSMutableDictionary);
KS_REGISTER_CLASS(OVFlatMutableDictionary,
                  {
                      ks::method<init>("init"),
                      ks::method<initWithCapacity>("initWithCapacity:"),
                      ks::method<count>("count"),
                      ks::method<objectForKey>("objectForKey:"),
                      ks::method<keyEnumerator>("keyEnumerator"),
                      ks::method<setObjectForKey>("setObject:forKey:"),
                      ks::method<removeObjectForKey>("removeObjectForKey:"),
                      ks::method<takeValueForKeyPath>("takeValue:forKeyPath:"),
                      ks::method<validateTakeValueForKeyPath>("validateTakeValue:forKeyPath:"),
                      ks::method<dealloc>("dealloc"),
                  },
                  {}, {ks::ivar<&OVFlatMutableDictionary::_dict>("_dict")});
