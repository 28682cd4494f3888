// The database context tests' fixture. Their models name the adaptor
// "DBCTest", a test adaptor whose login panel answers what the test set; the
// adaptor's name cache is told its class, so it loads without a library.
#include "database_context_fixtures.h"

#include <string>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/database/access/OVDatabase.h"
#include "ovaccess/database/access/OVDatabaseChannel.h"
#include "ovaccess/database/access/OVDatabaseContext.h"
#include "ovaccess/database/adaptor/OVAdaptorChannel.h"
#include "ovaccess/database/adaptor/tests/test_adaptor.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVModel.h"
#include "ovaccess/model/OVModelGroup.h"
#include "ovcontrol/OVEditingContext.h"
#include "ovcontrol/OVObjectStoreCoordinator.h"

// The test adaptor with a login panel: it records that it ran and answers
// _panelAnswer.
struct DBCTestAdaptor : TestAdaptor {
  KS_CLASS_FACE(DBCTestAdaptor)
  BOOL _panelAnswer;
  BOOL _panelRan;
};

namespace {

BOOL runLoginPanelAndValidate(DBCTestAdaptor* self, SEL) {
  self->_panelRan = YES;
  return self->_panelAnswer;
}

}  // namespace

// A test channel whose openChannel leaves it closed without complaint.
struct DBCSilentChannel : TestAdaptorChannel {
  KS_CLASS_FACE(DBCSilentChannel)
};

namespace {
void openWithoutEffect(DBCSilentChannel*, SEL) {}
}  // namespace

KS_CLASS_DEFINITION(DBCSilentChannel, TestAdaptorChannel);
KS_REGISTER_CLASS(DBCSilentChannel, {ks::method<openWithoutEffect>("openChannel")}, {}, {});
KS_CLASS_DEFINITION(DBCTestAdaptor, TestAdaptor);
KS_REGISTER_CLASS(DBCTestAdaptor,
                  {ks::method<runLoginPanelAndValidate>("runLoginPanelAndValidateConnectionDictionary")}, {},
                  {ks::ivar<&DBCTestAdaptor::_panelAnswer>("_panelAnswer"),
                   ks::ivar<&DBCTestAdaptor::_panelRan>("_panelRan")});

namespace dbctest {

using ks::str;

KSDictionary* dict(const char* textForm) {
  return ks::as<KSDictionary>(KSString::class_()->stringWithUTF8String(textForm)->propertyList());
}

bool holdsModel(OVDatabaseContext* context, OVModel* model) {
  return context->database()->models()->indexOfObjectIdenticalTo(model) != KSNotFound;
}

void setBusy(OVDatabaseChannel* channel, bool busy) {
  ks::as<TestAdaptorChannel>(channel->adaptorChannel())->_fetching = busy;
}

void failOpens(OVAdaptor* adaptor, const char* reason, uint32_t nth) {
  // A scripted failure is used up by the call it names, so none needs clearing.
  if (!*reason) return;
  testadaptor::Script& script = ks::as<TestAdaptor>(adaptor)->script();
  script.failAt("openChannel", script.calls["openChannel"] + nth, OVGeneralAdaptorException, reason);
}

void setLoginPanelAnswer(OVAdaptor* adaptor, bool answer) {
  DBCTestAdaptor* panelled = ks::as<DBCTestAdaptor>(adaptor);
  panelled->_panelAnswer = answer;
  panelled->_panelRan = NO;
}

bool loginPanelRan(OVAdaptor* adaptor) { return ks::as<DBCTestAdaptor>(adaptor)->_panelRan; }

// The subclass adds no field, so the channel may change class in place.
void opensWithoutEffect(OVDatabaseChannel* channel) {
  channel->adaptorChannel()->isa = DBCSilentChannel::class_();
}

bool isOpen(OVDatabaseChannel* channel) { return channel && channel->adaptorChannel()->isOpen(); }

void DatabaseContextTest::SetUp() {
  pool = new ks::AutoreleasePool;
  OVAdaptor::class_()->dictionaryForAdaptorNamed(str<"DBCTest">())->setObject_forKey(
      dict("{OVAdaptorClassName = DBCTestAdaptor;}"), str<"info">());
  OVDatabaseContext::class_()->contextClassToRegister();  // +initialize observes the coordinators' calls
  group = OVModelGroup::class_()->new_();
  coordinator = OVObjectStoreCoordinator::class_()->new_();
  coordinator->setModelGroup(group);
  ec = OVEditingContext::class_()->alloc()->initWithParentObjectStore(coordinator);
}

void DatabaseContextTest::TearDown() {
  // Channels are closed so that nothing stays connected across tests.
  for (OVDatabaseContext* context : contexts()) context->_forceDisconnect();
  ec->release();
  coordinator->release();
  group->release();
  delete pool;
  pool = nullptr;
}

OVModel* DatabaseContextTest::addModel(const char* name, const char* connection, const char* entityName,
                                       const char* className) {
  OVModel* model = OVModel::class_()->new_()->autorelease();
  model->setName(KSString::class_()->stringWithUTF8String(name));
  model->setAdaptorName(str<"DBCTest">());
  model->setConnectionDictionary(dict(connection));
  std::string entity = std::string("{name = ") + entityName + "; className = " + (className ? className : "OVGenericRecord") +
                       "; attributes = ({name = id; columnName = ID; valueClassName = KSNumber;}); "
                       "primaryKeyAttributes = (id);}";
  OVEntity* made = OVEntity::class_()->alloc()->initWithPropertyList_owner(dict(entity.c_str()), model);
  model->addEntity(made);
  made->release();
  group->addModel(model);
  return model;
}

std::vector<OVDatabaseContext*> DatabaseContextTest::contexts() {
  std::vector<OVDatabaseContext*> found;
  KSArray* stores = coordinator->cooperatingObjectStores();
  for (uint32_t i = 0, n = stores->count(); i < n; i++) {
    id store = stores->objectAtIndex(i);
    if (ks::rootFace(store)->isKindOfClass(OVDatabaseContext::class_())) found.push_back(ks::as<OVDatabaseContext>(store));
  }
  return found;
}

}  // namespace dbctest
