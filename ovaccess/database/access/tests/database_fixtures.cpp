#include "database_fixtures.h"

#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSHashTable.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/os/KSNotification.h"
#include "keelson/os/KSNotificationCenter.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/database/access/OVDatabase.h"
#include "ovaccess/database/adaptor/tests/test_adaptor.h"
#include "ovcontrol/OVKeyGlobalID.h"
#include "ovcontrol/OVNull.h"

namespace {

void hear(DBListener* self, SEL, KSNotification* notification) {
  KSDictionary* info = notification->userInfo();
  self->_heard->addObject(info ? static_cast<id>(info) : OVNull::class_()->null());
  self->_lastObject = notification->object();
}

}  // namespace

KS_CLASS_DEFINITION(DBListener, KSObject);
KS_REGISTER_CLASS(DBListener, {ks::method<hear>("hear:")}, {}, {ks::ivar<&DBListener::_heard>("_heard"), ks::ivar<&DBListener::_lastObject>("_lastObject")});

OVDatabase* newDatabase() {
  return OVDatabase::class_()->alloc()->initWithAdaptor(testadaptor::newAdaptor())->autorelease();
}

OVGlobalID* gid(int key) {
  id keys[1] = {KSNumber::class_()->numberWithInt(key)};
  return OVKeyGlobalID::class_()->globalIDWithEntityName_keys_keyCount_zone(ks::str<"Item">(), keys, 1, nullptr);
}

KSDictionary* row(int key) {
  return KSDictionary::class_()->dictionaryWithObjectsAndKeys(
      KSNumber::class_()->numberWithInt(key), ks::str<"id">(),
      KSString::class_()->stringWithFormat(ks::str<"row%d">(), key), ks::str<"name">());
}

std::string recordState(OVDatabase* db, OVGlobalID* gid) {
  _OVSnapshotRecord probe{gid, nullptr, nullptr, 0};
  auto* record = static_cast<_OVSnapshotRecord*>(KSHashGet(db->_snapshots, &probe));
  if (!record) return "-";
  std::string state = record->snapshot ? "S" : "_";
  state += std::to_string(record->count);
  if (record->toMany) state += "+";
  return state;
}

uint32_t recordCount(OVDatabase* db) { return KSCountHashTable(db->_snapshots); }

DBListener* listen(KSString* name, id object) {
  DBListener* listener = DBListener::class_()->new_()->autorelease();
  listener->_heard = KSMutableArray::class_()->array()->retain();
  KSNotificationCenter::class_()->defaultCenter()->addObserver_selector_name_object(listener, ks::sel<"hear:">(),
                                                                                    name, object);
  return listener;
}

void stopListening(DBListener* listener) {
  KSNotificationCenter::class_()->defaultCenter()->removeObserver(listener);
  KSRelease(listener->_heard);
  listener->_heard = nullptr;
}

uint32_t heardCount(DBListener* listener) { return listener->_heard->count(); }

KSDictionary* heardInfo(DBListener* listener, uint32_t n) {
  id info = listener->_heard->objectAtIndex(n);
  return info == OVNull::class_()->null() ? nullptr : ks::as<KSDictionary>(info);
}
