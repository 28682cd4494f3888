// The category OVValidation of KSObject: validating one value (class
// description first, then the object's own validateKey: method), storing a
// value only once it is valid, and validating a whole object before it is
// saved. Validation answers exceptions; only validateTakeValue:forKeyPath:
// raises one.
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSObject.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/OVValidation.h"

namespace {

using ks::sel;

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

  ~ValidatorCache() {
    for (Entry& entry : entries) KSRelease(entry.key);
  }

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
  KSRange dot = path->rangeOfString(ks::str<".">());
  if (dot.length) {
    id first = self->valueForKey(path->substringToIndex(dot.location));
    return ks::rootFace(first)->validateTakeValue_forKeyPath(value, path->substringFromIndex(dot.location + 1));
  }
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

// Whether the class answers sel with the implementation that stock does.
bool answersAsStock(Class cls, Class stock, SEL sel) {
  return stock && class_lookupMethod(cls, sel) == class_lookupMethod(stock, sel);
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

  id validate(id* value, KSString* key, ov::KeyListCheck* check, uint32_t index) const {
    if (ownMethod) return self->validateValue_forKey(value, key);
    if (!key) return validateWith(self, description, *cache, value, key);
    id exception = nil;
    if (askDescription && !(check && check->passes(check, description, index, key, *value)))
      exception = ks::send<id>(description, sel<"validateValue:forKey:">(), value, key);
    if (!exception) {
      // Found after the description answered: it may have validated other
      // keys on this thread and taken the entry's place.
      ValidatorCache::Entry& entry = cache->entryFor(key);
      Class cls = self->isa;
      uint32_t generation = __atomic_load_n(&_obrt_dispatchGeneration, __ATOMIC_ACQUIRE);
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
  uint32_t n = keys->count();
  if (!n) return;
  KSObject* self = validation.self;
  auto* check = validation.asksForChecks
                    ? static_cast<ov::KeyListCheck*>(
                          ks::send<void*>(validation.description, sel<"_valueCheckForKeys:">(), keys))
                    : nullptr;
  for (uint32_t i = n; i > 0; i--) {
    auto* key = ks::as<KSString>(keys->objectAtIndex(i - 1));
    id value = self->valueForKey(key);
    if (id exception = validation.validate(&value, key, check, i - 1)) addFound(found, exception);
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
