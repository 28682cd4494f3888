// Key paths and bulk operations for every object (category of KSObject): a
// path is split at its first dot, the first key read with valueForKey: and
// the rest handed to the object it answers, so a nil on the way makes a
// read answer nil and a write do nothing. The null object stands for nil in
// the dictionaries of the bulk operations.
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSArrayBuffer.h"
#include "keelson/collections/KSEnumerator.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/OVGenericRecord.h"
#include "ovcontrol/OVNull.h"
#include "ovcontrol/_OVMKKDInitializer.h"
#include "ovcontrol/_OVGenericRecordWrites.h"
#include "ovcontrol/_OVKeyBindings.h"
#include "ovcontrol/_OVObserverInfo.h"

namespace {

using ks::sel;

id valueForKeyPath(KSObject* self, SEL, KSString* path) {
  KSString *prefix, *suffix;
  if (!path->_dotPrefix_suffix(&prefix, &suffix)) return self->valueForKey(path);
  return ks::rootFace(self->valueForKey(prefix))->valueForKeyPath(suffix);
}

void takeValueForKeyPath(KSObject* self, SEL, id value, KSString* path) {
  KSString *prefix, *suffix;
  if (!path->_dotPrefix_suffix(&prefix, &suffix))
    self->takeValue_forKey(value, path);
  else
    ks::rootFace(self->valueForKey(prefix))->takeValue_forKeyPath(value, suffix);
}

KSDictionary* valuesForKeys(KSObject* self, SEL, KSArray* keys) {
  uint32_t n = keys->count();
  KSMutableDictionary* values = KSMutableDictionary::class_()->dictionaryWithCapacity(n);
  id null = OVNull::class_()->null();
  for (uint32_t i = 0; i < n; i++) {
    id key = keys->objectAtIndex(i);
    id value = self->valueForKey(ks::as<KSString>(key));
    values->setObject_forKey(value ? value : null, key);
  }
  return values;
}

// Whether values is the plain immutable dictionary: its entries cannot
// change while they are taken, so they are read in one pass, in the order
// its key enumerator gives, with no enumerator made and no lookup per key.
bool isFixedDictionary(KSDictionary* values) {
  static Class fixed = obrt_getClass("KSConcreteDictionary");
  return values->isa == fixed;
}

// Where the key of each entry position was found in a generic record's key
// set, kept from one bulk write to the next on the thread: a save writes
// back rows of one entity, whose keys come in one order, so after its
// first row each guess is right. A guess is taken only when the slot it
// names holds the very key (ov::firstEntryNotHeld), so a record of
// another key set, or keys in another order, cost a look-up and nothing
// else. Positions past the last kept guess the slot of their own number.
constexpr uint32_t kKeptPlaces = 64;

// The write found for the receiver's class, kept on the thread with the
// places: a save writes back a row per object, all of one class, and
// finding the write in the class's cache walked a long probe each time.
// The answer stands while the runtime's dispatch generation is the one it
// was found at; any change to methods or classes counts that up.
struct KeptWrite {
  using Write = void (*)(id, SEL, id, KSString*);
  Class cls = nullptr;
  SEL write = nullptr;
  uint32_t generation = 0;
  Write imp = nullptr;
  bool plainRecord = false;
};

struct Kept {
  KeptWrite write;
  uint32_t places[kKeptPlaces];
};
thread_local Kept kept;

// Finds the write self's class runs for write, as a send would reach it,
// and whether it is a generic record's own write
// (ov::writesAsGenericRecord), into w.
[[gnu::noinline]] const KeptWrite& findWrite(KeptWrite& w, id self, SEL write, uint32_t generation) {
  // Read from the class's cache, as a send reads it, and looked up in full
  // only when not cached there.
  Class cls = self->isa;
  IMP found = obrt_cacheProbeMethod(cls, write);
  if (!found) found = obrt_msgLookup(self, write);
  w.imp = reinterpret_cast<KeptWrite::Write>(found);
  w.plainRecord = ov::writesAsGenericRecord(cls, found);
  w.cls = cls;
  w.write = write;
  // Read again: the full look-up may have initialised the class, which
  // may change what it answers.
  w.generation = generation == __atomic_load_n(&_obrt_dispatchGeneration, __ATOMIC_ACQUIRE) ? generation : 0;
  return w;
}

// The write self's class runs for write: the one kept, while it was found
// for this class and selector at the current dispatch generation.
inline const KeptWrite& writeOf(Kept& k, id self, SEL write) {
  uint32_t generation = __atomic_load_n(&_obrt_dispatchGeneration, __ATOMIC_ACQUIRE);
  KeptWrite& w = k.write;
  if (w.cls == self->isa && w.write == write && w.generation == generation) [[likely]]
    return w;
  return findWrite(w, self, write, generation);
}

// Whether a known-key dictionary's entries may be read in one pass too: a
// generic record writing as its own class, while the thread suppresses
// announcements, touches nothing but its own values, so a dictionary that
// is not those values cannot change under the walk. Rows and snapshots of
// a save are known-key dictionaries.
bool readsKnownKeysInOnePass(Kept& k, KSObject* self, KSDictionary* values, SEL write) {
  if (values->isa != _OVMKKDClass || !writeOf(k, self, write).plainRecord) return false;
  if (ks::asUnchecked<OVGenericRecord>(self)->_dictionary == values) return false;
  _OVObserverInfo* observers = ov::currentObserverInfo();
  return observers && observers->_notificationSuppressCount;
}

// The null object is fetched once and compared by identity.
void takeEach(KSObject* self, KSDictionary* values, SEL write) {
  id null = OVNull::class_()->null();
  Kept& k = kept;
  if (isFixedDictionary(values) || readsKnownKeysInOnePass(k, self, values, write)) {
    uint32_t n = values->count();
    ks::ObjectBuffer keys(n), objects(n);
    values->getObjects_andKeys(objects.data(), keys.data());
    // Held for the walk, as an enumerator would hold it: a write may let go
    // of the last other reference to it.
    KSRetain(values);
    ks::Undo release([values] { KSRelease(values); });
    // The write's implementation is found once, not once per entry: a
    // selector that is not a constant of the call site misses the send's
    // inline cache. Found again only if a write changes the receiver's
    // class (a fault fired by its first write), so every entry reaches
    // what a send would reach.
    //
    // A generic record that writes and announces as its own class does,
    // while the thread suppresses announcements (as a save's write-back
    // does), is spared the writes of values it already holds: they would
    // change nothing anyone can see.
    Class cls = nullptr;
    KeptWrite::Write imp = nullptr;
    bool plainRecord = false;
    _OVObserverInfo* observers = nullptr;
    for (uint32_t i = 0; i < n; i++) {
      if (self->isa != cls) {
        cls = self->isa;
        const KeptWrite& found = writeOf(k, self, write);
        imp = found.imp;
        plainRecord = found.plainRecord;
        if (plainRecord && !observers) observers = ov::currentObserverInfo();
      }
      // The held entries up to the next one to write are passed over in
      // one run: nothing is written, so nothing changes, in between.
      if (plainRecord && observers->_notificationSuppressCount) {
        i = ov::firstEntryNotHeld(self, keys.data(), objects.data(), i, n, null, k.places, kKeptPlaces);
        if (i == n) break;
      }
      id value = objects[i] == null ? nil : objects[i];
      imp(self, write, value, ks::as<KSString>(keys[i]));
    }
    return;
  }
  KSEnumerator* keys = values->keyEnumerator();
  while (id key = keys->nextObject()) {
    id value = values->objectForKey(key);
    ks::send<void>(self, write, value == null ? nil : value, ks::as<KSString>(key));
  }
}

void takeValuesFromDictionary(KSObject* self, SEL, KSDictionary* values) {
  takeEach(self, values, sel<"takeValue:forKey:">());
}

void takeStoredValuesFromDictionary(KSObject* self, SEL, KSDictionary* values) {
  takeEach(self, values, sel<"takeStoredValue:forKey:">());
}

}  // namespace

bool ov::readsPathsByKeys(Class cls) {
  return class_lookupMethod(cls, sel<"valueForKeyPath:">()) == reinterpret_cast<IMP>(valueForKeyPath);
}

KS_REGISTER_CATEGORY(KSObject, OVKeyPaths,
                     {
                         ks::method<valueForKeyPath>("valueForKeyPath:"),
                         ks::method<takeValueForKeyPath>("takeValue:forKeyPath:"),
                         ks::method<valuesForKeys>("valuesForKeys:"),
                         ks::method<takeValuesFromDictionary>("takeValuesFromDictionary:"),
                         ks::method<takeStoredValuesFromDictionary>("takeStoredValuesFromDictionary:"),
                     });
