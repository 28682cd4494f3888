// The category OVValidation of KSObject: validating one value (class
// description first, then the object's own validateKey: method), storing a
// value only once it is valid, and validating a whole object before it is
// saved. Validation answers exceptions; only validateTakeValue:forKeyPath:
// raises one.
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSConcreteArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSObject.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/OVNull.h"
#include "ovcontrol/OVValidation.h"
#include "ovcontrol/_OVGenericRecordReads.h"

namespace {

using ks::sel;

// Whether the class answers sel with the implementation that stock does.
bool answersAsStock(Class cls, Class stock, SEL sel) {
  return stock && class_lookupMethod(cls, sel) == class_lookupMethod(stock, sel);
}

// The validate<Key>: selector of each key, remembered per thread: making it
// from the key's text cost more than the rest of a key's validation, and a
// save asks for the same few keys on every object. An entry keeps a copy of
// its key (an immutable key is its own copy), so a key at the entry's
// address is that very text, and another string is compared by its text.
// It also remembers whether the last class asked about answers that
// selector, for as long as the runtime's dispatch is unchanged: a save
// validates the same keys of one class object after object.
struct ValidatorCache {
  struct Entry {
    KSString* key = nullptr;  // owned
    SEL validator = nullptr;
    Class cls = nullptr;
    uint32_t generation = 0;
    bool stockResponds = false;  // whether cls's respondsToSelector: is the stock one
    bool responds = false;       // whether cls implements validator
  };
  static constexpr uint32_t kEntries = 64;  // the index takes the top 6 bits of a product
  Entry entries[kEntries];

  // The entry of a non-nil key.
  Entry& entryFor(KSString* key) {
    // Multiplied so that strings allocated side by side spread over the table.
    Entry& entry = entries[(ks::pointerBits(key) * 0x9E3779B97F4A7C15ull) >> 58];
    if (entry.key == key || (entry.key && entry.key->isEqualToString(key))) return entry;
    SEL made = ov::selectorWithCapitalizedKey("validate", key, ":");
    KSString* kept = key->copy();
    KSRelease(entry.key);
    entry.key = kept;
    entry.validator = made;
    entry.cls = nullptr;
    return entry;
  }

  SEL validatorFor(KSString* key) {
    if (!key) return ov::selectorWithCapitalizedKey("validate", key, ":");
    return entryFor(key).validator;
  }

  // What validating one list of keys of objects of one class needs per
  // key, found once for the pair: the key (a copy, as in the entries
  // above), its validate<Key>: and whether the class implements it, and,
  // for a class that reads values as OVGenericRecord does, the key's slot
  // in the key set its records' dictionaries were last seen over. It serves
  // until the runtime's dispatch changes; a key not found at its place in
  // the plan (the list changed) is validated as ever. A plan made again
  // gets a new stamp: sends made while a list is walked may validate other
  // objects on this thread and take the plan's place.
  struct ListPlan {
    struct Key {
      KSString* key;  // owned
      SEL validator;
      bool responds;
      uint32_t slot;  // in set, or KSNotFound
    };
    KSArray* list = nullptr;  // compared only
    Class cls = nullptr;
    uint32_t generation = 0;
    uint32_t stamp = 0;
    bool stockResponds = false;  // whether cls's respondsToSelector: is the stock one
    bool readsAsRecord = false;
    _OVMKKDInitializer* set = nullptr;  // retained
    id null = nullptr;
    std::vector<Key> keys;

    void forget() {
      for (Key& entry : keys) KSRelease(entry.key);
      keys.clear();
      KSRelease(set);
      set = nullptr;
    }
  };
  static constexpr uint32_t kPlans = 4;  // the index takes the top 2 bits of a product
  ListPlan plans[kPlans];
  uint32_t stamps = 0;

  // The plan for list and cls, made again when it does not serve.
  ListPlan* planFor(KSArray* list, Class cls, uint32_t n, uint32_t generation) {
    ListPlan& plan = plans[((ks::pointerBits(list) ^ ks::pointerBits(cls)) * 0x9E3779B97F4A7C15ull) >> 62];
    if (plan.list == list && plan.cls == cls && plan.generation == generation && plan.keys.size() == n)
      return &plan;
    plan.forget();
    plan.list = nullptr;  // not served until complete
    plan.stamp = ++stamps;
    for (uint32_t i = 0; i < n; i++) {
      auto* key = ks::as<KSString>(list->objectAtIndex(i));
      SEL validator = validatorFor(key);
      bool responds = class_respondsToMethod(cls, validator) != NO;
      plan.keys.push_back({key ? key->copy() : nullptr, validator, responds, KSNotFound});
    }
    plan.stockResponds = answersAsStock(cls, KSObject::class_(), sel<"respondsToSelector:">());
    plan.readsAsRecord = ov::readsAsGenericRecord(cls);
    plan.null = OVNull::class_()->null();
    plan.list = list;
    plan.cls = cls;
    plan.generation = generation;
    return &plan;
  }

  // The key set of record's dictionary, with the plan's slots found in it;
  // null when the record's values are not read from slots.
  static _OVMKKDInitializer* slotsFor(ListPlan& plan, id record) {
    if (!plan.readsAsRecord) return nullptr;
    _OVMKKDInitializer* set = ov::genericRecordKeySet(record);
    if (!set || set == plan.set) return set;
    KSRetain(set);
    KSRelease(plan.set);
    plan.set = set;
    for (ListPlan::Key& entry : plan.keys) entry.slot = entry.key ? ov::slotForKey(set, entry.key) : KSNotFound;
    return set;
  }

  ~ValidatorCache() {
    for (Entry& entry : entries) KSRelease(entry.key);
    for (ListPlan& plan : plans) plan.forget();
  }
};

thread_local ValidatorCache validators;

// One key's validation: the class description first, then the object's
// own validate<Key>: when it has one. The caller finds the description and
// the cache, so that validating a whole object finds them once.
id validateWith(KSObject* self, id description, ValidatorCache& cache, id* value, KSString* key) {
  id exception = ks::send<id>(description, sel<"validateValue:forKey:">(), value, key);
  if (!exception) {
    SEL validator = cache.validatorFor(key);
    if (self->respondsToSelector(validator)) exception = self->performSelector_withObject(validator, *value);
  }
  return exception ? ks::as<KSException>(exception)->exceptionRememberingObject_key(self, key) : nil;
}

// The value travels by pointer so that a validator may replace it.
id validateValueForKey(KSObject* self, SEL, id* value, KSString* key) {
  return validateWith(self, self->classDescription(), validators, value, key);
}

id validateTakeValueForKeyPath(KSObject* self, SEL, id value, KSString* path) {
  // A pre-split path (_OVDotPathString) answers its split without a scan.
  KSString *prefix, *suffix;
  if (path->_dotPrefix_suffix(&prefix, &suffix))
    return ks::rootFace(self->valueForKey(prefix))->validateTakeValue_forKeyPath(value, suffix);
  id checked = value;
  if (id exception = self->validateValue_forKey(&checked, path)) ks::as<KSException>(exception)->raise();
  id current = self->valueForKey(path);
  if (checked != current && !ks::rootFace(checked)->isEqual(current)) self->takeValue_forKey(checked, path);
  return checked;
}

// The list of exceptions is made with the first one: most objects have none.
void addFound(KSMutableArray*& found, id exception) {
  if (!found) found = KSMutableArray::class_()->arrayWithCapacity(4);
  found->addObject(exception);
}

// How an object's keys are validated: through its own validateValue:forKey:
// when its class has one, else here, with the class description and the
// validator cache found once for the whole object instead of once per key.
// Here, what a key's validation would send is skipped where its answer is
// known: a description whose validateValue:forKey: is the stock one (it
// finds nothing to refuse), a value the description's check for the list
// passes (ov::KeyListCheck), and, for a class whose respondsToSelector: is
// the stock one, a validate<Key>: the class does not implement.
struct KeyValidation {
  KSObject* self;
  bool ownMethod;
  id description;
  ValidatorCache* cache;
  bool askDescription;
  bool asksForChecks;  // the description answers _valueCheckForKeys:

  // plan, when given, holds key at index under stamp; it is read only while
  // it still does.
  id validate(id* value, KSString* key, ov::KeyListCheck* check, uint32_t index, const ValidatorCache::ListPlan* plan,
              uint32_t stamp) const {
    if (ownMethod) return self->validateValue_forKey(value, key);
    if (!key) return validateWith(self, description, *cache, value, key);
    id exception = nil;
    if (askDescription && !(check && check->passes(check, description, index, key, *value)))
      exception = ks::send<id>(description, sel<"validateValue:forKey:">(), value, key);
    if (!exception) {
      Class cls = self->isa;
      uint32_t generation = __atomic_load_n(&_obrt_dispatchGeneration, __ATOMIC_ACQUIRE);
      if (plan && plan->stamp == stamp && plan->generation == generation && plan->stockResponds) {
        const ValidatorCache::ListPlan::Key& planned = plan->keys[index];
        if (planned.responds) exception = self->performSelector_withObject(planned.validator, *value);
        return exception ? ks::as<KSException>(exception)->exceptionRememberingObject_key(self, key) : nil;
      }
      // Found after the description answered: it may have validated other
      // keys on this thread and taken the entry's place.
      ValidatorCache::Entry& entry = cache->entryFor(key);
      if (entry.cls != cls || entry.generation != generation) {
        entry.stockResponds = answersAsStock(cls, KSObject::class_(), sel<"respondsToSelector:">());
        entry.responds = class_respondsToMethod(cls, entry.validator);
        entry.cls = cls;
        entry.generation = generation;
      }
      SEL validator = entry.validator;
      bool responds = entry.stockResponds ? entry.responds : self->respondsToSelector(validator);
      if (responds) exception = self->performSelector_withObject(validator, *value);
    }
    return exception ? ks::as<KSException>(exception)->exceptionRememberingObject_key(self, key) : nil;
  }
};

// What validateForSave found about the last pair of object class and
// description class on this thread, until the runtime's dispatch changes:
// a save validates object after object of one class.
struct ClassPlan {
  Class cls;
  Class descriptionClass;
  uint32_t generation;
  bool ownMethod;
  bool askDescription;
  bool asksForChecks;
};
thread_local ClassPlan lastPlan;

// Within each list the keys are visited from the last to the first, and the
// exceptions keep the order they were found in.
void validateKeys(const KeyValidation& validation, KSArray* keys, KSMutableArray*& found) {
  // A concrete array (what descriptions keep) is read from its fields, as
  // its count and objectAtIndex: read them, each time anew: a send of the
  // walk may change a mutable list.
  bool concrete = keys && ks::isConcreteArray(keys);
  uint32_t n = concrete ? ks::concreteCount(keys) : keys->count();
  if (!n) return;
  KSObject* self = validation.self;
  auto* check = validation.asksForChecks
                    ? static_cast<ov::KeyListCheck*>(
                          ks::send<void*>(validation.description, sel<"_valueCheckForKeys:">(), keys))
                    : nullptr;
  ValidatorCache::ListPlan* plan = nullptr;
  uint32_t stamp = 0;
  bool fromSlots = false;
  if (!validation.ownMethod) {
    plan = validation.cache->planFor(keys, self->isa, n, __atomic_load_n(&_obrt_dispatchGeneration, __ATOMIC_ACQUIRE));
    stamp = plan->stamp;
    fromSlots = ValidatorCache::slotsFor(*plan, self) != nullptr;
  }
  for (uint32_t i = n; i > 0; i--) {
    id item = concrete && i - 1 < ks::concreteCount(keys) ? ks::concreteArray(keys)->_items[i - 1]
                                                          : keys->objectAtIndex(i - 1);
    // The sends of the keys before may have changed the plan or the dispatch.
    const ValidatorCache::ListPlan* planned =
        plan && plan->stamp == stamp && plan->keys[i - 1].key == item &&
                plan->generation == __atomic_load_n(&_obrt_dispatchGeneration, __ATOMIC_ACQUIRE)
            ? plan
            : nullptr;
    // The plan's key was found to be a string when the plan was made.
    KSString* key = planned ? ks::asUnchecked<KSString>(item) : ks::as<KSString>(item);
    id value;
    // The slots are those of the set last seen, which this record's
    // dictionary must still be over.
    if (!(planned && fromSlots &&
          ov::genericRecordSlotValue(self, planned->set, planned->keys[i - 1].slot, planned->null, value)))
      value = self->valueForKey(key);
    if (id exception = validation.validate(&value, key, check, i - 1, planned, stamp)) addFound(found, exception);
  }
}

id validateForSave(KSObject* self, SEL) {
  KSMutableArray* found = nullptr;
  id description = self->classDescription();
  if (id exception = ks::send<id>(description, sel<"validateObjectForSave:">(), self)) addFound(found, exception);
  Class descriptionClass = description ? ks::rootFace(description)->isa : nullptr;
  uint32_t generation = __atomic_load_n(&_obrt_dispatchGeneration, __ATOMIC_ACQUIRE);
  ClassPlan plan = lastPlan;
  if (plan.cls != self->isa || plan.descriptionClass != descriptionClass || plan.generation != generation) {
    plan.cls = self->isa;
    plan.descriptionClass = descriptionClass;
    plan.generation = generation;
    plan.ownMethod =
        class_lookupMethod(self->isa, sel<"validateValue:forKey:">()) != reinterpret_cast<IMP>(&validateValueForKey);
    static Class stockDescription = obrt_getClass("OVClassDescription");
    plan.askDescription =
        description && !answersAsStock(descriptionClass, stockDescription, sel<"validateValue:forKey:">());
    plan.asksForChecks = plan.askDescription && class_respondsToMethod(descriptionClass, sel<"_valueCheckForKeys:">());
    lastPlan = plan;
  }
  KeyValidation validation{self,           plan.ownMethod, description, plan.ownMethod ? nullptr : &validators,
                           plan.askDescription, !plan.ownMethod && plan.asksForChecks};
  validateKeys(validation, self->attributeKeys(), found);
  validateKeys(validation, self->toOneRelationshipKeys(), found);
  validateKeys(validation, self->toManyRelationshipKeys(), found);
  if (!found) return nil;
  return KSException::class_()->aggregateExceptionWithExceptions(found);
}

// A subclass's validateForSave serves insert and update too.
id validateBySaveRules(KSObject* self, SEL) { return self->validateForSave(); }

}  // namespace

KS_REGISTER_CATEGORY(KSObject, OVValidation,
                     {ks::method<validateValueForKey>("validateValue:forKey:"),
                      ks::method<validateTakeValueForKeyPath>("validateTakeValue:forKeyPath:"),
                      ks::method<validateForSave>("validateForSave"),
                      ks::method<validateBySaveRules>("validateForInsert"),
                      ks::method<validateBySaveRules>("validateForUpdate")});
