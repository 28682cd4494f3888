// The collection test classes. Each keeps its state in plain fields set
// right after allocation; none needs an initializer of its own.
#include "collection_fixtures.h"

#include <atomic>
#include <thread>

#include "runtime/obrt_thread.h"

#include "keelson/objects/KSLogFormat.h"
#include "keelson/text/KSString.h"

int testKeyDeallocs = 0;

namespace {

using ks::sel;

// ---- TestKey.

uint32_t keyHash(TestKey* self, SEL) { return static_cast<uint32_t>(self->value); }

BOOL keyIsEqual(TestKey* self, SEL, id other) {
  if (!other || other->isa != self->isa) return NO;
  return ks::as<TestKey>(other)->value == self->value ? YES : NO;
}

id keyCopyWithZone(TestKey* self, SEL, KSZone*) {
  if (!self->isMutable) return self->retain();
  return newKey(self->value);
}

void keyDealloc(TestKey* self, SEL) {
  testKeyDeallocs++;
  ks::sendSuper<void>(&TestKey::_obrt_class, self, sel<"dealloc">());
}

KSString* keyDescription(TestKey* self, SEL) { return ks::format("k%d", self->value); }

// ---- ListArray.

uint32_t listCount(ListArray* self, SEL) { return self->claimedCount ? self->claimedCount : self->itemCount; }
id listObjectAtIndex(ListArray* self, SEL, uint32_t index) {
  return index < self->itemCount ? self->items[index] : nil;
}

// ---- WrappedDictionary.

uint32_t wrappedCount(WrappedDictionary* self, SEL) { return self->inner->count(); }
id wrappedObjectForKey(WrappedDictionary* self, SEL, id key) { return self->inner->objectForKey(key); }
id wrappedKeyEnumerator(WrappedDictionary* self, SEL) { return self->inner->keyEnumerator(); }
void wrappedDealloc(WrappedDictionary* self, SEL) {
  KSRelease(self->inner);
  ks::sendSuper<void>(&WrappedDictionary::_obrt_class, self, sel<"dealloc">());
}

// ---- ListEnumerator.

id listNextObject(ListEnumerator* self, SEL) { return self->next < self->count ? self->items[self->next++] : nil; }

// ---- TestCoder.

void encodeValue(TestCoder* self, SEL, const char* type, const void* at) {
  if (type[0] == 'i')
    self->tape->push_back({'i', *static_cast<const int32_t*>(at), nil});
  else
    self->tape->push_back({'@', 0, KSRetain(*static_cast<const id*>(at))});
}

void encodeBycopyObject(TestCoder* self, SEL, id object) { self->tape->push_back({'@', 0, KSRetain(object)}); }

// A decoded object comes owned by the caller, as a coder's do.
void decodeValue(TestCoder* self, SEL, const char* type, void* at) {
  const TapeEntry& e = self->tape->at(self->position++);
  if (type[0] == 'i')
    *static_cast<int32_t*>(at) = e.number;
  else
    *static_cast<id*>(at) = KSRetain(e.object);
}

BOOL isByref(TestCoder*, SEL) { return NO; }

}  // namespace

TestKey* newKey(int value, bool isMutable) {
  auto* key = TestKey::class_()->alloc();
  key->value = value;
  key->isMutable = isMutable;
  return key;
}

ListArray* newListArray(id* items, uint32_t count) {
  auto* array = ListArray::class_()->alloc();
  array->items = items;
  array->itemCount = count;
  return array;
}

WrappedDictionary* newWrappedDictionary(KSDictionary* inner) {
  auto* dictionary = WrappedDictionary::class_()->alloc();
  dictionary->inner = KSRetain(inner);
  return dictionary;
}

TestCoder* newCoder() {
  auto* coder = TestCoder::class_()->alloc();
  coder->tape = new std::vector<TapeEntry>();
  return coder;
}

void freeCoder(TestCoder* coder) {
  for (const TapeEntry& e : *coder->tape) KSRelease(e.object);
  delete coder->tape;
  coder->release();
}

id archiveRoundTrip(id root) {
  // KSCoder has no face yet: the test coder answers the coder messages sent.
  TestCoder* coder = newCoder();
  ks::send<void>(root, sel<"encodeWithCoder:">(), static_cast<KSCoder*>(reinterpret_cast<void*>(coder)));
  Class cls = ks::send<Class>(root, sel<"classForCoder">());
  id decoded = ks::send<id>(ks::send<id>(cls, sel<"alloc">()), sel<"initWithCoder:">(),
                            static_cast<KSCoder*>(reinterpret_cast<void*>(coder)));
  freeCoder(coder);
  return decoded;
}

void retainFromThreads(id object, int threads, int rounds) {
  struct Work {
    id object;
    int rounds;
    std::atomic<int> done{0};
  } work{object, rounds};
  for (int t = 0; t < threads; t++)
    cthread_detach(cthread_fork(
        [](void* p) -> void* {
          auto* w = static_cast<Work*>(p);
          for (int i = 0; i < w->rounds; i++) {
            KSRetain(w->object);
            if (i % 2) KSRelease(w->object);
          }
          w->done++;
          return nullptr;
        },
        &work));
  while (work.done.load() < threads) std::this_thread::yield();
}

KS_CLASS_DEFINITION(TestKey, KSObject);
KS_REGISTER_CLASS(TestKey, {
    ks::method<keyHash>("hash"),
    ks::method<keyIsEqual>("isEqual:"),
    ks::method<keyCopyWithZone>("copyWithZone:"),
    ks::method<keyDealloc>("dealloc"),
    ks::method<keyDescription>("description"),
});

KS_CLASS_DEFINITION(ListArray, KSArray);
KS_REGISTER_CLASS(ListArray, {ks::method<listCount>("count"), ks::method<listObjectAtIndex>("objectAtIndex:")});

KS_CLASS_DEFINITION(WrappedDictionary, KSDictionary);
KS_REGISTER_CLASS(WrappedDictionary, {
    ks::method<wrappedCount>("count"),
    ks::method<wrappedObjectForKey>("objectForKey:"),
    ks::method<wrappedKeyEnumerator>("keyEnumerator"),
    ks::method<wrappedDealloc>("dealloc"),
});

KS_CLASS_DEFINITION(ListEnumerator, KSEnumerator);
KS_REGISTER_CLASS(ListEnumerator, {ks::method<listNextObject>("nextObject")});

KS_CLASS_DEFINITION(TestCoder, KSObject);
KS_REGISTER_CLASS(TestCoder, {
    ks::method<encodeValue>("encodeValueOfObrtType:at:"),
    ks::method<encodeBycopyObject>("encodeBycopyObject:"),
    ks::method<decodeValue>("decodeValueOfObrtType:at:"),
    ks::method<isByref>("isByref"),
});
