// OVClassDescription: the registry and the operations that work from any
// description. Both tables hold, per class or entity name, a description or
// the shared placeholder meaning "asked and none came"; every read and write
// of them and of the class delegate happens under _OVClassDescriptionLock
// once the process is multithreaded. The model is woken (its default group
// made) once, before the first "needed" notification.
#include "ovcontrol/OVClassDescription.h"

#include "keelson/collections/KSData.h"
#include "keelson/collections/KSDate.h"
#include "keelson/collections/KSDecimalNumber.h"
#include "keelson/collections/KSLanguageContext.h"
#include "keelson/collections/KSMapTable.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/objects/KSSpinLock.h"
#include "keelson/os/KSHeldLock.h"
#include "keelson/os/KSLock.h"
#include "keelson/os/KSNotificationCenter.h"
#include "keelson/os/KSThread.h"
#include "keelson/os/KSUserDefaults.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSMutableString.h"
#include "keelson/text/KSNumberFormatter.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/OVCheapCopyArray.h"
#include "ovcontrol/OVOutdated.h"

extern "C" {
KS_DEFINE_CONSTANT_STRING_TEXT(OVClassDescriptionNeededForClassNotification, "OVClassDescriptionNeededNotification");
KSString* OVClassDescriptionNeededNotification = &OVClassDescriptionNeededForClassNotification_record;
KS_DEFINE_CONSTANT_STRING(OVClassDescriptionNeededForEntityNameNotification);
KSRecursiveLock* _OVClassDescriptionLock = nullptr;
}

namespace {

using ks::sel;

// The registry; made on first use and never freed.
KSMapTable* byClass = nullptr;
KSMapTable* byEntityName = nullptr;
OVClassDescription* nopClassDescription = nullptr;
id classDelegate = nil;
BOOL delegateVetoesPropagation = NO;
BOOL needWakeUp = YES;

OVClassDescription* placeholder() {
  if (!nopClassDescription) nopClassDescription = OVClassDescription::class_()->new_();
  return nopClassDescription;
}

KSMapTable* classTable() {
  if (!byClass) byClass = KSCreateMapTable(KSNonOwnedPointerMapKeyCallBacks, KSObjectMapValueCallBacks, 0);
  return byClass;
}

KSMapTable* nameTable() {
  if (!byEntityName) byEntityName = KSCreateMapTable(KSObjectMapKeyCallBacks, KSObjectMapValueCallBacks, 0);
  return byEntityName;
}

// Making the model's default group loads the models, which then observe the
// "needed" notifications; a process without the model has no such class.
// The flag is cleared first: loading the models may look descriptions up.
void wakeUp() {
  if (!needWakeUp) return;
  needWakeUp = NO;
  Class group = KSClassFromString(ks::str<"OVModelGroup">());
  if (group) ks::send<id>(ks::classAsObject(group), sel<"defaultGroup">());
}

OVClassDescription* unlessPlaceholder(void* found) {
  auto* description = static_cast<OVClassDescription*>(found);
  return description == nopClassDescription ? nullptr : description;
}

// ---- Class side.

void nowMultiThreaded(Class, SEL, KSNotification*) {
  static const bool made = [] {
    __atomic_store_n(&_OVClassDescriptionLock, KSRecursiveLock::class_()->new_(), __ATOMIC_RELEASE);
    return true;
  }();
  (void)made;
}

void initialize(Class self, SEL) {
  if (self != OVClassDescription::class_()) return;
  if (ks::isMultiThreaded()) {
    nowMultiThreaded(self, nullptr, nullptr);
    return;
  }
  KSNotificationCenter::class_()->defaultCenter()->addObserver_selector_name_object(
      ks::classAsObject(self), sel<"_ovNowMultiThreaded:">(), KSWillBecomeMultiThreadedNotification, nil);
}

void registerClassDescription(Class, SEL, OVClassDescription* description, Class cls) {
  if (cls) {
    ks::HeldLock held(_OVClassDescriptionLock);
    KSMapInsert(classTable(), cls, description);
  }
  KSString* name = description->entityName();
  if (name) {
    ks::HeldLock held(_OVClassDescriptionLock);
    KSMapInsert(nameTable(), name, description);
  }
}

void invalidateClassDescriptionCache(Class, SEL) {
  ks::HeldLock held(_OVClassDescriptionLock);
  if (byClass) KSResetMapTable(byClass);
  if (byEntityName) KSResetMapTable(byEntityName);
}

OVClassDescription* classDescriptionForClass(Class, SEL, Class cls) {
  ks::HeldLock held(_OVClassDescriptionLock);
  void* found = KSMapGet(classTable(), cls);
  if (!found) {
    // The placeholder goes in first: an observer asking for the same class
    // during the notification gets nil, not a second notification.
    KSMapInsert(classTable(), cls, placeholder());
    wakeUp();
    KSNotificationCenter::class_()->defaultCenter()->postNotificationName_object(
        OVClassDescriptionNeededForClassNotification, ks::classAsObject(cls));
    found = KSMapGet(classTable(), cls);
  }
  return unlessPlaceholder(found);
}

OVClassDescription* classDescriptionForEntityName(Class, SEL, KSString* name) {
  if (!name) return nullptr;
  ks::HeldLock held(_OVClassDescriptionLock);
  id delegate = classDelegate;
  if (delegate && ks::rootFace(delegate)->respondsToSelector(sel<"classDescriptionForEntityName:">()))
    return ks::send<OVClassDescription*>(delegate, sel<"classDescriptionForEntityName:">(), name);
  void* found = KSMapGet(nameTable(), name);
  if (!found) {
    wakeUp();
    KSNotificationCenter::class_()->defaultCenter()->postNotificationName_object(
        OVClassDescriptionNeededForEntityNameNotification, name);
    found = KSMapGet(nameTable(), name);
    if (!found) KSMapInsert(nameTable(), name, placeholder());
  }
  return unlessPlaceholder(found);
}

void setClassDelegate(Class, SEL, id delegate) {
  ks::HeldLock held(_OVClassDescriptionLock);
  classDelegate = delegate;
  delegateVetoesPropagation =
      delegate &&
      ks::rootFace(delegate)->respondsToSelector(sel<"shouldPropagateDeleteForObject:inEditingContext:forRelationshipKey:">());
}

id getClassDelegate(Class, SEL) { return classDelegate; }

bool setDelegateLogged = false;
bool delegateLogged = false;

void setDelegate(Class self, SEL _cmd, id delegate) {
  _OVLogOutdatedOnce(&setDelegateLogged, self, _cmd,
                     ks::str<"Convert your code to use [OVClassDescription setClassDelegate:] instead.">());
  ks::asClass<OVClassDescription>(self)->setClassDelegate(delegate);
}

id getDelegate(Class self, SEL _cmd) {
  _OVLogOutdatedOnce(&delegateLogged, self, _cmd,
                     ks::str<"Convert your code to use [OVClassDescription classDelegate] instead.">());
  return ks::asClass<OVClassDescription>(self)->classDelegate();
}

// ---- Neutral answers of the abstract class.

id nothing(id, SEL) { return nil; }
id nothingForKey(id, SEL, KSString*) { return nil; }
uint32_t nullifyRule(id, SEL, KSString*) { return OVDeleteRuleNullify; }
BOOL ownsNothing(id, SEL, KSString*) { return NO; }
id noInstance(id, SEL, id, id, KSZone*) { return nil; }
id validValue(id, SEL, id*, KSString*) { return nil; }
id validObject(id, SEL, id) { return nil; }
void awakeFromFetch(id, SEL, id, id) {}

KSMutableArray* classPropertyKeys(OVClassDescription* self, SEL) {
  KSMutableArray* keys = KSMutableArray::class_()->array();
  for (KSArray* part : {self->attributeKeys(), self->toOneRelationshipKeys(), self->toManyRelationshipKeys()})
    if (part) keys->addObjectsFromArray(part);
  return keys;
}

KSArray* allAttributeKeys(OVClassDescription* self, SEL) { return self->attributeKeys(); }
KSArray* allToOneKeys(OVClassDescription* self, SEL) { return self->toOneRelationshipKeys(); }
KSArray* allToManyKeys(OVClassDescription* self, SEL) { return self->toManyRelationshipKeys(); }

// ---- Operations that work from any description.


void awakeFromInsertion(OVClassDescription* self, SEL, id object, id) {
  KSArray* keys = self->toManyRelationshipKeys();
  KSObject* target = ks::rootFace(object);
  for (uint32_t i = keys->count(); i-- > 0;) {
    auto* key = ks::as<KSString>(keys->objectAtIndex(i));
    if (target->storedValueForKey(key)) continue;
    OVCheapCopyMutableArray* array = OVCheapCopyMutableArray::class_()->alloc()->initWithCapacity(0);
    // A store that refuses the key leaves it as it was; the other keys still get theirs.
    KS_DURING
      target->takeStoredValue_forKey(array, key);
    KS_HANDLER
    KS_ENDHANDLER
    KSRelease(array);
  }
}

BOOL delegateAllows(id object, id editingContext, KSString* key) {
  id delegate = nil;
  {
    ks::HeldLock held(_OVClassDescriptionLock);
    if (delegateVetoesPropagation) delegate = classDelegate;
  }
  if (!delegate) return YES;
  return ks::send<BOOL>(delegate, sel<"shouldPropagateDeleteForObject:inEditingContext:forRelationshipKey:">(), object,
                        editingContext, key);
}

// Relationship questions go to the object, which answers through its own description.
uint32_t ruleOf(id object, KSString* key) {
  return ks::send<uint32_t>(object, sel<"deleteRuleForRelationshipKey:">(), key);
}

void cascade(id editingContext, id destination) {
  ks::send<void>(editingContext, sel<"deleteObject:">(), destination);
  ks::send<void>(destination, sel<"propagateDeleteWithEditingContext:">(), editingContext);
}

void propagateDelete(OVClassDescription*, SEL, id object, id editingContext) {
  KSObject* source = ks::rootFace(object);
  auto* toOne = ks::send<KSArray*>(object, sel<"toOneRelationshipKeys">());
  for (uint32_t i = toOne->count(); i-- > 0;) {
    auto* key = ks::as<KSString>(toOne->objectAtIndex(i));
    id destination = source->storedValueForKey(key);
    if (!destination || !delegateAllows(object, editingContext, key)) continue;
    uint32_t rule = ruleOf(object, key);
    if (rule != OVDeleteRuleNullify && rule != OVDeleteRuleCascade) continue;
    // The object may hold the only reference to its destination.
    KSRetain(destination);
    source->takeValue_forKey(nil, key);
    auto* inverse = ks::send<KSString*>(object, sel<"inverseForRelationshipKey:">(), key);
    if (inverse) {
      if (ks::send<BOOL>(destination, sel<"isToManyKey:">(), inverse))
        ks::send<void>(destination, sel<"removeObject:fromPropertyWithKey:">(), object, inverse);
      else
        ks::rootFace(destination)->takeValue_forKey(nil, inverse);
    }
    if (rule == OVDeleteRuleCascade) cascade(editingContext, destination);
    KSRelease(destination);
  }
  auto* toMany = ks::send<KSArray*>(object, sel<"toManyRelationshipKeys">());
  for (uint32_t i = toMany->count(); i-- > 0;) {
    auto* key = ks::as<KSString>(toMany->objectAtIndex(i));
    auto* destinations = ks::as<KSArray>(source->storedValueForKey(key));
    if (destinations->count() == 0 || !delegateAllows(object, editingContext, key)) continue;
    uint32_t rule = ruleOf(object, key);
    if (rule != OVDeleteRuleNullify && rule != OVDeleteRuleCascade) continue;
    // Removing elements changes the relationship's array: walk a copy.
    KSArray* elements = KSArray::class_()->alloc()->initWithArray(destinations);
    for (uint32_t j = elements->count(); j-- > 0;) {
      id element = elements->objectAtIndex(j);
      ks::send<void>(object, sel<"removeObject:fromBothSidesOfRelationshipWithKey:">(), element, key);
      if (rule == OVDeleteRuleCascade) cascade(editingContext, element);
    }
    KSRelease(elements);
  }
}

OVClassDescription* classDescriptionForKeyPath(OVClassDescription* self, SEL, KSString* path) {
  KSRange dot = path->rangeOfString(ks::str<".">());
  OVClassDescription* found;
  if (dot.length == 0) {
    found = self->classDescriptionForDestinationKey(path);
  } else {
    OVClassDescription* next = self->classDescriptionForDestinationKey(path->substringToIndex(dot.location));
    found = next ? next->classDescriptionForKeyPath(path->substringFromIndex(dot.location + 1)) : nullptr;
  }
  return found ? found : self;
}

KSFormatter* defaultFormatterForKeyPath(OVClassDescription* self, SEL, KSString* path) {
  KSRange dot = path->rangeOfString_options(ks::str<".">(), KSBackwardsSearch);
  if (dot.length == 0) return self->defaultFormatterForKey(path);
  OVClassDescription* owner = self->classDescriptionForKeyPath(path->substringToIndex(dot.location));
  return owner->defaultFormatterForKey(path->substringFromIndex(dot.location + 1));
}

KSString* displayNameForKey(OVClassDescription*, SEL, KSString* key) {
  auto* marked =
      ks::send<KSString*>(key, sel<"stringMarkingUpcaseTransitionsWithDelimiter:">(), ks::str<" ">());
  if (marked->length() <= 1) return marked;
  return marked->substringToIndex(1)->uppercaseString()->stringByAppendingString(marked->substringFromIndex(1));
}

bool inherits(Class cls, Class base) {
  for (; cls; cls = class_getSuperclass(cls))
    if (cls == base) return true;
  return false;
}

// Two formatters shared for the life of the process, made on first need.
KSFormatter* defaultFormatterForClass(Class valueClass) {
  static KSNumberFormatter* amounts = nullptr;
  static KSNumberFormatter* numbers = nullptr;
  static uint32_t making = 0;
  ks::SpinLockGuard held(&making);
  if (inherits(valueClass, KSDecimalNumber::class_())) {
    if (!amounts) {
      amounts = KSNumberFormatter::class_()->new_();
      amounts->setAttributedStringForZero(nullptr);
      KSString* symbol = KSUserDefaults::class_()->standardUserDefaults()->stringForKey(KSCurrencySymbol);
      if (!symbol) symbol = ks::str<"">();
      amounts->setPositiveFormat(KSString::class_()->stringWithFormat(ks::str<"%@#,###.%@">(), symbol, ks::str<"00">()));
      amounts->setNegativeFormat(KSString::class_()->stringWithFormat(ks::str<"%@-#,###.%@">(), symbol, ks::str<"00">()));
      amounts->setLocalizesFormat(YES);
    }
    return amounts;
  }
  if (inherits(valueClass, KSNumber::class_())) {
    if (!numbers) {
      numbers = KSNumberFormatter::class_()->new_();
      numbers->setPositiveFormat(ks::str<"0">());
      numbers->setNegativeFormat(ks::str<"-0">());
      numbers->setLocalizesFormat(YES);
    }
    return numbers;
  }
  return nullptr;
}

constexpr uint32_t kMostCharacters = 60;
constexpr uint32_t kMostPerValue = 20;

KSString* userPresentableDescription(OVClassDescription*, SEL, id object) {
  KSMutableString* text = KSMutableString::class_()->stringWithCapacity(kMostCharacters);
  auto* keys = ks::send<KSArray*>(object, sel<"attributeKeys">());
  BOOL first = YES;
  for (uint32_t i = 0, n = keys->count(); i < n && text->length() <= kMostCharacters; i++) {
    KSObject* value = ks::rootFace(ks::rootFace(object)->valueForKey(ks::as<KSString>(keys->objectAtIndex(i))));
    if (!value || value->isKindOfClass(KSData::class_()) || value->isKindOfClass(KSDate::class_())) continue;
    KSFormatter* formatter = defaultFormatterForClass(value->getClass());
    KSString* part = formatter ? formatter->stringForObjectValue(value) : value->description();
    if (!part) continue;
    if (!first) text->appendString(ks::str<", ">());
    first = NO;
    if (part->length() > kMostPerValue) {
      text->appendString(part->substringToIndex(kMostPerValue));
      text->appendString(ks::str<"...">());
    } else {
      text->appendString(part);
    }
  }
  if (text->length() > kMostCharacters) return text->substringToIndex(kMostCharacters);
  return text;
}

}  // namespace

KS_CLASS_DEFINITION(OVClassDescription, KSObject);
KS_REGISTER_CLASS(
    OVClassDescription,
    {ks::method<nothing>("entityName"), ks::method<nothing>("superClassDescription"),
     ks::method<nothing>("attributeKeys"), ks::method<nothing>("toOneRelationshipKeys"),
     ks::method<nothing>("toManyRelationshipKeys"), ks::method<nothingForKey>("inverseForRelationshipKey:"),
     ks::method<nullifyRule>("deleteRuleForRelationshipKey:"),
     ks::method<ownsNothing>("ownsDestinationObjectsForRelationshipKey:"),
     ks::method<nothingForKey>("classDescriptionForDestinationKey:"),
     ks::method<noInstance>("createInstanceWithEditingContext:globalID:zone:"),
     ks::method<validValue>("validateValue:forKey:"), ks::method<validObject>("validateObjectForSave:"),
     ks::method<validObject>("validateObjectForDelete:"), ks::method<nothingForKey>("defaultFormatterForKey:"),
     ks::method<awakeFromFetch>("awakeObject:fromFetchInEditingContext:"),
     ks::method<awakeFromInsertion>("awakeObject:fromInsertionInEditingContext:"),
     ks::method<propagateDelete>("propagateDeleteForObject:editingContext:"),
     ks::method<defaultFormatterForKeyPath>("defaultFormatterForKeyPath:"),
     ks::method<classDescriptionForKeyPath>("classDescriptionForKeyPath:"),
     ks::method<displayNameForKey>("displayNameForKey:"),
     ks::method<userPresentableDescription>("userPresentableDescriptionForObject:"),
     ks::method<classPropertyKeys>("classPropertyKeys"), ks::method<allAttributeKeys>("allAttributeKeys"),
     ks::method<allToOneKeys>("allToOneRelationshipKeys"), ks::method<allToManyKeys>("allToManyRelationshipKeys")},
    {ks::method<initialize>("initialize"), ks::method<nowMultiThreaded>("_ovNowMultiThreaded:"),
     ks::method<registerClassDescription>("registerClassDescription:forClass:"),
     ks::method<invalidateClassDescriptionCache>("invalidateClassDescriptionCache"),
     ks::method<classDescriptionForClass>("classDescriptionForClass:"),
     ks::method<classDescriptionForEntityName>("classDescriptionForEntityName:"),
     ks::method<setClassDelegate>("setClassDelegate:"), ks::method<getClassDelegate>("classDelegate"),
     ks::method<setDelegate>("setDelegate:"), ks::method<getDelegate>("delegate")});
