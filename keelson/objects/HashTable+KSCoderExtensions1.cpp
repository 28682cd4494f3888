// The category KSCoderExtensions1 of HashTable: counted like every instance
// of the older root (a last release sends dealloc), coded as its count, key
// type, value type and then every key and value, and freeObjects, which
// releases the objects among its keys and values. The reader makes a bucket
// array of 2^(log2(n) + 1) - 1 buckets for n entries, worked out in 64 bits
// after n was checked against the bytes left, and takes only types whose
// values fit a bucket's word.
#include "keelson/objects/HashTable+KSCoderExtensions1.h"

#include <cstring>

#include "keelson/objects/KSArchiver.h"
#include "keelson/objects/KSCoder.h"
#include "keelson/objects/KSExtraRefCount.h"
#include "keelson/objects/KSLibraryPrivate.h"
#include "keelson/objects/KSObject.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSUniqueCString.h"
#include "keelson/objects/Object+KSCompatibility.h"
#include "keelson/os/KSZone.h"
#include "keelson/text/KSConstantString.h"
#include "runtime/StreamTable.h"

using ks::sel;

bool ks::older::fitsBucketWord(const char* type, bool isKey) {
  if (!type || !type[0] || type[1]) return false;
  if (strchr("cCsSiIlLqQfd*%@", type[0])) return true;
  return !isKey && type[0] == '!';
}

void ks::older::disposeWord(const char* type, void* word) {
  if (!type || !word) return;
  if (type[0] == '@') KSRelease(static_cast<id>(word));
  if (type[0] == '*') KSZoneFree(nullptr, word);
}

namespace {

void releaseWord(void* word) { KSRelease(static_cast<id>(word)); }
void keepWord(void*) {}

}  // namespace

void (*ks::older::releaserFor(const char* type))(void*) {
  return type && type[0] == '@' ? releaseWord : keepWord;
}

namespace {

void release(HashTable* self, SEL) {
  if (KSDecrementExtraRefCountWasZero(self)) ks::send<void>(self, sel<"dealloc">());
}

void encodeWithCoder(HashTable* self, SEL, KSCoder* coder) {
  HashTableState state = self->initState();
  coder->encodeValuesOfObrtTypes("i%%", &self->count, &self->keyDesc, &self->valueDesc);
  const void* key = nullptr;
  void* value = nullptr;
  while (self->nextState_key_value(&state, &key, &value)) {
    coder->encodeValueOfObrtType_at(self->keyDesc, &key);
    coder->encodeValueOfObrtType_at(self->valueDesc, &value);
  }
}

// A type read in the older form: a C string copy, made unique.
const char* uniqued(char* copy) {
  const char* unique = copy ? _KSUniqueCString(copy) : nullptr;
  KSZoneFree(nullptr, copy);
  return unique;
}

// Frees the receiver when the read ends by a raise, after letting go of
// what was read into it and of the key and value read but not yet stored.
struct FreeTableOnRaise {
  HashTable* table;
  void* key = nullptr;
  void* value = nullptr;
  ~FreeTableOnRaise() {
    if (!table) return;
    ks::older::disposeWord(table->keyDesc, key);
    ks::older::disposeWord(table->valueDesc, value);
    for (int32_t i = 0; i < table->nbBuckets; i++) {
      ks::older::disposeWord(table->keyDesc, const_cast<void*>(table->buckets[i].key));
      ks::older::disposeWord(table->valueDesc, table->buckets[i].value);
      table->buckets[i] = HashTableBucket{nullptr, nullptr};
    }
    table->count = 0;
    ks::send<void>(table, sel<"dealloc">());
  }
};

HashTable* initWithCoder(HashTable* self, SEL cmd, KSCoder* coder) {
  FreeTableOnRaise guard{self};
  int32_t n = 0;
  const char* keyType = nullptr;
  const char* valueType = nullptr;
  if (coder->versionForClassName(ks::str<"HashTable">()) == 0) {
    char* keyCopy = nullptr;
    char* valueCopy = nullptr;
    coder->decodeValuesOfObrtTypes("i**", &n, &keyCopy, &valueCopy);
    keyType = uniqued(keyCopy);
    valueType = uniqued(valueCopy);
  } else {
    coder->decodeValuesOfObrtTypes("i%%", &n, &keyType, &valueType);
  }
  if (!keyType || !valueType)
    ks::raise(KSInternalInconsistencyException, "%@: key or value description is NULL", _KSMethodExceptionProem(self, cmd));
  bool streamTable = self->isKindOf(StreamTable::class_());
  if (!ks::older::fitsBucketWord(keyType, true) || !ks::older::fitsBucketWord(valueType, false) ||
      (streamTable && strcmp(valueType, "!") != 0))
    ks::raise(KSInconsistentArchiveException, "*** %s archive: key type '%s' or value type '%s' does not fit a bucket",
              self->isa->name, keyType, valueType);
  if (n < 0) ks::raise(KSInconsistentArchiveException, "*** %s archive: negative count %d", self->isa->name, n);
  ks::checkCoderRoom(coder, uint32_t(n), nil);
  uint64_t buckets = (uint64_t(1) << (KSLog2(uint32_t(n)) + 1)) - 1;
  if (buckets > INT32_MAX) ks::raise(KSInconsistentArchiveException, "*** %s archive: count %d too large", self->isa->name, n);
  self->keyDesc = keyType;
  self->valueDesc = valueType;
  self->count = 0;
  self->buckets = static_cast<HashTableBucket*>(KSZoneCalloc(self->zone(), size_t(buckets), sizeof(HashTableBucket)));
  self->nbBuckets = int32_t(buckets);
  for (int32_t i = 0; i < n; i++) {
    // Read into whole words, which narrower types fill only in part.
    coder->decodeValueOfObrtType_at(keyType, &guard.key);
    coder->decodeValueOfObrtType_at(valueType, &guard.value);
    if (!guard.key) ks::raise(KSInconsistentArchiveException, "*** %s archive: a key of zero", self->isa->name);
    int32_t before = self->count;
    void* previous = self->_insertKeyNoRehash_value(guard.key, guard.value);
    // A key given twice: the first stays, with the value given last.
    if (self->count == before) {
      ks::older::disposeWord(keyType, guard.key);
      ks::older::disposeWord(valueType, previous);
    }
    guard.key = guard.value = nullptr;
  }
  guard.table = nullptr;
  return self;
}

HashTable* freeObjects(HashTable* self, SEL) {
  return self->freeKeys_values(ks::older::releaserFor(self->keyDesc), ks::older::releaserFor(self->valueDesc));
}

}  // namespace

KS_REGISTER_CATEGORY(HashTable, KSCoderExtensions1,
                     {
                         ks::method<ks::older::retain>("retain"),
                         ks::method<ks::older::retainCount>("retainCount"),
                         ks::method<ks::older::autorelease>("autorelease"),
                         ks::method<release>("release"),
                         ks::method<encodeWithCoder>("encodeWithCoder:"),
                         ks::method<initWithCoder>("initWithCoder:"),
                         ks::method<freeObjects>("freeObjects"),
                     });
