// OVEntityClassDescription: the control layer's questions about a class of
// persistent objects, answered from the described entity. The entity is not
// retained (it owns the description and outlives it); the reference count
// beyond the first lives in _extraRefCount, counted as
// _OVInternallyRefCountedObject counts.
#include "ovaccess/model/OVEntityClassDescription.h"

#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSLanguageContext.h"
#include "keelson/objects/KSException.h"
#include "keelson/os/KSUserDefaults.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSDateFormatter.h"
#include "keelson/text/KSNumberFormatter.h"
#include "keelson/text/KSString.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVRelationship.h"
#include "ovaccess/model/_OVAttributeValueClass.h"
#include "ovcontrol/OVEditingContext.h"
#include "ovcontrol/OVGlobalLocks.h"
#include "ovcontrol/OVValidation.h"
#include "ovcontrol/_OVInternallyRefCountedObject.h"

namespace {

using ks::sel;
using ks::str;
using Self = OVEntityClassDescription;

void initialize(Class self, SEL) {
  if (self == Self::class_()) _OVInitGlobalRetainLock();
}

id initWithEntity(Self* self, SEL, OVEntity* entity) {
  self = ks::sendSuper<Self*>(&Self::_obrt_class, self, sel<"init">());
  if (self) self->_entity = entity;
  return self;
}

constexpr auto kCount = &Self::_extraRefCount;
constexpr auto retain = ov::countedRetain<kCount>;
constexpr auto release = ov::countedRelease<kCount>;
constexpr auto retainCount = ov::countedRetainCount<kCount>;

OVEntity* entity(Self* self, SEL) { return self->_entity; }
KSString* entityName(Self* self, SEL) { return self->_entity->name(); }
id noSuperClassDescription(Self*, SEL) { return nil; }

id createInstance(Self* self, SEL, id editingContext, id globalID, KSZone* zone) {
  Class cls = ks::send<Class>(self->_entity, sel<"classForObjectWithGlobalID:">(), globalID);
  KSObject* made = ks::asClass<KSObject>(cls)->allocWithZone(zone);
  return ks::rootFace(made->initWithEditingContext_classDescription_globalID(editingContext, self, globalID))
      ->autorelease();
}

KSArray* attributeKeys(Self* self, SEL) {
  return ks::send<KSArray*>(self->_entity, sel<"classPropertyAttributeNames">());
}
KSArray* toOneKeys(Self* self, SEL) {
  return ks::send<KSArray*>(self->_entity, sel<"classPropertyToOneRelationshipNames">());
}
KSArray* toManyKeys(Self* self, SEL) {
  return ks::send<KSArray*>(self->_entity, sel<"classPropertyToManyRelationshipNames">());
}
KSArray* allPropertyKeys(Self* self, SEL) { return ks::send<KSArray*>(self->_entity, sel<"_propertyNames">()); }

bool isClassProperty(OVEntity* entity, id property) {
  KSArray* properties = entity->classProperties();
  return properties && properties->indexOfObjectIdenticalTo(property) != KSNotFound;
}

// The relationship highest up the inheritance chain under that name, as
// long as every entity on the way has it as a class property.
KSString* inverseForRelationshipKey(Self* self, SEL, KSString* key) {
  OVRelationship* found = nullptr;
  for (OVEntity* entity = self->_entity; entity; entity = entity->parentEntity()) {
    OVRelationship* relationship = entity->relationshipNamed(key);
    if (!relationship || !isClassProperty(entity, relationship)) break;
    found = relationship;
  }
  if (!found) return nil;
  OVRelationship* inverse = found->inverseRelationship();
  if (!inverse || !isClassProperty(inverse->entity(), inverse)) return nil;
  return inverse->name();
}

uint32_t deleteRuleForRelationshipKey(Self* self, SEL, KSString* key) {
  OVRelationship* relationship = self->_entity->relationshipNamed(key);
  return relationship ? static_cast<uint32_t>(relationship->deleteRule()) : OVDeleteRuleNullify;
}

BOOL ownsDestinationObjects(Self* self, SEL, KSString* key) {
  OVRelationship* relationship = self->_entity->relationshipNamed(key);
  return relationship ? relationship->ownsDestination() : NO;
}

OVClassDescription* classDescriptionForDestinationKey(Self* self, SEL, KSString* key) {
  OVRelationship* relationship = self->_entity->relationshipNamed(key);
  return relationship ? relationship->destinationEntity()->classDescriptionForInstances() : nullptr;
}

// The attribute that validateValue:forKey: finds for each key, remembered
// per thread for a few descriptions: a save validates every class-property
// attribute of every object, and looking the name up cost as much as the
// check itself. A memo holds what attributeNamed: answered for each of the
// entity's class-property attribute names, and serves while the entity
// still holds that very list of names (retained here, so that no other list
// takes its address): every edit that can change what a name finds drops
// the list (_setIsEdited). It serves only while the entity's class looks
// names up as OVEntity does, looked at again when the class or the
// runtime's dispatch changes; a key it does not hold is looked up as ever.
// With each attribute it keeps what the attribute's validation was found to
// pass, and it is the check a save's validation of the list's keys asks
// before sending validateValue:forKey: (see ov::KeyListCheck).
struct AttributeMemo : ov::KeyListCheck {
  Self* description = nullptr;
  OVEntity* entity = nullptr;
  Class entityClass = nullptr;
  KSArray* names = nullptr;  // retained
  uint32_t generation = 0;
  bool usable = false;
  uint32_t next = 0;  // where the next key is looked for first
  // The description's class last asked for the check, and whether it
  // validates values with this file's validateValue:forKey:.
  Class descriptionClass = nullptr;
  bool ownValidation = false;
  std::vector<KSString*> keys;
  std::vector<OVAttribute*> attributes;
  std::vector<ov::ValueCheck> checks;  // what each attribute's validation was found to pass
  AttributeMemo();
  ~AttributeMemo() { KSRelease(names); }
};

// The memos are reached through plain pointers, so that the look-up reads
// the thread's slots without the guarded access a thread-local object with
// a destructor takes; the owner, touched only when a memo is made, frees
// them when the thread ends.
constexpr uint32_t kMemos = 4;  // the index takes the top 2 bits of a product
thread_local AttributeMemo* memoSlots[kMemos];

struct MemoOwner {
  ~MemoOwner() {
    for (AttributeMemo*& memo : memoSlots) {
      delete memo;
      memo = nullptr;
    }
  }
};
thread_local MemoOwner memoOwner;

bool looksUpAsEntity(Class cls) {
  Class stock = OVEntity::class_();
  return class_lookupMethod(cls, sel<"attributeNamed:">()) == class_lookupMethod(stock, sel<"attributeNamed:">()) &&
         class_lookupMethod(cls, sel<"attributes">()) == class_lookupMethod(stock, sel<"attributes">());
}

void remember(AttributeMemo& memo, Self* self, OVEntity* entity, KSArray* names, uint32_t generation) {
  KSRetain(names);
  KSRelease(memo.names);
  memo.names = names;
  memo.description = self;
  memo.entity = entity;
  memo.entityClass = entity->isa;
  memo.generation = generation;
  memo.next = 0;
  memo.descriptionClass = nullptr;
  memo.keys.clear();
  memo.attributes.clear();
  memo.checks.clear();
  // Usable only once complete: a look-up that raises leaves it unused
  // until the entity's list or class changes.
  memo.usable = false;
  if (!looksUpAsEntity(entity->isa)) return;
  for (uint32_t i = 0, n = names->count(); i < n; ++i) {
    auto* name = ks::as<KSString>(names->objectAtIndex(i));
    OVAttribute* attribute = entity->attributeNamed(name);
    memo.keys.push_back(name);
    memo.attributes.push_back(attribute);
    memo.checks.push_back(ov::ValueCheck{});
  }
  memo.usable = true;
}

// Whether memo was made for self as its entity stands now.
bool isCurrent(const AttributeMemo* memo, Self* self, KSArray* names, uint32_t generation) {
  OVEntity* entity = self->_entity;
  return memo->names == names && memo->description == self && memo->entity == entity &&
         memo->entityClass == entity->isa && memo->generation == generation;
}

// The thread's memo for self, brought up to date; null when none serves.
AttributeMemo* memoFor(Self* self) {
  OVEntity* entity = self->_entity;
  KSArray* names = __atomic_load_n(&entity->_classPropertyAttributeNames, __ATOMIC_ACQUIRE);
  if (!names) return nullptr;
  AttributeMemo*& slot = memoSlots[(ks::pointerBits(self) * 0x9E3779B97F4A7C15ull) >> 62];
  uint32_t generation = __atomic_load_n(&_obrt_dispatchGeneration, __ATOMIC_ACQUIRE);
  AttributeMemo* held = slot;
  if (!held || !isCurrent(held, self, names, generation)) {
    if (!held) {
      (void)&memoOwner;  // registers the clean-up at the thread's end
      held = slot = new AttributeMemo();
    }
    remember(*held, self, entity, names, generation);
  }
  return held->usable ? held : nullptr;
}

// The memo holding key (compared by identity), with the key's index in it,
// or null.
AttributeMemo* rememberedAttribute(Self* self, KSString* key, uint32_t* index) {
  if (!key) return nullptr;
  AttributeMemo* memo = memoFor(self);
  if (!memo) return nullptr;
  // A save asks for the keys in the list's order or against it.
  uint32_t n = static_cast<uint32_t>(memo->keys.size());
  for (uint32_t tried = 0, i = memo->next < n ? memo->next : 0; tried < n; ++tried, i = i + 1 < n ? i + 1 : 0) {
    if (memo->keys[i] != key) continue;
    *index = i;
    memo->next = i ? i - 1 : 0;
    return memo;
  }
  return nullptr;
}

// A value the memo's check knows to pass needs no message to its attribute.
KSException* validateValueForKey(Self* self, SEL, id* value, KSString* key) {
  OVAttribute* attribute;
  uint32_t index;
  if (AttributeMemo* memo = rememberedAttribute(self, key, &index)) {
    attribute = memo->attributes[index];
    if (attribute && ov::validatesUnchanged(attribute, *value, memo->checks[index])) return nil;
  } else {
    attribute = self->_entity->attributeNamed(key);
  }
  if (attribute) return attribute->validateValue(value);
  if (OVRelationship* relationship = self->_entity->relationshipNamed(key)) return relationship->validateValue(value);
  return nil;
}

// What validateValueForKey would find without a message, for the memo
// handed out as a check. The memo may have been taken over meanwhile by
// another description validated on this thread, or the entity edited.
bool checkPasses(ov::KeyListCheck* check, id description, uint32_t index, KSString* key, id value) {
  auto* memo = static_cast<AttributeMemo*>(check);
  if (memo->description != description || index >= memo->keys.size() || memo->keys[index] != key) return false;
  Self* self = memo->description;
  if (self->isa != memo->descriptionClass || !memo->ownValidation || !memo->usable ||
      !isCurrent(memo, self, __atomic_load_n(&self->_entity->_classPropertyAttributeNames, __ATOMIC_ACQUIRE),
                 __atomic_load_n(&_obrt_dispatchGeneration, __ATOMIC_ACQUIRE)))
    return false;
  OVAttribute* attribute = memo->attributes[index];
  return attribute && ov::validatesUnchanged(attribute, value, memo->checks[index]);
}

AttributeMemo::AttributeMemo() : ov::KeyListCheck{checkPasses} {}

// The check serves for the entity's own list of class-property attribute
// names, while the description's class validates values here.
void* valueCheckForKeys(Self* self, SEL, KSArray* keys) {
  AttributeMemo* memo = memoFor(self);
  if (!memo || keys != memo->names) return nullptr;
  if (memo->descriptionClass != self->isa) {
    memo->ownValidation = class_lookupMethod(self->isa, sel<"validateValue:forKey:">()) ==
                          reinterpret_cast<IMP>(&validateValueForKey);
    memo->descriptionClass = self->isa;
  }
  return memo->ownValidation ? static_cast<ov::KeyListCheck*>(memo) : nullptr;
}

id validObjectForSave(Self*, SEL, id) { return nil; }

KSException* validateObjectForDelete(Self* self, SEL, id object) { return self->_entity->validateObjectForDelete(object); }

// An object whose primary key goes on to a dependent row gets that row's
// object as soon as it is inserted.
void awakeFromInsertion(Self* self, SEL, id object, id editingContext) {
  ks::sendSuper<void>(&Self::_obrt_class, self, sel<"awakeObject:fromInsertionInEditingContext:">(), object,
                      editingContext);
  KSArray* relationships = self->_entity->relationships();
  KSObject* target = ks::rootFace(object);
  auto* context = ks::as<OVEditingContext>(editingContext);
  for (uint32_t i = relationships ? relationships->count() : 0; i-- > 0;) {
    auto* relationship = ks::as<OVRelationship>(relationships->objectAtIndex(i));
    if (relationship->isToMany() || !relationship->propagatesPrimaryKey()) continue;
    if (!isClassProperty(self->_entity, relationship)) continue;
    KSString* key = relationship->name();
    if (target->valueForKey(key)) continue;
    OVClassDescription* destination = relationship->destinationEntity()->classDescriptionForInstances();
    id dependent = destination->createInstanceWithEditingContext_globalID_zone(editingContext, nil, context->zone());
    target->addObject_toBothSidesOfRelationshipWithKey(dependent, key);
    context->insertObject(dependent);
  }
}

KSNumberFormatter* newNumberFormatter(KSString* positive, KSString* negative) {
  KSNumberFormatter* formatter = KSNumberFormatter::class_()->alloc()->init()->autorelease();
  formatter->setAttributedStringForZero(nullptr);
  formatter->setPositiveFormat(positive);
  formatter->setNegativeFormat(negative);
  formatter->setLocalizesFormat(YES);
  return formatter;
}

id defaultFormatterForKey(Self* self, SEL, KSString* key) {
  OVAttribute* attribute = self->_entity->attributeNamed(key);
  KSString* className = attribute ? attribute->valueClassName() : nullptr;
  if (!className) return nil;
  KSUserDefaults* defaults = KSUserDefaults::class_()->standardUserDefaults();
  if (className->isEqualToString(str<"KSNumber">())) return newNumberFormatter(str<"0">(), str<"-0">());
  if (className->isEqualToString(str<"KSDecimalNumber">())) {
    KSString* symbol = defaults->stringForKey(KSCurrencySymbol);
    if (!symbol) symbol = str<"">();
    KSString* zeros = str<"0">()->stringByAppendingString(str<"0">());
    return newNumberFormatter(KSString::class_()->stringWithFormat(str<"%@#,###.%@">(), symbol, zeros),
                              KSString::class_()->stringWithFormat(str<"%@-#,###.%@">(), symbol, zeros));
  }
  if (className->isEqualToString(str<"KSCalendarDate">())) {
    return KSDateFormatter::class_()
        ->alloc()
        ->initWithDateFormat_allowNaturalLanguage(defaults->stringForKey(KSDateFormatString), YES)
        ->autorelease();
  }
  return nil;
}

}  // namespace

KS_CLASS_DEFINITION(OVEntityClassDescription, OVClassDescription);
KS_REGISTER_CLASS(OVEntityClassDescription,
                  {
                      ks::method<initWithEntity>("initWithEntity:"),
                      ks::method<retain>("retain"),
                      ks::method<release>("release"),
                      ks::method<retainCount>("retainCount"),
                      ks::method<entity>("entity"),
                      ks::method<entityName>("entityName"),
                      ks::method<noSuperClassDescription>("superClassDescription"),
                      ks::method<createInstance>("createInstanceWithEditingContext:globalID:zone:"),
                      ks::method<attributeKeys>("attributeKeys"),
                      ks::method<toOneKeys>("toOneRelationshipKeys"),
                      ks::method<toManyKeys>("toManyRelationshipKeys"),
                      ks::method<allPropertyKeys>("allPropertyKeys"),
                      ks::method<inverseForRelationshipKey>("inverseForRelationshipKey:"),
                      ks::method<deleteRuleForRelationshipKey>("deleteRuleForRelationshipKey:"),
                      ks::method<ownsDestinationObjects>("ownsDestinationObjectsForRelationshipKey:"),
                      ks::method<classDescriptionForDestinationKey>("classDescriptionForDestinationKey:"),
                      ks::method<validateValueForKey>("validateValue:forKey:"),
                      ks::method<valueCheckForKeys>("_valueCheckForKeys:"),
                      ks::method<validObjectForSave>("validateObjectForSave:"),
                      ks::method<validateObjectForDelete>("validateObjectForDelete:"),
                      ks::method<awakeFromInsertion>("awakeObject:fromInsertionInEditingContext:"),
                      ks::method<defaultFormatterForKey>("defaultFormatterForKey:"),
                  },
                  {ks::method<initialize>("initialize")});
