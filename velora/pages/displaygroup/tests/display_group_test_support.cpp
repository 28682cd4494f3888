// The display group tests' people, class description, data source, group
// and delegate.
#include "velora/pages/displaygroup/tests/display_group_test_support.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSData.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSUndoManager.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/OVArrayDataSource.h"
#include "ovcontrol/OVEditingContext.h"
#include "ovcontrol/OVGenericRecord.h"
#include "ovcontrol/OVQualifier.h"
#include "velora/pages/displaygroup/VLDisplayGroup.h"

namespace {

using ks::str;

KSString* entityName(DGPersonDescription*, SEL) { return str<"DGPerson">(); }
KSArray* attributeKeys(DGPersonDescription*, SEL) { return KSArray::class_()->arrayWithObjects(str<"name">(), str<"age">()); }
KSArray* noKeys(DGPersonDescription*, SEL) { return KSArray::class_()->array(); }
OVClassDescription* destination(DGPersonDescription*, SEL, KSString*) { return nullptr; }
id createInstance(DGPersonDescription* self, SEL, id ec, id gid, KSZone*) {
  return KSAutorelease(OVGenericRecord::class_()->alloc()->initWithEditingContext_classDescription_globalID(ec, self, gid));
}

// A negative age does not validate.
id validateValue(DGPersonDescription*, SEL, id* value, KSString* key) {
  if (!key->isEqualToString(str<"age">()) || !*value) return nil;
  if (ks::as<KSNumber>(*value)->intValue() >= 0) return nil;
  return KSException::class_()->validationExceptionWithFormat(str<"age %@ is negative">(), *value);
}

// Notes the message and answers whether it is not refused.
BOOL note(DGDelegate* self, SEL cmd) {
  std::string name = sel_getName(cmd);
  self->told().push_back(name);
  return self->refused().count(name) ? NO : YES;
}
BOOL question1(DGDelegate* self, SEL cmd, id) { return note(self, cmd); }
BOOL question2(DGDelegate* self, SEL cmd, id, id) { return note(self, cmd); }
BOOL insertQuestion(DGDelegate* self, SEL cmd, id, id, uint32_t) { return note(self, cmd); }
void told1(DGDelegate* self, SEL cmd, id) { note(self, cmd); }
void told2(DGDelegate* self, SEL cmd, id, id) { note(self, cmd); }
KSArray* displayArray(DGDelegate* self, SEL cmd, id, KSArray*) {
  note(self, cmd);
  return self->_display;
}

// The display answer is offered only when one is set: a delegate that has
// it decides every displayed list.
BOOL respondsToSelector(DGDelegate* self, SEL cmd, SEL selector) {
  if (selector == ks::sel<"displayGroup:displayArrayForObjects:">()) return self->_display ? YES : NO;
  return ks::sendSuper<BOOL>(&DGDelegate::_obrt_class, self, cmd, selector);
}

DGDelegate* delegateInit(DGDelegate* self, SEL cmd) {
  self = ks::sendSuper<DGDelegate*>(&DGDelegate::_obrt_class, self, cmd);
  if (!self) return self;
  self->_refused = new std::set<std::string>();
  self->_told = new std::vector<std::string>();
  return self;
}

void delegateDealloc(DGDelegate* self, SEL cmd) {
  delete &self->refused();
  delete &self->told();
  KSRelease(self->_display);
  ks::sendSuper<void>(&DGDelegate::_obrt_class, self, cmd);
}

}  // namespace

KS_CLASS_DEFINITION(DGPersonDescription, OVClassDescription);
KS_REGISTER_CLASS(DGPersonDescription,
                  {ks::method<entityName>("entityName"), ks::method<attributeKeys>("attributeKeys"),
                   ks::method<noKeys>("toOneRelationshipKeys"), ks::method<noKeys>("toManyRelationshipKeys"),
                   ks::method<destination>("classDescriptionForDestinationKey:"),
                   ks::method<createInstance>("createInstanceWithEditingContext:globalID:zone:"),
                   ks::method<validateValue>("validateValue:forKey:")},
                  {}, {});
KS_CLASS_DEFINITION(DGDelegate, KSObject);
KS_REGISTER_CLASS(DGDelegate,
                  {
                      ks::method<delegateInit>("init"),
                      ks::method<delegateDealloc>("dealloc"),
                      ks::method<respondsToSelector>("respondsToSelector:"),
                      ks::method<displayArray>("displayGroup:displayArrayForObjects:"),
                      ks::method<told1>("displayGroupDidChangeDataSource:"),
                      ks::method<question2>("displayGroup:shouldRedisplayForEditingContextChangeNotification:"),
                      ks::method<question2>("displayGroup:shouldRefetchForInvalidatedAllObjectsNotification:"),
                      ks::method<told1>("displayGroupDidChangeSelection:"),
                      ks::method<question2>("displayGroup:shouldChangeSelectionToIndexes:"),
                      ks::method<told1>("displayGroupDidChangeSelectedObjects:"),
                      ks::method<question2>("displayGroup:shouldDeleteObject:"),
                      ks::method<told2>("displayGroup:didDeleteObject:"),
                      ks::method<insertQuestion>("displayGroup:shouldInsertObject:atIndex:"),
                      ks::method<told2>("displayGroup:didInsertObject:"),
                      ks::method<told2>("displayGroup:createObjectFailedForDataSource:"),
                      ks::method<question1>("displayGroupShouldFetch:"),
                      ks::method<told2>("displayGroup:didFetchObjects:"),
                  },
                  {}, {});

namespace dgtest {

std::string valueOf(id object, const char* key) {
  id value = ks::rootFace(object)->valueForKey(stringOfUTF8(key));
  return value ? utf8Text(ks::rootFace(value)->description()) : "(nil)";
}

std::string names(KSArray* objects) {
  std::string joined;
  for (uint32_t i = 0, n = objects ? objects->count() : 0; i < n; i++)
    joined += (i ? "," : "") + valueOf(objects->objectAtIndex(i), "name");
  return joined;
}

std::string indexes(KSArray* numbers) {
  std::string joined;
  for (uint32_t i = 0, n = numbers ? numbers->count() : 0; i < n; i++)
    joined += (i ? "," : "") + std::to_string(ks::as<KSNumber>(numbers->objectAtIndex(i))->intValue());
  return joined;
}

KSArray* numbers(std::initializer_list<unsigned> values) {
  KSMutableArray* list = KSMutableArray::class_()->array();
  for (unsigned value : values) list->addObject(KSNumber::class_()->numberWithUnsignedInt(value));
  return list;
}

OVQualifier* qualifierOf(const char* format) {
  return format ? OVQualifier::class_()->qualifierWithQualifierFormat(stringOfUTF8(format)) : nullptr;
}

KSDictionary* valuesOf(const char* plist) {
  auto* read = ks::as<KSDictionary>(stringOfUTF8(plist)->propertyList());
  KSMutableDictionary* values = KSMutableDictionary::class_()->dictionary();
  KSArray* keys = read->allKeys();
  for (uint32_t i = 0; i < keys->count(); i++) {
    id key = keys->objectAtIndex(i);
    id value = read->objectForKey(key);
    std::string t = ks::rootFace(value)->isKindOfClass(KSString::class_()) ? utf8Text(ks::as<KSString>(value)) : "";
    bool digits = !t.empty() && std::all_of(t.begin(), t.end(), ::isdigit);
    values->setObject_forKey(digits ? static_cast<id>(KSNumber::class_()->numberWithInt(std::stoi(t))) : value, key);
  }
  return values;
}

void keepAsSeed(KSData* archive, const char* name) {
  const char* directory = std::getenv("TARVO_FUZZ_SEED_DIR");
  if (!directory) return;
  std::ofstream out(std::string(directory) + "/" + name, std::ios::binary);
  out.write(static_cast<const char*>(archive->bytes()), archive->length());
}

std::string personName(int i) {
  char name[16];
  std::snprintf(name, sizeof name, "%s %02d", i % 5 == 0 ? "Jo" : "Al", i);
  return name;
}

void DisplayGroupTest::SetUp() {
  pool = new ks::AutoreleasePool;
  ec = OVEditingContext::class_()->alloc()->init();
  description = DGPersonDescription::class_()->alloc()->init();
  people = KSMutableArray::class_()->alloc()->init();
  for (int i = 1; i <= 25; i++) people->addObject(person(personName(i), i));
  // The insertions are the fixture's, not something a test undoes.
  ec->processRecentChanges();
  ec->undoManager()->removeAllActions();
  source = OVArrayDataSource::class_()->alloc()->initWithClassDescription_editingContext(description, ec);
  source->setArray(people);
  group = VLDisplayGroup::class_()->alloc()->init();
  group->setDataSource(source);
  group->fetch();
}

void DisplayGroupTest::TearDown() {
  KSRelease(group);
  KSRelease(source);
  KSRelease(people);
  KSRelease(description);
  KSRelease(ec);
  delete pool;
}

id DisplayGroupTest::person(const std::string& name, int age) {
  id made = description->createInstanceWithEditingContext_globalID_zone(ec, nullptr, nullptr);
  ks::rootFace(made)->takeValue_forKey(stringOfUTF8(name.c_str()), stringOfUTF8("name"));
  ks::rootFace(made)->takeValue_forKey(KSNumber::class_()->numberWithInt(age), stringOfUTF8("age"));
  ec->insertObject(made);
  return made;
}

id DisplayGroupTest::at(uint32_t index) { return people->objectAtIndex(index); }

DGDelegate* DisplayGroupTest::delegateRefusing(std::set<std::string> refused) {
  DGDelegate* delegate = KSAutorelease(DGDelegate::class_()->alloc()->init());
  delegate->refused() = std::move(refused);
  group->setDelegate(delegate);
  return delegate;
}

}  // namespace dgtest
