// The facts of the save's entities that every row reads (see
// _OVDatabaseSaveFacts.h), and the grouping of an entity's attributes to
// save by the table they lie in.
#include <algorithm>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/database/access/OVDatabase.h"
#include "ovaccess/database/access/_OVDatabaseSaveFacts.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVRelationship.h"

namespace ovdbc {

namespace {

using ks::str;

KSString* withoutLastStep(KSString* path) {
  KSRange dot = path->rangeOfString_options(str<".">(), KSBackwardsSearch);
  return dot.length ? path->substringToIndex(dot.location) : nullptr;
}

// A table reached along path must be written when every relationship of the
// path, from its first step, is mandatory or a parent relationship.
bool isRequiredPath(OVEntity* entity, KSString* path) {
  for (KSString* p = path; p; p = withoutLastStep(p)) {
    OVRelationship* relationship = entity->relationshipForPath(p);
    if (!relationship || !(relationship->isMandatory() || relationship->isParentRelationship())) return false;
  }
  return true;
}

// The hidden key attributes an entity adds for its flattened attributes;
// carrying only those, a table has nothing of its own to write.
bool isNeededByFlattening(OVAttribute* attribute) { return attribute->name()->hasPrefix(str<"NeededByOVF">()); }

}  // namespace

KSString* rootGroupKey() { return str<"__OVF_root__">(); }

std::vector<SaveGroup> makeSaveGroups(OVEntity* entity, KSArray* toSave) {
  std::vector<SaveGroup> groups;
  // A row has one group or a few, so a list searched by key costs less
  // than a dictionary.
  for (uint32_t i = toSave ? toSave->count() : 0; i-- > 0;) {
    OVAttribute* attribute = ks::as<OVAttribute>(toSave->objectAtIndex(i));
    KSString* key = rootGroupKey();
    if (attribute->isFlattened())
      key = attribute->relationshipPath();
    else if (attribute->isDerived())
      continue;
    auto found = std::find_if(groups.begin(), groups.end(), [key](const SaveGroup& g) {
      return g.key == key || g.key->isEqualToString(key);
    });
    if (found == groups.end())
      found = groups.insert(groups.end(),
                            {KSRetain(key), KSMutableArray::class_()->alloc()->initWithCapacity(8), false, {}});
    found->attributes->addObject(attribute);
  }
  for (SaveGroup& group : groups) {
    group.required = group.key->isEqualToString(rootGroupKey()) || isRequiredPath(entity, group.key);
    for (uint32_t i = group.attributes->count(); i-- > 0;) {
      OVAttribute* attribute = ks::as<OVAttribute>(group.attributes->objectAtIndex(i));
      if (!attribute->isReadOnly() && !isNeededByFlattening(attribute)) group.deciders.push_back(attribute);
    }
  }
  return groups;
}

void releaseSaveGroups(std::vector<SaveGroup>& groups) {
  for (SaveGroup& group : groups) {
    KSRelease(group.key);
    KSRelease(group.attributes);
  }
  groups.clear();
}

EntitySaveFacts::EntitySaveFacts(OVEntity* e, KSArray* toSave) : entity(KSRetain(e)), attributesToSave(KSRetain(toSave)) {}

EntitySaveFacts::~EntitySaveFacts() {
  for (auto& [key, attribute] : attributes_) ks::rootFace(key)->release();
  for (auto& [name, key] : snapshotKeys_) ks::rootFace(name)->release();
  releaseSaveGroups(groups_);
  KSRelease(attributesToSave);
  KSRelease(entity);
}

namespace {

// What ask answers for key, asked once: the key is kept (retained) with the answer.
template <class Answer, class Ask>
Answer* remembered(std::unordered_map<id, Answer*>& answers, KSString* key, Ask ask) {
  auto found = answers.find(key);
  if (found != answers.end()) return found->second;
  Answer* answer = ask();
  answers.emplace(KSRetain(key), answer);
  return answer;
}

}  // namespace

OVAttribute* EntitySaveFacts::attributeForKey(KSString* key) {
  return remembered(attributes_, key, [&] { return entity->anyAttributeNamed(key); });
}

KSString* EntitySaveFacts::snapshotKeyForName(KSString* name) {
  return remembered(snapshotKeys_, name, [&] { return entity->snapshotKeyForAttributeName(name); });
}

const std::vector<SaveGroup>& EntitySaveFacts::groups() {
  if (!groupsKnown_) {
    groups_ = makeSaveGroups(entity, attributesToSave);
    groupsKnown_ = true;
  }
  return groups_;
}

EntitySaveFacts* SaveFacts::factsFor(OVEntity* entity) {
  KSArray* toSave = __atomic_load_n(&entity->_attributesToSave, __ATOMIC_ACQUIRE);
  if (!toSave) return nullptr;
  for (auto& facts : entities) {
    if (facts->entity != entity) continue;
    if (facts->attributesToSave == toSave) return facts.get();
    retired.push_back(std::move(facts));
    facts = std::make_unique<EntitySaveFacts>(entity, toSave);
    return facts.get();
  }
  entities.push_back(std::make_unique<EntitySaveFacts>(entity, toSave));
  return entities.back().get();
}

// Whether cls answers sel as base does: a subclass that overrides it keeps
// every send of it.
bool answersAs(Class cls, obrt_class* base, SEL sel) {
  return class_lookupMethod(cls, sel) == class_lookupMethod(reinterpret_cast<Class>(base), sel);
}

void SaveFacts::forgetEntities() {
  for (auto& [object, entity] : entityOfObject) ks::rootFace(object)->release();
  entityOfObject.clear();
}

void makeSaveFacts(OVDatabaseContext* self) {
  dropSaveFacts(self);
  SaveFacts* facts = new SaveFacts();
  self->_saveFacts = facts;
  facts->plainEntities = answersAs(self->_database->isa, &OVDatabase::_obrt_class, ks::sel<"entityForObject:">());
  facts->plainKeys = answersAs(self->isa, &OVDatabaseContext::_obrt_class, ks::sel<"_primaryKeyForObject:">());
  facts->plainKeyReads =
      answersAs(self->isa, &OVDatabaseContext::_obrt_class, ks::sel<"valuesForKeys:object:">()) &&
      answersAs(self->isa, &OVDatabaseContext::_obrt_class, ks::sel<"_shouldGeneratePrimaryKeyForEntityName:">());
  facts->plainRelay =
      answersAs(self->isa, &OVDatabaseContext::_obrt_class, ks::sel<"relayPrimaryKey:object:entity:">()) &&
      answersAs(self->isa, &OVDatabaseContext::_obrt_class, ks::sel<"databaseOperationForObject:">());
}

OVEntity* entityForObject(OVDatabaseContext* self, id object) {
  SaveFacts* facts = saveFacts(self);
  bool remembers = facts && facts->recording && facts->plainEntities && object;
  if (remembers) {
    auto found = facts->entityOfObject.find(object);
    if (found != facts->entityOfObject.end()) return found->second;
  }
  OVEntity* entity = self->_database->entityForObject(object);
  if (remembers && entity) facts->entityOfObject.emplace(KSRetain(object), entity);
  return entity;
}

void dropSaveFacts(OVDatabaseContext* self) {
  delete saveFacts(self);
  self->_saveFacts = nullptr;
}

RecordingPhase::RecordingPhase(OVDatabaseContext* self) : context(self) {
  if (SaveFacts* facts = saveFacts(self)) facts->recording = true;
}

// The save state is read again: a hook may have ended the save meanwhile.
RecordingPhase::~RecordingPhase() {
  SaveFacts* facts = saveFacts(context);
  if (!facts) return;
  facts->recording = false;
  facts->forgetEntities();
}

}  // namespace ovdbc
