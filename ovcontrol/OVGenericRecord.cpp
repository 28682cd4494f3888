// OVGenericRecord: the values live in _dictionary, a missing entry meaning
// nil; every write announces the change first. A description that comes
// from the model (one that answers entity) gives a dictionary keyed by the
// entity's own key set, any other an ordinary mutable dictionary.
#include "ovcontrol/OVGenericRecord.h"

#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSCoder.h"
#include "keelson/objects/KSLogFormat.h"
#include "keelson/objects/KSLogText.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/OVClassDescription.h"
#include "ovcontrol/OVGlobalLocks.h"
#include "ovcontrol/OVNull.h"
#include "ovcontrol/_OVGenericRecordReads.h"
#include "ovcontrol/_OVGenericRecordWrites.h"
#include "ovcontrol/_OVInternallyRefCountedObject.h"
#include "ovcontrol/_OVMutableKnownKeyDictionary.h"
#include "ovcontrol/_OVObserverInfo.h"

namespace {

using ks::sel;

KSMutableDictionary* newValueDictionary(OVClassDescription* description) {
  if (description->respondsToSelector(sel<"entity">())) {
    id entity = ks::send<id>(description, sel<"entity">());
    return KSRetain(ks::as<KSMutableDictionary>(ks::send<id>(entity, sel<"_dictionaryForProperties">())));
  }
  return KSMutableDictionary::class_()->alloc()->init();
}

OVGenericRecord* initWithEditingContext(OVGenericRecord* self, SEL _cmd, id, OVClassDescription* description, id) {
  self = ks::sendSuper<OVGenericRecord*>(&OVGenericRecord::_obrt_class, self, sel<"init">());
  if (!self) return self;
  if (description) {
    KSRetain(description);
    KSRelease(self->_classDescription);
    self->_classDescription = description;
  } else if (!self->_classDescription) {
    ks::raise(KSInternalInconsistencyException, "%@: %@ 0x%x Cannont initialize with a nil class description.\n",
              ks::stringFromText(sel_getName(_cmd)), ks::classAsObject(self->isa), self);
  }
  if (!self->_dictionary) self->_dictionary = newValueDictionary(self->_classDescription);
  return self;
}

OVClassDescription* classDescription(OVGenericRecord* self, SEL) { return self->_classDescription; }

id valueForKey(OVGenericRecord* self, SEL, KSString* key) {
  id value = self->_dictionary->objectForKey(key);
  if (!value && key && key->isEqual(ks::str<"userPresentableDescription">()))
    return self->_classDescription->userPresentableDescriptionForObject(self);
  if (value == OVNull::class_()->null()) return nil;
  return value;
}

void takeValue(OVGenericRecord* self, SEL, id value, KSString* key) {
  self->willChange();
  if (value)
    self->_dictionary->setObject_forKey(value, key);
  else
    self->_dictionary->removeObjectForKey(key);
}

KSString* description(OVGenericRecord* self, SEL) { return ks::send<KSString*>(self, sel<"ovDescription">()); }

// Archiving belongs to the editing context, found by name: the control
// layer's archiving reaches the record's values through it.
Class editingContextClass() { return obrt_getClass("OVEditingContext"); }

void encodeWithCoder(OVGenericRecord* self, SEL, KSCoder* coder) {
  coder->encodeObject(self->_classDescription->entityName());
  ks::send<void>(ks::classAsObject(editingContextClass()), sel<"encodeObject:withCoder:">(), self, coder);
}

id initWithCoder(OVGenericRecord* self, SEL, KSCoder* coder) {
  auto* name = ks::as<KSString>(coder->decodeObject());
  OVClassDescription* description = OVClassDescription::class_()->classDescriptionForEntityName(name);
  self = self->initWithEditingContext_classDescription_globalID(nil, description, nil);
  return ks::send<id>(ks::classAsObject(editingContextClass()), sel<"initObject:withCoder:">(), self, coder);
}

void initialize(Class, SEL) { _OVInitGlobalRetainLock(); }

// Counted in the record rather than the side table: a save hands every
// inserted record on several times.
constexpr auto kCount = &OVGenericRecord::_refCount;
constexpr auto retain = ov::countedRetain<kCount>;
constexpr auto release = ov::countedRelease<kCount>;
constexpr auto retainCount = ov::countedRetainCount<kCount>;

void dealloc(OVGenericRecord* self, SEL _cmd) {
  KSRelease(self->_classDescription);
  KSRelease(self->_dictionary);
  ks::sendSuper<void>(&OVGenericRecord::_obrt_class, self, _cmd);
}

}  // namespace

bool ov::readsAsGenericRecord(Class cls) {
  return class_lookupMethod(cls, sel<"valueForKey:">()) == reinterpret_cast<IMP>(valueForKey);
}

bool ov::writesAsGenericRecord(Class cls, IMP write) {
  return write == reinterpret_cast<IMP>(takeValue) &&
         class_lookupMethod(cls, sel<"willChange">()) == ov::observerCenterWillChange();
}

// A record of the model keeps its values in a known-key dictionary, whose
// slots are read directly: the slot of an entry's guess is taken when it
// holds the very key, and the key is looked for otherwise. Nothing is
// written while the entries are read, so the record's dictionary and its
// slots are found once for the run.
uint32_t ov::firstEntryNotHeld(id record, const id* keys, const id* objects, uint32_t from, uint32_t n, id null,
                               uint32_t* places, uint32_t kept) {
  KSMutableDictionary* values = ks::asUnchecked<OVGenericRecord>(record)->_dictionary;
  if (!values) return from;  // not initialised: the writes go as they would
  _OVMKKDInitializer* set = nullptr;
  id* keySlots = nullptr;
  id* valueSlots = nullptr;
  uint32_t slots = 0;
  bool known = values->isa == _OVMKKDClass;
  if (known) {
    auto* dictionary = ks::asUnchecked<_OVMutableKnownKeyDictionary>(values);
    set = dictionary->info;
    valueSlots = ov::valueSlots(dictionary);
    if (set) {
      keySlots = ov::keySlots(set);
      slots = set->count;
    }
  }
  // The keys are converted as a write of each would convert them; a class
  // once seen to descend from the string class is not walked again.
  Class stringClass = nullptr;
  for (uint32_t i = from; i < n; i++) {
    id key = keys[i];
    if (key && key->isa != stringClass) {
      Class cls = key->isa;
      key = ks::as<KSString>(key);
      if (ks::detail::descendsFrom(cls, &KSString::_obrt_class)) stringClass = cls;
    }
    id value = objects[i] == null ? nil : objects[i];
    uint32_t slot = KSNotFound;
    if (known) {
      uint32_t guess = i < kept ? places[i] : i;
      slot = guess < slots && keySlots[guess] == key ? guess : ov::slotForKey(set, key);
    }
    bool held;
    if (slot != KSNotFound) {
      if (i < kept) places[i] = slot;
      held = valueSlots[slot] == value;
    } else {
      held = values->objectForKey(key) == value;
    }
    if (!held) return i;
  }
  return n;
}

KS_CLASS_DEFINITION(OVGenericRecord, KSObject);
KS_REGISTER_CLASS(OVGenericRecord,
                  {ks::method<initWithEditingContext>("initWithEditingContext:classDescription:globalID:"),
                   ks::method<classDescription>("classDescription"), ks::method<valueForKey>("valueForKey:"),
                   ks::method<valueForKey>("storedValueForKey:"), ks::method<takeValue>("takeValue:forKey:"),
                   ks::method<takeValue>("takeStoredValue:forKey:"), ks::method<description>("description"),
                   ks::method<encodeWithCoder>("encodeWithCoder:"), ks::method<initWithCoder>("initWithCoder:"),
                   ks::method<dealloc>("dealloc"), ks::method<retain>("retain"), ks::method<release>("release"),
                   ks::method<retainCount>("retainCount")},
                  {ks::method<initialize>("initialize")},
                  {ks::ivar<&OVGenericRecord::_classDescription>("classDescription"),
                   ks::ivar<&OVGenericRecord::_dictionary>("dictionary"),
                   ks::ivar<&OVGenericRecord::_refCount>("_refCount")});
