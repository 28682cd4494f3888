// The shared builders of the layer, lock and propagation tests.
#include "layer_fixtures.h"

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/os/KSNotification.h"
#include "keelson/os/KSNotificationCenter.h"
#include "keelson/text/KSString.h"
#include "ovaccess/database/access/OVDatabase.h"
#include "ovaccess/database/access/OVDatabaseContext.h"
#include "ovaccess/database/adaptor/tests/test_adaptor.h"
#include "ovaccess/model/OVModel.h"
#include "ovaccess/model/tests/rows_fixtures.h"
#include "ovcontrol/OVKeyGlobalID.h"

namespace {

void layerHear(LayerTestObserver* self, SEL, KSNotification* notification) { self->_heard->addObject(notification); }

}  // namespace

KS_CLASS_DEFINITION(LayerTestObserver, KSObject);
KS_REGISTER_CLASS(LayerTestObserver, {ks::method<layerHear>("hear:")}, {},
                  {ks::ivar<&LayerTestObserver::_heard>("_heard")});

namespace layertest {

KSString* s(const char* text) { return KSString::class_()->stringWithUTF8String(text); }

OVModel* shopModel() {
  OVModel* model = ks::as<OVModel>(OVModel::class_()->alloc()->init()->autorelease());
  model->setName(s("Shop"));
  model->addEntity(rowstest::keyedEntity("Item", {"id"}, {"name"}));
  model->addEntity(rowstest::keyedEntity("Order", {"oid"}, {"total"}));
  return model;
}

OVDatabase* newDatabase(OVModel* model) {
  OVDatabase* database = OVDatabase::class_()->alloc()->initWithAdaptor(testadaptor::newAdaptor(model));
  database->addModel(model);
  return ks::as<OVDatabase>(database->autorelease());
}

OVDatabaseContext* newContext(OVDatabase* database) {
  return ks::as<OVDatabaseContext>(OVDatabaseContext::class_()->alloc()->initWithDatabase(database)->autorelease());
}

OVGlobalID* gidOf(const char* entity, long long key) {
  id keys[] = {KSNumber::class_()->numberWithLongLong(key)};
  return OVKeyGlobalID::class_()->globalIDWithEntityName_keys_keyCount_zone(s(entity), keys, 1, nullptr);
}

KSArray* arrayOf(std::initializer_list<id> objects) {
  KSArray* array = KSArray::class_()->array();
  for (id object : objects) array = array->arrayByAddingObject(object);
  return array;
}

KSDictionary* itemRow(long long key, const char* name) {
  return rowstest::rowOf({{"id", KSNumber::class_()->numberWithLongLong(key)}, {"name", s(name)}});
}

Listener::Listener(KSString* name, id object) {
  LayerTestObserver* observer = LayerTestObserver::class_()->alloc()->init();
  observer->_heard = KSMutableArray::class_()->alloc()->init();
  observer_ = observer;
  KSNotificationCenter::class_()->defaultCenter()->addObserver_selector_name_object(observer, ks::sel<"hear:">(), name,
                                                                                    object);
}

Listener::~Listener() {
  LayerTestObserver* observer = ks::as<LayerTestObserver>(observer_);
  KSNotificationCenter::class_()->defaultCenter()->removeObserver(observer);
  observer->_heard->release();
  observer->release();
}

std::vector<Heard> Listener::heard() const {
  std::vector<Heard> out;
  KSArray* all = ks::as<LayerTestObserver>(observer_)->_heard;
  for (uint32_t i = 0, n = all->count(); i < n; i++) {
    KSNotification* note = ks::as<KSNotification>(all->objectAtIndex(i));
    out.push_back({note->object(), note->userInfo()});
  }
  return out;
}

}  // namespace layertest
