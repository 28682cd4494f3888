// OVDatabaseContext's class side: finding the context of a model among a
// coordinator's stores or making one with a new database, answering the
// coordinator's call for a missing store, and forcing a connection with
// another connection dictionary. Each runs under the global object-store lock,
// so two threads asking for the same model's context get one database.
#include <cstdint>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/os/KSHeldLock.h"
#include "keelson/os/KSNotification.h"
#include "keelson/text/KSConstantString.h"
#include "ovaccess/database/access/OVDatabase.h"
#include "ovaccess/database/access/OVDatabaseChannel.h"
#include "ovaccess/database/access/OVDatabaseContext.h"
#include "ovaccess/database/adaptor/OVAdaptor.h"
#include "ovaccess/database/adaptor/OVAdaptorChannel.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVModel.h"
#include "ovaccess/model/OVModelGroup.h"
#include "ovcontrol/OVEditingContext.h"
#include "ovcontrol/OVFetch.h"
#include "ovcontrol/OVGlobalLocks.h"
#include "ovcontrol/OVKeyGlobalID.h"
#include "ovcontrol/OVObjectStoreCoordinator.h"

namespace {

using ks::sel;
using ks::str;
using M = OVDatabaseContext;
using Coordinator = OVObjectStoreCoordinator;

bool isDatabaseContext(id store) { return store && ks::rootFace(store)->isKindOfClass(M::class_()); }

// A new database for model and a context of the class to register, added to
// the coordinator, which keeps it.
M* makeContext(Class self, OVModel* model, Coordinator* coordinator) {
  OVDatabase* database = OVDatabase::class_()->alloc()->initWithModel(model)->autorelease();
  Class cls = ks::asClass<M>(self)->contextClassToRegister();
  M* context = ks::asClass<M>(cls)->alloc()->initWithDatabase(database);
  coordinator->addCooperatingObjectStore(context);
  KSRelease(context);
  return context;
}

M* registeredForCoordinator(Class self, SEL, OVModel* model, Coordinator* coordinator) {
  ks::HeldLock held(_OVGlobalObjectStoreLock);
  // Every context is asked, so that every database that can serve the model
  // learns it; the last one that accepts wins.
  M* found = nullptr;
  KSArray* stores = coordinator->cooperatingObjectStores();
  for (uint32_t i = 0, n = stores->count(); i < n; i++) {
    id store = stores->objectAtIndex(i);
    if (!isDatabaseContext(store)) continue;
    M* context = ks::as<M>(store);
    if (context->database()->addModelIfCompatible(model)) found = context;
  }
  return found ? found : makeContext(self, model, coordinator);
}

M* registeredForEditingContext(Class self, SEL _cmd, OVModel* model, OVEditingContext* ec) {
  ks::HeldLock held(_OVGlobalObjectStoreLock);
  OVObjectStore* root = ec->rootObjectStore();
  if (root && ks::rootFace(root)->isKindOfClass(Coordinator::class_()))
    return ks::asClass<M>(self)->registeredDatabaseContextForModel_coordinator(model, ks::as<Coordinator>(root));
  if (isDatabaseContext(root) && ks::as<M>(root)->database()->addModelIfCompatible(model)) return ks::as<M>(root);
  ks::raise(KSInternalInconsistencyException, "%s: Cannot register the database context for the model %@",
            sel_getName(_cmd), model->name());
}

void cooperatingObjectStoreNeeded(Class self, SEL, KSNotification* notification) {
  ks::HeldLock held(_OVGlobalObjectStoreLock);
  if (!ks::asClass<M>(self)->contextClassToRegister()) return;
  Coordinator* coordinator = ks::as<Coordinator>(notification->object());
  KSDictionary* info = notification->userInfo();
  OVModelGroup* group = coordinator->modelGroup();
  KSString* entityName = nullptr;
  if (OVFetchSpecification* fetch = ks::as<OVFetchSpecification>(info->objectForKey(str<"fetchSpecification">())))
    entityName = fetch->entityName();
  if (!entityName) {
    id gid = info->objectForKey(str<"globalID">());
    if (gid && ks::rootFace(gid)->isKindOfClass(OVKeyGlobalID::class_()))
      entityName = ks::as<OVKeyGlobalID>(gid)->entityName();
  }
  OVModel* model = nullptr;
  if (entityName) model = group->entityNamed(entityName)->model();
  if (!model) {
    if (id object = info->objectForKey(str<"object">())) model = group->entityForObject(object)->model();
  }
  if (model) ks::asClass<M>(self)->registeredDatabaseContextForModel_coordinator(model, coordinator);
}

// A context whose adaptor is already connected with the wanted dictionary is
// answered as it is. Otherwise its channels are dropped before the adaptor
// takes the new dictionary; when another context of the same database still
// holds an open channel, the adaptor refuses the dictionary and that refusal
// passes on to the caller, leaving the adaptor as it was.
M* forceConnection(Class self, SEL _cmd, OVModel* model, KSDictionary* overrides, OVEditingContext* ec) {
  ks::HeldLock held(_OVGlobalObjectStoreLock);
  if (!model)
    ks::raise(KSInvalidArgumentException, "%@ -- %@: model should not be nil.", KSStringFromSelector(_cmd),
              KSStringFromClass(self));
  KSDictionary* wanted = model->connectionDictionary();
  if (overrides) {
    KSMutableDictionary* merged = wanted ? wanted->mutableCopy()->autorelease()
                                         : KSMutableDictionary::class_()->dictionary();
    merged->takeValuesFromDictionary(overrides);
    wanted = merged;
  }
  OVObjectStore* root = ec->rootObjectStore();
  if (!root || !ks::rootFace(root)->isKindOfClass(Coordinator::class_()))
    ks::raise(KSInternalInconsistencyException, "%@: %@ has a rootObjectStore %@ which is not an OVObjectStoreCoordinator",
              KSStringFromSelector(_cmd), ec, root);
  Coordinator* coordinator = ks::as<Coordinator>(root);
  M* context = nullptr;
  KSArray* stores = coordinator->cooperatingObjectStores();
  for (uint32_t i = 0, n = stores->count(); i < n && !context; i++) {
    id store = stores->objectAtIndex(i);
    if (isDatabaseContext(store) &&
        ks::as<M>(store)->database()->models()->indexOfObjectIdenticalTo(model) != KSNotFound)
      context = ks::as<M>(store);
  }
  OVAdaptor* adaptor = nullptr;
  if (context) {
    adaptor = context->database()->adaptor();
    KSDictionary* current = adaptor->connectionDictionary();
    if (current == wanted || (current && current->isEqual(wanted))) return context;
    context->_forceDisconnect();
  } else {
    context = makeContext(self, model, coordinator);
    adaptor = context->database()->adaptor();
  }
  if (overrides) adaptor->setConnectionDictionary(wanted);
  OVDatabaseChannel* channel = context->availableChannel();
  if (!channel)
    ks::raise(OVGeneralAdaptorException, "%@ -- %@ 0x%x: Unable to find available channel.", KSStringFromSelector(_cmd),
              KSStringFromClass(context->isa), context);
  channel->adaptorChannel()->openChannel();
  // Models of the group that share the model's own dictionary and adaptor
  // are served by the same connection.
  KSDictionary* own = model->connectionDictionary();
  KSArray* models = model->modelGroup()->models();
  for (uint32_t i = 0, n = models->count(); i < n; i++) {
    OVModel* other = ks::as<OVModel>(models->objectAtIndex(i));
    // addModel: appends unchecked; a model the database holds already would be listed twice.
    if (other == model || context->database()->models()->indexOfObjectIdenticalTo(other) != KSNotFound) continue;
    KSDictionary* theirs = other->connectionDictionary();
    bool sameDictionary = theirs == own || (theirs && theirs->isEqual(own));
    if (sameDictionary && other->adaptorName() && other->adaptorName()->isEqual(adaptor->name()))
      context->database()->addModel(other);
  }
  return context;
}

}  // namespace

KS_REGISTER_CATEGORY(OVDatabaseContext, ClassSide, {},
                     {
                         ks::method<registeredForCoordinator>("registeredDatabaseContextForModel:coordinator:"),
                         ks::method<registeredForEditingContext>("registeredDatabaseContextForModel:editingContext:"),
                         ks::method<cooperatingObjectStoreNeeded>("cooperatingObjectStoreNeeded:"),
                         ks::method<forceConnection>(
                             "forceConnectionWithModel:connectionDictionaryOverrides:editingContext:"),
                     });
