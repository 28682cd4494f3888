// StreamTable's part of the category KSCoderExtensions1: a table coded as a
// HashTable (whose "!" values write nothing), then every key again with
// its pickle's bytes; the values are decoded only when asked for, by
// valueForStreamKey: and nextStreamState:key:value:, through getObject_new,
// with the class allow-list of the unarchiver that read the table.
// freeObjects releases the objects among the keys and frees every pickle.
#include "keelson/objects/StreamTable+KSCoderExtensions1.h"

#include <cstring>

#include "keelson/collections/KSData.h"
#include "keelson/objects/HashTable+KSCoderExtensions1.h"
#include "keelson/objects/KSArchiver.h"
#include "keelson/objects/KSCoder.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSUnarchiver.h"
#include "keelson/os/KSZone.h"

using ks::sel;

id getObject_new(StreamTablePickle* pickle, KSZone* zone) {
  if (!pickle) return nil;
  if (!pickle->object) {
    KSData* data = KSData::class_()->dataWithBytes_length(pickle->bytes, uint32_t(pickle->length));
    KSUnarchiver* unarchiver = data ? KSUnarchiver::class_()->allocWithZone(zone)->initForReadingWithData(data) : nullptr;
    if (unarchiver) {
      unarchiver->autorelease();
      unarchiver->setObjectZone(zone);
      unarchiver->setClassFilter(pickle->classFilter);
      pickle->object = KSRetain(unarchiver->decodeObject());
    }
  }
  return pickle->object;
}

namespace {

void freePickle(void* word) {
  auto* pickle = static_cast<StreamTablePickle*>(word);
  if (!pickle) return;
  KSRelease(pickle->object);
  if (pickle->bytes) KSZoneFree(KSZoneFromPointer(pickle->bytes), pickle->bytes);
  KSZoneFree(KSZoneFromPointer(pickle), pickle);
}

// HashTable's own method, whatever poses as HashTable.
IMP hashTableMethod(SEL s) { return class_lookupMethod(obrt_getOrigClass("HashTable"), s); }

void encodeWithCoder(StreamTable* self, SEL cmd, KSCoder* coder) {
  HashTableState state = self->initState();
  reinterpret_cast<void (*)(id, SEL, KSCoder*)>(hashTableMethod(cmd))(self, cmd, coder);
  const void* key = nullptr;
  void* value = nullptr;
  while (self->nextState_key_value(&state, &key, &value)) {
    auto* pickle = static_cast<StreamTablePickle*>(value);
    int32_t length = pickle ? pickle->length : 0;
    coder->encodeValueOfObrtType_at(self->keyDesc, &key);
    coder->encodeValueOfObrtType_at("i", &length);
    if (length) coder->encodeArrayOfObrtType_count_at("c", uint32_t(length), pickle->bytes);
  }
}

// Frees the receiver when the read of the pickles ends by a raise, after
// letting go of its keys and pickles and of the key and pickle pending.
struct FreeStreamTableOnRaise {
  StreamTable* table;
  void* key = nullptr;
  StreamTablePickle* pickle = nullptr;
  ~FreeStreamTableOnRaise() {
    if (!table) return;
    ks::older::disposeWord(table->keyDesc, key);
    freePickle(pickle);
    for (int32_t i = 0; i < table->nbBuckets; i++) {
      ks::older::disposeWord(table->keyDesc, const_cast<void*>(table->buckets[i].key));
      freePickle(table->buckets[i].value);
      table->buckets[i] = HashTableBucket{nullptr, nullptr};
    }
    table->count = 0;
    ks::send<void>(table, sel<"dealloc">());
  }
};

StreamTable* initWithCoder(StreamTable* self, SEL cmd, KSCoder* coder) {
  KSZone* zone = self->zone();
  // Reading as a HashTable checked the types ("!" values, which read as
  // null pickles) and frees the receiver if it raises.
  self = reinterpret_cast<StreamTable* (*)(id, SEL, KSCoder*)>(hashTableMethod(cmd))(self, cmd, coder);
  if (!self) return self;
  auto* unarchiver = ks::asIfInstance<KSUnarchiver>(coder);
  FreeStreamTableOnRaise guard{self};
  int32_t n = self->count;
  for (int32_t i = 0; i < n; i++) {
    guard.pickle = static_cast<StreamTablePickle*>(KSZoneCalloc(zone, 1, sizeof(StreamTablePickle)));
    coder->decodeValueOfObrtType_at(self->keyDesc, &guard.key);
    coder->decodeValueOfObrtType_at("i", &guard.pickle->length);
    int32_t length = guard.pickle->length;
    if (length < 0) ks::raise(KSInconsistentArchiveException, "*** StreamTable archive: negative byte count %d", length);
    ks::checkCoderRoom(coder, uint32_t(length), nil);
    guard.pickle->bytes = static_cast<char*>(KSZoneMalloc(zone, length ? size_t(length) : 1));
    if (length) coder->decodeArrayOfObrtType_count_at("c", uint32_t(length), guard.pickle->bytes);
    guard.pickle->object = nil;
    guard.pickle->classFilter = unarchiver ? unarchiver->classFilter : nullptr;
    if (!guard.key) ks::raise(KSInconsistentArchiveException, "*** StreamTable archive: a key of zero");
    int32_t before = self->count;
    freePickle(self->insertKey_value(guard.key, guard.pickle));
    if (self->count == before) ks::older::disposeWord(self->keyDesc, guard.key);  // the table keeps its own
    guard.key = nullptr;
    guard.pickle = nullptr;
  }
  guard.table = nullptr;
  return self;
}

id valueForStreamKey(StreamTable* self, SEL, const void* key) {
  return getObject_new(static_cast<StreamTablePickle*>(self->valueForKey(key)), self->zone());
}

BOOL nextStreamState(StreamTable* self, SEL, HashTableState* state, const void** key, id* object) {
  void* pickle = nullptr;
  BOOL more = self->nextState_key_value(state, key, &pickle);
  id value = getObject_new(static_cast<StreamTablePickle*>(pickle), self->zone());
  if (object) *object = value;
  return more;
}

StreamTable* freeObjects(StreamTable* self, SEL) {
  return static_cast<StreamTable*>(self->freeKeys_values(ks::older::releaserFor(self->keyDesc), freePickle));
}

}  // namespace

KS_REGISTER_CATEGORY(StreamTable, KSCoderExtensions1,
                     {
                         ks::method<encodeWithCoder>("encodeWithCoder:"),
                         ks::method<initWithCoder>("initWithCoder:"),
                         ks::method<valueForStreamKey>("valueForStreamKey:"),
                         ks::method<nextStreamState>("nextStreamState:key:value:"),
                         ks::method<freeObjects>("freeObjects"),
                     });
