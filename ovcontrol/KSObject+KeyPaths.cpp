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
#include "ovcontrol/OVNull.h"
#include "ovcontrol/_OVGenericRecordWrites.h"
#include "ovcontrol/_OVObserverInfo.h"
#include "ovcontrol/_OVMKKDInitializer.h"
#include "ovcontrol/_OVMutableKnownKeyDictionary.h"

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
// A save writes every row back through one of these.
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
thread_local uint32_t keptPlaces[kKeptPlaces];

// The null object is fetched once and compared by identity.
void takeEach(KSObject* self, KSDictionary* values, SEL write) {
  id null = OVNull::class_()->null();
  // A known-key dictionary with every slot filled (a saved row's
  // snapshot) is read in place, its key set's keys and its slots: each
  // value is read when it is written, so a write that changes the
  // dictionary leaves nothing stale behind.
  bool inPlace = !isFixedDictionary(values) && ov::listsAllSlots(values);
  if (inPlace || isFixedDictionary(values)) {
    uint32_t n = inPlace ? 0 : values->count();
    ks::ObjectBuffer keyBuffer(n), objectBuffer(n);
    id* keys = keyBuffer.data();
    id* objects = objectBuffer.data();
    if (inPlace) {
      auto* known = ks::asUnchecked<_OVMutableKnownKeyDictionary>(values);
      n = known->info->count;
      keys = ov::keySlots(known->info);
      objects = ov::valueSlots(known);
    } else {
      values->getObjects_andKeys(objects, keys);
    }
    // Held for the walk, as an enumerator would hold it: a write may let go
    // of the last other reference to it.
    KSRetain(values);
    ks::Undo release([values] { KSRelease(values); });
    // The write's implementation is found once, not once per entry: a
    // selector that is not a constant of the call site misses the send's
    // inline cache. It is read from the class's cache, as a send reads it,
    // and looked up in full only when not cached there. Found again only if
    // a write changes the receiver's class (a fault fired by its first
    // write), so every entry reaches what a send would reach.
    //
    // A generic record that writes and announces as its own class does,
    // while the thread suppresses announcements (as a save's write-back
    // does), is spared the writes of values it already holds: they would
    // change nothing anyone can see.
    using Write = void (*)(id, SEL, id, KSString*);
    Class cls = nullptr;
    Write imp = nullptr;
    bool plainRecord = false;
    _OVObserverInfo* observers = nullptr;
    uint32_t* places = nullptr;
    for (uint32_t i = 0; i < n; i++) {
      if (self->isa != cls) {
        cls = self->isa;
        IMP found = obrt_cacheProbeMethod(cls, write);
        imp = reinterpret_cast<Write>(found ? found : obrt_msgLookup(self, write));
        plainRecord = ov::writesAsGenericRecord(cls, reinterpret_cast<IMP>(imp));
        if (plainRecord && !observers) observers = ov::currentObserverInfo();
      }
      // The held entries up to the next one to write are passed over in
      // one run: nothing is written, so nothing changes, in between.
      if (plainRecord && observers->_notificationSuppressCount) {
        if (!places) places = keptPlaces;
        i = ov::firstEntryNotHeld(self, keys, objects, i, n, null, places, kKeptPlaces);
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

KS_REGISTER_CATEGORY(KSObject, OVKeyPaths,
                     {
                         ks::method<valueForKeyPath>("valueForKeyPath:"),
                         ks::method<takeValueForKeyPath>("takeValue:forKeyPath:"),
                         ks::method<valuesForKeys>("valuesForKeys:"),
                         ks::method<takeValuesFromDictionary>("takeValuesFromDictionary:"),
                         ks::method<takeStoredValuesFromDictionary>("takeStoredValuesFromDictionary:"),
                     });
