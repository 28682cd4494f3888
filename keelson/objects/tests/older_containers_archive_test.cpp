// The older root's containers through the typed-stream archiver and back:
// each empty and full, the older forms an archive of class version 0
// holds, the bucket count a table's reader makes, the lazy values of a
// stream table, freeObjects, and the archives from outside that the
// readers refuse before they allocate or read past a buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSData.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/objects/KSArchiver.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSExtraRefCount.h"
#include "keelson/objects/KSUnarchiver.h"
#include "keelson/objects/KSUniqueCString.h"
#include "keelson/objects/StreamTable+KSCoderExtensions1.h"
#include "keelson/os/KSZone.h"
#include "keelson/text/KSString.h"
#include "objects_fixtures.h"
#include "runtime/List.h"
#include "runtime/Storage.h"
#include "runtime/StreamTable.h"

// Archived as the class the test names, writing what the test writes: for
// archives in forms this library never writes.
struct ForgedContainer : KSObject {
  KS_CLASS_FACE(ForgedContainer)
};

namespace {

Class forgedClass = nullptr;
std::function<void(KSCoder*)> forgedBody;

Class forgedClassForArchiver(ForgedContainer*, SEL) { return forgedClass; }
void forgedEncode(ForgedContainer*, SEL, KSCoder* coder) { forgedBody(coder); }

KSData* archive(id root) { return KSArchiver::class_()->archivedDataWithRootObject(root); }

// An archive of one object of class cls at version, its contents written by body.
KSData* forge(Class cls, int version, std::function<void(KSCoder*)> body) {
  int saved = class_getVersion(cls);
  class_setVersion(cls, version);
  forgedClass = cls;
  forgedBody = std::move(body);
  KSData* data = archive(ForgedContainer::class_()->alloc()->init()->autorelease());
  class_setVersion(cls, saved);
  return data;
}

// The archive's root, owned by the caller, read by an unarchiver with filter as its own allow-list.
id readBack(KSData* data, KSUnarchiverClassFilter filter = nullptr) {
  KSUnarchiver* unarchiver = KSUnarchiver::class_()->alloc()->initForReadingWithData(data);
  struct Release {
    KSUnarchiver* unarchiver;
    ~Release() { KSRelease(unarchiver); }
  } release{unarchiver};
  if (!unarchiver) return nil;
  if (filter) unarchiver->setClassFilter(filter);
  return KSRetain(unarchiver->decodeObject());
}

template <class T>
T* make() {
  return static_cast<T*>(ks::send<id>(T::class_(), ks::sel<"allocWithZone:">(), static_cast<KSZone*>(nullptr)));
}

KSString* string(const char* text) { return KSString::class_()->stringWithCString(text); }

// A pickle of object's archive, as a stream table's reader makes one.
StreamTablePickle* pickleOf(const void* bytes, uint32_t length) {
  auto* pickle = static_cast<StreamTablePickle*>(KSZoneCalloc(nullptr, 1, sizeof(StreamTablePickle)));
  pickle->bytes = static_cast<char*>(KSZoneMalloc(nullptr, length ? length : 1));
  memcpy(pickle->bytes, bytes, length);
  pickle->length = int32_t(length);
  return pickle;
}
StreamTablePickle* pickleOf(id object) {
  KSData* data = archive(object);
  return pickleOf(data->bytes(), data->length());
}

}  // namespace

KS_CLASS_DEFINITION(ForgedContainer, KSObject);
KS_REGISTER_CLASS(ForgedContainer, {ks::method<forgedClassForArchiver>("classForArchiver"),
                                    ks::method<forgedEncode>("encodeWithCoder:")});

TEST(OlderContainersArchive, EachClassHasVersionOne) {
  for (Class cls : {Storage::class_(), List::class_(), HashTable::class_(), StreamTable::class_()})
    EXPECT_EQ(class_getVersion(cls), 1) << class_getName(cls);
}

TEST(OlderContainersArchive, StorageComesBackEmptyAndFull) {
  ks::AutoreleasePool pool;
  struct Pair {
    int32_t i;
    char c;
  };
  int32_t ints[] = {1, -2, 300000};
  double doubles[] = {0.5, 2, -1e300, 7};
  Pair pairs[2];
  memset(pairs, 0, sizeof pairs);  // the padding too, which is compared
  pairs[0].i = 5;
  pairs[0].c = 'x';
  pairs[1].i = -6;
  pairs[1].c = 'y';
  struct Case {
    const char* type;
    int32_t size;
    int32_t count;
    const void* elements;
  } cases[] = {
      {"i", 4, 0, nullptr}, {"i", 4, 3, ints}, {"d", 8, 4, doubles}, {"{Pair=ic}", 8, 2, pairs},
  };
  for (const Case& c : cases) {
    Storage* storage = make<Storage>()->initCount_elementSize_description(0, c.size, c.type);
    for (int32_t i = 0; i < c.count; i++) storage->addElement(static_cast<const char*>(c.elements) + i * c.size);
    auto* back = static_cast<Storage*>(readBack(archive(storage)));
    ASSERT_NE(back, nullptr) << c.type;
    EXPECT_EQ(back->isa, Storage::class_());
    EXPECT_STREQ(back->description, c.type);
    EXPECT_EQ(back->elementSize, c.size);
    EXPECT_EQ(back->numElements, c.count);
    EXPECT_EQ(back->maxElements, c.count);
    if (c.count == 0) {
      EXPECT_EQ(back->dataPtr, nullptr) << "an empty storage read back allocates no buffer";
    } else {
      EXPECT_EQ(memcmp(back->dataPtr, c.elements, size_t(c.count * c.size)), 0) << c.type;
    }
    ks::send<void>(back, ks::sel<"release">());
    ks::send<void>(storage, ks::sel<"release">());
  }
}

TEST(OlderContainersArchive, ListComesBackEmptyAndFull) {
  ks::AutoreleasePool pool;
  for (int count : {0, 1, 3}) {
    List* list = make<List>()->initCount(0);
    for (int i = 0; i < count; i++) list->addObject(string(std::to_string(i).c_str()));
    auto* back = static_cast<List*>(readBack(archive(list)));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->numElements, count);
    EXPECT_EQ(back->maxElements, count);
    if (count == 0) {
      EXPECT_EQ(back->dataPtr, nullptr);
    }
    for (int i = 0; i < count; i++)
      EXPECT_TRUE(ks::as<KSString>(back->objectAt(uint32_t(i)))->isEqual(list->objectAt(uint32_t(i)))) << i;
    back->freeObjects();
    ks::send<void>(back, ks::sel<"release">());
    ks::send<void>(list, ks::sel<"release">());
  }
}

TEST(OlderContainersArchive, OlderFormsAreReadUnderVersionZero) {
  ks::AutoreleasePool pool;
  int32_t ints[] = {10, 20, 30};
  struct Case {
    const char* what;
    int32_t count;
  } cases[] = {{"empty", 0}, {"three elements", 3}};  // a storage and a list carry a dropped integer
  for (const Case& c : cases) {
    KSData* data = forge(Storage::class_(), 0, [&](KSCoder* coder) {
      char* type = const_cast<char*>("i");
      int32_t dropped = 77, size = 4;
      coder->encodeValuesOfObrtTypes("*iii", &type, &dropped, &size, &c.count);
      coder->encodeArrayOfObrtType_count_at("i", uint32_t(c.count), ints);
    });
    auto* storage = static_cast<Storage*>(readBack(data));
    ASSERT_NE(storage, nullptr) << c.what;
    EXPECT_STREQ(storage->description, "i");
    EXPECT_EQ(storage->elementSize, 4);
    EXPECT_EQ(storage->numElements, c.count);
    EXPECT_EQ(storage->maxElements, c.count);
    EXPECT_NE(storage->dataPtr, nullptr) << "the older form always allocates";
    if (c.count) {
      EXPECT_EQ(memcmp(storage->dataPtr, ints, sizeof ints), 0);
    }
    ks::send<void>(storage, ks::sel<"release">());

    KSArray* objects = KSArray::class_()->arrayWithObjects(string("a"), string("b"), string("c"));
    data = forge(List::class_(), 0, [&](KSCoder* coder) {
      int32_t dropped = -5;
      coder->encodeValuesOfObrtTypes("ii", &dropped, &c.count);
      id elements[3] = {objects->objectAtIndex(0), objects->objectAtIndex(1), objects->objectAtIndex(2)};
      coder->encodeArrayOfObrtType_count_at("@", uint32_t(c.count), elements);
    });
    auto* list = static_cast<List*>(readBack(data));
    ASSERT_NE(list, nullptr) << c.what;
    EXPECT_EQ(list->numElements, c.count);
    EXPECT_EQ(list->maxElements, c.count);
    EXPECT_NE(list->dataPtr, nullptr) << "the older form always allocates";
    for (int32_t i = 0; i < c.count; i++)
      EXPECT_TRUE(ks::rootFace(objects->objectAtIndex(uint32_t(i)))->isEqual(list->objectAt(uint32_t(i))));
    list->freeObjects();
    ks::send<void>(list, ks::sel<"release">());

    // A table's older form carries its types as C strings.
    data = forge(HashTable::class_(), 0, [&](KSCoder* coder) {
      char* keyType = const_cast<char*>("i");
      char* valueType = const_cast<char*>("i");
      coder->encodeValuesOfObrtTypes("i**", &c.count, &keyType, &valueType);
      for (int32_t i = 0; i < c.count; i++) {
        int32_t key = i + 1, value = (i + 1) * 10;
        coder->encodeValueOfObrtType_at("i", &key);
        coder->encodeValueOfObrtType_at("i", &value);
      }
    });
    auto* table = static_cast<HashTable*>(readBack(data));
    ASSERT_NE(table, nullptr) << c.what;
    EXPECT_EQ(table->count, c.count);
    EXPECT_STREQ(table->keyDesc, "i");
    for (int32_t i = 0; i < c.count; i++)
      EXPECT_EQ(table->valueForKey(reinterpret_cast<void*>(intptr_t(i + 1))), reinterpret_cast<void*>(intptr_t((i + 1) * 10)));
    ks::send<void>(table, ks::sel<"release">());
  }
}

TEST(OlderContainersArchive, HashTablesComeBackWithTheirBuckets) {
  ks::AutoreleasePool pool;
  struct Case {
    int32_t entries;
    int32_t buckets;
  } cases[] = {{0, 1}, {1, 1}, {2, 3}, {3, 3}, {5, 7}, {8, 15}};
  for (const Case& c : cases) {
    HashTable* table = make<HashTable>()->initKeyDesc_valueDesc("i", "%");
    std::vector<std::string> names;
    for (int32_t i = 1; i <= c.entries; i++)
      table->insertKey_value(reinterpret_cast<void*>(intptr_t(i * 1000)),
                             const_cast<char*>(_KSUniqueCString(("v" + std::to_string(i)).c_str())));
    auto* back = static_cast<HashTable*>(readBack(archive(table)));
    ASSERT_NE(back, nullptr) << c.entries;
    EXPECT_EQ(back->count, c.entries);
    EXPECT_EQ(back->nbBuckets, c.buckets) << c.entries << " entries";
    EXPECT_STREQ(back->keyDesc, "i");
    EXPECT_STREQ(back->valueDesc, "%");
    for (int32_t i = 1; i <= c.entries; i++)
      EXPECT_STREQ(static_cast<const char*>(back->valueForKey(reinterpret_cast<void*>(intptr_t(i * 1000)))),
                   ("v" + std::to_string(i)).c_str());
    ks::send<void>(back, ks::sel<"release">());
    ks::send<void>(table, ks::sel<"release">());
  }
}

TEST(OlderContainersArchive, ObjectKeysAndValuesComeBack) {
  ks::AutoreleasePool pool;
  HashTable* table = make<HashTable>()->initKeyDesc_valueDesc("@", "@");
  table->insertKey_value(string("one"), KSArray::class_()->arrayWithObjects(string("1")));
  table->insertKey_value(string("two"), string("2"));
  auto* back = static_cast<HashTable*>(readBack(archive(table)));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->count, 2);
  EXPECT_TRUE(string("2")->isEqual(static_cast<id>(back->valueForKey(string("two")))));
  EXPECT_TRUE(KSArray::class_()->arrayWithObjects(string("1"))->isEqual(static_cast<id>(back->valueForKey(string("one")))));
  back->freeObjects();
  ks::send<void>(back, ks::sel<"release">());
  ks::send<void>(table, ks::sel<"release">());
}

TEST(OlderContainersArchive, ATableWithoutATypeIsRefused) {
  ks::AutoreleasePool pool;
  struct Case {
    const char* key;
    const char* value;
  } cases[] = {{nullptr, "i"}, {"i", nullptr}, {nullptr, nullptr}};
  for (const Case& c : cases) {
    KSData* data = forge(HashTable::class_(), 1, [&](KSCoder* coder) {
      int32_t count = 0;
      coder->encodeValuesOfObrtTypes("i%%", &count, &c.key, &c.value);
    });
    Raised raised = raisedBy([&] { readBack(data); });
    EXPECT_EQ(raised.name, "KSInternalInconsistencyException");
    EXPECT_EQ(raised.reason, "*** -[HashTable initWithCoder:]: key or value description is NULL");
  }
}

TEST(OlderContainersArchive, StreamTableValuesAreDecodedOnceWhenAskedFor) {
  ks::AutoreleasePool pool;
  StreamTable* table = make<StreamTable>()->initKeyDesc("%");
  const char* good = _KSUniqueCString("good");
  const char* bad = _KSUniqueCString("bad");
  const char notAnArchive[] = "these bytes are no archive";
  table->insertKey_value(good, pickleOf(KSArray::class_()->arrayWithObjects(string("x"), string("y"))));
  table->insertKey_value(bad, pickleOf(notAnArchive, sizeof notAnArchive));
  for (bool archived : {false, true}) {
    StreamTable* t = archived ? static_cast<StreamTable*>(readBack(archive(table))) : table;
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->count, 2);
    auto* pickle = static_cast<StreamTablePickle*>(t->valueForKey(good));
    ASSERT_NE(pickle, nullptr);
    EXPECT_EQ(pickle->object, nil) << "nothing is decoded before it is asked for";
    id first = t->valueForStreamKey(good);
    ASSERT_NE(first, nil);
    EXPECT_TRUE(KSArray::class_()->arrayWithObjects(string("x"), string("y"))->isEqual(first));
    EXPECT_EQ(t->valueForStreamKey(good), first) << "the same object every time";
    EXPECT_EQ(pickle->object, first);
    for (int i = 0; i < 2; i++) EXPECT_EQ(t->valueForStreamKey(bad), nil) << "an undecodable value, asked again";
    // The iteration answers the values too, decoded.
    HashTableState state = t->initState();
    const void* key = nullptr;
    id value = nil;
    int seen = 0;
    while (t->nextStreamState_key_value(&state, &key, &value)) {
      seen++;
      EXPECT_EQ(value, key == good ? first : nil);
    }
    EXPECT_EQ(seen, 2);
    EXPECT_EQ(value, nil) << "nil once the table is exhausted";
    if (archived) {
      t->freeObjects();
      ks::send<void>(t, ks::sel<"release">());
    }
  }
  EXPECT_EQ(getObject_new(nullptr, nullptr), nil);
  StreamTable* empty = make<StreamTable>()->initKeyDesc("%");
  auto* emptyBack = static_cast<StreamTable*>(readBack(archive(empty)));
  ASSERT_NE(emptyBack, nullptr);
  EXPECT_EQ(emptyBack->isa, StreamTable::class_());
  EXPECT_EQ(emptyBack->count, 0);
  EXPECT_EQ(emptyBack->nbBuckets, 1);
  EXPECT_EQ(emptyBack->valueForStreamKey(good), nil);
  ks::send<void>(emptyBack, ks::sel<"release">());
  ks::send<void>(empty, ks::sel<"release">());
  table->freeObjects();
  ks::send<void>(table, ks::sel<"release">());
}

TEST(OlderContainersArchive, FreeObjectsReleasesWhatEachContainerHolds) {
  ks::AutoreleasePool pool;
  KSObject* a = newCounted()->autorelease();
  KSObject* b = newCounted()->autorelease();
  struct Case {
    const char* what;
    std::function<id()> fill;  // a container holding a and b, each retained once for it
    uint32_t aLeft, bLeft;     // their extra counts after freeObjects
  } cases[] = {
      {"a list", [&] { return make<List>()->initCount(2)->addObject(KSRetain(a))->addObject(KSRetain(b)); }, 0, 0},
      {"a table of object keys and values",
       [&] {
         HashTable* t = make<HashTable>()->initKeyDesc_valueDesc("@", "@");
         t->insertKey_value(KSRetain(a), KSRetain(b));
         return t;
       },
       0, 0},
      {"a table of integer keys and object values",
       [&] {
         HashTable* t = make<HashTable>()->initKeyDesc_valueDesc("i", "@");
         t->insertKey_value(reinterpret_cast<void*>(7), KSRetain(b));
         KSRetain(a);  // not in the table: kept
         return t;
       },
       1, 0},
      {"a stream table of object keys, whose values were decoded",
       [&] {
         StreamTable* t = make<StreamTable>()->initKeyDesc("@");
         t->insertKey_value(KSRetain(a), pickleOf(string("value")));
         EXPECT_NE(t->valueForStreamKey(a), nil);
         // The pickle's object stands for b: the pickle owns one reference.
         auto* pickle = static_cast<StreamTablePickle*>(t->valueForKey(a));
         KSRelease(pickle->object);
         pickle->object = KSRetain(b);
         return t;
       },
       0, 0},
  };
  for (const Case& c : cases) {
    id container = c.fill();
    EXPECT_EQ(KSExtraRefCount(b), 1u) << c.what;
    ks::send<id>(container, ks::sel<"freeObjects">());
    EXPECT_EQ(KSExtraRefCount(a), c.aLeft) << c.what;
    EXPECT_EQ(KSExtraRefCount(b), c.bLeft) << c.what;
    if (c.aLeft) KSRelease(a);
    EXPECT_EQ(ks::send<uint32_t>(container, ks::sel<"count">()), 0u) << c.what;
    ks::send<void>(container, ks::sel<"release">());
  }
}

// Archives from outside: each refused with KSInconsistentArchiveException
// before a buffer is made from what they claim or read past.
TEST(OlderContainersArchive, ArchivesThatClaimTooMuchAreRefused) {
  ks::AutoreleasePool pool;
  // Written elements, of the type claimed, follow the header: read into a
  // buffer made for the size claimed, they would run past it.
  auto storage = [](const char* type, int32_t size, int32_t count, uint32_t written = 0) {
    return [=](KSCoder* coder) {
      coder->encodeValuesOfObrtTypes("%ii", &type, &size, &count);
      std::vector<uint8_t> zeros(size_t(written) * 16384, 0);
      if (written) coder->encodeArrayOfObrtType_count_at(type, written, zeros.data());
    };
  };
  auto list = [](int32_t count) { return [=](KSCoder* coder) { coder->encodeValueOfObrtType_at("i", &count); }; };
  // With an entry written, of the types claimed, that a bucket's word cannot hold.
  auto table = [](int32_t count, const char* key, const char* value, bool entry = false) {
    return [=](KSCoder* coder) {
      coder->encodeValuesOfObrtTypes("i%%", &count, &key, &value);
      uint8_t zeros[64] = {1};
      if (entry) {
        coder->encodeValueOfObrtType_at(key, zeros);
        coder->encodeValueOfObrtType_at(value, zeros);
      }
    };
  };
  auto streamPickle = [](int32_t length) {
    return [=](KSCoder* coder) {
      int32_t count = 1;
      const char* key = "%";
      const char* value = "!";
      coder->encodeValuesOfObrtTypes("i%%", &count, &key, &value);
      const char* k = _KSUniqueCString("k");
      void* unwritten = nullptr;
      coder->encodeValueOfObrtType_at("%", &k);
      coder->encodeValueOfObrtType_at("!", &unwritten);
      coder->encodeValueOfObrtType_at("%", &k);
      coder->encodeValueOfObrtType_at("i", &length);
    };
  };
  struct Case {
    const char* what;
    Class cls;
    std::function<void(KSCoder*)> body;
    const char* reason;  // a part of the reason
  } cases[] = {
      {"a storage of a negative count", Storage::class_(), storage("i", 4, -1), "negative count"},
      {"a storage of more elements than bytes", Storage::class_(), storage("i", 4, 0x7FFFFFF0), "prematurely"},
      {"a storage whose buffer the bytes cannot fill", Storage::class_(), storage("[4096i]", 16384, 64, 1), "prematurely"},
      {"a storage of elements smaller than their type", Storage::class_(), storage("d", 1, 4, 4), "element size"},
      {"a storage of elements larger than their type", Storage::class_(), storage("c", 8, 1, 1), "element size"},
      {"a storage of two types", Storage::class_(), storage("ii", 8, 1), "element size"},
      {"a storage of a type that is no type", Storage::class_(), storage("[4", 16, 1), "element size"},
      {"a list of a negative count", List::class_(), list(-3), "negative count"},
      {"a list of more objects than bytes", List::class_(), list(0x10000000), "prematurely"},
      {"a table of a negative count", HashTable::class_(), table(-1, "i", "i"), "negative count"},
      {"a table of more entries than bytes", HashTable::class_(), table(0x7FFFFFFF, "i", "i"), "prematurely"},
      {"a table of keys wider than a word", HashTable::class_(), table(1, "{?=qq}", "i", true), "does not fit"},
      {"a table of values wider than a word", HashTable::class_(), table(1, "i", "[4q]", true), "does not fit"},
      {"a table of values of two types", HashTable::class_(), table(1, "i", "ii"), "does not fit"},
      {"a table of pointer keys", HashTable::class_(), table(1, "^i", "i"), "does not fit"},
      {"a table of keys that are not written", HashTable::class_(), table(1, "!", "i"), "does not fit"},
      {"a stream table of object values", StreamTable::class_(), table(0, "%", "@"), "does not fit"},
      {"a stream table of a negative byte count", StreamTable::class_(), streamPickle(-1), "negative byte count"},
      {"a stream table of more bytes than the archive", StreamTable::class_(), streamPickle(0x7FFFFFFF), "prematurely"},
  };
  for (const Case& c : cases) {
    KSData* data = forge(c.cls, 1, c.body);
    Raised raised = raisedBy([&] { KSRelease(readBack(data)); });
    EXPECT_EQ(raised.name, "KSInconsistentArchiveException") << c.what << ": " << raised.reason;
    EXPECT_NE(raised.reason.find(c.reason), std::string::npos) << c.what << ": " << raised.reason;
  }
}

namespace {
BOOL tablesOnly(const char* name) {
  return strcmp(name, "StreamTable") == 0 || strcmp(name, "HashTable") == 0 || strcmp(name, "Object") == 0 ||
         strcmp(name, "KSString") == 0 || strcmp(name, "KSObject") == 0;
}
}  // namespace

// A value is decoded long after its table was read: by then the reader is
// gone, but its allow-list still holds for what the value names.
TEST(OlderContainersArchive, StreamTableValuesAskTheReadersAllowList) {
  ks::AutoreleasePool pool;
  StreamTable* table = make<StreamTable>()->initKeyDesc("%");
  const char* allowed = _KSUniqueCString("allowed");
  const char* refused = _KSUniqueCString("refused");
  table->insertKey_value(allowed, pickleOf(string("a string")));
  table->insertKey_value(refused, pickleOf(KSArray::class_()->arrayWithObjects(string("in an array"))));
  auto* back = static_cast<StreamTable*>(readBack(archive(table), tablesOnly));
  ASSERT_NE(back, nullptr);
  EXPECT_TRUE(string("a string")->isEqual(back->valueForStreamKey(allowed)));
  Raised raised = raisedBy([&] { back->valueForStreamKey(refused); });
  EXPECT_EQ(raised.name, "KSInconsistentArchiveException");
  EXPECT_NE(raised.reason.find("not allowed"), std::string::npos) << raised.reason;
  // Read without an allow-list, the same table decodes it.
  auto* open = static_cast<StreamTable*>(readBack(archive(table)));
  EXPECT_NE(open->valueForStreamKey(refused), nil);
  for (StreamTable* t : {back, open, table}) {
    t->freeObjects();
    ks::send<void>(t, ks::sel<"release">());
  }
}
