// The concrete dictionaries' listings, read straight from their store in
// the engine's walk order (highest bucket first), so that keys, values and
// the keys of a value come out in the order keyEnumerator gives. Nothing
// here changes a store.
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSArrayBuffer.h"
#include "keelson/collections/KSConcreteDictionary.h"

namespace {

using ks::sel;
using Concrete = KSConcreteDictionary;  // the field view both classes share

id object(const void* word) { return static_cast<id>(const_cast<void*>(word)); }
uint32_t entryCount(Concrete* self) { return self->_table ? KSSimpleDictionaryCount(self->_table) : 0; }

// The listings send nothing while they walk, so nothing can change the
// store under them and the walk stops at the last entry.
void getObjectsAndKeys(Concrete* self, SEL, id* objects, id* keys) {
  KSSimpleDictionary* table = self->_table;
  if (!table) return;
  uint32_t i = 0;
  if (keys && objects) {
    KSSimpleDictionaryForEachEntry(table, [&](KSSimpleDictionaryBucket& b) {
      keys[i] = object(b.key);
      objects[i++] = object(b.value);
    });
  } else if (keys) {
    KSSimpleDictionaryForEachEntry(table, [&](KSSimpleDictionaryBucket& b) { keys[i++] = object(b.key); });
  } else if (objects) {
    KSSimpleDictionaryForEachEntry(table, [&](KSSimpleDictionaryBucket& b) { objects[i++] = object(b.value); });
  }
}

void getKeys(Concrete* self, SEL, id* keys) { getObjectsAndKeys(self, nullptr, nullptr, keys); }
void getObjects(Concrete* self, SEL, id* objects) { getObjectsAndKeys(self, nullptr, objects, nullptr); }

id listed(Concrete* self, bool values) {
  uint32_t n = entryCount(self);
  if (n == 0) return KSArray::class_()->array();
  ks::ObjectBuffer list(n);
  values ? getObjects(self, nullptr, list.data()) : getKeys(self, nullptr, list.data());
  return KSArray::class_()->arrayWithObjects_count(list.data(), n);
}

id allKeys(Concrete* self, SEL) { return listed(self, false); }
id allValues(Concrete* self, SEL) { return listed(self, true); }

id allKeysForObject(Concrete* self, SEL, id object) {
  uint32_t n = entryCount(self);
  if (n == 0) return KSArray::class_()->array();
  ks::ObjectBuffer keys(n);
  uint32_t found = 0;
  // isEqual: may reach code that changes the store: every bucket in use is looked at.
  KSSimpleDictionaryForEachEntry(self->_table, [&](KSSimpleDictionaryBucket& b) {
    id value = ::object(b.value);
    if (value == object || ks::send<BOOL>(value, sel<"isEqual:">(), object)) keys[found++] = ::object(b.key);
  }, /*untilCount=*/false);
  return KSArray::class_()->arrayWithObjects_count(keys.data(), found);
}

}  // namespace

#define KS_CONCRETE_LISTING                                            \
  {                                                                    \
    ks::method<allKeys>("allKeys"), ks::method<allValues>("allValues"), \
        ks::method<getObjectsAndKeys>("getObjects:andKeys:"),          \
        ks::method<getKeys>("getKeys:"), ks::method<getObjects>("getObjects:"), \
        ks::method<allKeysForObject>("allKeysForObject:"),             \
  }
KS_REGISTER_CATEGORY(KSConcreteDictionary, Listing, KS_CONCRETE_LISTING);
KS_REGISTER_CATEGORY(KSConcreteMutableDictionary, Listing, KS_CONCRETE_LISTING);
#undef KS_CONCRETE_LISTING
