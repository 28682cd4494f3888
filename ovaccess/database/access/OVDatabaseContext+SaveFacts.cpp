// The facts of the save's entities that every row reads (see
// _OVDatabaseSaveFacts.h), and the grouping of an entity's attributes to
// save by the table they lie in.
#include <algorithm>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSConcreteArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "runtime/obrt.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/database/access/OVDatabase.h"
#include "ovaccess/database/access/_OVDatabaseSaveFacts.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVEntityClassDescription.h"
#include "ovaccess/model/OVModel.h"
#include "ovaccess/model/OVRelationship.h"
#include "ovcontrol/OVGenericRecord.h"
#include "ovcontrol/_OVMKKDInitializer.h"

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

void NamedEntity::forget() {
  KSRelease(name);
  KSRelease(entity);
  KSRelease(model);
  name = nullptr;
  entity = nullptr;
  model = nullptr;
}

void RowShape::forget() {
  KSRelease(properties);
  KSRelease(rowKeys);
  properties = rowKeys = nullptr;
  names.clear();
  keys.clear();
  valueIndex.clear();
  keySet = nullptr;
  slots.clear();
}

void RowShape::forgetKeySets() {
  for (auto& [list, set] : keySets) {
    KSRelease(list);
    KSRelease(set);
  }
  keySets.clear();
  keySet = nullptr;
}

namespace {

// Read on every look-up of an entity: the array's own fields when it is a
// concrete one.
OVModel* lastModel(OVDatabase* database) {
  KSArray* models = database->_models;
  if (!models) return nullptr;
  if (ks::isConcreteArray(models)) {
    uint32_t n = ks::concreteCount(models);
    return n ? static_cast<OVModel*>(ks::concreteArray(models)->_items[n - 1]) : nullptr;
  }
  uint32_t n = models->count();
  return n ? ks::as<OVModel>(models->objectAtIndex(n - 1)) : nullptr;
}

uint32_t dispatchGeneration() { return __atomic_load_n(&_obrt_dispatchGeneration, __ATOMIC_ACQUIRE); }

bool answersEntities(Class databaseClass) {
  return answersAs(databaseClass, &OVDatabase::_obrt_class, ks::sel<"entityForObject:">()) &&
         answersAs(databaseClass, &OVDatabase::_obrt_class, ks::sel<"entityNamed:">());
}

// Whether known still answers for name, as the database would find it.
bool stillAnswers(const NamedEntity& known, KSString* name, OVDatabase* database) {
  return name && name == known.name && known.entity->_name == name && known.entity->_model == known.model &&
         known.model->isa == known.modelClass && lastModel(database) == known.model;
}

// The entity name object's entityName would answer, read without a send:
// a generic record's answers its class description's, an entity's class
// description answers its entity's, and an entity its own. Null when any of
// the three classes answers its part in a way of its own (or there is
// nothing to read), and the object is asked.
KSString* readEntityName(SaveFacts* facts, id object) {
  bool plainObject = facts->objectNaming(object->isa, [](Class cls) {
    return answersAs(cls, &OVGenericRecord::_obrt_class, ks::sel<"entityName">()) &&
           answersAs(cls, &OVGenericRecord::_obrt_class, ks::sel<"classDescription">());
  });
  OVClassDescription* description = plainObject ? static_cast<OVGenericRecord*>(object)->_classDescription : nullptr;
  if (!description || !facts->descriptionNaming(description->isa, [](Class cls) {
        return answersAs(cls, &OVEntityClassDescription::_obrt_class, ks::sel<"entityName">());
      }))
    return nullptr;
  OVEntity* entity = static_cast<OVEntityClassDescription*>(description)->_entity;
  if (!entity ||
      !facts->entityNaming(entity->isa, [](Class cls) { return answersAs(cls, &OVEntity::_obrt_class, ks::sel<"name">()); }))
    return nullptr;
  return entity->_name;
}

// Keeps entity for name when the database found it in its last model
// through OVModel's own look-up.
void remember(NamedEntity& known, KSString* name, OVEntity* entity, OVDatabase* database) {
  known.forget();
  if (!name || !entity || entity->_name != name) return;
  OVModel* model = entity->_model;
  if (!model || lastModel(database) != model) return;
  if (!answersAs(model->isa, &OVModel::_obrt_class, ks::sel<"entityNamed:">())) return;
  known.name = KSRetain(name);
  known.entity = KSRetain(entity);
  known.model = KSRetain(model);
  known.modelClass = model->isa;
}

}  // namespace

void makeSaveFacts(OVDatabaseContext* self) {
  dropSaveFacts(self);
  SaveFacts* facts = new SaveFacts();
  self->_saveFacts = facts;
  facts->plainKeys = answersAs(self->isa, &OVDatabaseContext::_obrt_class, ks::sel<"_primaryKeyForObject:">());
  facts->plainKeyReads =
      answersAs(self->isa, &OVDatabaseContext::_obrt_class, ks::sel<"valuesForKeys:object:">()) &&
      answersAs(self->isa, &OVDatabaseContext::_obrt_class, ks::sel<"_shouldGeneratePrimaryKeyForEntityName:">());
  facts->plainRelay =
      answersAs(self->isa, &OVDatabaseContext::_obrt_class, ks::sel<"relayPrimaryKey:object:entity:">()) &&
      answersAs(self->isa, &OVDatabaseContext::_obrt_class, ks::sel<"databaseOperationForObject:">());
  facts->plainUpdateRecording =
      answersAs(self->isa, &OVDatabaseContext::_obrt_class, ks::sel<"recordUpdateForObject:changes:">()) &&
      answersAs(self->isa, &OVDatabaseContext::_obrt_class, ks::sel<"databaseOperationForObject:">());
}

OVEntity* entityForObject(OVDatabaseContext* self, id object) {
  SaveFacts* facts = saveFacts(self);
  OVDatabase* database = self->_database;
  if (!facts || !facts->recording || !object) return database->entityForObject(object);
  // The database's class, or the methods the runtime finds for it, may
  // change between two objects.
  uint32_t generation = dispatchGeneration();
  if (database->isa != facts->entitiesClass || generation != facts->entitiesAt) {
    facts->entitiesClass = database->isa;
    facts->entitiesAt = generation;
    facts->plainEntities = answersEntities(database->isa);
    facts->namedEntity.forget();
  }
  facts->entityFoundQuietly = false;
  if (!facts->plainEntities) return database->entityForObject(object);
  // OVDatabase's entityForObject:, with the entity last found for the name.
  KSString* name = readEntityName(facts, object);
  bool read = name;
  if (!name) name = ks::rootFace(object)->entityName();
  NamedEntity& known = facts->namedEntity;
  if (stillAnswers(known, name, database)) {
    facts->entityFoundQuietly = read;
    return known.entity;
  }
  OVEntity* entity = database->entityNamed(name);
  remember(known, name, entity, database);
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
}

}  // namespace ovdbc
