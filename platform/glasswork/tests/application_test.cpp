// The application: one object, launched once with its notices, run until
// terminate: (asking the delegate), activation, the update notices once
// per pass, the current event, and the interface style in force.
#include <gtest/gtest.h>

#include "keelson/collections/KSArray.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/os/KSUserDefaults.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "platform/glasswork/GWScriptedDriver.h"
#include "platform/glasswork/KSApplication.h"
#include "platform/glasswork/KSInterfaceStyle.h"
#include "platform/glasswork/tests/glasswork_test_support.h"

// A probe whose keys ask the application to terminate.
struct GWQuitView : GWProbeView {
  KS_CLASS_FACE(GWQuitView)
};

// Notes the event the application is sending when it is pressed.
struct GWCurrentEventView : GWProbeView {
  KS_CLASS_FACE(GWCurrentEventView)
};

namespace {

using gw::ViewKey;
using gwtest::heard;
using gwtest::KitTest;

void quitKey(GWQuitView* self, SEL _cmd, KSEvent* e) {
  ks::sendSuper<void>(&GWQuitView::_obrt_class, self, _cmd, e);
  KSApp->terminate(nil);
}

void noteCurrent(GWCurrentEventView*, SEL, KSEvent* e) {
  gwtest::hear(KSApp->currentEvent() == e ? "current" : "not current");
}

class ApplicationTest : public KitTest {};

TEST_F(ApplicationTest, ThereIsOneApplication) {
  EXPECT_EQ(KSApp, application);
  EXPECT_EQ(KSApplication::class_()->sharedApplication(), application);
  EXPECT_TRUE(application->isKindOfClass(GWTestApplication::class_()));
  std::string name;
  KS_DURING
    KSApplication::class_()->alloc()->init();
  KS_HANDLER
    name = localException->name()->UTF8String();
  KS_ENDHANDLER
  EXPECT_EQ(name, "KSInternalInconsistencyException");
}

// The one test of the suite that runs the application, so it sees the launch.
TEST_F(ApplicationTest, RunLaunchesOnceAndEndsWhenTerminateIsAllowed) {
  GWNoticeRecorder* d = gwtest::recorder();
  d->terminateRefusals = 1;
  application->setDelegate(d);
  for (KSString* name : {KSApplicationWillFinishLaunchingNotification, KSApplicationDidFinishLaunchingNotification,
                         KSApplicationWillBecomeActiveNotification, KSApplicationDidBecomeActiveNotification,
                         KSApplicationWillTerminateNotification})
    gwtest::observe(d, name, application);
  KSWindow* w = window("Quit", 100, 100);
  w->makeKeyAndOrderFront(nil);
  // A menu's quit item, twice: the first is refused.
  gw::ScriptedDriver driver(application);
  driver.setWaitBound(5);
  driver.key("Quit", "q").key("Quit", "q");
  GWProbeView* field = ks::as<GWProbeView>(view(GWQuitView::class_(), w->contentView(), KSMakeRect(0, 0, 10, 10), 1));
  field->takesFirstResponder = field->handlesKeys = YES;
  w->makeFirstResponder(field);
  application->run();
  EXPECT_FALSE(application->isRunning());
  EXPECT_TRUE(application->isActive());
  std::vector<std::string> expected = {
      "KSApplicationWillFinishLaunchingNotification", "KSApplicationWillBecomeActiveNotification",
      "KSApplicationDidBecomeActiveNotification",     "KSApplicationDidFinishLaunchingNotification",
      "1 keyDown q",                                  "applicationShouldTerminate",
      "1 keyDown q",                                  "applicationShouldTerminate",
      "KSApplicationWillTerminateNotification",
  };
  EXPECT_EQ(heard(), expected);
  application->setDelegate(nil);
}

TEST_F(ApplicationTest, ActivationPostsItsNoticesOnceEachWay) {
  application->activateIgnoringOtherApps(YES);
  GWNoticeRecorder* r = gwtest::recorder();
  for (KSString* name : {KSApplicationWillBecomeActiveNotification, KSApplicationDidBecomeActiveNotification,
                         KSApplicationWillResignActiveNotification, KSApplicationDidResignActiveNotification})
    gwtest::observe(r, name, application);
  application->activateIgnoringOtherApps(YES);
  application->deactivate();
  application->deactivate();
  EXPECT_FALSE(application->isActive());
  application->activateIgnoringOtherApps(YES);
  std::vector<std::string> expected = {
      "KSApplicationWillResignActiveNotification", "KSApplicationDidResignActiveNotification",
      "KSApplicationWillBecomeActiveNotification", "KSApplicationDidBecomeActiveNotification"};
  EXPECT_EQ(heard(), expected);
}

TEST_F(ApplicationTest, UpdateNoticesComeOncePerPassForVisibleWindows) {
  KSWindow* p = panel("Updated", 100, 100);
  KSWindow* hidden = window("Hidden", 100, 100);
  GWProbeView* stop = ks::as<GWProbeView>(view(GWProbeView::class_(), p->contentView(), KSMakeRect(0, 0, 50, 50), 1));
  stop->stopsModal = YES;
  view(GWProbeView::class_(), p->contentView(), KSMakeRect(50, 0, 50, 50), 2);
  GWNoticeRecorder* r = gwtest::recorder();
  gwtest::observe(r, KSApplicationWillUpdateNotification, application);
  gwtest::observe(r, KSWindowDidUpdateNotification, p);
  gwtest::observe(r, KSWindowDidUpdateNotification, hidden);
  gw::ScriptedDriver driver(application);
  driver.setWaitBound(5);
  driver.click("Updated", {ViewKey::withTag(2)}).click("Updated", {ViewKey::withTag(1)});
  application->runModalForWindow(p);
  // Before the first event, then after each of the three events sent
  // before the press that stops the run.
  std::vector<std::string> pass = {"KSApplicationWillUpdateNotification", "KSWindowDidUpdateNotification Updated"};
  std::vector<std::string> expected;
  for (int i = 0; i < 3; i++) expected.insert(expected.end(), pass.begin(), pass.end());
  std::vector<std::string> notices;
  for (const std::string& line : heard())
    if (line.find("Notification") != std::string::npos) notices.push_back(line);
  EXPECT_EQ(notices, expected);
}

TEST_F(ApplicationTest, TheCurrentEventIsTheOneBeingSent) {
  KSWindow* w = window("Current", 100, 100);
  w->makeKeyAndOrderFront(nil);
  view(GWCurrentEventView::class_(), w->contentView(), KSMakeRect(0, 0, 100, 100), 1);
  gw::ScriptedDriver driver(application);
  driver.setWaitBound(5);
  driver.click("Current", {ViewKey::withTag(1)});
  gwtest::pump();
  EXPECT_EQ(heard(), (std::vector<std::string>{"current", "1 mouseUp 50,50"}));
}

TEST_F(ApplicationTest, TheInterfaceStyleComesFromTheResponderTheKeyAndTheDefaults) {
  KSUserDefaults* defaults = KSUserDefaults::class_()->standardUserDefaults();
  KSString* key = ks::str<"GWTestStyleKey">();
  struct Case {
    const char* name;
    int responderStyle;
    const char* perKey;  // nullptr: none
    const char* global;  // nullptr: the registered "windows"
    int style;
  } cases[] = {
      {"the registered default", 0, nullptr, nullptr, KSWindowsInterfaceStyle},
      {"the global default by name", 0, nullptr, "classic", KSClassicInterfaceStyle},
      {"the global default by number", 0, nullptr, "2", KSWindowsInterfaceStyle},
      {"a per-key override", 0, "classic", "windows", KSClassicInterfaceStyle},
      {"an unknown word at the key gives way", 0, "fancy", "windows", KSWindowsInterfaceStyle},
      {"the responder's own style", KSClassicInterfaceStyle, "windows", "windows", KSClassicInterfaceStyle},
  };
  KSResponder* responder = KSResponder::class_()->alloc()->init()->autorelease();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    defaults->removeObjectForKey(key);
    defaults->removeObjectForKey(ks::str<"KSInterfaceStyle">());
    if (c.perKey) defaults->setObject_forKey(KSString::class_()->stringWithUTF8String(c.perKey), key);
    if (c.global)
      defaults->setObject_forKey(KSString::class_()->stringWithUTF8String(c.global), ks::str<"KSInterfaceStyle">());
    responder->setInterfaceStyle(c.responderStyle);
    EXPECT_EQ(KSInterfaceStyleForKey(key, responder), c.style);
  }
  defaults->removeObjectForKey(key);
  defaults->removeObjectForKey(ks::str<"KSInterfaceStyle">());
  EXPECT_EQ(KSInterfaceStyleForKey(nil, nil), KSWindowsInterfaceStyle);
}

}  // namespace

KS_CLASS_DEFINITION(GWQuitView, GWProbeView);
KS_REGISTER_CLASS(GWQuitView, {ks::method<quitKey>("keyDown:")});
KS_CLASS_DEFINITION(GWCurrentEventView, GWProbeView);
KS_REGISTER_CLASS(GWCurrentEventView, {ks::method<noteCurrent>("mouseDown:")});
