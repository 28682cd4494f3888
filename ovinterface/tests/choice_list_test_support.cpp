#include "ovinterface/tests/choice_list_test_support.h"

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDate.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/os/KSRunLoop.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovinterface/OVDisplayGroup.h"
#include "platform/glasswork/KSApplication.h"
#include "platform/glasswork/KSEvent.h"
#include "platform/glasswork/KSWindow.h"

namespace ovitest {

void ChoiceListTest::SetUp() {
  DisplayGroupTest::SetUp();
  window = KSWindow::class_()->alloc()->initWithContentRect_styleMask_backing_defer(
      KSMakeRect(100, 100, 320, 240), KSTitledWindowMask, KSBackingStoreBuffered, NO);
  window->setTitle(ks::str<"Choices">());
  window->makeKeyAndOrderFront(nil);
  list = OVDisplayGroup::class_()->alloc()->init();
  owners = OVDisplayGroup::class_()->alloc()->init();
  owner = KSMutableDictionary::class_()->dictionary();
  owner->setObject_forKey(S("Sales"), ks::str<"deptName">());
  owners->setObjectArray(KSArray::class_()->arrayWithObject(owner));
  owners->setSelectionIndexes(numbers({0}));
  endOfEvent();
}

void ChoiceListTest::TearDown() {
  endOfEvent();
  window->orderOut(nil);
  KSRelease(window);
  KSRelease(list);
  KSRelease(owners);
  window = nullptr;
  DisplayGroupTest::TearDown();
}

KSMutableDictionary* ChoiceListTest::department(const char* name, int tag) {
  KSMutableDictionary* d = KSMutableDictionary::class_()->dictionary();
  if (name) d->setObject_forKey(S(name), ks::str<"name">());
  d->setObject_forKey(KSNumber::class_()->numberWithInt(tag), ks::str<"tag">());
  return d;
}

void ChoiceListTest::listDepartments(std::initializer_list<KSMutableDictionary*> departments) {
  KSMutableArray* all = KSMutableArray::class_()->array();
  for (KSMutableDictionary* d : departments) all->addObject(d);
  list->setObjectArray(all);
  endOfEvent();
}

void ChoiceListTest::pump(double quiet) {
  for (;;) {
    ks::AutoreleasePool inner;
    KSEvent* e = application->nextEventMatchingMask_untilDate_inMode_dequeue(
        KSAnyEventMask, KSDate::class_()->dateWithTimeIntervalSinceNow(quiet), KSDefaultRunLoopMode, YES);
    if (!e) return;
    application->sendEvent(e);
  }
}

std::string ChoiceListTest::textOf(id value) {
  if (!value) return "(nil)";
  return text(ks::rootFace(value)->description());
}

}  // namespace ovitest
