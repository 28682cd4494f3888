// HashTable's methods: open addressing over nbBuckets buckets, probing on
// from the key's home bucket. A zero key word marks an empty bucket, and no
// entry is removed but all at once, so the first empty bucket ends a probe
// and a table that is not full always has one.
#include "runtime/HashTable.h"

#include <cstring>

#include "runtime/obrt_zone.h"

namespace {

bool isObjectType(const char* type) { return type && type[0] == '@'; }
bool isStringType(const char* type) { return type && (type[0] == '*' || type[0] == '%'); }

uint32_t hashOf(HashTable* self, const void* key) {
  if (isObjectType(self->keyDesc))
    return ks::send<uint32_t>(static_cast<id>(const_cast<void*>(key)), ks::sel<"hash">());
  if (isStringType(self->keyDesc)) {
    uint32_t h = 2166136261u;  // FNV-1a
    for (const unsigned char* p = static_cast<const unsigned char*>(key); *p; p++) h = (h ^ *p) * 16777619u;
    return h;
  }
  uint64_t word = reinterpret_cast<uintptr_t>(key);
  word ^= word >> 33;
  word *= 0xff51afd7ed558ccdULL;
  return uint32_t(word ^ (word >> 33));
}

bool sameKey(HashTable* self, const void* stored, const void* key) {
  if (stored == key) return true;
  if (isObjectType(self->keyDesc))
    return ks::send<BOOL>(static_cast<id>(const_cast<void*>(stored)), ks::sel<"isEqual:">(),
                          static_cast<id>(const_cast<void*>(key)));
  if (isStringType(self->keyDesc)) return strcmp(static_cast<const char*>(stored), static_cast<const char*>(key)) == 0;
  return false;
}

// The bucket that holds key, or the empty one where it would go; null when
// every bucket holds another key.
HashTableBucket* find(HashTable* self, const void* key) {
  if (self->nbBuckets <= 0) return nullptr;
  uint32_t n = uint32_t(self->nbBuckets);
  uint32_t at = hashOf(self, key) % n;
  for (uint32_t probes = 0; probes < n; probes++) {
    HashTableBucket* b = &self->buckets[at];
    if (!b->key || sameKey(self, b->key, key)) return b;
    at = at + 1 == n ? 0 : at + 1;
  }
  return nullptr;
}

void rehash(HashTable* self, int64_t room) {
  if (room > INT32_MAX) room = INT32_MAX;
  HashTableBucket* old = self->buckets;
  int32_t oldCount = self->nbBuckets;
  self->buckets = static_cast<HashTableBucket*>(KXZoneCalloc(KXZoneFromPtr(self), size_t(room), sizeof(HashTableBucket)));
  self->nbBuckets = int32_t(room);
  for (int32_t i = 0; i < oldCount; i++)
    if (old[i].key) *find(self, old[i].key) = old[i];
  if (old) KXZoneFree(nullptr, old);
}

void* insert(HashTable* self, const void* key, void* value) {
  if (!key) return nullptr;
  HashTableBucket* b = find(self, key);
  if (!b) {
    rehash(self, int64_t(self->nbBuckets) * 2 + 1);
    b = find(self, key);
  }
  if (b->key) {
    void* previous = b->value;
    b->value = value;
    return previous;
  }
  b->key = key;
  b->value = value;
  self->count++;
  return nullptr;
}

HashTable* initKeyDesc(HashTable* self, SEL, const char* keyType, const char* valueType) {
  self->keyDesc = keyType;
  self->valueDesc = valueType;
  self->count = 0;
  self->nbBuckets = 0;
  self->buckets = nullptr;
  return self;
}

void* insertKey(HashTable* self, SEL, const void* key, void* value) {
  // Three quarters full: grow first, so that probes stay short.
  if (key && int64_t(self->count + 1) * 4 > int64_t(self->nbBuckets) * 3)
    rehash(self, self->nbBuckets < 7 ? 7 : int64_t(self->nbBuckets) * 2 + 1);
  return insert(self, key, value);
}

void* insertKeyNoRehash(HashTable* self, SEL, const void* key, void* value) { return insert(self, key, value); }

void* valueForKey(HashTable* self, SEL, const void* key) {
  if (!key) return nullptr;
  HashTableBucket* b = find(self, key);
  return b && b->key ? b->value : nullptr;
}

uint32_t count(HashTable* self, SEL) { return uint32_t(self->count); }

HashTableState initState(HashTable*, SEL) { return HashTableState{0, 0}; }

BOOL nextState(HashTable* self, SEL, HashTableState* state, const void** key, void** value) {
  if (!state) return NO;
  for (; state->i >= 0 && state->i < self->nbBuckets; state->i++) {
    HashTableBucket* b = &self->buckets[state->i];
    if (!b->key) continue;
    if (key) *key = b->key;
    if (value) *value = b->value;
    state->i++;
    return YES;
  }
  return NO;
}

HashTable* freeKeysValues(HashTable* self, SEL, void* keyFree, void* valueFree) {
  auto freeKey = reinterpret_cast<void (*)(void*)>(keyFree);
  auto freeValue = reinterpret_cast<void (*)(void*)>(valueFree);
  for (int32_t i = 0; i < self->nbBuckets; i++) {
    HashTableBucket b = self->buckets[i];
    if (!b.key) continue;
    self->buckets[i] = HashTableBucket{nullptr, nullptr};
    if (freeKey) freeKey(const_cast<void*>(b.key));
    if (freeValue) freeValue(b.value);
  }
  self->count = 0;
  return self;
}

id tableFree(HashTable* self, SEL) {
  if (self->buckets) KXZoneFree(nullptr, self->buckets);
  return ks::sendSuper<id>(&HashTable::_obrt_class, self, ks::sel<"free">());
}

// Version 1 marks the archive form the base library writes.
void load(Class self, SEL) { class_setVersion(self, 1); }

}  // namespace

KS_CLASS_DEFINITION(HashTable, Object);
KS_REGISTER_CLASS(HashTable, {
    ks::method<initKeyDesc>("initKeyDesc:valueDesc:"),
    ks::method<insertKey>("insertKey:value:"),
    ks::method<insertKeyNoRehash>("_insertKeyNoRehash:value:"),
    ks::method<valueForKey>("valueForKey:"),
    ks::method<count>("count"),
    ks::method<initState>("initState"),
    ks::method<nextState>("nextState:key:value:"),
    ks::method<freeKeysValues>("freeKeys:values:"),
    ks::method<tableFree>("free"),
}, {ks::method<load>("load")});
