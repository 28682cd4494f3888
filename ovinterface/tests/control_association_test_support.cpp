// The window, the typing and the checked person of the control, text and
// action association tests.
#include "ovinterface/tests/control_association_test_support.h"

#include "keelson/collections/KSDate.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSGeometry.h"
#include "keelson/os/KSRunLoop.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "platform/glasswork/GWScriptedDriver.h"
#include "platform/glasswork/KSApplication.h"
#include "platform/glasswork/KSEvent.h"
#include "platform/glasswork/KSView.h"
#include "platform/glasswork/KSWindow.h"

namespace {

using ks::str;

id take(CAPerson* self, SEL, id value, KSString* key) {
  if (!self->_values) self->_values = KSMutableDictionary::class_()->alloc()->init();
  if (value && ks::rootFace(value)->isEqual(str<"Nobody">()))
    KSException::class_()->validationExceptionWithFormat(str<"%@ is not a name">(), value)->raise();
  if (value) self->_values->setObject_forKey(value, key);
  else self->_values->removeObjectForKey(key);
  return value;
}

id valueOf(CAPerson* self, SEL, KSString* key) { return self->_values ? self->_values->objectForKey(key) : nil; }

void dealloc(CAPerson* self, SEL cmd) {
  KSRelease(self->_values);
  ks::sendSuper<void>(&CAPerson::_obrt_class, self, cmd);
}

}  // namespace

KS_CLASS_DEFINITION(CAPerson, KSObject);
KS_REGISTER_CLASS(CAPerson,
                  {
                      ks::method<take>("validateTakeValue:forKeyPath:"),
                      ks::method<valueOf>("valueForKey:"),
                      ks::method<valueOf>("valueForKeyPath:"),
                      ks::method<dealloc>("dealloc"),
                  },
                  {}, {ks::ivar<&CAPerson::_values>("_values")});

namespace ovitest {

CAPerson* checkedPerson(const char* name) {
  CAPerson* p = CAPerson::class_()->alloc()->init()->autorelease();
  p->validateTakeValue_forKeyPath(S(name), str<"name">());
  return p;
}

void ControlWindowTest::SetUp() {
  DisplayGroupTest::SetUp();
  application->discardEventsMatchingMask_beforeEvent(KSAnyEventMask, nil);
  window = KSWindow::class_()->alloc()->initWithContentRect_styleMask_backing_defer(
      KSMakeRect(100, 100, 400, 300), KSTitledWindowMask, KSBackingStoreBuffered, NO);
  window->setTitle(KSString::class_()->stringWithUTF8String(title));
  window->makeKeyAndOrderFront(nil);
}

void ControlWindowTest::TearDown() {
  application->discardEventsMatchingMask_beforeEvent(KSAnyEventMask, nil);
  if (window) {
    window->endEditingFor(nil);
    window->orderOut(nil);
    KSRelease(window);
  }
  DisplayGroupTest::TearDown();
}

void ControlWindowTest::pump(double quiet) {
  for (;;) {
    ks::AutoreleasePool inner;
    KSEvent* e = application->nextEventMatchingMask_untilDate_inMode_dequeue(
        KSAnyEventMask, KSDate::class_()->dateWithTimeIntervalSinceNow(quiet), KSDefaultRunLoopMode, YES);
    if (!e) return;
    application->sendEvent(e);
  }
}

void ControlWindowTest::type(const char* text, const char* ending) {
  gw::ScriptedDriver driver(application);
  driver.text(title, text);
  if (ending) driver.key(title, ending);
  pump();
}

KSView* ControlWindowTest::add(Class cls, float x, float y, float width, float height) {
  KSView* v = ks::asClass<KSView>(cls)->alloc()->initWithFrame(KSMakeRect(x, y, width, height));
  window->contentView()->addSubview(v);
  return v->autorelease();
}

}  // namespace ovitest
