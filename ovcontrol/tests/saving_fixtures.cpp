#include "saving_fixtures.h"

#include <algorithm>

#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSLogText.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/os/KSNotification.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/OVObserverCenter.h"
#include "ovcontrol_fixtures.h"

namespace {

using ks::sel;
using ks::str;

BOOL owns(SaveDescription* self, SEL, KSString* k) { return self->_owned->containsObject(k); }

id createInstance(SaveDescription* self, SEL, id, id, KSZone*) { return makeSaveRecord(self); }

id refuseBadName(SaveDescription*, SEL, id object) {
  if (nameOf(object) == "bad") return KSException::class_()->validationExceptionWithFormat(str<"bad name">());
  return nil;
}

id refuseDelete(SaveDescription* self, SEL, id object) {
  if (nameOf(object) == "keep") return KSException::class_()->validationExceptionWithFormat(str<"kept">());
  for (KSArray* list : {self->_toOne, self->_toMany}) {
    for (uint32_t i = 0; i < list->count(); i++) {
      auto* k = ks::as<KSString>(list->objectAtIndex(i));
      if (self->deleteRuleForRelationshipKey(k) != 2) continue;
      id value = ks::rootFace(object)->storedValueForKey(k);
      if (!value || (ks::as<KSArray>(value) && ks::as<KSArray>(value)->count() == 0 && list == self->_toMany)) continue;
      return KSException::class_()->validationExceptionWithFormat(str<"denied %@">(), k);
    }
  }
  return nil;
}

void saveDescriptionDealloc(SaveDescription* self, SEL _cmd) {
  KSRelease(self->_owned);
  ks::sendSuper<void>(&SaveDescription::_obrt_class, self, _cmd);
}

void recordWillChange(SaveRecord* self, SEL) {
  self->_willChanges++;
  OVObserverCenter::class_()->notifyObserversObjectWillChange(self);
}

KSArray* namesArray(KSArray* objects) {
  KSMutableArray* names = KSMutableArray::class_()->array();
  for (uint32_t i = 0; i < objects->count(); i++) names->addObject(ks::stringFromText(nameOf(objects->objectAtIndex(i)).c_str()));
  return names;
}

void storeSave(RecordingStore* self, SEL, id context) {
  if (self->_refuse) ks::raise(KSInternalInconsistencyException, "store refused");
  KSMutableArray* seen = KSMutableArray::class_()->array();
  seen->addObject(namesArray(ks::send<KSArray*>(context, sel<"insertedObjects">())));
  seen->addObject(namesArray(ks::send<KSArray*>(context, sel<"updatedObjects">())));
  seen->addObject(namesArray(ks::send<KSArray*>(context, sel<"deletedObjects">())));
  if (id late = self->_lateInsert) {
    ks::send<void>(context, sel<"insertObject:">(), late);
    seen->addObject(namesArray(ks::send<KSArray*>(context, sel<"insertedObjects">())));
  }
  self->_saves->addObject(seen);
}

void storeDealloc(RecordingStore* self, SEL _cmd) {
  KSRelease(self->_saves);
  ks::sendSuper<void>(&RecordingStore::_obrt_class, self, _cmd);
}

void listenerWillSave(SaveListener* self, SEL, id) { willSaveOrder().push_back(self->_role); }
BOOL listenerShouldValidate(SaveListener* self, SEL, id) {
  self->_shouldValidate++;
  return self->_validates;
}
BOOL listenerShouldPresent(SaveListener* self, SEL, id, id) { return self->_presents; }
void listenerPresent(SaveListener* self, SEL, id, KSString* reason) { self->_messages->addObject(reason); }
void listenerNoteSave(SaveListener* self, SEL, KSNotification* notification) {
  auto* info = ks::as<KSDictionary>(notification->userInfo());
  KSArray* names = info->allKeys()->sortedArrayUsingSelector(sel<"compare:">());
  std::string note;
  for (uint32_t i = 0; i < names->count(); i++) {
    auto* k = ks::as<KSString>(names->objectAtIndex(i));
    note += (i ? " " : "") + text(k) + "=" + namesOf(ks::as<KSArray>(info->objectForKey(k)));
  }
  self->_notes->addObject(ks::stringFromText(note.c_str()));
}
void listenerDealloc(SaveListener* self, SEL _cmd) {
  KSRelease(self->_messages);
  KSRelease(self->_notes);
  ks::sendSuper<void>(&SaveListener::_obrt_class, self, _cmd);
}

}  // namespace

SaveDescription* makeSaveDescription(const char* entity, std::initializer_list<const char*> attributes,
                                     std::initializer_list<const char*> toOne,
                                     std::initializer_list<const char*> toMany,
                                     std::initializer_list<const char*> owned) {
  SaveDescription* d = SaveDescription::class_()->alloc()->init()->autorelease();
  d->_entity = KSRetain(key(entity));
  d->_attributes = KSRetain(keys(attributes));
  d->_toOne = KSRetain(keys(toOne));
  d->_toMany = KSRetain(keys(toMany));
  d->_inverses = KSMutableDictionary::class_()->alloc()->init();
  d->_rules = KSMutableDictionary::class_()->alloc()->init();
  d->_destinations = KSMutableDictionary::class_()->alloc()->init();
  d->_owned = KSRetain(keys(owned));
  return d;
}

SaveRecord* makeSaveRecord(OVClassDescription* description, const char* name) {
  SaveRecord* r = ks::as<SaveRecord>(
      SaveRecord::class_()->alloc()->initWithEditingContext_classDescription_globalID(nil, description, nil));
  if (name) r->takeStoredValue_forKey(ks::stringFromText(name), key("name"));
  return r->autorelease();
}

std::string namesOf(KSArray* records) {
  std::vector<std::string> names;
  for (uint32_t i = 0; i < records->count(); i++) {
    id element = records->objectAtIndex(i);
    bool isText = ks::rootFace(element)->isKindOfClass(KSString::class_());
    names.push_back(isText ? text(ks::as<KSString>(element)) : nameOf(element));
  }
  std::sort(names.begin(), names.end());
  std::string joined;
  for (const auto& n : names) joined += (joined.empty() ? "" : ",") + n;
  return joined;
}

RecordingStore* makeRecordingStore() {
  RecordingStore* s = RecordingStore::class_()->alloc()->init();
  s->_saves = KSMutableArray::class_()->alloc()->init();
  return s->autorelease();
}

std::vector<SaveSeen> savesOf(RecordingStore* store) {
  std::vector<SaveSeen> saves;
  for (uint32_t i = 0; i < store->_saves->count(); i++) {
    auto* seen = ks::as<KSArray>(store->_saves->objectAtIndex(i));
    saves.push_back({namesOf(ks::as<KSArray>(seen->objectAtIndex(0))), namesOf(ks::as<KSArray>(seen->objectAtIndex(1))),
                     namesOf(ks::as<KSArray>(seen->objectAtIndex(2))),
                     seen->count() > 3 ? namesOf(ks::as<KSArray>(seen->objectAtIndex(3))) : "none"});
  }
  return saves;
}

SaveListener* makeListener(const char* role) {
  SaveListener* l = SaveListener::class_()->alloc()->init();
  l->_validates = YES;
  l->_presents = YES;
  l->_messages = KSMutableArray::class_()->alloc()->init();
  l->_notes = KSMutableArray::class_()->alloc()->init();
  l->_role = role;
  return l->autorelease();
}

std::vector<std::string>& willSaveOrder() {
  static std::vector<std::string> order;
  return order;
}

KS_CLASS_DEFINITION(SaveDescription, TestDescription);
KS_REGISTER_CLASS(SaveDescription,
                  {ks::method<owns>("ownsDestinationObjectsForRelationshipKey:"),
                   ks::method<createInstance>("createInstanceWithEditingContext:globalID:zone:"),
                   ks::method<refuseBadName>("validateObjectForSave:"),
                   ks::method<refuseDelete>("validateObjectForDelete:"),
                   ks::method<saveDescriptionDealloc>("dealloc")});
KS_CLASS_DEFINITION(SaveRecord, TestRecord);
KS_REGISTER_CLASS(SaveRecord, {ks::method<recordWillChange>("willChange")});
KS_CLASS_DEFINITION(RecordingStore, OVObjectStore);
KS_REGISTER_CLASS(RecordingStore,
                  {ks::method<storeSave>("saveChangesInEditingContext:"), ks::method<storeDealloc>("dealloc")});
KS_CLASS_DEFINITION(SaveListener, KSObject);
KS_REGISTER_CLASS(SaveListener, {ks::method<listenerWillSave>("editingContextWillSaveChanges:"),
                                 ks::method<listenerShouldValidate>("editingContextShouldValidateChanges:"),
                                 ks::method<listenerShouldPresent>("editingContext:shouldPresentException:"),
                                 ks::method<listenerPresent>("editingContext:presentErrorMessage:"),
                                 ks::method<listenerNoteSave>("noteSave:"), ks::method<listenerDealloc>("dealloc")});
