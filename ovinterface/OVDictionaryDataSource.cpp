// OVDictionaryDataSource: dictionaries in memory; in a typed stream, its
// array (an archive's array that is no array reads as none).
#include "ovinterface/OVDictionaryDataSource.h"

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSCoder.h"

namespace {

using M = OVDictionaryDataSource;

id createObject(M*, SEL) { return KSMutableDictionary::class_()->dictionary(); }

// Before setArray: there is no array to insert into: the first insert
// makes one, so no inserted object is lost.
void insertObject(M* self, SEL, id object) {
  if (!object) return;
  if (!self->array) self->array = KSMutableArray::class_()->alloc()->init();
  self->array->addObject(object);
}

void deleteObject(M* self, SEL, id object) {
  if (object) self->array->removeObject(object);
}

BOOL canDelete(M*, SEL) { return YES; }
KSArray* fetchObjects(M* self, SEL) { return self->array; }

void setArray(M* self, SEL, KSArray* objects) {
  KSMutableArray* copy = objects ? objects->mutableCopy() : nullptr;
  KSRelease(self->array);
  self->array = copy;
}

void dealloc(M* self, SEL cmd) {
  KSRelease(self->array);
  ks::sendSuper<void>(&M::_obrt_class, self, cmd);
}

void encodeWithCoder(M* self, SEL, KSCoder* coder) { coder->encodeObject(self->array); }

id initWithCoder(M* self, SEL, KSCoder* coder) {
  self = ks::sendSuper<M*>(&M::_obrt_class, self, ks::sel<"init">());
  if (!self) return self;
  self->setArray(ks::as<KSArray>(coder->decodeObject()));
  return self;
}

}  // namespace

KS_CLASS_DEFINITION(OVDictionaryDataSource, OVDataSource);
KS_REGISTER_CLASS(OVDictionaryDataSource,
                  {
                      ks::method<createObject>("createObject"),
                      ks::method<insertObject>("insertObject:"),
                      ks::method<deleteObject>("deleteObject:"),
                      ks::method<canDelete>("canDelete"),
                      ks::method<fetchObjects>("fetchObjects"),
                      ks::method<setArray>("setArray:"),
                      ks::method<dealloc>("dealloc"),
                      ks::method<encodeWithCoder>("encodeWithCoder:"),
                      ks::method<initWithCoder>("initWithCoder:"),
                  },
                  {}, {ks::ivar<&M::array>("array")});
