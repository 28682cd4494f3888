// The methods of VLKeyValueAssociation and VLReadOnlyKeyValueAssociation:
// a key path evaluated in the component. The settable kind validates a
// value before it sets it and hands a validation failure to the component
// instead of raising it; the read-only kind (a path through an aggregate
// such as @count) refuses every write.
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSLogFormat.h"
#include "keelson/objects/KSRange.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/OVNull.h"
#include "ovcontrol/_OVGenericRecordReads.h"
#include "ovcontrol/_OVKeyBindings.h"
#include "ovcontrol/_OVMKKDInitializer.h"
#include "runtime/obrt.h"
#include "velora/pages/elements/VLAssociation.h"
#include "velora/pages/elements/VLComponent.h"

namespace {

using ks::sel;
using KeyValue = VLKeyValueAssociation;
using ReadOnly = VLReadOnlyKeyValueAssociation;

KeyValue* initWithKeyPath(KeyValue* self, SEL, KSString* keyPath) {
  self = ks::sendSuper<KeyValue*>(&KeyValue::_obrt_class, self, sel<"init">());
  if (!self) return self;
  self->keyPath_ = keyPath->_fastDotPathString()->retain();
  self->_settable = self->keyPath_->length() != 0;
  KSString *prefix = nil, *suffix = nil;
  if (self->keyPath_->_dotPrefix_suffix(&prefix, &suffix)) {
    self->_prefix = KSRetain(prefix);
    self->_suffix = KSRetain(suffix);
    KSString *first = nil, *rest = nil;
    self->_suffixIsKey = !suffix->_dotPrefix_suffix(&first, &rest);
  }
  return self;
}

// The two kinds lay out their key path alike.
template <class Kind>
void dealloc(Kind* self, SEL) {
  KSRelease(self->keyPath_);
  ks::sendSuper<void>(&Kind::_obrt_class, self, sel<"dealloc">());
}
void keyValueDealloc(KeyValue* self, SEL cmd) {
  KSRelease(self->_prefix);
  KSRelease(self->_suffix);
  KSRelease(self->_recordKey);
  dealloc(self, cmd);
}

// What a component's class answers the way every object does, found once
// per class while the runtime's dispatch and the key bindings are
// unchanged, and kept in the association (velora::KeyRoad): its
// valueForKeyPath: splits the path at its first dot, so the split kept
// here serves instead; its valueForKey: goes through the binding kept
// here; a single key it takes with validateTakeValue:forKeyPath: finds
// nothing to refuse when validateValue:forKey: is VLComponent's, so it is
// read and written through the bindings kept here. For the rest of a path
// the object the first key answered is met the same way, and a dictionary
// answers the entry objectForKey: finds; a generic record whose class reads
// keys with OVGenericRecord's valueForKey: answers the slot of its key set
// that method would find (restOfPath).
//
// A binding builder that raises leaves the road without bindings, and the
// road is not kept: the generic road meets the exception again where it is
// handled.
bool findRoad(velora::KeyRoad& road, id object, KSString* key, bool settable) {
  Class cls = road.cls;
  road.readsPaths = ov::readsPathsByKeys(cls);
  if (ov::readsAsGenericRecord(cls)) road.recordNull = OVNull::class_()->null();
  if (ov::readsKeysAsDictionary(cls)) {
    road.entry = class_lookupMethod(cls, sel<"objectForKey:">());
    return true;
  }
  if (!ov::readsKeysByBindings(cls)) return true;
  SEL take = sel<"validateTakeValue:forKeyPath:">();
  bool writes = settable && ov::writesKeysByBindings(cls) &&
                class_lookupMethod(cls, take) == class_lookupMethod(KSObject::class_(), take) &&
                velora::validatesNothing(cls);
  bool found = true;
  KS_DURING
    road.read = ov::readBindingFor(object, key);
    if (writes && road.read) road.write = ov::writeBindingFor(object, key);
    if (road.write && ov::storesInVariable(road.write)) road.willChange = class_lookupMethod(cls, sel<"willChange">());
  KS_HANDLER
    road.read = road.write = nullptr;
    road.willChange = nullptr;
    found = false;
  KS_ENDHANDLER
  return found;
}

[[gnu::noinline]] void newRoad(velora::KeyRoad& road, velora::KeptRoad<velora::KeyRoad>& kept, KSObject* object,
                               KSString* key, bool settable, uint32_t generation, uint32_t flushes) {
  road = {object->isa, generation, flushes, nullptr, nullptr, nullptr, nullptr, 0, nullptr};
  if (findRoad(road, reinterpret_cast<id>(object), key, settable)) kept.write(road);
}

// The road kept for object's class, or found now and kept.
[[gnu::always_inline]] inline void roadFor(velora::KeyRoad& road, velora::KeptRoad<velora::KeyRoad>& kept,
                                           KSObject* object, KSString* key, bool settable) {
  // Both read before anything is looked up: a change after them leaves
  // what is found now stale, and the next read finds it again.
  uint32_t generation = __atomic_load_n(&_obrt_dispatchGeneration, __ATOMIC_ACQUIRE);
  uint32_t flushes = ov::keyBindingFlushes.load(std::memory_order_acquire);
  if (kept.read(&road) && road.cls == object->isa && road.generation == generation && road.flushes == flushes)
    return;
  newRoad(road, kept, object, key, settable, generation, flushes);
}

// The single key of the rest of the path, read in a generic record as its
// valueForKey: reads it. The association's key is an equal string of its
// own, which the key set finds by hashing it; the set's own copy, kept
// once found (never replaced, so a reader on another thread may go on
// using it), is found by its address. A record of another key set finds
// that copy by equality as it found the association's key. An empty slot,
// a key outside the set or values kept otherwise go through valueForKey:,
// which may make its answer.
[[gnu::noinline]] id recordValue(KeyValue* self, id record, id null) {
  KSString* key = __atomic_load_n(&self->_recordKey, __ATOMIC_ACQUIRE);
  _OVMKKDInitializer* set = ov::genericRecordKeySet(record);
  if (set) {
    uint32_t slot = ov::slotForKey(set, key ? key : self->_suffix);
    if (slot != KSNotFound) {
      if (!key) {
        KSString* own = KSRetain(ks::asUnchecked<KSString>(ov::keySlots(set)[slot]));
        KSString* none = nullptr;
        if (!__atomic_compare_exchange_n(&self->_recordKey, &none, own, false, __ATOMIC_RELEASE, __ATOMIC_RELAXED))
          KSRelease(own);
      }
      id value;
      if (ov::genericRecordSlotValue(record, set, slot, null, value)) return value;
    }
  }
  return ks::rootFace(record)->valueForKey(key ? key : self->_suffix);
}

// The rest of the path, read in value as valueForKeyPath: would.
id restOfPath(KeyValue* self, id value) {
  KSObject* object = ks::rootFace(value);
  if (!object) return nullptr;
  if (self->_suffixIsKey) {
    velora::KeyRoad road;
    roadFor(road, self->_restRoad, object, self->_suffix, false);
    if (road.entry) {
      // A key missing from the dictionary goes the long way, which looks
      // for it again before it answers nil.
      if (id found = reinterpret_cast<id (*)(id, SEL, id)>(road.entry)(value, sel<"objectForKey:">(), self->_suffix))
        return found;
    } else if (road.readsPaths) {
      // A key without a dot is what valueForKeyPath: hands to valueForKey:.
      if (road.recordNull) return recordValue(self, value, road.recordNull);
      return road.read ? ov::valueByBinding(road.read, value) : object->valueForKey(self->_suffix);
    }
  }
  return object->valueForKeyPath(self->_suffix);
}

id valueAtPath(KeyValue* self, id component) {
  KSObject* object = ks::rootFace(component);
  if (!object) return nullptr;  // as any message to no component answers
  KSString* first = self->_prefix ? self->_prefix : self->keyPath_;
  velora::KeyRoad road;
  roadFor(road, self->_firstRoad, object, first, !self->_prefix);
  if (!road.readsPaths) return object->valueForKeyPath(self->keyPath_);
  id value = road.read ? ov::valueByBinding(road.read, component) : object->valueForKey(first);
  return self->_prefix ? restOfPath(self, value) : value;
}

template <class Kind>
id copyWithZone(Kind* self, SEL, KSZone* zone) {
  return Kind::class_()->allocWithZone(zone)->initWithKeyPath(self->keyPath_);
}

template <class Kind>
KSString* keyPath(Kind* self, SEL) {
  return self->keyPath_;
}

template <class Kind>
KSString* description(Kind* self, SEL) {
  return ks::format("<%@: 0x%x keyPath=%@>", KSStringFromClass(self->isa), static_cast<const void*>(self),
                    self->keyPath_);
}

id valueInComponent(KeyValue* self, SEL, id component) {
  id value = nil;
  KS_DURING
    value = valueAtPath(self, component);
  KS_HANDLER
    KSException::class_()->raiseValueForKeyExceptionWithTarget_key_localException(component, self->keyPath_,
                                                                                  localException);
  KS_ENDHANDLER
  if (self->_debugEnabled) self->_logPullValue_inComponent(value, component);
  return value;
}

void setValueInComponent(KeyValue* self, SEL, id value, id component) {
  if (!self->_settable) velora::raiseNotSettable(self, value, component);
  if (self->_prefix) {
    velora::takeValidatedValue(self, value, component, self->keyPath_);
    return;
  }
  if (KSObject* object = ks::rootFace(component)) {
    velora::KeyRoad road;
    roadFor(road, self->_firstRoad, object, self->keyPath_, true);
    if (road.write) {
      velora::takeValidatedValueForKey(self, value, component, self->keyPath_, road);
      return;
    }
  }
  velora::takeValidatedValueForKey(self, value, component, self->keyPath_);
}

BOOL isValueSettable(KeyValue* self, SEL) { return self->_settable; }
BOOL no(VLAssociation*, SEL) { return NO; }

// ---- The read-only kind

ReadOnly* readOnlyInitWithKeyPath(ReadOnly* self, SEL, KSString* keyPath) {
  self = ks::sendSuper<ReadOnly*>(&ReadOnly::_obrt_class, self, sel<"init">());
  if (self) self->keyPath_ = keyPath->copyWithZone(self->zone());
  return self;
}

id readOnlyValueInComponent(ReadOnly* self, SEL, id component) {
  id value = ks::rootFace(component)->valueForKeyPath(self->keyPath_);
  if (self->_debugEnabled) self->_logPullValue_inComponent(value, component);
  return value;
}

void readOnlySetValueInComponent(ReadOnly* self, SEL, id value, id component) {
  velora::raiseNotSettable(self, value, component);
}


}  // namespace

KS_CLASS_DEFINITION(VLKeyValueAssociation, VLAssociation);
KS_REGISTER_CLASS(VLKeyValueAssociation,
                  {ks::method<initWithKeyPath>("initWithKeyPath:"), ks::method<keyValueDealloc>("dealloc"),
                   ks::method<copyWithZone<KeyValue>>("copyWithZone:"),
                   ks::method<valueInComponent>("valueInComponent:"),
                   ks::method<setValueInComponent>("setValue:inComponent:"),
                   ks::method<isValueSettable>("isValueSettable"), ks::method<no>("isValueConstant"),
                   ks::method<keyPath<KeyValue>>("_debugDescription"),
                   ks::method<keyPath<KeyValue>>("_keyPath"), ks::method<description<KeyValue>>("description")},
                  {});

KS_CLASS_DEFINITION(VLReadOnlyKeyValueAssociation, VLAssociation);
KS_REGISTER_CLASS(VLReadOnlyKeyValueAssociation,
                  {ks::method<readOnlyInitWithKeyPath>("initWithKeyPath:"), ks::method<dealloc<ReadOnly>>("dealloc"),
                   ks::method<copyWithZone<ReadOnly>>("copyWithZone:"),
                   ks::method<readOnlyValueInComponent>("valueInComponent:"),
                   ks::method<readOnlySetValueInComponent>("setValue:inComponent:"),
                   ks::method<no>("isValueSettable"), ks::method<no>("isValueConstant"),
                   ks::method<keyPath<ReadOnly>>("_debugDescription"),
                   ks::method<keyPath<ReadOnly>>("_keyPath"), ks::method<description<ReadOnly>>("description")},
                  {});
