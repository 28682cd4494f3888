// The test classes' methods: each keeps its count or answer in the instance
// and appends what it was sent to the shared log.
#include "hash_test_objects.h"

HashTestLog& hashTestLog() {
  static HashTestLog log;
  return log;
}

namespace {

id objectRetain(HashTestObject* self, SEL) {
  self->retains++;
  hashTestLog().events.push_back(std::string("retain ") + self->name);
  return self;
}

void objectRelease(HashTestObject* self, SEL) {
  self->retains--;
  hashTestLog().events.push_back(std::string("release ") + self->name);
}

uint32_t objectHash(HashTestObject* self, SEL) {
  hashTestLog().hashSends++;
  return self->hashValue;
}

BOOL objectIsEqual(HashTestObject* self, SEL, id other) {
  hashTestLog().isEqualSends++;
  return self->equalityKey == ks::as<HashTestObject>(other)->equalityKey;
}

id objectDescription(HashTestObject* self, SEL) { return &self->description; }

const char* textUTF8String(HashTestText* self, SEL) { return self->text; }

}  // namespace

HashTestObject::HashTestObject(const char* name, uint32_t hashValue, int equalityKey)
    : obrt_object{HashTestObject::class_()},
      name(name),
      hashValue(hashValue),
      equalityKey(equalityKey),
      retains(0),
      description{} {
  description.isa = HashTestText::class_();
  description.text = name;
}

KS_ROOT_CLASS_DEFINITION(HashTestText);
static ks::ClassRegistration<HashTestText> textRegistration({ks::method<textUTF8String>("UTF8String")});

KS_ROOT_CLASS_DEFINITION(HashTestObject);
static ks::ClassRegistration<HashTestObject> objectRegistration(
    {ks::method<objectRetain>("retain"), ks::method<objectRelease>("release"), ks::method<objectHash>("hash"),
     ks::method<objectIsEqual>("isEqual:"), ks::method<objectDescription>("description")});
