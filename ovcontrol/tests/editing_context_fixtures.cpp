#include "editing_context_fixtures.h"

#include <unistd.h>

#include "class_description_fixtures.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/os/KSNotification.h"
#include "keelson/os/KSNotificationCenter.h"
#include "keelson/text/KSConstantString.h"
#include "made_strings.h"
#include "ovcontrol/OVGenericRecord.h"
#include "ovcontrol/OVKeyGlobalID.h"
#include "ovcontrol/OVObserverCenter.h"
#include "ovcontrol_fixtures.h"
#include "run_threads.h"
#include "services/porthold/cthreads.h"

namespace {

void hear(ECListener* self, SEL, KSNotification* notification) { self->_heard->addObject(notification); }

void countLock(ECTestContext* self, SEL, id) { self->_locks++; }

void handle(ECTestContext* self, SEL, KSDictionary* info) {
  self->_handled++;
  self->_unprocessedAtHandler = static_cast<int>(KSCountHashTable(self->_unprocessedChanges));
  KSRelease(self->_lastInfo);
  self->_lastInfo = KSRetain(info);
  if (info->objectForKey(ks::str<"raise">()))
    ks::raise(KSInternalInconsistencyException, "handler raised");
}

void processDeletedObjects(ECTestContext* self, SEL _cmd) {
  if (self->_failDeletes) ks::raise(KSInternalInconsistencyException, "deletes refused");
  ks::sendSuper<void>(&ECTestContext::_obrt_class, self, _cmd);
}

void deallocTestContext(ECTestContext* self, SEL _cmd) {
  KSRelease(self->_lastInfo);
  ks::sendSuper<void>(&ECTestContext::_obrt_class, self, _cmd);
}

OVClassDescription* itemDescription() {
  static OVClassDescription* description = KSRetain(makeDescription("Item", {"name", "size"}));
  return description;
}

}  // namespace

KS_CLASS_DEFINITION(ECListener, KSObject);
KS_REGISTER_CLASS(ECListener, {ks::method<hear>("hear:")}, {}, {ks::ivar<&ECListener::_heard>("_heard")});
KS_CLASS_DEFINITION(ECTestContext, OVEditingContext);
KS_REGISTER_CLASS(ECTestContext,
                  {ks::method<countLock>("lockObject:"), ks::method<handle>("_testHandler:"),
                   ks::method<deallocTestContext>("dealloc"),
                   ks::method<processDeletedObjects>("_processDeletedObjects")},
                  {},
                  {ks::ivar<&ECTestContext::_locks>("_locks"), ks::ivar<&ECTestContext::_handled>("_handled"),
                   ks::ivar<&ECTestContext::_unprocessedAtHandler>("_unprocessedAtHandler"),
                   ks::ivar<&ECTestContext::_lastInfo>("_lastInfo"),
                   ks::ivar<&ECTestContext::_failDeletes>("_failDeletes")});

OVGenericRecord* makeItem(const char* name) {
  OVGenericRecord* item = OVGenericRecord::class_()->alloc()->initWithEditingContext_classDescription_globalID(
      nil, itemDescription(), nil);
  if (name) item->takeStoredValue_forKey(stringOf(name), ks::str<"name">());
  // Filling it announced a change; the item's next change must be heard.
  OVObserverCenter::class_()->notifyObserversObjectWillChange(nil);
  return item->autorelease();
}

void setName(id item, const char* name) {
  ks::rootFace(item)->takeValue_forKey(name ? stringOf(name) : nil, ks::str<"name">());
}

std::string nameOf(id object) {
  return text(ks::as<KSString>(ks::rootFace(object)->storedValueForKey(ks::str<"name">())));
}

OVGlobalID* itemGID(int key) {
  id value = KSNumber::class_()->numberWithInt(key);
  return OVKeyGlobalID::class_()->globalIDWithEntityName_keys_keyCount_zone(ks::str<"Item">(), &value, 1, nullptr);
}

OVEditingContext* newContext(Class cls) {
  OVObjectStore* store = OVObjectStore::class_()->new_()->autorelease();
  if (!cls) cls = OVEditingContext::class_();
  return ks::asClass<OVEditingContext>(cls)->alloc()->initWithParentObjectStore(store)->autorelease();
}

ECListener* listenTo(OVEditingContext* context) {
  ECListener* listener = ECListener::class_()->new_()->autorelease();
  listener->_heard = KSMutableArray::class_()->array()->retain();
  KSNotificationCenter::class_()->defaultCenter()->addObserver_selector_name_object(
      listener, ks::sel<"hear:">(), OVObjectsChangedInEditingContextNotification, context);
  return listener;
}

void stopListening(ECListener* listener) {
  KSNotificationCenter::class_()->defaultCenter()->removeObserver(listener);
  KSRelease(listener->_heard);
  listener->_heard = nullptr;
}

uint32_t heardCount(ECListener* listener) { return listener->_heard->count(); }

std::vector<std::string> heardNames(ECListener* listener, uint32_t n, KSString* key) {
  std::vector<std::string> names;
  KSNotification* notification = ks::as<KSNotification>(listener->_heard->objectAtIndex(n));
  KSArray* objects = ks::as<KSArray>(notification->userInfo()->objectForKey(key));
  for (uint32_t i = 0, count = objects ? objects->count() : 0; i < count; i++)
    names.push_back(nameOf(objects->objectAtIndex(i)));
  return names;
}

bool inSet(KSHashTable* table, id object) { return KSHashGet(table, object) != nullptr; }

void becomeMultiThreaded() {
  runOnThreads(1, [](int) {});
}

SideThread::SideThread(std::function<void()> body) : body_(std::move(body)) {
  cthread_detach(cthread_fork(
      [](void* p) -> void* {
        auto* self = static_cast<SideThread*>(p);
        {
          ks::AutoreleasePool pool;
          self->body_();
        }
        self->done_.store(true);
        return nullptr;
      },
      this));
}

void SideThread::wait() { waitFor(done_); }

void waitFor(const std::atomic<bool>& flag) {
  while (!flag.load()) usleep(500);
}
