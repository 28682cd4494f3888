// The test application and the fixture of the kit's tests.
#include "platform/glasswork/tests/glasswork_test_support.h"

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDate.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/os/KSNotification.h"
#include "keelson/os/KSNotificationCenter.h"
#include "keelson/os/KSRunLoop.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "platform/glasswork/KSFont.h"
#include "platform/glasswork/KSGraphicsContext.h"
#include "platform/glasswork/KSPanel.h"

#include <sys/stat.h>

#include <cstdio>

namespace gwtest {

std::string utf8(KSString* s) { return s ? s->UTF8String() : "(nil)"; }

KSString* s(const std::string& text) { return KSString::class_()->stringWithUTF8String(text.c_str()); }

KSFont* font(const char* name, float size) { return KSFont::class_()->fontWithName_size(s(name), size); }

std::string describe(id v) { return v ? utf8(ks::rootFace(v)->description()) : "nil"; }

std::vector<std::string>& reported() {
  static std::vector<std::string> names;
  return names;
}

KSApplication* app() { return GWTestApplication::class_()->sharedApplication(); }

std::vector<std::string>& heard() {
  static std::vector<std::string> lines;
  return lines;
}

void hear(const std::string& line) { heard().push_back(line); }

void pump(KSString* mode, double quiet) {
  for (;;) {
    ks::AutoreleasePool pool;
    KSEvent* e = app()->nextEventMatchingMask_untilDate_inMode_dequeue(
        KSAnyEventMask, KSDate::class_()->dateWithTimeIntervalSinceNow(quiet), mode ? mode : KSDefaultRunLoopMode,
        YES);
    if (!e) return;
    app()->sendEvent(e);
  }
}

GWClickTarget* actionTarget(const char* name) {
  GWClickTarget* t = GWClickTarget::class_()->alloc()->init()->autorelease();
  t->name = name;
  return t;
}

GWNoticeRecorder* recorder() { return GWNoticeRecorder::class_()->alloc()->init()->autorelease(); }

void observe(GWNoticeRecorder* r, KSString* name, id object) {
  KSNotificationCenter::class_()->defaultCenter()->addObserver_selector_name_object(r, ks::sel<"noticed:">(), name,
                                                                                    object);
}

void KitTest::SetUp() {
  reported().clear();
  heard().clear();
  application->discardEventsMatchingMask_beforeEvent(KSAnyEventMask, nil);
}

void KitTest::TearDown() {
  application->discardEventsMatchingMask_beforeEvent(KSAnyEventMask, nil);
  application->stopPeriodicEvents();
  for (KSWindow* w : made) {
    w->orderOut(nil);
    KSRelease(w);
  }
}

KSWindow* KitTest::window(const char* title, float width, float height, int backing) {
  KSWindow* w = KSWindow::class_()->alloc()->initWithContentRect_styleMask_backing_defer(
      KSMakeRect(100, 100, width, height), KSTitledWindowMask, backing, NO);
  w->setTitle(KSString::class_()->stringWithUTF8String(title));
  made.push_back(w);
  return w;
}

KSWindow* KitTest::panel(const char* title, float width, float height) {
  KSWindow* w = KSPanel::class_()->alloc()->initWithContentRect_styleMask_backing_defer(
      KSMakeRect(200, 200, width, height), KSTitledWindowMask, KSBackingStoreBuffered, NO);
  w->setTitle(KSString::class_()->stringWithUTF8String(title));
  made.push_back(w);
  return w;
}

KSView* KitTest::view(Class cls, KSView* parent, KSRect frame, int tag) {
  KSView* v = ks::asClass<KSView>(cls)->alloc()->initWithFrame(frame);
  v->setTag(tag);
  if (parent) parent->addSubview(v);
  return v->autorelease();
}

KSEvent* KitTest::mouse(int type, KSWindow* window, KSPoint where, double time, int clickCount) {
  return KSEvent::class_()->mouseEventWithType_location_modifierFlags_timestamp_windowNumber_clickCount(
      type, where, 0, time, window->windowNumber(), clickCount);
}

KSEvent* KitTest::key(int type, KSWindow* window, const char* characters) {
  return KSEvent::class_()->keyEventWithType_location_modifierFlags_timestamp_windowNumber_characters_keyCode(
      type, KSMakePoint(0, 0), 0, 0, window->windowNumber(), KSString::class_()->stringWithUTF8String(characters),
      0);
}

namespace {

void reportException(GWTestApplication* self, SEL _cmd, KSException* exception) {
  reported().push_back(exception->name()->UTF8String());
  ks::sendSuper<void>(&GWTestApplication::_obrt_class, self, _cmd, exception);
}

std::string tagOf(KSView* v) { return std::to_string(v->tag()); }

std::string at(KSPoint p) {
  char text[48];
  snprintf(text, sizeof text, "%g,%g", static_cast<double>(p.x), static_cast<double>(p.y));
  return text;
}

BOOL flipped(GWProbeView* self, SEL) { return self->flipped; }
BOOL acceptsFirstResponder(GWProbeView* self, SEL) { return self->takesFirstResponder; }
BOOL acceptsFirstMouse(GWProbeView* self, SEL, KSEvent*) { return self->takesFirstMouse; }
BOOL delays(GWProbeView* self, SEL, KSEvent*) { return self->delaysOrdering; }
BOOL needsPanel(GWProbeView* self, SEL) { return self->needsKeyPanel; }
BOOL yes(GWProbeView*, SEL) { return YES; }

void mouseDown(GWProbeView* self, SEL, KSEvent* e) {
  hear(tagOf(self) + " mouseDown " + std::to_string(e->clickCount()) + " " +
       at(self->convertPoint_fromView(e->locationInWindow(), nil)));
  if (self->preventsOrdering) KSApp->preventWindowOrdering();
  if (self->raisesOnPress) ks::raise(KSInvalidArgumentException, "a probe raises on a press");
  if (self->performsLater)
    self->performSelector_withObject_afterDelay_inModes(
        ks::sel<"performedLater:">(), nil, 0,
        KSArray::class_()->arrayWithObjects(KSDefaultRunLoopMode, KSModalPanelRunLoopMode));
  if (self->stopsModal) KSApp->stopModalWithCode(self->stopCode);
  if (self->tracks) {
    for (;;) {
      KSEvent* next = self->window()->nextEventMatchingMask(KSLeftMouseUpMask | KSLeftMouseDraggedMask);
      KSPoint p = self->convertPoint_fromView(next->locationInWindow(), nil);
      hear(tagOf(self) + (next->type() == KSLeftMouseUp ? " track up " : " track drag ") + at(p));
      if (next->type() == KSLeftMouseUp) break;
    }
  }
}

void mouseUp(GWProbeView* self, SEL, KSEvent* e) {
  hear(tagOf(self) + " mouseUp " + at(self->convertPoint_fromView(e->locationInWindow(), nil)));
}

void keyDown(GWProbeView* self, SEL _cmd, KSEvent* e) {
  if (!self->handlesKeys) {
    ks::sendSuper<void>(&GWProbeView::_obrt_class, self, _cmd, e);
    return;
  }
  hear(tagOf(self) + " keyDown " + e->characters()->UTF8String());
}

void willMoveToWindow(GWProbeView* self, SEL, KSWindow* w) {
  if (self->hearsMoves) hear(tagOf(self) + " willMoveToWindow " + (w ? w->title()->UTF8String() : "nil"));
}

void willMoveToSuperview(GWProbeView* self, SEL, KSView* v) {
  if (self->hearsMoves) hear(tagOf(self) + " willMoveToSuperview " + (v ? std::to_string(v->tag()) : "nil"));
}

void performedLater(GWProbeView* self, SEL, id) { hear(tagOf(self) + " performedLater"); }

id hitTest(GWProbeView* self, SEL _cmd, KSPoint p) {
  id hit = ks::sendSuper<id>(&GWProbeView::_obrt_class, self, _cmd, p);
  return hit && self->hitsItself ? self : hit;
}

void noticed(GWNoticeRecorder*, SEL, KSNotification* n) {
  std::string line = n->name()->UTF8String();
  if (KSWindow* w = ks::asIfInstance<KSWindow>(n->object())) line += std::string(" ") + w->title()->UTF8String();
  hear(line);
}

BOOL windowShouldClose(GWNoticeRecorder* self, SEL, id) {
  hear("windowShouldClose");
  return self->allowsClose;
}

BOOL shouldTerminate(GWNoticeRecorder* self, SEL, id) {
  hear("applicationShouldTerminate");
  if (self->terminateRefusals > 0) {
    self->terminateRefusals--;
    return NO;
  }
  return YES;
}

int tagOfSender(id sender) {
  SEL tag = ks::sel<"tag">();
  return sender && ks::rootFace(sender)->respondsToSelector(tag) ? ks::send<int>(sender, tag) : -1;
}

void targetClicked(GWClickTarget* self, SEL, id sender) {
  hear(std::string(self->name ? self->name : "target") + " clicked " + std::to_string(tagOfSender(sender)));
}

void viewClicked(GWClickView* self, SEL, id sender) {
  hear(tagOf(self) + " clicked " + std::to_string(tagOfSender(sender)));
}

void recorderDealloc(GWNoticeRecorder* self, SEL _cmd) {
  KSNotificationCenter::class_()->defaultCenter()->removeObserver(self);
  ks::sendSuper<void>(&GWNoticeRecorder::_obrt_class, self, _cmd);
}

}  // namespace

}  // namespace gwtest

KS_CLASS_DEFINITION(GWNoticeRecorder, KSObject);
KS_REGISTER_CLASS(GWNoticeRecorder, {
                                        ks::method<gwtest::noticed>("noticed:"),
                                        ks::method<gwtest::windowShouldClose>("windowShouldClose:"),
                                        ks::method<gwtest::shouldTerminate>("applicationShouldTerminate:"),
                                        ks::method<gwtest::recorderDealloc>("dealloc"),
                                    });

KS_CLASS_DEFINITION(GWProbeView, KSView);
KS_REGISTER_CLASS(GWProbeView, {
                                   ks::method<gwtest::flipped>("isFlipped"),
                                   ks::method<gwtest::acceptsFirstResponder>("acceptsFirstResponder"),
                                   ks::method<gwtest::acceptsFirstMouse>("acceptsFirstMouse:"),
                                   ks::method<gwtest::delays>("shouldDelayWindowOrderingForEvent:"),
                                   ks::method<gwtest::needsPanel>("needsPanelToBecomeKey"),
                                   ks::method<gwtest::mouseDown>("mouseDown:"),
                                   ks::method<gwtest::mouseUp>("mouseUp:"),
                                   ks::method<gwtest::keyDown>("keyDown:"),
                                   ks::method<gwtest::performedLater>("performedLater:"),
                                   ks::method<gwtest::willMoveToWindow>("viewWillMoveToWindow:"),
                                   ks::method<gwtest::willMoveToSuperview>("viewWillMoveToSuperview:"),
                                   ks::method<gwtest::hitTest>("hitTest:"),
                               });
KS_CLASS_DEFINITION(GWFlippedView, GWProbeView);
KS_REGISTER_CLASS(GWFlippedView, {ks::method<gwtest::yes>("isFlipped")});

KS_CLASS_DEFINITION(GWTestApplication, KSApplication);
KS_REGISTER_CLASS(GWTestApplication, {ks::method<gwtest::reportException>("reportException:")});

KS_CLASS_DEFINITION(GWClickTarget, KSObject);
KS_REGISTER_CLASS(GWClickTarget, {ks::method<gwtest::targetClicked>("clicked:")});
KS_CLASS_DEFINITION(GWClickView, GWProbeView);
KS_REGISTER_CLASS(GWClickView, {ks::method<gwtest::viewClicked>("clicked:")});

std::string gwtest::outputPath(const std::string& name) {
  mkdir(GLASSWORK_TEST_OUTPUT, 0755);
  return std::string(GLASSWORK_TEST_OUTPUT) + "/" + name;
}

void gwtest::expectPixels(const std::string& path, const std::vector<PixelSample>& samples) {
  for (const PixelSample& s : samples) {
    uint32_t pixel = 0;
    ASSERT_TRUE(gw::pixelOfPNG(path.c_str(), s.x, s.y, &pixel)) << s.where;
    EXPECT_EQ(pixel, s.argb) << s.where << std::hex << " 0x" << pixel;
  }
}
