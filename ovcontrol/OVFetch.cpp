// The methods of OVFetchSpecification: defaults, accessors, the hints with
// their three keys, copying, binding substitution and the description.
// Setters announce willChange before they store, even an equal value; the
// stored hints never hold the three keys of the fields.
#include "ovcontrol/OVFetch.h"

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/OVQualifier.h"

KS_DEFINE_CONSTANT_STRING(OVPrefetchingRelationshipHintKey);
KS_DEFINE_CONSTANT_STRING(OVFetchLimitHintKey);
KS_DEFINE_CONSTANT_STRING(OVPromptAfterFetchLimitHintKey);

namespace {

using ks::sel;

void initialize(Class self, SEL) {
  if (self == OVFetchSpecification::class_()) class_setVersion(self, 1);
}

template <class T>
void replace(T*& field, T* value) {
  T* old = field;
  field = value;
  if (old) old->release();
}

id init(OVFetchSpecification* self, SEL) {
  self = ks::sendSuper<OVFetchSpecification*>(&OVFetchSpecification::_obrt_class, self, sel<"init">());
  if (self) self->_flags.isDeep = 1;
  return self;
}

id initWithEverything(OVFetchSpecification* self, SEL, KSString* entityName, OVQualifier* qualifier,
                      KSArray* sortOrderings, BOOL usesDistinct, BOOL isDeep, KSDictionary* hints) {
  self = self->init();
  if (!self) return self;
  self->_entityName = entityName->retain();
  self->_qualifier = qualifier->retain();
  self->_sortOrderings = sortOrderings->retain();
  self->setUsesDistinct(usesDistinct);
  self->setIsDeep(isDeep);
  self->setHints(hints);
  return self;
}

id fetchSpecification(Class self, SEL, KSString* entityName, OVQualifier* qualifier, KSArray* sortOrderings) {
  return ks::asClass<OVFetchSpecification>(self)
      ->alloc()
      ->initWithEntityName_qualifier_sortOrderings_usesDistinct_isDeep_hints(entityName, qualifier, sortOrderings,
                                                                             NO, YES, nullptr)
      ->autorelease();
}

void dealloc(OVFetchSpecification* self, SEL) {
  self->_qualifier->release();
  self->_sortOrderings->release();
  self->_entityName->release();
  self->_hints->release();
  self->_prefetchingRelationshipKeyPaths->release();
  self->_rawRowKeyPaths->release();
  ks::sendSuper<void>(&OVFetchSpecification::_obrt_class, self, sel<"dealloc">());
}

// ---- Getters

KSString* entityName(OVFetchSpecification* self, SEL) { return self->_entityName; }
KSArray* sortOrderings(OVFetchSpecification* self, SEL) { return self->_sortOrderings; }
OVQualifier* qualifier(OVFetchSpecification* self, SEL) { return self->_qualifier; }
BOOL usesDistinct(OVFetchSpecification* self, SEL) { return self->_flags.usesDistinct; }
BOOL isDeep(OVFetchSpecification* self, SEL) { return self->_flags.isDeep; }
BOOL refreshes(OVFetchSpecification* self, SEL) { return self->_flags.refreshesRefetchedObjects; }
BOOL locksObjects(OVFetchSpecification* self, SEL) { return self->_flags.locksObjects; }
BOOL prompts(OVFetchSpecification* self, SEL) { return self->_flags.promptsAfterFetchLimit; }
BOOL requiresAll(OVFetchSpecification* self, SEL) { return self->_flags.requiresAllQualifierBindingVariables; }
uint32_t fetchLimit(OVFetchSpecification* self, SEL) { return self->_fetchLimit; }
KSArray* prefetching(OVFetchSpecification* self, SEL) { return self->_prefetchingRelationshipKeyPaths; }
KSArray* rawRowKeyPaths(OVFetchSpecification* self, SEL) { return self->_rawRowKeyPaths; }
BOOL fetchesRawRows(OVFetchSpecification* self, SEL) { return self->_rawRowKeyPaths ? YES : NO; }
KSDictionary* storedHints(OVFetchSpecification* self, SEL) { return self->_hints; }

KSDictionary* hints(OVFetchSpecification* self, SEL) {
  bool prompt = self->_flags.promptsAfterFetchLimit;
  if (self->_fetchLimit == 0 && !prompt && !self->_prefetchingRelationshipKeyPaths) return self->_hints;
  KSMutableDictionary* all = KSMutableDictionary::class_()->dictionaryWithCapacity(4);
  if (self->_hints) all->addEntriesFromDictionary(self->_hints);
  if (self->_fetchLimit)
    all->setObject_forKey(KSNumber::class_()->numberWithUnsignedInt(self->_fetchLimit), OVFetchLimitHintKey);
  if (prompt) all->setObject_forKey(KSNumber::class_()->numberWithBool(YES), OVPromptAfterFetchLimitHintKey);
  if (self->_prefetchingRelationshipKeyPaths)
    all->setObject_forKey(self->_prefetchingRelationshipKeyPaths, OVPrefetchingRelationshipHintKey);
  return all;
}

// ---- Setters

void setFetchLimit(OVFetchSpecification* self, SEL, uint32_t limit) {
  self->willChange();
  self->_fetchLimit = limit;
}
void setPrompts(OVFetchSpecification* self, SEL, BOOL flag) {
  self->willChange();
  self->_flags.promptsAfterFetchLimit = flag ? 1 : 0;
}
void setRequiresAll(OVFetchSpecification* self, SEL, BOOL flag) {
  self->willChange();
  self->_flags.requiresAllQualifierBindingVariables = flag ? 1 : 0;
}
void setUsesDistinct(OVFetchSpecification* self, SEL, BOOL flag) {
  self->willChange();
  self->_flags.usesDistinct = flag ? 1 : 0;
}
void setIsDeep(OVFetchSpecification* self, SEL, BOOL flag) {
  self->willChange();
  self->_flags.isDeep = flag ? 1 : 0;
}
void setLocksObjects(OVFetchSpecification* self, SEL, BOOL flag) {
  self->willChange();
  self->_flags.locksObjects = flag ? 1 : 0;
}
void setRefreshes(OVFetchSpecification* self, SEL, BOOL flag) {
  self->willChange();
  self->_flags.refreshesRefetchedObjects = flag ? 1 : 0;
}

void setPrefetching(OVFetchSpecification* self, SEL, KSArray* keyPaths) {
  self->willChange();
  replace(self->_prefetchingRelationshipKeyPaths, keyPaths->copy());
}
void setRawRowKeyPaths(OVFetchSpecification* self, SEL, KSArray* keyPaths) {
  self->willChange();
  replace(self->_rawRowKeyPaths, keyPaths->copy());
}
void setFetchesRawRows(OVFetchSpecification* self, SEL, BOOL flag) {
  self->setRawRowKeyPaths(flag ? KSArray::class_()->array() : nullptr);
}

void setEntityName(OVFetchSpecification* self, SEL, KSString* name) {
  self->willChange();
  replace(self->_entityName, name->retain());
}
void setSortOrderings(OVFetchSpecification* self, SEL, KSArray* orderings) {
  self->willChange();
  replace(self->_sortOrderings, orderings->retain());
}
void setQualifier(OVFetchSpecification* self, SEL, OVQualifier* qualifier) {
  self->willChange();
  replace(self->_qualifier, qualifier->retain());
}

void setHints(OVFetchSpecification* self, SEL, KSDictionary* hints) {
  KSMutableDictionary* rest =
      hints ? hints->mutableCopy() : KSMutableDictionary::class_()->alloc()->initWithCapacity(0);
  self->willChange();
  if (id paths = rest->objectForKey(OVPrefetchingRelationshipHintKey)) {
    paths = ks::rootFace(paths)->retain();
    rest->removeObjectForKey(OVPrefetchingRelationshipHintKey);
    self->setPrefetchingRelationshipKeyPaths(ks::as<KSArray>(paths));
    ks::rootFace(paths)->release();
  }
  if (id limit = rest->objectForKey(OVFetchLimitHintKey)) {
    auto value = ks::send<unsigned int>(limit, sel<"unsignedIntValue">());
    rest->removeObjectForKey(OVFetchLimitHintKey);
    self->setFetchLimit(value);
  }
  if (id prompt = rest->objectForKey(OVPromptAfterFetchLimitHintKey)) {
    BOOL value = ks::send<BOOL>(prompt, sel<"boolValue">());
    rest->removeObjectForKey(OVPromptAfterFetchLimitHintKey);
    self->setPromptsAfterFetchLimit(value);
  }
  replace<KSDictionary>(self->_hints, rest);
}

// ---- Copying and bindings

id copyWithZone(OVFetchSpecification* self, SEL, KSZone* zone) {
  OVFetchSpecification* copy =
      ks::asClass<OVFetchSpecification>(self->isa)
          ->allocWithZone(zone)
          ->initWithEntityName_qualifier_sortOrderings_usesDistinct_isDeep_hints(
              self->_entityName, self->_qualifier, self->_sortOrderings, self->_flags.usesDistinct,
              self->_flags.isDeep, self->_hints);
  copy->setLocksObjects(self->_flags.locksObjects);
  copy->setRefreshesRefetchedObjects(self->_flags.refreshesRefetchedObjects);
  copy->setPrefetchingRelationshipKeyPaths(self->_prefetchingRelationshipKeyPaths);
  copy->setRawRowKeyPaths(self->_rawRowKeyPaths);
  copy->setFetchLimit(self->_fetchLimit);
  copy->setPromptsAfterFetchLimit(self->_flags.promptsAfterFetchLimit);
  copy->setRequiresAllQualifierBindingVariables(self->_flags.requiresAllQualifierBindingVariables);
  return copy;
}

id withBindings(OVFetchSpecification* self, SEL, KSDictionary* bindings) {
  OVQualifier* bound =
      self->_qualifier->qualifierWithBindings_requiresAllVariables(bindings,
                                                                   self->_flags.requiresAllQualifierBindingVariables);
  if (bound == self->_qualifier) return self;
  OVFetchSpecification* copy = self->copy();
  copy->setQualifier(bound);
  return copy->autorelease();
}

// ---- Description

KSString* description(OVFetchSpecification* self, SEL) {
  auto orNil = [](id value) -> id { return value ? value : ks::str<"nil">(); };
  auto yesNo = [](uint32_t flag) -> id { return flag ? ks::str<"YES">() : ks::str<"NO">(); };
  KSMutableDictionary* shown = KSMutableDictionary::class_()->dictionaryWithCapacity(11);
  shown->setObject_forKey(orNil(self->_entityName), ks::str<"entityName">());
  shown->setObject_forKey(orNil(self->_qualifier), ks::str<"qualifier">());
  shown->setObject_forKey(yesNo(self->_flags.isDeep), ks::str<"isDeep">());
  shown->setObject_forKey(yesNo(self->_flags.usesDistinct), ks::str<"usesDistinct">());
  shown->setObject_forKey(yesNo(self->_flags.promptsAfterFetchLimit), ks::str<"promptsAfterFetchLimit">());
  shown->setObject_forKey(yesNo(self->_flags.requiresAllQualifierBindingVariables),
                          ks::str<"requiresAllQualifierBindingVariables">());
  shown->setObject_forKey(orNil(self->_sortOrderings), ks::str<"sortOrdering">());
  shown->setObject_forKey(KSNumber::class_()->numberWithUnsignedInt(self->_fetchLimit), ks::str<"fetchLimit">());
  shown->setObject_forKey(orNil(self->_rawRowKeyPaths), ks::str<"rawRowKeyPaths">());
  shown->setObject_forKey(orNil(self->_prefetchingRelationshipKeyPaths),
                          ks::str<"prefetchingRelationshipKeyPaths">());
  shown->setObject_forKey(orNil(self->_hints), ks::str<"hints">());
  return shown->description();
}

}  // namespace

KS_CLASS_DEFINITION(OVFetchSpecification, KSObject);
KS_REGISTER_CLASS(OVFetchSpecification,
                  {
                      ks::method<init>("init"),
                      ks::method<initWithEverything>("initWithEntityName:qualifier:sortOrderings:usesDistinct:"
                                                     "isDeep:hints:"),
                      ks::method<dealloc>("dealloc"),
                      ks::method<entityName>("entityName"),
                      ks::method<sortOrderings>("sortOrderings"),
                      ks::method<qualifier>("qualifier"),
                      ks::method<usesDistinct>("usesDistinct"),
                      ks::method<isDeep>("isDeep"),
                      ks::method<refreshes>("refreshesRefetchedObjects"),
                      ks::method<locksObjects>("locksObjects"),
                      ks::method<prompts>("promptsAfterFetchLimit"),
                      ks::method<requiresAll>("requiresAllQualifierBindingVariables"),
                      ks::method<fetchLimit>("fetchLimit"),
                      ks::method<prefetching>("prefetchingRelationshipKeyPaths"),
                      ks::method<rawRowKeyPaths>("rawRowKeyPaths"),
                      ks::method<fetchesRawRows>("fetchesRawRows"),
                      ks::method<hints>("hints"),
                      ks::method<storedHints>("_hints"),
                      ks::method<setFetchLimit>("setFetchLimit:"),
                      ks::method<setPrompts>("setPromptsAfterFetchLimit:"),
                      ks::method<setRequiresAll>("setRequiresAllQualifierBindingVariables:"),
                      ks::method<setPrefetching>("setPrefetchingRelationshipKeyPaths:"),
                      ks::method<setRawRowKeyPaths>("setRawRowKeyPaths:"),
                      ks::method<setFetchesRawRows>("setFetchesRawRows:"),
                      ks::method<setEntityName>("setEntityName:"),
                      ks::method<setSortOrderings>("setSortOrderings:"),
                      ks::method<setQualifier>("setQualifier:"),
                      ks::method<setUsesDistinct>("setUsesDistinct:"),
                      ks::method<setIsDeep>("setIsDeep:"),
                      ks::method<setLocksObjects>("setLocksObjects:"),
                      ks::method<setRefreshes>("setRefreshesRefetchedObjects:"),
                      ks::method<setHints>("setHints:"),
                      ks::method<copyWithZone>("copyWithZone:"),
                      ks::method<withBindings>("fetchSpecificationWithQualifierBindings:"),
                      ks::method<description>("description"),
                  },
                  {
                      ks::method<initialize>("initialize"),
                      ks::method<fetchSpecification>("fetchSpecificationWithEntityName:qualifier:sortOrderings:"),
                  });
