// The application object inside the test program: the engine tests'
// application (a VLApplication) made fresh per test, driven through its
// idle time-out and main loop without waiting, and the start-up helpers
// that read the program path or resolve directories.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDate.h"
#include "keelson/files/KSFileManager.h"
#include "keelson/os/KSBundle.h"
#include "keelson/os/KSProcessInfo.h"
#include "keelson/os/KSTimer.h"
#include "keelson/text/KSConstantString.h"
#include "velora/server/VLAdaptor.h"
#include "velora/server/VLApplication.h"
#include "velora/server/VLSessionStore.h"
#include "velora/server/tests/engine_test_support.h"
#include "velora/server/tests/velora_test_support.h"

// An adaptor that must be polled: it answers NO to doesBusyRunOnce and
// ends the main loop on its third pass, noting what run had set up.
struct VLPolledTestAdaptor : VLAdaptor {
  KS_CLASS_FACE(VLPolledTestAdaptor)
  int _passes;
  double _runLoopDateFromNow;
  BOOL _initialTimerPresent;
};

namespace {

using vltest::S;
using vltest::text;

BOOL doesBusyRunOnce(VLPolledTestAdaptor*, SEL) { return NO; }
void runOnce(VLPolledTestAdaptor* self, SEL) {
  VLApplication* app = ks::as<VLApplication>(VLApp);
  self->_runLoopDateFromNow = app->_runLoopDate->timeIntervalSinceDate(KSDate::class_()->date());
  self->_initialTimerPresent = app->_initialTimer != nil;
  if (++self->_passes == 3) app->terminate();
}

using vltest::now;

class VLApplicationTest : public ::testing::Test {
 protected:
  vltest::EngineWorld world;
  VLApplication* app = ks::as<VLApplication>(VLApp);
};

TEST_F(VLApplicationTest, IsTheApplicationTheEngineReads) {
  EXPECT_EQ(VLApplication::class_()->application(), app);
  EXPECT_TRUE(app->isKindOfClass(VLApplication::class_()));
  // The adaptor the defaults name was made, and it reads VLApp.
  ASSERT_EQ(app->adaptors()->count(), 1u);
  EXPECT_STREQ(class_getName(app->adaptors()->objectAtIndex(0)->isa), "VLDefaultAdaptor");
  EXPECT_EQ(text(app->number()), "-1");
  EXPECT_EQ(text(app->number()), "-1");
  std::string description = text(app->description());
  EXPECT_EQ(description.rfind("<VLEchoApplication: 0x", 0), 0u) << description;
  EXPECT_NE(description.find(" pageCacheSize=30 permanentCacheSize=30 pageRecreationEnabled=NO "), std::string::npos)
      << description;
  EXPECT_NE(description.find(" caching=YES terminating=NO "), std::string::npos) << description;
  EXPECT_NE(description.find(" dynamicLoadingEnabled=YES>"), std::string::npos) << description;
}

TEST_F(VLApplicationTest, ATimeOutOfZeroIsScheduledForTheDistantFuture) {
  app->setTimeOut(0);
  double distant = KSDate::class_()->distantFuture()->timeIntervalSinceReferenceDate() - now();
  EXPECT_NEAR(app->timeOut(), distant, 5);
  ASSERT_NE(app->_timer, nil);
  EXPECT_NEAR(app->_timer->fireDate()->timeIntervalSinceReferenceDate() - now(), distant, 5);
}

TEST_F(VLApplicationTest, ARequestPostponesTheIdleTimeOut) {
  app->setTimeOut(60);
  // The check at 60 s after a request at 50 s: 10 s idle, 50 s to go.
  velora::setLastApplicationAccessTime(now() - 10);
  app->_terminateNow(app->_timer);
  EXPECT_FALSE(app->isTerminating());
  EXPECT_NEAR(app->_timer->fireDate()->timeIntervalSinceReferenceDate() - now(), 50, 1);
  // No request since: the next check ends the application.
  velora::setLastApplicationAccessTime(now() - 60);
  app->_terminateNow(app->_timer);
  EXPECT_TRUE(app->isTerminating());
  EXPECT_EQ(app->timeOut(), 0);
  EXPECT_FALSE(app->runOnce());
}

TEST_F(VLApplicationTest, AnIdleApplicationEndsAfterItsTimeOutInTheMainLoop) {
  velora::setLastApplicationAccessTime(now());
  app->setTimeOut(0.2);
  KSRelease(app->_runLoopDate);
  app->_runLoopDate = KSRetain(KSDate::class_()->dateWithTimeIntervalSinceNow(10));
  auto start = now();
  // A pass may return before its limit; passes go on until the loop ends (or 5 s).
  while (app->runOnce() && now() - start < 5) {
  }
  EXPECT_TRUE(app->isTerminating());
  EXPECT_GE(now() - start, 0.15);
  EXPECT_LT(now() - start, 5);
}

TEST_F(VLApplicationTest, AnAdaptorThatMustBePolledMakesEveryPassReturnAtOnce) {
  VLPolledTestAdaptor* polled = KSAutorelease(VLPolledTestAdaptor::class_()->alloc()->init());
  KSRelease(app->_adaptors);
  app->_adaptors = KSRetain(KSArray::class_()->arrayWithObject(polled));
  ASSERT_NE(app->_initialTimer, nil);
  app->run();
  EXPECT_EQ(polled->_passes, 3);
  EXPECT_LE(polled->_runLoopDateFromNow, 0.0);
  EXPECT_FALSE(polled->_initialTimerPresent);
  EXPECT_EQ(app->_initialTimer, nil);
}

TEST_F(VLApplicationTest, OnlyTheExactWordYESAllowsConcurrentRequestHandling) {
  VLPolledTestAdaptor* polled = KSAutorelease(VLPolledTestAdaptor::class_()->alloc()->init());
  KSRelease(app->_adaptors);
  app->_adaptors = KSRetain(KSArray::class_()->arrayWithObject(polled));
  struct Case {
    const char* setting;  // nullptr: not set, the application's answer (NO) decides
    BOOL serialised;
  } cases[] = {{"YES", NO}, {"yes", YES}, {"Yes", YES}, {"NO", YES}, {nullptr, YES}};
  for (const Case& c : cases) {
    VLApplication::class_()->_setAllowsConcurrentRequestHandling(c.setting ? S(c.setting) : nil);
    app->_isMTProtectedFlag = !c.serialised;
    polled->_passes = 0;
    app->_terminating = NO;
    app->run();
    EXPECT_EQ(app->_isMTProtectedFlag, c.serialised) << (c.setting ? c.setting : "(not set)");
  }
}

TEST_F(VLApplicationTest, ASessionStoreNameThatIsNoStoreIsLoggedAndReplaced) {
  struct Case {
    const char* name;
    const char* logged;
  } cases[] = {
      {"KSArray", "VLApplication: KSArray is not a valid session store class. Using default (VLServerSessionStore)."},
      {"NoSuchStore", "VLApplication: NoSuchStore is an unknown class. Using default (VLServerSessionStore)."},
  };
  for (const Case& c : cases) {
    VLApplication::class_()->_setSessionStoreClassName(S(c.name));
    vltest::LogCapture log;
    VLApplication* other = VLEchoApplication::class_()->alloc()->init();
    VLApplication::class_()->_setApplication(app);
    bool found = false;
    for (const std::string& line : log.captured) found = found || line.find(c.logged) != std::string::npos;
    EXPECT_TRUE(found) << c.name;
    ASSERT_NE(other->_sessionStore, nil) << c.name;
    EXPECT_STREQ(class_getName(other->_sessionStore->isa), "VLServerSessionStore");
    other->cancelInitialTimer();
    KSRelease(other);
  }
  // Read from the defaults again when next asked, as in a new process.
  VLApplication::class_()->_setSessionStoreClassName(nil);
}

TEST(VLApplicationStartUp, TheDefaultApplicationIsRecognisedByItsPathInAnyCase) {
  KSProcessInfo* info = KSProcessInfo::class_()->processInfo();
  KSArray* saved = KSRetain(info->arguments());
  struct Case {
    const char* path;
    BOOL running;
    const char* baseName;
  } cases[] = {
      {"/opt/Apps/VLDefaultApp.vla/VLDefaultApp", YES, "VLDefaultApp"},
      {"/opt/apps/vldefaultapp", YES, "vldefaultapp"},
      {"/x/MyVLDEFAULTAPPx.bin", YES, "MyVLDEFAULTAPPx"},
      {"/opt/Apps/Shop.vla/Shop", NO, "Shop"},
      {"VLDefault", NO, "VLDefault"},
  };
  for (const Case& c : cases) {
    info->setArguments(KSArray::class_()->arrayWithObject(S(c.path)));
    EXPECT_EQ(VLDefaultAppIsRunning(), c.running) << c.path;
    EXPECT_EQ(text(_executableBaseName()), c.baseName) << c.path;
  }
  info->setArguments(saved);
  KSRelease(saved);
}

TEST(VLApplicationStartUp, TheApplicationClassForANameThatNamesNoClassIsVLApplication) {
  EXPECT_EQ(VLApplicationClass(S("NoSuchApplicationClass")), VLApplication::class_());
  EXPECT_EQ(VLApplicationClass(S("VLEchoApplication")), VLEchoApplication::class_());
  EXPECT_EQ(VLApplication::class_()->_compiledApplicationClass(), VLEchoApplication::class_());
}

TEST(VLApplicationStartUp, SearchPathsResolveAgainstTheBundleWithoutChangingDirectory) {
  char here[PATH_MAX], bundle[PATH_MAX];
  ASSERT_NE(getcwd(here, sizeof here), nullptr);
  ASSERT_NE(realpath(KSBundle::class_()->mainBundle()->bundlePath()->cString(), bundle), nullptr);
  std::string parent = std::string(bundle).substr(0, std::string(bundle).rfind('/'));
  char tmp[PATH_MAX];
  ASSERT_NE(realpath("/tmp", tmp), nullptr);
  KSArray* paths = KSArray::class_()->arrayWithObjects(S("."), S(".."), S("no/such/directory"), S("/tmp"), S("/tmp/"),
                                                       S("../."), S(bundle));
  KSArray* resolved = _convertToRelativePaths(paths);
  ASSERT_EQ(resolved->count(), 3u) << text(resolved->description());
  EXPECT_EQ(text(ks::as<KSString>(resolved->objectAtIndex(0))), bundle);
  EXPECT_EQ(text(ks::as<KSString>(resolved->objectAtIndex(1))), parent);
  EXPECT_EQ(text(ks::as<KSString>(resolved->objectAtIndex(2))), tmp);
  char after[PATH_MAX];
  ASSERT_NE(getcwd(after, sizeof after), nullptr);
  EXPECT_STREQ(after, here);
}

}  // namespace

KS_CLASS_DEFINITION(VLPolledTestAdaptor, VLAdaptor);
KS_REGISTER_CLASS(VLPolledTestAdaptor,
                  {ks::method<doesBusyRunOnce>("doesBusyRunOnce"), ks::method<runOnce>("runOnce")}, {}, {});
