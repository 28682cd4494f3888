// The display group tests' people, data source, group, delegate and log.
#include "ovinterface/tests/display_group_test_support.h"

#include <cstdlib>
#include <fstream>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSData.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSException.h"
#include "keelson/os/KSLog.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/OVDelayedObserverQueue.h"
#include "ovcontrol/OVSortOrdering.h"
#include "ovinterface/OVDictionaryDataSource.h"
#include "ovinterface/OVDisplayGroup.h"
#include "platform/glasswork/KSApplication.h"
#include "runtime/obrt.h"

namespace {

using ks::str;

BOOL note(DGDelegate* self, SEL cmd) {
  std::string name = sel_getName(cmd);
  self->told().push_back(name);
  return self->refused().count(name) ? NO : YES;
}
BOOL question1(DGDelegate* self, SEL cmd, id) { return note(self, cmd); }
BOOL question3(DGDelegate* self, SEL cmd, id, id, id) { return note(self, cmd); }
BOOL question2(DGDelegate* self, SEL cmd, id, id) { return note(self, cmd); }
void told1(DGDelegate* self, SEL cmd, id) { note(self, cmd); }
void told2(DGDelegate* self, SEL cmd, id, id) { note(self, cmd); }
void told4(DGDelegate* self, SEL cmd, id, id, id, id) { note(self, cmd); }
BOOL shouldChangeSelection(DGDelegate* self, SEL cmd, id, KSArray* indexes) {
  KSRetain(indexes);
  KSRelease(self->_askedIndexes);
  self->_askedIndexes = indexes;
  return note(self, cmd);
}
BOOL shouldInsert(DGDelegate* self, SEL cmd, id, id, uint32_t) { return note(self, cmd); }

BOOL editorEndEditing(DGEditor* self, SEL) {
  self->_asked++;
  return self->_ends;
}
KSArray* displayArray(DGDelegate* self, SEL cmd, id, KSArray*) {
  note(self, cmd);
  return self->_display;
}

// The display answer is offered only when asked for: a delegate that has
// it decides every displayed list.
BOOL respondsToSelector(DGDelegate* self, SEL cmd, SEL selector) {
  if (selector == ks::sel<"displayGroup:displayArrayForObjects:">()) return self->_offersDisplay;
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
  KSRelease(self->_askedIndexes);
  ks::sendSuper<void>(&DGDelegate::_obrt_class, self, cmd);
}

id bombValue(DGBomb*, SEL, KSString* key) {
  if (key->isEqualToString(str<"name">())) return str<"Bomb">();
  KSException::class_()->raise_format(KSInvalidArgumentException, str<"no %@ to read">(), key);
  return nil;
}

std::vector<std::string>* logLines = nullptr;

}  // namespace

KS_CLASS_DEFINITION(DGDelegate, KSObject);
KS_REGISTER_CLASS(DGDelegate,
                  {
                      ks::method<delegateInit>("init"),
                      ks::method<delegateDealloc>("dealloc"),
                      ks::method<respondsToSelector>("respondsToSelector:"),
                      ks::method<displayArray>("displayGroup:displayArrayForObjects:"),
                      ks::method<told1>("displayGroupDidChangeDataSource:"),
                      ks::method<told1>("displayGroupDidChangeSelection:"),
                      ks::method<shouldChangeSelection>("displayGroup:shouldChangeSelectionToIndexes:"),
                      ks::method<told1>("displayGroupDidChangeSelectedObjects:"),
                      ks::method<question1>("displayGroupShouldFetch:"),
                      ks::method<told2>("displayGroup:didFetchObjects:"),
                      ks::method<question3>("displayGroup:shouldDisplayAlertWithTitle:message:"),
                      ks::method<question2>("displayGroup:shouldRedisplayForEditingContextChangeNotification:"),
                      ks::method<question2>("displayGroup:shouldRefetchForInvalidatedAllObjectsNotification:"),
                      ks::method<shouldInsert>("displayGroup:shouldInsertObject:atIndex:"),
                      ks::method<told2>("displayGroup:didInsertObject:"),
                      ks::method<question2>("displayGroup:shouldDeleteObject:"),
                      ks::method<told2>("displayGroup:didDeleteObject:"),
                      ks::method<told2>("displayGroup:createObjectFailedForDataSource:"),
                      ks::method<told4>("displayGroup:didSetValue:forObject:key:"),
                  },
                  {}, {});
KS_CLASS_DEFINITION(DGEditor, KSObject);
KS_REGISTER_CLASS(DGEditor, {ks::method<editorEndEditing>("endEditing")}, {}, {});
KS_CLASS_DEFINITION(DGBomb, KSObject);
KS_REGISTER_CLASS(DGBomb, {ks::method<bombValue>("valueForKey:"), ks::method<bombValue>("valueForKeyPath:")}, {},
                  {});

namespace ovitest {

std::string className(id object) { return object ? class_getName(ks::rootFace(object)->getClass()) : "nil"; }

KSString* S(const char* text) { return KSString::class_()->stringWithUTF8String(text); }
std::string text(KSString* s) { return s ? std::string(s->UTF8String()) : "(nil)"; }

std::string names(KSArray* objects) {
  std::string joined;
  for (uint32_t i = 0, n = objects ? objects->count() : 0; i < n; i++) {
    id name = ks::send<id>(objects->objectAtIndex(i), ks::sel<"valueForKey:">(), str<"name">());
    joined += (i ? "," : "") + text(ks::as<KSString>(name));
  }
  return joined;
}

std::string indexes(KSArray* numbers) {
  std::string joined;
  for (uint32_t i = 0, n = numbers ? numbers->count() : 0; i < n; i++)
    joined += (i ? "," : "") + std::to_string(ks::as<KSNumber>(numbers->objectAtIndex(i))->unsignedIntValue());
  return joined;
}

KSArray* numbers(std::initializer_list<unsigned> values) {
  KSMutableArray* list = KSMutableArray::class_()->array();
  for (unsigned v : values) list->addObject(KSNumber::class_()->numberWithUnsignedInt(v));
  return list;
}

id person(const char* name, int age) {
  KSMutableDictionary* p = KSMutableDictionary::class_()->dictionary();
  p->setObject_forKey(S(name), str<"name">());
  p->setObject_forKey(KSNumber::class_()->numberWithInt(age), str<"age">());
  return p;
}

KSArray* orderedBy(const char* key, bool ascending) {
  SEL order = ascending ? ks::sel<"compareAscending:">() : ks::sel<"compareDescending:">();
  return KSArray::class_()->arrayWithObject(OVSortOrdering::class_()->sortOrderingWithKey_selector(S(key), order));
}

void keepAsSeed(KSData* archive, const char* name) {
  const char* dir = std::getenv("TARVO_FUZZ_SEED_DIR");
  if (!dir || !archive) return;
  std::ofstream out(std::string(dir) + "/" + name, std::ios::binary);
  out.write(static_cast<const char*>(archive->bytes()), archive->length());
}

LogCapture::LogCapture() : saved(reinterpret_cast<void*>(_KSLogCStringFunction())) {
  logLines = &lines;
  _KSSetLogCStringFunction([](const char* t, uint32_t n, BOOL) { logLines->emplace_back(t, n); });
}

LogCapture::~LogCapture() {
  _KSSetLogCStringFunction(reinterpret_cast<KSLogCStringFunction>(saved));
  logLines = nullptr;
}

void DisplayGroupTest::SetUp() {
  pool = new ks::AutoreleasePool();
  application = KSApplication::class_()->sharedApplication();
  people = KSArray::class_()->arrayWithObjects(person("Ann", 5), person("Bob", 3), person("Cid", 9),
                                               person("Dee", 1), person("Eve", 7))
               ->retain();
  source = OVDictionaryDataSource::class_()->alloc()->init();
  source->setArray(people);
  group = OVDisplayGroup::class_()->alloc()->init();
  group->setDataSource(source);
  group->fetch();
  endOfEvent();
}

void DisplayGroupTest::TearDown() {
  endOfEvent();
  KSRelease(group);
  KSRelease(source);
  KSRelease(people);
  KSRelease(delegate);
  group = nullptr;
  source = nullptr;
  people = nullptr;
  delegate = nullptr;
  delete pool;
  pool = nullptr;
}

DGDelegate* DisplayGroupTest::delegateRefusing(std::set<std::string> refused) {
  KSRelease(delegate);
  delegate = DGDelegate::class_()->alloc()->init();
  delegate->refused() = std::move(refused);
  group->setDelegate(delegate);
  return delegate;
}

void DisplayGroupTest::endOfEvent() {
  OVDelayedObserverQueue::class_()->defaultObserverQueue()->notifyObserversUpToPriority(6);
}

}  // namespace ovitest
