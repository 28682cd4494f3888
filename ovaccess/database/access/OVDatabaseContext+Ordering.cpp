// OVDatabaseContext ordering the adaptor operations of a save: by kind
// (locks, inserts, updates, deletes, other stored procedures) and, within a
// kind, by an order of entities in which every entity follows the entities
// its rows refer to, so rows are inserted after what they point at and
// deleted before it. The entity order is kept in the models' user info
// under "OVEntityOrdering" and computed again only when it lacks an entity.
#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSMutableSet.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/database/access/OVDatabase.h"
#include "ovaccess/database/access/OVDatabaseContextLayers.h"
#include "ovaccess/database/access/OVDatabaseOperation.h"
#include "ovaccess/database/adaptor/OVAdaptorOperation.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVModel.h"
#include "ovaccess/model/OVModelGroup.h"
#include "ovaccess/model/OVRelationship.h"

namespace {

using Ctx = OVDatabaseContext;
using ks::str;

KSString* orderingKey() { return str<"OVEntityOrdering">(); }

// The rank of an operation's kind; an entity's own insert and delete
// procedures stand for its inserts and deletes.
int rankOf(OVAdaptorOperation* op) {
  OVAdaptorOperator kind = op->adaptorOperator();
  if (kind != OVAdaptorStoredProcedureOperator) return kind;
  OVEntity* entity = op->entity();
  OVStoredProcedure* procedure = op->storedProcedure();
  if (procedure && entity) {
    if (procedure == entity->storedProcedureForOperation(OVInsertProcedureOperation)) return OVAdaptorInsertOperator;
    if (procedure == entity->storedProcedureForOperation(OVDeleteProcedureOperation)) return OVAdaptorDeleteOperator;
  }
  return OVAdaptorStoredProcedureOperator;
}

// The entity ordering with the positions of the entities already asked
// for: a save's operations are mostly of a few entities, and every
// comparison asks for two positions.
struct Positions {
  KSArray* ordering;
  std::vector<std::pair<OVEntity*, uint32_t>> known;
};

// An entity missing from the ordering sorts after every entity in it.
uint32_t positionOf(OVAdaptorOperation* op, Positions& positions) {
  OVEntity* entity = op->entity();
  if (!entity) return UINT32_MAX;
  for (const auto& [known, at] : positions.known)
    if (known == entity) return at;
  uint32_t at = positions.ordering->indexOfObject(entity->name());
  if (at == KSNotFound) at = UINT32_MAX;
  positions.known.emplace_back(entity, at);
  return at;
}

// Where an operation sorts: its kind's rank, then its entity's position
// (reversed among deletes). Two operations compare by these alone, so each
// is asked once rather than at every comparison.
struct SortKey {
  int rank;
  int64_t at;
  bool operator<(const SortKey& other) const { return rank != other.rank ? rank < other.rank : at < other.at; }
};

KSMutableArray* orderAdaptorOperations(Ctx* self, SEL cmd) {
  ovdbc::checkAccess(self, cmd);
  std::vector<OVAdaptorOperation*> found;
  KSMutableArray* entities = KSMutableArray::class_()->arrayWithCapacity(4);
  OVDatabaseOperation* const* operations = nullptr;
  if (uint32_t count = ovdbc::operationsInOrder(self, &operations)) {
    found.reserve(count);
    // Rows of one entity mostly follow one another: the last entity met is
    // in the list already.
    OVEntity* last = nullptr;
    ovdbc::AdaptorOperationsReader reader;
    for (uint32_t at = 0; at < count; ++at) {
      OVAdaptorOperation* sole = nullptr;
      KSArray* made = reader.read(operations[at], &sole);
      for (uint32_t i = 0, n = sole ? 1 : made ? made->count() : 0; i < n; ++i) {
        auto* op = sole ? sole : ks::as<OVAdaptorOperation>(made->objectAtIndex(i));
        found.push_back(op);
        OVEntity* entity = op->entity();
        if (!entity || entity == last) continue;
        if (entities->indexOfObjectIdenticalTo(entity) == KSNotFound) entities->addObject(entity);
        last = entity;
      }
    }
  }
  Positions positions{self->entityNameOrderingArrayForEntities(entities), {}};
  uint32_t n = static_cast<uint32_t>(found.size());
  if (n > 1) {
    std::vector<std::pair<SortKey, OVAdaptorOperation*>> keyed;
    keyed.reserve(n);
    for (OVAdaptorOperation* op : found) {
      int rank = rankOf(op);
      int64_t at = positionOf(op, positions);
      keyed.push_back({{rank, rank == OVAdaptorDeleteOperator ? -at : at}, op});
    }
    // Stable: operations that sort alike keep the order they were found in.
    // A save of one kind of row of one entity finds them in order already.
    auto before = [](const auto& a, const auto& b) { return a.first < b.first; };
    if (!std::is_sorted(keyed.begin(), keyed.end(), before)) {
      std::stable_sort(keyed.begin(), keyed.end(), before);
      for (uint32_t i = 0; i < n; ++i) found[i] = keyed[i].second;
    }
  }
  return KSMutableArray::class_()
      ->alloc()
      ->initWithObjects_count(reinterpret_cast<const id*>(found.data()), n)
      ->autorelease();
}

// ---- The entity ordering

KSArray* storedOrdering(OVModel* model) {
  KSDictionary* info = model->userInfo();
  id stored = info ? info->objectForKey(orderingKey()) : nullptr;
  return stored && ks::rootFace(stored)->isKindOfClass(KSArray::class_()) ? ks::as<KSArray>(stored) : nullptr;
}

bool namesEvery(KSArray* ordering, KSArray* entities) {
  for (uint32_t i = 0, n = entities->count(); i < n; ++i)
    if (!ordering->containsObject(ks::as<OVEntity>(entities->objectAtIndex(i))->name())) return false;
  return true;
}

KSArray* orderingFor(Ctx* self, SEL cmd, KSArray* given) {
  ovdbc::checkAccess(self, cmd);
  KSArray* models = self->database()->models();
  uint32_t modelCount = models ? models->count() : 0;
  KSArray* entities = given ? given : KSArray::class_()->array();
  for (uint32_t i = 0; i < modelCount; ++i) {
    KSArray* stored = storedOrdering(ks::as<OVModel>(models->objectAtIndex(i)));
    if (stored && namesEvery(stored, entities)) return stored;
  }
  // An incomplete stored ordering still names entities that other saves
  // met: they stay in the new one.
  OVModel* last = modelCount ? ks::as<OVModel>(models->objectAtIndex(modelCount - 1)) : nullptr;
  if (KSArray* stored = last ? storedOrdering(last) : nullptr) {
    KSMutableArray* extended = KSMutableArray::class_()->arrayWithArray(entities);
    OVModelGroup* group = last->modelGroup();
    for (uint32_t i = 0, n = stored->count(); i < n; ++i) {
      auto* name = ks::as<KSString>(stored->objectAtIndex(i));
      OVEntity* entity = group ? group->entityNamed(name) : last->entityNamed(name);
      if (entity && extended->indexOfObjectIdenticalTo(entity) == KSNotFound) extended->addObject(entity);
    }
    entities = extended;
  }
  uint32_t n = entities->count();
  KSMutableDictionary* dependencies = KSMutableDictionary::class_()->dictionaryWithCapacity(n);
  for (uint32_t i = 0; i < n; ++i) {
    auto* entity = ks::as<OVEntity>(entities->objectAtIndex(i));
    if (KSArray* needed = self->entitiesOnWhichThisEntityDepends(entity))
      dependencies->setObject_forKey(needed, entity->name());
  }
  KSMutableArray* ordering = KSMutableArray::class_()->arrayWithCapacity(n);
  for (uint32_t i = 0; i < n; ++i)
    self->insertEntity_intoOrderingArray_withDependencies_processingSet(
        ks::as<OVEntity>(entities->objectAtIndex(i)), ordering, dependencies,
        KSMutableSet::class_()->setWithCapacity(n));
  KSArray* result = ks::as<KSArray>(ordering->copy())->autorelease();
  for (uint32_t i = 0; i < modelCount; ++i) {
    auto* model = ks::as<OVModel>(models->objectAtIndex(i));
    KSDictionary* info = model->userInfo();
    KSMutableDictionary* updated = info ? info->mutableCopy()->autorelease()
                                        : KSMutableDictionary::class_()->dictionaryWithCapacity(1);
    updated->setObject_forKey(result, orderingKey());
    model->setUserInfo(updated);
  }
  return result;
}

// A to-one relationship makes its entity depend on the destination when the
// destination's side is the master: it holds many of these rows, gives them
// its key or owns them.
KSArray* dependenciesOf(Ctx* self, SEL cmd, OVEntity* entity) {
  ovdbc::checkAccess(self, cmd);
  KSArray* relationships = entity->relationships();
  KSMutableArray* found = nullptr;
  for (uint32_t i = 0, n = relationships ? relationships->count() : 0; i < n; ++i) {
    auto* relationship = ks::as<OVRelationship>(relationships->objectAtIndex(i));
    if (relationship->isToMany() || relationship->isFlattened()) continue;
    OVEntity* destination = relationship->destinationEntity();
    if (!destination || destination == entity) continue;
    OVRelationship* inverse = relationship->anyInverseRelationship();
    if (!inverse || !(inverse->isToMany() || inverse->propagatesPrimaryKey() || inverse->ownsDestination())) continue;
    if (!found) found = KSMutableArray::class_()->arrayWithCapacity(2);
    found->addObject(destination);
  }
  return found;
}

// An entity met again while it is being placed (a cycle) is skipped there
// and lands where its own placement finishes, so each name appears once.
void insertEntity(Ctx* self, SEL cmd, OVEntity* entity, KSMutableArray* ordering, KSDictionary* dependencies,
                  KSMutableSet* processing) {
  ovdbc::checkAccess(self, cmd);
  KSString* name = entity->name();
  if (ordering->containsObject(name) || processing->containsObject(name)) return;
  processing->addObject(name);
  auto* needed = dependencies ? ks::as<KSArray>(dependencies->objectForKey(name)) : nullptr;
  for (uint32_t i = 0, n = needed ? needed->count() : 0; i < n; ++i)
    self->insertEntity_intoOrderingArray_withDependencies_processingSet(ks::as<OVEntity>(needed->objectAtIndex(i)),
                                                                       ordering, dependencies, processing);
  ordering->addObject(name);
}

}  // namespace

KS_REGISTER_CATEGORY(OVDatabaseContext, Ordering,
                     {
                         ks::method<orderAdaptorOperations>("orderAdaptorOperations"),
                         ks::method<orderingFor>("entityNameOrderingArrayForEntities:"),
                         ks::method<dependenciesOf>("entitiesOnWhichThisEntityDepends:"),
                         ks::method<insertEntity>("insertEntity:intoOrderingArray:withDependencies:processingSet:"),
                     });
